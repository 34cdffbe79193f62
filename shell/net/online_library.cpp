/*
 * A dialog that moves programs of one effect slot's synth plug-in between local bank folders and
 * the library server. OpenLibrary reads the slot given by SetSlot, so SetSlot must come before the
 * form is shown, and derives LibName, LocalRoot and ProgExt from the plug-in's library file.
 * RefreshLocal fills the bank and program lists, with localFiles_ matching LB_LProg by index.
 * RefreshRemote fetches the list into RemoteList, and FilterRemote builds shown_, which matches
 * LB_Prog by index. Plug-in state is read and written only through TakeState and GiveState, under
 * the engine's busy gate.
 */
#include "shell/net/online_library.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "audio/plugin_host.h"
#include "core/settings/settings_file.h"
#include "core/texts/wait_message.h"
#include "platform/net/http_client.h"
#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"
#include "platform/os/safe_file.h"
#include "platform/rt/busy_gate.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// The most each reply of the library's server may carry: the list of
// programs, one program (a plug-in's state block, which may hold samples),
// the script's answer.
constexpr size_t kLibraryListMaxBytes = 4u << 20;
constexpr size_t kLibraryProgramMaxBytes = 64u << 20;
constexpr size_t kLibraryReplyMaxBytes = 64u << 10;

// Text ids for the captions that FormShow sets through CaptionFromText.
constexpr int32_t kLibTitle = 0x403B0000;
constexpr int32_t kLibStore = 0x403B0001;
constexpr int32_t kLibBank = 0x403B0002;
constexpr int32_t kLibProgram = 0x403B0003;
constexpr int32_t kLibUserName = 0x403B0004;
constexpr int32_t kLibDelete = 0x403B0005;
constexpr int32_t kLibRefresh = 0x403B0006;
constexpr int32_t kLibUser = 0x403B0007;
constexpr int32_t kLibCategory = 0x403B0008;

// Interval, in milliseconds, at which Ti_CheckTimer updates the buttons.
constexpr unsigned kCheckInterval = 50;
constexpr char kFailed[] = "Failed.";

