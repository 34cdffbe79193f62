/*
 * Lists the banks and program files of a synth's programs folder and runs the modal dialog that
 * recalls, stores and deletes them. The helpers at the top read files, check typed names and list
 * folders in one shared case-folded order. ShowPlugLibrary2 runs the dialog: InitFolder sets the
 * callbacks, the block's form, the snapshot and the folder, then OnShow calls RefreshBanks. Each
 * click then works on banks_, programs_ and programFiles_, which RefreshBanks keeps in the order
 * of the two list boxes, so ItemIndex indexes them directly. FBank holds "*" until a bank is
 * current, and each program action returns early while it does.
 */
#include "plugins/common/preset/pluglib2.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/os/cp932.h"
#include "platform/os/safe_file.h"
#include "platform/rt/relaxed_fields.h"
#include "platform/vcl/graphics.h"

namespace tw::plug::files {

namespace {

namespace fs = std::filesystem;

// Upper-cases a to z only; every other byte passes unchanged.
char FoldProgramChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The lists' order: names compared without regard to ASCII case, then by bytes.
bool ProgramListOrder(const std::string& a, const std::string& b) {
  // Example: "bass" sorts before "Bell" since A (0x41) is below E (0x45) after folding.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldProgramChar(a[i]));
    const auto y = static_cast<unsigned char>(FoldProgramChar(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Equal after folding and of the same length: byte order decides, so "ABC" comes before "abc".
  return a < b;
}

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  // Compares only the last tail.size() bytes: "Lead.PRG" ends in ".prg".
  const std::string_view end = name.substr(name.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (FoldProgramChar(end[i]) != FoldProgramChar(tail[i])) return false;
  return true;
}

std::string WithSlash(std::string folder) {
  // Example: "C:\P" becomes "C:/P/"; an empty folder stays empty.
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The first `bytes` bytes of a plain file, or as many as it holds: out gets
// what was read.
bool ReadProgramStart(const std::string& path, size_t bytes, std::vector<uint8_t>& out) {
  std::error_code ec;
  // Directories and missing paths are refused before opening; errors come back through ec rather
  // than as exceptions.
  if (!fs::is_regular_file(path, ec)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  // The buffer is sized for the full request, then cut to what fread delivered, so a short file
  // gives a shorter out.
  out.assign(bytes, 0);
  const size_t got = bytes == 0 ? 0 : std::fread(out.data(), 1, bytes, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  out.resize(got);
  // A short read at end of file counts as success; only a stream error fails.
  return !failed;
}

// The whole file, when it is a plain file of at most maxBytes bytes.
bool ReadProgramFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  // The size is checked before reading, so a file over maxBytes is never loaded.
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > maxBytes) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  out.assign(static_cast<size_t>(size), 0);
  const size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  // Any byte still readable past the expected size means the file grew, and the read is refused.
  const bool more = std::fgetc(f) != EOF;  // grew while we read
  std::fclose(f);
  // A file that shrank delivers fewer bytes than its size and fails as well.
  return got == out.size() && !more;
}

}  // namespace

bool ValidProgramName(std::string_view name, std::string_view extension) {
  // "." and ".." would name the bank or its parent folder rather than a file.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  const std::string file = std::string(name) + std::string(extension);
  // Both lengths must fit: the UTF-8 name on disk and its code page 932 form. Example: a 251-byte
  // name with ".prg" makes 255 and passes; one byte more fails.
  return file.size() <= kProgramFileNameBytes && Utf8ToCp932(file).size() <= kProgramFileNameBytes;
}

std::vector<std::string> ListBanks(const std::string& folder) {
  std::vector<std::string> banks;
  std::error_code ec;
  // A folder that can't be opened, or an error partway through, ends the loop with what was found
  // so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // An entry whose kind can't be read counts as no folder.
    if (!it->is_directory(kind)) continue;
    const std::string name = it->path().filename().string();
    // Names holding a dot are never banks.
    if (name.find('.') == std::string::npos) banks.push_back(name);
  }
  std::sort(banks.begin(), banks.end(), ProgramListOrder);
  return banks;
}

std::vector<std::string> ListProgramFiles(const std::string& bankFolder, std::string_view extension) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(bankFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    std::string name = it->path().filename().string();
    // The name keeps the extension in the case it has on disk.
    if (EndsWithNoCase(name, extension)) files.push_back(std::move(name));
  }
  // Sorted by the shown names (the extension cut off).
  const size_t cut = extension.size();
  std::sort(files.begin(), files.end(), [cut](const std::string& a, const std::string& b) {
    // Every name ends in the extension, so the cut is in range. Example: "Pad.prg" and "pad2.PRG"
    // compare as "Pad" and "pad2".
    return ProgramListOrder(a.substr(0, a.size() - cut), b.substr(0, b.size() - cut));
  });
  return files;
}

std::vector<std::string> ListPrograms(const std::string& bankFolder, std::string_view extension) {
  std::vector<std::string> programs = ListProgramFiles(bankFolder, extension);
  // ListProgramFiles kept only names ending in the extension, so cutting extension.size() bytes
  // leaves the shown name.
  for (std::string& name : programs) name.resize(name.size() - extension.size());
  return programs;
}

// ---- the dialog -------------------------------------------------------------------

TFo_PlugLib::TFo_PlugLib(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetCaption("Library");
  SetFormStyle(vcl::fsStayOnTop);
  SetBorderStyle(vcl::bsToolWindow);
  SetKeyPreview(true);
  Font()->SetName("ＭＳ Ｐゴシック");
  // The Shift-JIS charset and a 12-pixel character height hold for every control of the form.
  Font()->SetCharset(vcl::SHIFTJIS_CHARSET);
  Font()->SetHeight(-12);
  SetClientSize(329, 241);

  // Builders for the repeated controls; each makes this form the control's owner and parent.
  const auto label = [this](int x, int y, const char* text) {
    auto* l = new vcl::TLabel(this);
    l->SetParent(this);
    l->SetLeft(x);
    l->SetTop(y);
    l->SetCaption(text);
    return l;
  };
  const auto button = [this](int x, int y, const char* text) {
    auto* b = new vcl::TButton(this);
    b->SetParent(this);
    b->SetBounds(x, y, 75, 25);
    b->SetCaption(text);
    return b;
  };
  const auto list = [this](int x) {
    auto* l = new vcl::TListBox(this);
    l->SetParent(this);
    l->SetBounds(x, 24, 113, 209);
    l->SetItemHeight(12);
    return l;
  };
  Label1 = label(8, 8, "Bank:");
  Label2 = label(128, 8, "Program:");
  Li_Bank = list(8);
  Li_Recall = list(128);
  Bu_OK = button(248, 24, "OK");
  Bu_OK->SetDefault(true);
  Bu_OK->SetModalResult(vcl::mrOk);
  Bu_Cancel = button(247, 56, "Cancel");
  // Its ModalResult closes the dialog after its OnClick has restored the snapshot.
  Bu_Cancel->SetModalResult(vcl::mrCancel);
  Ed_Store = new vcl::TEdit(this);
  Ed_Store->SetParent(this);
  Ed_Store->SetBounds(248, 88, 73, 20);
  Bu_Store = button(248, 112, "Store");
  Bu_Store->SetEnabled(false);
  // Enabled for real once a program is clicked; every rebuild of the lists disables it.
  Bu_Delete = button(247, 208, "Delete");

  OnShow = [this](vcl::TObject*) { RefreshBanks(); };
  // Escape (27) is swallowed by zeroing key, restores the snapshot and closes with mrCancel.
  OnKeyDown = [this](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) {
    if (key != 27) return;
    key = 0;
    Bu_CancelClick();
    SetModalResult(vcl::mrCancel);
  };
  Li_Bank->OnClick = [this](vcl::TObject*) { Li_BankClick(); };
  Li_Recall->OnClick = [this](vcl::TObject*) { Li_RecallClick(); };
  // A double click closes with OK, keeping the last recalled program.
  Li_Recall->OnDblClick = [this](vcl::TObject*) { SetModalResult(vcl::mrOk); };
  Bu_Cancel->OnClick = [this](vcl::TObject*) { Bu_CancelClick(); };
  Ed_Store->OnChange = [this](vcl::TObject*) { Bu_Store->SetEnabled(!Ed_Store->Text().empty()); };
  // While the edit has focus Enter presses Store; leaving Store gives Enter back to OK.
  Ed_Store->OnEnter = [this](vcl::TObject*) { StoreIsDefault(true); };
  Bu_Store->OnExit = [this](vcl::TObject*) { StoreIsDefault(false); };
  Bu_Store->OnClick = [this](vcl::TObject*) { Bu_StoreClick(); };
  Bu_Delete->OnClick = [this](vcl::TObject*) { Bu_DeleteClick(); };
}

TFo_PlugLib::~TFo_PlugLib() = default;

std::vector<uint8_t> TFo_PlugLib::CurrentBlock() const {
  std::vector<uint8_t> block;
  // Without GetData, or with a size of 0 or less, the block is empty, which callers treat as
  // nothing to store or restore.
  if (FGetData == nullptr) return block;
  void* live = nullptr;
  int32_t size = 0;
  // First call, with no block: a synth of fixed size hands back its live block and size; one of
  // variable size gives only the size.
  FGetData(&live, &size);
  if (size <= 0) return block;
  if (live != nullptr) {
    // The synth's live block: its audio side writes single fields of it
    // (controllers) with relaxed atomic stores while the dialog is open, so
    // it is copied with relaxed loads in naturally aligned words, each field
    // whole, never with a plain copy.
    block.resize(static_cast<size_t>(size));
    LoadBlockRelaxed(live, block.data(), block.size());
    return block;
  }
  // Second call with a zero-filled buffer of that size, for a synth of variable size to fill.
  block.assign(static_cast<size_t>(size), 0);
  void* buffer = block.data();
  int32_t filled = size;
  FGetData(&buffer, &filled);
  // A block that changed its size between the two calls is not taken.
  if (filled != size) block.clear();
  return block;
}

void TFo_PlugLib::InitFolder(const std::string& folder, const std::string& extension, TSetDataProc setData,
                             TGetDataProc getData, TCheckDataProc check) {
  FSetData = setData;
  FGetData = getData;
  FCheck = check;
  FFixedSize = false;
  if (FGetData != nullptr) {
    void* live = nullptr;
    int32_t size = 0;
    FGetData(&live, &size);
    // This probe decides the block's form for the whole dialog: a non-null pointer means fixed
    // size.
    FFixedSize = live != nullptr;
  }
  // Taken once; Cancel, Escape and the fixed-size recall all rely on its size.
  FSnapshot = CurrentBlock();
  FFolder = WithSlash(folder);
  FBank = "*";
  FExtension = extension;
  // The edit allows what is left of the byte limit after the extension: with ".prg" that is 255 -
  // 4 = 251; min keeps the result from going below zero when the extension is longer than the
  // limit.
  Ed_Store->SetMaxLength(
      static_cast<int>(kProgramFileNameBytes - std::min(kProgramFileNameBytes, Utf8ToCp932(extension).size())));
}

void TFo_PlugLib::RefreshBanks() {
  // Rebuilds every list from disk; it runs on show and after a bank click, a store and a delete.
  banks_ = ListBanks(FFolder);
  Li_Bank->Clear();
  for (const std::string& b : banks_) Li_Bank->Items()->Add(b);
  // The first bank in list order becomes current when none is.
  if (!banks_.empty() && FBank == "*") FBank = FFolder + banks_.front() + "/";
  if (FBank != "*") {
    // Recovers the bank's name from FBank = FFolder + name + "/": with FFolder "C:/P/" and FBank
    // "C:/P/Pads/" it takes 10 - 5 - 1 = 4 bytes from byte 5, giving "Pads". A current bank that
    // has vanished selects nothing.
    const std::string current = FBank.substr(FFolder.size(), FBank.size() - FFolder.size() - 1);
    const auto at = std::find(banks_.begin(), banks_.end(), current);
    Li_Bank->SetItemIndex(at == banks_.end() ? -1 : static_cast<int>(at - banks_.begin()));
  }
  programs_.clear();
  programFiles_.clear();
  // A bank folder that no longer exists yields no files.
  if (FBank != "*") programFiles_ = ListProgramFiles(FBank, FExtension);
  // A program is opened and deleted by its file's own name: the extension
  // may stand in another case than the one the synth writes.
  for (const std::string& file : programFiles_) programs_.push_back(file.substr(0, file.size() - FExtension.size()));
  Li_Recall->Clear();
  for (const std::string& p : programs_) Li_Recall->Items()->Add(p);
  if (Li_Recall->CanFocus()) Li_Recall->SetFocus();
  // The rebuilt list has no selection, so Delete goes off.
  Bu_Delete->SetEnabled(false);
}

void TFo_PlugLib::Li_BankClick() {
  const int index = Li_Bank->ItemIndex();
  if (index < 0 || index >= static_cast<int>(banks_.size())) return;
  // The clicked bank becomes current and both lists are rebuilt for it.
  FBank = FFolder + banks_[static_cast<size_t>(index)] + "/";
  RefreshBanks();
}

void TFo_PlugLib::Refuse(const std::string& text) {
  // A modal error box with an OK button only.
  vcl::Application->MessageBox(text, "Error", vcl::MB_OK | vcl::MB_ICONERROR);
}

void TFo_PlugLib::Li_RecallClick() {
  const int index = Li_Recall->ItemIndex();
  // Needs a current bank and a selected program; programFiles_ is indexed in the same order as
  // programs_.
  if (FBank == "*" || index < 0 || index >= static_cast<int>(programs_.size())) return;
  // Enabled before the open is tried, so a program that is refused can still be deleted.
  Bu_Delete->SetEnabled(true);
  const std::string path = FBank + programFiles_[static_cast<size_t>(index)];
  std::vector<uint8_t> block;
  bool fits = false;
  if (FFixedSize) {
    // A synth of fixed size takes its block from the file's start as its
    // window's Load does: a longer file is read as far as the block goes; a
    // shorter one as far as it goes, over the block the synth holds now.
    std::vector<uint8_t> start;
    // Reads at most the snapshot's size; an empty file, or a snapshot of size zero, is refused.
    fits = ReadProgramStart(path, FSnapshot.size(), start) && !start.empty();
    if (fits) {
      block = CurrentBlock();
      // The current block, set to the snapshot's size, is the base the file's bytes overwrite.
      // Example: with a 100-byte block and a 60-byte file, bytes 0 to 59 come from the file and 60
      // to 99 stay as the synth holds them.
      block.resize(FSnapshot.size());
      std::copy(start.begin(), start.end(), block.begin());
    }
  } else {
    // The whole file must fit in an int32_t, the size type SetData and the check take; an empty
    // file is refused.
    fits = ReadProgramFile(path, static_cast<size_t>(std::numeric_limits<int32_t>::max()), block) && !block.empty();
  }
  // The synth's state is kept unless the file gives a block it takes.
  if (!fits || (FCheck != nullptr && !FCheck(block.data(), static_cast<int32_t>(block.size())))) {
    Refuse("Can't open " + programFiles_[static_cast<size_t>(index)]);
    return;
  }
  if (FSetData != nullptr) FSetData(block.data(), static_cast<int32_t>(block.size()));
}

void TFo_PlugLib::Bu_StoreClick() {
  const std::string name = Ed_Store->Text();
  // With no current bank or an empty name nothing happens, and no message is shown.
  if (FBank == "*" || name.empty()) return;
  if (!ValidProgramName(name, FExtension)) {
    Refuse("Invalid program name: " + name);
    return;
  }
  const std::vector<uint8_t> block = CurrentBlock();
  // An empty block from GetData is not written.
  if (block.empty()) return;
  // A program of that name replaces the file the list shows, whatever the
  // case of its extension, rather than being stored beside it.
  const auto listed = std::find(programs_.begin(), programs_.end(), name);
  const std::string fileName =
      listed != programs_.end() ? programFiles_[static_cast<size_t>(listed - programs_.begin())] : name + FExtension;
  SafeFileWriter file;
  // Open, Write and Commit must each succeed; the first failure stops the chain, and file.Error()
  // gives the reason shown.
  if (!file.Open(FBank + fileName) || !file.Write(block.data(), block.size()) || !file.Commit()) {
    Refuse("Can't write " + fileName + ": " + file.Error());
    return;
  }
  RefreshBanks();
}

void TFo_PlugLib::Bu_DeleteClick() {
  const int index = Li_Recall->ItemIndex();
  if (FBank == "*" || index < 0 || index >= static_cast<int>(programs_.size())) return;
  // A failed delete leaves the file and still refreshes the lists.
  std::error_code ec;
  const std::string path = FBank + programFiles_[static_cast<size_t>(index)];
  // Only a plain file is removed; ec keeps any failure from throwing.
  if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
  RefreshBanks();
}

void TFo_PlugLib::Bu_CancelClick() {
  // An empty snapshot leaves the synth as it is.
  if (FSetData != nullptr && !FSnapshot.empty())
    FSetData(FSnapshot.data(), static_cast<int32_t>(FSnapshot.size()));
}

void TFo_PlugLib::StoreIsDefault(bool store) {
  // Exactly one of Store and OK is the default button.
  Bu_Store->SetDefault(store);
  Bu_OK->SetDefault(!store);
}

void ShowPlugLibrary2(const std::string& folder, const std::string& extension, TSetDataProc setData,
                      TGetDataProc getData, int left, int top, TCheckDataProc check) {
  // Created without an owner, so the Free below is what releases it.
  TFo_PlugLib* dialog = vcl::CreateForm<TFo_PlugLib>(nullptr);
  dialog->InitFolder(folder, extension, setData, getData, check);
  dialog->SetLeft(left);
  dialog->SetTop(top);
  // The result is not used: Cancel and Escape have already restored the snapshot, and every other
  // way of closing keeps the synth's state.
  dialog->ShowModal();
  dialog->Free();
}

}  // namespace tw::plug::files