// Orders names ignoring ASCII case; used for the remote program list.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The names of a folder's entries of one kind, in name order.
std::vector<std::string> Entries(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any error ends the walk, so a missing folder gives an empty list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // An entry whose kind cannot be read is skipped.
    if (folders ? it->is_directory(kind) : it->is_regular_file(kind)) names.push_back(it->path().filename().string());
  }
  // Plain byte order, so here, unlike the remote list, case matters.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TFo_ULib::TFo_ULib(vcl::TComponent* owner, AudioProject& project, TIniFileB& ini)
    : vcl::TForm(owner), project_(project), ini_(ini) {
  // The controls are made first so the handlers below can be attached to them.
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Bu_Refresh->OnClick = [this](vcl::TObject* s) { Bu_RefreshClick(s); };
  LB_User->OnClick = [this](vcl::TObject* s) { LB_UserClick(s); };
  LB_Category->OnClick = [this](vcl::TObject* s) { LB_CategoryClick(s); };
  LB_Prog->OnClick = [this](vcl::TObject* s) { LBProgClick(s); };
  Bu_Download->OnClick = [this](vcl::TObject* s) { Bu_DownloadClick(s); };
  Bu_Upload->OnClick = [this](vcl::TObject* s) { Bu_UploadClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  LB_LBank->OnClick = [this](vcl::TObject* s) { LB_LBankClick(s); };
  LB_LProg->OnClick = [this](vcl::TObject* s) { LB_LProgClick(s); };
  LB_LProg->OnDblClick = [this](vcl::TObject* s) { LB_LProgDblClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_LDelete->OnClick = [this](vcl::TObject* s) { Bu_LDeleteClick(s); };
}

TFo_ULib::~TFo_ULib() = default;

void TFo_ULib::BuildControls() {
  SetUpDialogFrame(*this, "Network Library", 640, 392);
  SetName("Fo_ULib");
  SetPosition(vcl::poOwnerFormCenter);

  La_Local = NewControl<vcl::TLabel>(this, this, 8, 6, 120, 16, "Local");
  La_Bank = NewControl<vcl::TLabel>(this, this, 8, 24, 120, 16, "Bank");
  LB_LBank = NewControl<vcl::TListBox>(this, this, 8, 42, 120, 260);
  La_LProgram = NewControl<vcl::TLabel>(this, this, 136, 24, 140, 16, "Program");
  LB_LProg = NewControl<vcl::TListBox>(this, this, 136, 42, 150, 260);
  Ed_Store = NewControl<vcl::TEdit>(this, this, 8, 310, 200, 22);
  Bu_Store = NewControl<vcl::TButton>(this, this, 212, 310, 74, 22, "Store");
  Bu_LDelete = NewControl<vcl::TButton>(this, this, 212, 336, 74, 22, "Delete");

  Bu_Download = NewControl<vcl::TButton>(this, this, 292, 140, 36, 24, "<<");
  Bu_Upload = NewControl<vcl::TButton>(this, this, 292, 170, 36, 24, ">>");

  La_Remote = NewControl<vcl::TLabel>(this, this, 336, 6, 120, 16, "Remote");
  La_UserName = NewControl<vcl::TLabel>(this, this, 440, 6, 70, 16, "User name");
  Ed_UserName = NewControl<vcl::TEdit>(this, this, 512, 2, 120, 22);
  La_User = NewControl<vcl::TLabel>(this, this, 336, 24, 120, 16, "User");
  LB_User = NewControl<vcl::TListBox>(this, this, 336, 42, 130, 120);
  La_Category = NewControl<vcl::TLabel>(this, this, 336, 166, 120, 16, "Category");
  LB_Category = NewControl<vcl::TListBox>(this, this, 336, 184, 130, 118);
  La_Program = NewControl<vcl::TLabel>(this, this, 474, 24, 140, 16, "Program");
  LB_Prog = NewControl<vcl::TListBox>(this, this, 474, 42, 158, 260);
  // The remote lists allow several selections; FilterRemote keeps the programs whose user and
  // category are both selected.
  for (vcl::TListBox* list : {LB_User, LB_Category, LB_Prog}) list->SetMultiSelect(true);
  Bu_Delete = NewControl<vcl::TButton>(this, this, 474, 310, 76, 22, "Delete");
  Bu_Refresh = NewControl<vcl::TButton>(this, this, 556, 310, 76, 22, "Refresh");

  const DialogButtons buttons = AddDialogButtons(*this, 474, 362);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->SetModalResult(vcl::mrOk);

  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetInterval(kCheckInterval);
}

void TFo_ULib::SetSlot(int strip, int slot) {
  Strip = strip;
  Slot = slot;
}

void TFo_ULib::FormCreate(vcl::TObject* /*Sender*/) { RemoteList.clear(); }

void TFo_ULib::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kLibTitle);
  CaptionFromText(*Bu_Store, kLibStore);
  CaptionFromText(*La_Bank, kLibBank);
  CaptionFromText(*La_LProgram, kLibProgram);
  CaptionFromText(*La_Program, kLibProgram);
  CaptionFromText(*La_UserName, kLibUserName);
  CaptionFromText(*Bu_LDelete, kLibDelete);
  CaptionFromText(*Bu_Delete, kLibDelete);
  CaptionFromText(*Bu_Refresh, kLibRefresh);
  CaptionFromText(*La_User, kLibUser);
  CaptionFromText(*La_Category, kLibCategory);
  CaptionFromText(*Bu_Cancel, kCancelTextId);

  LB_Category->Items()->Clear();
  for (const char* category : kLibraryCategories) LB_Category->Items()->Add(category);
  for (int i = 0; i < LB_Category->Count(); ++i) LB_Category->SetSelected(i, true);
  Ed_UserName->SetText(ReadWindowString(ini_, WindowKey::LibraryUser, ""));
  OpenLibrary();
}

void TFo_ULib::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  WriteWindowString(ini_, WindowKey::LibraryUser, Ed_UserName->Text());
}

void TFo_ULib::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == vcl::VK_ESCAPE) Close();
}

std::string TFo_ULib::Host() const { return ReadLibraryHost(ini_); }

void TFo_ULib::OpenLibrary() {
  // Cleared first so that a slot without a usable synth leaves LocalRoot and LibName empty:
  // RefreshLocal then shows nothing and RefreshRemote makes no request.
  Plug = TPlugRec();
  BankPath.clear();
  LibName.clear();
  LocalRoot.clear();
  ProgExt.clear();
  TEffectSlot effect;
  // A non-negative strip is a track; otherwise Strip + 8 goes to GetBusEffect, so -8 becomes 0 and
  // -1 becomes 7.
  const bool found = Strip >= 0 ? project_.GetATrackEffect(Strip, Slot, effect)
                                : project_.GetBusEffect(Strip + 8, Slot, effect);
  // Only a loaded plug-in effect with IsSSynth above zero is used.
  if (found && effect.EffectType == EFX_PLUGIN && effect.Plug.Loaded == 1 && effect.Plug.IsSSynth > 0) {
    Plug = effect.Plug;
    const std::string file = fs::path(std::string(Plug.LibraryPath.View())).filename().string();
    // For a library file "Foo.tfx", LibName is "Foo" and LocalRoot is the program folder plus
    // "pluglib/Foo/".
    LibName = fs::path(file).stem().string();
    const LibraryLocation where = LibraryLocationOf(file);
    LocalRoot = ProgramFolder() + where.localRoot;
    ProgExt = where.progExt;
    std::error_code ec;
    // Creates the user bank so a found synth has at least that bank to list; a failure here is
    // ignored.
    fs::create_directories(LocalRoot + "user", ec);
  }
  RefreshLocal();
  RefreshRemote();
}

void TFo_ULib::RefreshLocal() {
  LB_LBank->Clear();
  LB_LProg->Clear();
  localFiles_.clear();
  if (LocalRoot.empty()) return;
  const std::vector<std::string> banks = Entries(LocalRoot, true);
  // BankPath is kept across refreshes, so the first bank is picked only when no bank has been
  // chosen.
  if (!banks.empty() && BankPath.empty()) BankPath = LocalRoot + banks.front() + "/";
  for (size_t i = 0; i < banks.size(); ++i) {
    LB_LBank->Items()->Add(banks[i]);
    if (BankPath == LocalRoot + banks[i] + "/") LB_LBank->SetItemIndex(static_cast<int>(i));
  }
  if (BankPath.empty()) return;
  for (const std::string& file : Entries(BankPath, false)) {
    // Cuts as many characters as ProgExt has, whether or not the name ends with it: "Lead.prg"
    // with ".prg" is listed as "Lead".
    const size_t cut = std::min(file.size(), ProgExt.size());
    LB_LProg->Items()->Add(file.substr(0, file.size() - cut));
    // localFiles_ keeps the full file names, matching LB_LProg by index.
    localFiles_.push_back(file);
  }
}

void TFo_ULib::RefreshRemote() {
  RemoteList.clear();
  const std::string url = LibName.empty() ? std::string() : LibraryListUrl(Host(), LibName);
  // A failed fetch clears whatever part of the list arrived, so no programs are offered from it.
  if (!url.empty() && !GetToStrings(RemoteList, url, kLibraryListMaxBytes)) RemoteList.clear();
  for (const RemoteProgram& p : ParseListFile(RemoteList)) {
    // LB_User is never cleared, so users from earlier refreshes stay listed; each user is added
    // once.
    if (LB_User->Items()->IndexOf(p.user) < 0) LB_User->Items()->Add(p.user);
  }
  // Every user is selected after a refresh, just as every category is selected on show.
  for (int i = 0; i < LB_User->Count(); ++i) LB_User->SetSelected(i, true);
  FilterRemote();
}

void TFo_ULib::FilterRemote() {
  auto selected = [](vcl::TListBox* list, const std::string& text) {
    // A text missing from the list counts as not selected.
    const int i = list->Items()->IndexOf(text);
    return i >= 0 && list->Selected(i);
  };
  shown_.clear();
  for (RemoteProgram& p : ParseListFile(RemoteList)) {
    // Lines whose category is not one of the sixteen are dropped.
    if (IsLibraryCategory(p.category) && selected(LB_Category, p.category) && selected(LB_User, p.user)) {
      shown_.push_back(std::move(p));
    }
  }
  // A stable sort, so equal names keep their list-file order.
  std::stable_sort(shown_.begin(), shown_.end(),
                   [](const RemoteProgram& a, const RemoteProgram& b) { return LessIgnoringCase(a.name, b.name); });
  LB_Prog->Clear();
  for (const RemoteProgram& p : shown_) LB_Prog->Items()->Add(p.name);
}

std::vector<RemoteProgram> TFo_ULib::SelectedRemote() const {
  std::vector<RemoteProgram> out;
  // Bounded by both sizes, so the list box and shown_ being out of step never indexes past shown_.
  for (int i = 0; i < LB_Prog->Count() && i < static_cast<int>(shown_.size()); ++i) {
    if (LB_Prog->Selected(i)) out.push_back(shown_[static_cast<size_t>(i)]);
  }
  return out;
}

void TFo_ULib::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  auto set = [](vcl::TButton* button, bool on) {
    // The state is changed only when it differs.
    if (button->Enabled() != on) button->SetEnabled(on);
  };
  const bool localProgram = LB_LProg->ItemIndex() >= 0;
  const bool user = !Ed_UserName->Text().empty();
  // Bu_UploadClick uses LB_Category's focused item, so upload is offered only when that item is
  // the single selected category.
  const int focused = LB_Category->ItemIndex();
  set(Bu_Store, !BankPath.empty());
  set(Bu_LDelete, localProgram);
  set(Bu_Upload, user && localProgram && LB_Category->SelCount() == 1 && focused >= 0 &&
                     LB_Category->Selected(focused));
  set(Bu_Download, LB_Prog->SelCount() > 0);
  set(Bu_Delete, LB_Prog->SelCount() > 0 && user);
}

bool TFo_ULib::TakeState(std::vector<uint8_t>& block) {
  // The busy gate keeps the engine off the plug-in while its state is read; the text is what a
  // timeout reports.
  EditGuard hold(project_.Engine().Busy(kBusySlot), "Timeout at TFo_ULib GetData");
  return GetPluginData(Plug, block);
}

bool TFo_ULib::GiveState(const uint8_t* data, size_t size) {
  // A block for the VST host names the library the host loads; one that
  // names it by a path would load any file the block's maker chose.
  if (Plug.IsVST == 1 && IsRefusedVstBlock(data, size)) return false;
  // The gate is taken only after the refusal check, so a refused block does not reach
  // SetPluginData.
  EditGuard hold(project_.Engine().Busy(kBusySlot), "Timeout at TFo_ULib SetData");
  return SetPluginData(Plug, data, size);
}

bool TFo_ULib::FetchProgram(const RemoteProgram& program, std::vector<uint8_t>& block) {
  block.clear();
  const std::string url = LibraryProgramUrl(Host(), LibName, program.name);
  const std::string scratch = ProgramFolder() + kLibraryScratchFile;
  // Downloads go through a scratch file in the program folder, with progress shown in the wait
  // message.
  if (url.empty() ||
      !DownloadToFile(scratch, url, kLibraryProgramMaxBytes, [](int percent) { SetWaitProgress(percent); })) {
    return false;
  }
  std::vector<uint8_t> file;
  if (!ReadWholeFile(scratch, file)) return false;
  // The server's 512-byte head is dropped. A file no longer than that leaves block empty but still
  // returns true, and callers then give or save nothing.
  if (file.size() > kProgramFileHead) block.assign(file.begin() + kProgramFileHead, file.end());
  return true;
}

bool TFo_ULib::PostToScript(const std::string& body) {
  const std::string url = LibraryScriptUrl(Host());
  std::vector<std::string> reply;
  // Success needs a host, a completed post and a reply of exactly "OK".
  return !url.empty() &&
         PostToStrings(reply, url, reinterpret_cast<const uint8_t*>(body.data()), body.size(), kLibraryReplyMaxBytes) &&
         IsOkReply(reply);
}

void TFo_ULib::ShowFailed() { vcl::Application->MessageBox(kFailed, Caption(), vcl::MB_OK); }

void TFo_ULib::Bu_RefreshClick(vcl::TObject* /*Sender*/) { RefreshRemote(); }
void TFo_ULib::LB_UserClick(vcl::TObject* /*Sender*/) { FilterRemote(); }
void TFo_ULib::LB_CategoryClick(vcl::TObject* /*Sender*/) { FilterRemote(); }

void TFo_ULib::LBProgClick(vcl::TObject* /*Sender*/) {
  const int i = LB_Prog->ItemIndex();
  // Checks the index against shown_'s size as well as the selection, and requires a loaded
  // plug-in.
  if (i < 0 || i >= static_cast<int>(shown_.size()) || Plug.Loaded != 1) return;
  const RemoteProgram& program = shown_[static_cast<size_t>(i)];
  ShowWaitMessage("Loading " + program.name + "...", true);
  std::vector<uint8_t> block;
  bool ok = FetchProgram(program, block);
  CloseWaitMessage();
  // An empty block leaves ok true: nothing is given to the plug-in and no failure is shown.
  if (ok && !block.empty()) ok = GiveState(block.data(), block.size());
  if (!ok) ShowFailed();
}

void TFo_ULib::Bu_DownloadClick(vcl::TObject* /*Sender*/) {
  bool refused = false;
  for (const RemoteProgram& program : SelectedRemote()) {
    ShowWaitMessage("Downloading " + program.name + "...", true);
    std::vector<uint8_t> block;
    // A failed fetch, an empty block or no chosen bank skips the program without a message.
    if (FetchProgram(program, block) && !block.empty() && !BankPath.empty()) {
      // A refused block is not saved; a single failure message follows the loop.
      if (Plug.IsVST == 1 && IsRefusedVstBlock(block.data(), block.size())) {
        refused = true;
      } else {
        // The name already passed IsSafeProgramName in ParseListFile, so the path stays inside the
        // bank folder.
        SaveFileAtomic(BankPath + program.name + ProgExt, block);
      }
    }
  }
  std::error_code ec;
  // The scratch file is removed once, after all the downloads.
  fs::remove(ProgramFolder() + kLibraryScratchFile, ec);
  CloseWaitMessage();
  RefreshLocal();
  if (refused) ShowFailed();
}

void TFo_ULib::Bu_UploadClick(vcl::TObject* /*Sender*/) {
  const int local = LB_LProg->ItemIndex();
  const int category = LB_Category->ItemIndex();
  // The category sent is LB_Category's focused item, which matches the timer's condition for
  // enabling the button.
  if (local < 0 || category < 0 || Plug.Loaded != 1) return;
  const std::string name = LB_LProg->Items()->Get(local);
  std::vector<uint8_t> block;
  // The state is taken before any wait message appears, so a failure shows only the failure box.
  if (!TakeState(block)) {
    ShowFailed();
    return;
  }
  ShowWaitMessage("Encording " + name + "...", true);
  const std::string rest =
      UploadBodyRest(block.data(), block.size(), [](int percent) { SetWaitProgress(percent); });
  const std::string body =
      BuildRequestHead(Ed_UserName->Text(), LibName, LB_Category->Items()->Get(category), name, rest);
  CloseWaitMessage();
  ShowWaitMessage("Uploading " + name + "...", false);
  const bool ok = PostToScript(body);
  CloseWaitMessage();
  if (!ok) ShowFailed();
  // Refreshed even after a failure, so the list shows what the server holds now.
  RefreshRemote();
}

void TFo_ULib::Bu_DeleteClick(vcl::TObject* /*Sender*/) {
  for (const RemoteProgram& program : SelectedRemote()) {
    ShowWaitMessage("Deleting " + program.name + "...", false);
    // A deletion sends the category "NULL" and no rest.
    const bool ok = PostToScript(BuildRequestHead(Ed_UserName->Text(), LibName, "NULL", program.name));
    CloseWaitMessage();
    if (!ok) ShowFailed();
  }
  RefreshRemote();
}

void TFo_ULib::LB_LBankClick(vcl::TObject* /*Sender*/) {
  const int i = LB_LBank->ItemIndex();
  if (i < 0) return;
  BankPath = LocalRoot + LB_LBank->Items()->Get(i) + "/";
  RefreshLocal();
}

void TFo_ULib::LB_LProgClick(vcl::TObject* /*Sender*/) {
  const int i = LB_LProg->ItemIndex();
  if (i < 0 || i >= static_cast<int>(localFiles_.size()) || Plug.Loaded != 1) return;
  // Local files hold the state block alone, because Store and Download save it without the
  // server's head.
  std::vector<uint8_t> block;
  // A program the synth does not get (unreadable, or a block refused) is
  // said so, as a remote one is.
  if (!ReadWholeFile(BankPath + localFiles_[static_cast<size_t>(i)], block) || !GiveState(block.data(), block.size())) {
    ShowFailed();
  }
}

void TFo_ULib::LB_LProgDblClick(vcl::TObject* Sender) {
  LB_LProgClick(Sender);
  // A double-click loads the program and then closes the dialog with mrOk.
  SetModalResult(vcl::mrOk);
}

void TFo_ULib::Bu_StoreClick(vcl::TObject* /*Sender*/) {
  const std::string name = Ed_Store->Text();
  // The checks run in order with TakeState last, so the plug-in is not touched when an earlier
  // check fails.
  std::vector<uint8_t> block;
  // A name that would leave the bank is a file that cannot be made here.
  if (BankPath.empty() || !IsSafeProgramName(name) || Plug.Loaded != 1 || !TakeState(block)) return;
  SaveFileAtomic(BankPath + name + ProgExt, block);
  RefreshLocal();
}

void TFo_ULib::Bu_LDeleteClick(vcl::TObject* /*Sender*/) {
  const int i = LB_LProg->ItemIndex();
  if (i < 0 || i >= static_cast<int>(localFiles_.size())) return;
  std::error_code ec;
  // A failed removal is ignored; the list is reread either way.
  fs::remove(BankPath + localFiles_[static_cast<size_t>(i)], ec);
  RefreshLocal();
}

void RegisterOnlineLibrary(WindowRegistry& windows) {
  windows.Register(WindowKind::OnlineLibrary, [](const WindowRequest& r) -> vcl::TForm* {
    // Without settings the factory makes nothing, so Open and ShowModal return without a window.
    if (IniFile == nullptr) return nullptr;
    auto* lib = new TFo_ULib(r.owner != nullptr ? r.owner : vcl::Application, LiveAudioProject(), *IniFile);
    // The slot must be set before the registry shows the form, since FormShow reads it through
    // OpenLibrary.
    lib->SetSlot(r.track, r.slot);
    return lib;
  });
}

}  // namespace tw
