/*
 * A chain player window that plays a list of song files one after another. The list is edited in
 * place (Edit shows Add, up, down and delete beside it) or loaded and saved as a play list file,
 * whose name and modified flag live in AppStatus for as long as this window holds the shared open
 * flag. Play opens the chosen song and starts the transport; every kChainCheckInterval ms
 * CheckTimer watches for the song's end, the end of an intro, or a stop, and PlayNext picks the
 * following song as the Cont, Loop, One and Rnd switches say. With Rec down, each song other than
 * a TWF or KWF is recorded onto an armed pair of audio tracks and WriteChainRecording turns the
 * two new takes into a WAV beside the song. The chain's own changes to the song are hidden from
 * its modified flags through KeepUnmodified.
 */
#include "shell/chain/chain_player.h"

#include <algorithm>
#include <filesystem>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/regions/wav_import_export.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/settings/app_status.h"
#include "core/texts/ui_text.h"
#include "platform/os/program_folder.h"
#include "shell/common/interface_helpers.h"
#include "shell/chain/play_list.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

// AppStatus->ChainPlayerOpen, cleared only by the window that set it last.
OwnedOpenFlag chainPlayerOpenFlag{&TAppStatus::ChainPlayerOpen};

// Text ids for CaptionFromText, HintFromText, UITextOr and GetUIText.
constexpr int32_t kChainTitle = 0x400E0000;
constexpr int32_t kChainAdd = 0x400E0001;
constexpr int32_t kChainUp = 0x400E0002;
constexpr int32_t kChainDown = 0x400E0003;
constexpr int32_t kChainDel = 0x400E0004;
constexpr int32_t kHintPlay = 0x400E0801;
constexpr int32_t kHintContinuous = 0x400E0802;
constexpr int32_t kHintLoop = 0x400E0803;
constexpr int32_t kHintLoop1 = 0x400E0804;
constexpr int32_t kHintRandom = 0x400E0805;
constexpr int32_t kHintIntro = 0x400E0806;
constexpr int32_t kHintEdit = 0x400E0807;
constexpr int32_t kHintRec = 0x400E0808;
constexpr int32_t kHintUp = 0x400E0809;
constexpr int32_t kHintDown = 0x400E080A;
constexpr int32_t kHintDel = 0x400E080B;
constexpr int32_t kAskSaveList = 0x40000F11;
constexpr int32_t kSaveFailedText = 0x7F000027;  // the save failed
constexpr int32_t kSaveCaption = 0x40000F22;

// Passed with kAskSaveList to UITextOr for the save question.
constexpr char kAskSaveListText[] = "The play list has been changed. Save it?";
// Titles of the save question when closing the window and when a dropped file replaces the list.
constexpr char kCloseListCaption[] = "Close";
constexpr char kDropListCaption[] = "Open";
constexpr unsigned kChainCheckInterval = 30;
constexpr int kBarHeight = 26;
constexpr int kEditButtonWidth = 40;
// Below this list width the edit buttons give way to the list.
constexpr int kNarrowestEditList = 177;

constexpr char kChainSaveFilter[] = "Play List File(*.PLF)|*.PLF|All files(*.*)|*.*";
constexpr char kChainSongFilter[] =
    "Music File(*twf;*rwf;*.mid;*.kwf)|*.twf;*rwf;*.mid;*.kwf|Tonwerk File(*.twf)|*.twf|"
    "Reihwerk File(*rwf)|*.rwf|Standard MIDI File(*.mid)|*.mid|Klangwerk File(*.kwf)|*.kwf|All Files(*.*)|*.*";

// The folder of a path with its separator, as the audio folder is kept.
std::string SongFolder(const std::string& path) {
  // "/music/a.mid" gives "/music/"; a bare "a.mid" has no folder and gives "./".
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string("./") : parent.string() + "/";
}

vcl::TSpeedButton* ChainSwitch(vcl::TForm* form, vcl::TWinControl* bar, int left, const char* caption, int32_t hint,
                          int group) {
  // Each switch sits 2 pixels down in the bar and is kBarHeight - 4 = 22 pixels high.
  auto* b = NewControl<vcl::TSpeedButton>(form, bar, left, 2, 30, kBarHeight - 4, caption);
  b->SetGroupIndex(group);
  b->SetAllowAllUp(true);
  HintFromText(*b, hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

TFo_CPlay::TFo_CPlay(vcl::TComponent* owner, const SongProject& project)
    : vcl::TForm(owner), project_(project), random_(std::random_device{}()) {
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnCloseQuery = [this](vcl::TObject* s, bool& can) { FormCloseQuery(s, can); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnDropFiles = [this](vcl::TObject* s, const std::vector<std::string>& files, vcl::TPoint) {
    FormDropFiles(s, files);
  };
  Bu_Play->OnClick = [this](vcl::TObject* s) { Bu_PlayClick(s); };
  Bu_Edit->OnClick = [this](vcl::TObject* s) { Bu_EditClick(s); };
  Bu_Rec->OnClick = [this](vcl::TObject* s) { Bu_RecClick(s); };
  Bu_Add->OnClick = [this](vcl::TObject* s) { Bu_AddClick(s); };
  Bu_Up->OnClick = [this](vcl::TObject* s) { Bu_UpClick(s); };
  Bu_Down->OnClick = [this](vcl::TObject* s) { Bu_DownClick(s); };
  Bu_Del->OnClick = [this](vcl::TObject* s) { Bu_DelClick(s); };
  ListBox->OnClick = [this](vcl::TObject* s) { ListBoxClick(s); };
  ListBox->OnDblClick = [this](vcl::TObject* s) { ListBoxDblClick(s); };
  ListBox->OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { ListBoxKeyDown(s, k, sh); };
  Check->OnTimer = [this](vcl::TObject* s) { CheckTimer(s); };
  // The open flag is taken last, once the window is fully built.
  chainPlayerOpenFlag.Set(this);
}

// The list's file name and modified flag are the newer window's while it holds
// the open flag, so an older window going late leaves them too.
TFo_CPlay::~TFo_CPlay() {
  if (chainPlayerOpenFlag.Clear(this) && AppStatus != nullptr) {
    AppStatus->PlayListFileName.clear();
    AppStatus->PlayListModified = false;
  }
}

void TFo_CPlay::BuildControls() {
  SetName("Fo_CPlay");
  SetCaption("Chain Player");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetClientSize(320, 240);
  SetAcceptFiles(true);

  // The list fills the client area above the bar: 240 - 26 - 1 = 213 pixels high.
  ListBox = NewControl<vcl::TListBox>(this, this, 0, 0, 319, 240 - kBarHeight - 1);
  ListBox->SetMultiSelect(true);
  Pa_CPlay = NewControl<vcl::TPanel>(this, this, 0, 240 - kBarHeight, 320, kBarHeight);
  Pa_CPlay->SetAlign(vcl::alBottom);
  Pa_CPlay->SetBevelOuter(vcl::bvNone);
  // Bu_Loop, Bu_Loop1 and Bu_Random are one group: at most one of them down.
  Bu_Play = ChainSwitch(this, Pa_CPlay, 2, "Play", kHintPlay, 1);
  Bu_CPlay = ChainSwitch(this, Pa_CPlay, 34, "Cont", kHintContinuous, 2);
  Bu_Loop = ChainSwitch(this, Pa_CPlay, 66, "Loop", kHintLoop, 3);
  Bu_Loop1 = ChainSwitch(this, Pa_CPlay, 98, "One", kHintLoop1, 3);
  Bu_Random = ChainSwitch(this, Pa_CPlay, 130, "Rnd", kHintRandom, 3);
  Bu_Intro = ChainSwitch(this, Pa_CPlay, 162, "Intro", kHintIntro, 4);
  Bu_Edit = ChainSwitch(this, Pa_CPlay, 194, "Edit", kHintEdit, 5);
  Bu_Rec = ChainSwitch(this, Pa_CPlay, 226, "Rec", kHintRec, 6);
  // Cont starts down, so a finished song goes on to the next by default.
  Bu_CPlay->SetDown(true);

  Bu_Add = NewControl<vcl::TButton>(this, this, 272, 8, kEditButtonWidth, 24, "Add");
  Bu_Up = NewControl<vcl::TButton>(this, this, 272, 40, kEditButtonWidth, 24, "↑");
  Bu_Down = NewControl<vcl::TButton>(this, this, 272, 72, kEditButtonWidth, 24, "↓");
  Bu_Del = NewControl<vcl::TButton>(this, this, 272, 104, kEditButtonWidth, 24, "×");
  // Hidden until FormResize finds Edit down and room enough beside the list.
  for (vcl::TButton* b : {Bu_Add, Bu_Up, Bu_Down, Bu_Del}) b->SetVisible(false);
  // The arrows and the cross say what they do in their hints.
  const std::pair<vcl::TButton*, int32_t> editHints[] = {{Bu_Up, kHintUp}, {Bu_Down, kHintDown}, {Bu_Del, kHintDel}};
  for (const auto& [button, hint] : editHints) {
    HintFromText(*button, hint);
    button->SetShowHint(true);
  }

  Check = new vcl::TTimer(this);
  Check->SetInterval(kChainCheckInterval);
}

// ---- the list and its file

std::vector<std::string> TFo_CPlay::Items() const { return ListBox->Items()->ToVector(); }

void TFo_CPlay::Modified() {
  if (AppStatus != nullptr) AppStatus->PlayListModified = true;
}

void TFo_CPlay::NewPL() {
  ListBox->Clear();
  if (AppStatus != nullptr) AppStatus->PlayListFileName.clear();
}

bool TFo_CPlay::OpenPL(const std::string& path) {
  std::vector<std::string> items;
  // On a failed load the list and the file name stay as they were.
  if (!LoadPlayList(path, items)) {
    ShowFileLoadError();
    return false;
  }
  ListBox->Clear();
  for (const std::string& item : items) ListBox->Items()->Add(item);
  if (AppStatus != nullptr) {
    AppStatus->PlayListFileName = path;
    AppStatus->PlayListModified = false;
  }
  return true;
}

bool TFo_CPlay::SavePL(const std::string& path) {
  std::string why;
  if (!SavePlayList(path, Items(), &why)) {
    // The message shows the path and the reason SavePlayList gave; the file name in AppStatus
    // stays as it was.
    vcl::Application->MessageBox(path + "\n" + why, Caption(), vcl::MB_OK | vcl::MB_ICONERROR);
    return false;
  }
  if (AppStatus != nullptr) {
    AppStatus->PlayListFileName = path;
    AppStatus->PlayListModified = false;
  }
  return true;
}

bool TFo_CPlay::OWSPL() { return SavePL(AppStatus != nullptr ? AppStatus->PlayListFileName : std::string()); }

bool TFo_CPlay::SaveListOrAsk() {
  const std::string name = AppStatus != nullptr ? AppStatus->PlayListFileName : std::string();
  // A list that already has a file name is overwritten without asking for one.
  if (!name.empty()) return OWSPL();
  vcl::TSaveDialog dialog(this);
  dialog.SetDefaultExt("PLF");
  dialog.SetFilter(kChainSaveFilter);
  dialog.SetFileName("*.PLF");
  // Cancelling the dialog counts as not saved, so a close or a drop is cancelled with it.
  if (!dialog.Execute()) return false;
  return SavePL(dialog.FileName());
}

bool TFo_CPlay::AskSaveList(const std::string& caption) {
  // Returns whether the caller may go on: always when nothing changed, never on Cancel, and on Yes
  // only if the save succeeded.
  if (AppStatus == nullptr || !AppStatus->PlayListModified) return true;
  const int answer =
      vcl::Application->MessageBox(UITextOr(kAskSaveList, kAskSaveListText), caption, vcl::MB_YESNOCANCEL);
  if (answer == vcl::IDCANCEL) return false;
  if (answer == vcl::IDYES) return SaveListOrAsk();
  // No: the changes are the user's to drop; nothing is left to ask about (a
  // close of the program asks the window once as the frame closes and again
  // as it closes its children).
  AppStatus->PlayListModified = false;
  return true;
}

// ---- the form

void TFo_CPlay::FormCreate(vcl::TObject* /*Sender*/) { PlayIndex = 0; }

void TFo_CPlay::FormShow(vcl::TObject* /*Sender*/) {
  // Texts are applied on showing, then the layout is set for the current Edit state.
  CaptionFromText(*this, kChainTitle);
  CaptionFromText(*Bu_Add, kChainAdd);
  CaptionFromText(*Bu_Up, kChainUp);
  CaptionFromText(*Bu_Down, kChainDown);
  CaptionFromText(*Bu_Del, kChainDel);
  FormResize(this);
}

void TFo_CPlay::FormCloseQuery(vcl::TObject* /*Sender*/, bool& CanClose) {
  CanClose = AskSaveList(kCloseListCaption);
}

void TFo_CPlay::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // Stopped before the window is freed, so no check runs on a closing window.
  Check->SetEnabled(false);
  Action = vcl::caFree;
}

void TFo_CPlay::FormResize(vcl::TObject* /*Sender*/) {
  const int width = ClientWidth();
  const int height = ClientHeight() - Pa_CPlay->Height() - 1;
  ListBox->SetBounds(0, 0, ListBox->Width(), std::max(0, height));
  // With a client width of 320: room is 320 - 40 - 16 = 264, above 177, so the list becomes 247
  // wide and the buttons sit at x 272; at width 220 the room is 164 and the list takes 219.
  const int room = width - Bu_Add->Width() - 16;
  const bool edit = Bu_Edit->Down() && room > kNarrowestEditList;
  ListBox->SetWidth(edit ? room - 17 : width - 1);
  for (vcl::TButton* b : {Bu_Add, Bu_Up, Bu_Down, Bu_Del}) {
    b->SetLeft(width - b->Width() - 8);
    // A button shows only if it fits with an 8-pixel margin below it: the delete button, 104 + 24,
    // needs a client height of 136.
    b->SetVisible(edit && b->Top() + b->Height() + 8 <= ClientHeight());
  }
}

void TFo_CPlay::FormDropFiles(vcl::TObject* /*Sender*/, const std::vector<std::string>& Files) {
  if (Files.empty()) return;
  // In edit mode dropped files are added as songs; otherwise only the first is opened as a play
  // list, after the save question.
  if (Bu_Edit->Down()) {
    for (const std::string& file : Files) ListBox->Items()->Add(file);
    Modified();
    return;
  }
  if (!AskSaveList(kDropListCaption)) return;
  OpenPL(Files.front());
}

// ---- edit buttons

void TFo_CPlay::Bu_EditClick(vcl::TObject* /*Sender*/) { FormResize(this); }

void TFo_CPlay::Bu_AddClick(vcl::TObject* /*Sender*/) {
  vcl::TOpenDialog dialog(this);
  dialog.SetFilter(kChainSongFilter);
  dialog.SetOptions(dialog.Options() | vcl::ofAllowMultiSelect);
  if (!dialog.Execute()) return;
  const std::vector<std::string> files = dialog.Files()->ToVector();
  if (files.empty()) return;
  for (const std::string& file : files) ListBox->Items()->Add(file);
  Modified();
}

void TFo_CPlay::Bu_DelClick(vcl::TObject* /*Sender*/) {
  bool changed = false;
  // Deleting from the bottom up keeps the indices still to be checked in place.
  for (int i = ListBox->Count() - 1; i >= 0; --i) {
    if (!ListBox->Selected(i)) continue;
    ListBox->Items()->Delete(i);
    changed = true;
  }
  if (changed) Modified();
}

void TFo_CPlay::Bu_UpClick(vcl::TObject* /*Sender*/) {
  if (ListBox->Count() < 2) return;
  bool changed = false;
  // Going down the list lets a selected block move up together: selected rows 1 and 2 become 0 and
  // 1, each row swapping with the one above and taking over that row's selection.
  for (int i = 1; i < ListBox->Count(); ++i) {
    if (!ListBox->Selected(i)) continue;
    const bool above = ListBox->Selected(i - 1);
    ListBox->Items()->Exchange(i, i - 1);
    ListBox->SetSelected(i - 1, true);
    ListBox->SetSelected(i, above);
    changed = true;
  }
  if (changed) Modified();
}

void TFo_CPlay::Bu_DownClick(vcl::TObject* /*Sender*/) {
  if (ListBox->Count() < 2) return;
  bool changed = false;
  // Mirrors the up move, going from the bottom so a selected block moves down together.
  for (int i = ListBox->Count() - 2; i >= 0; --i) {
    if (!ListBox->Selected(i)) continue;
    const bool below = ListBox->Selected(i + 1);
    ListBox->Items()->Exchange(i, i + 1);
    ListBox->SetSelected(i + 1, true);
    ListBox->SetSelected(i, below);
    changed = true;
  }
  if (changed) Modified();
}

void TFo_CPlay::ListBoxKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == vcl::VK_DELETE && Bu_Edit->Down()) Bu_DelClick(Sender);
}

void TFo_CPlay::ListBoxClick(vcl::TObject* /*Sender*/) {
  const int i = ListBox->ItemIndex();
  // A click only sets the song Play starts from; a click on no item leaves PlayIndex alone.
  if (i >= 0) PlayIndex = i;
}

void TFo_CPlay::ListBoxDblClick(vcl::TObject* Sender) {
  const int i = ListBox->ItemIndex();
  if (i < 0 || !Bu_Play->Enabled()) return;
  PlayIndex = i;
  // Stopped first, then Play is pressed through its own handler, so a double click takes the same
  // path as a press, save question included.
  project_.engine.Seq().transport.SetPlaying(false);
  Bu_Play->SetDown(true);
  Bu_PlayClick(Sender);
}

bool TFo_CPlay::AskSaveSong() {
  // The user starts the chain: a modified song is saved or dropped as the
  // user says first; a chain that goes on by itself never stops to ask.
  return Main == nullptr || Main->AskSaveIfModified();
}

void TFo_CPlay::KeepUnmodified() {
  project_.engine.Seq().song.SetSongModified(false);
  project_.engine.Project().SetAudioModified(false);
}

// ---- playing

bool TFo_CPlay::ChainRecording() const { return !Bu_Rec->Enabled(); }

void TFo_CPlay::Bu_RecClick(vcl::TObject* /*Sender*/) {
  // Pressed down: the recording dialog; cancelled, the switch goes up again.
  if (!Bu_Rec->Down() || Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.page = 0;
  if (Main->Windows().ShowModal(WindowKind::AudioRecordDialog, request) != vcl::mrOk) Bu_Rec->SetDown(false);
}

void TFo_CPlay::Bu_PlayClick(vcl::TObject* /*Sender*/) {
  // Releasing Play only stops the transport; the chain ends because CheckTimer then sees Play up.
  if (!Bu_Play->Down()) {
    project_.engine.Seq().transport.SetPlaying(false);
    return;
  }
  if (!AskSaveSong()) {
    Bu_Play->SetDown(false);
    return;
  }
  Play();
}

void TFo_CPlay::Play() {
  const int count = ListBox->Count();
  // Rnd picks any song, the one just played included; otherwise an index out of range starts again
  // at 0.
  if (Bu_Random->Down() && count > 0) {
    PlayIndex = std::uniform_int_distribution<int>(0, count - 1)(random_);
  } else if (PlayIndex < 0 || PlayIndex >= count) {
    PlayIndex = 0;
  }
  // With an empty list nothing plays, though the Play switch stays down.
  if (count == 0) return;
  ListBox->ClearSelection();
  ListBox->SetItemIndex(PlayIndex);
  ListBox->SetSelected(PlayIndex, true);
  const std::string song = ListBox->Items()->Get(PlayIndex);
  // A false answer stops the chain before the song is opened.
  if (Main != nullptr && !Main->ReplaceSongAfterRecording()) {
    Bu_Play->SetDown(false);
    return;
  }
  AudioEngine& engine = project_.engine;
  AudioProject& audio = engine.Project();
  bool opened = false;
  {
    HourGlass busy;
    opened = OpenSongFile(project_, song);
    if (opened) {
      const std::string ext = UpperFileExtension(song);
      // TWF and KWF songs are never recorded; they play in mode 1 when they would play in mode 0.
      if (ext == ".TWF" || ext == ".KWF") {
        if (audio.GetPlayMode() == 0) audio.SetPlayMode(1);
      } else if (Bu_Rec->Down()) {
        // Chain recording: the song plays through the audio inputs onto
        // audio tracks 1 and 2, a linked pair, in the song's folder.
        if (audio.GetPlayMode() != 1) audio.SetPlayMode(1);
        Bu_Rec->SetEnabled(false);
        recordingSong_ = song;
        audio.SetAudioFolder(SongFolder(song));
        takesBefore_.clear();
        // The audio entries before recording are noted so WriteChainRecording can tell which takes
        // are new.
        for (int i = 0; i < audio.GetAudioEntryCount(); ++i) {
          takesBefore_.emplace_back(audio.GetAudioEntry(i).FileName.View());
        }
        audio.SetATrackRecArm(0, true);
        audio.SetATrackRecArm(1, true);
        audio.SetATrackLinked(1, true);
      } else if (audio.GetPlayMode() == 2) {
        audio.SetPlayMode(0);
      }
    }
  }
  if (!opened) {
    Bu_Play->SetDown(false);
    ShowFileLoadError();
    return;
  }
  // The play mode and the armed pair are the chain's, not the user's: the
  // song stays as unmodified as it was opened.
  KeepUnmodified();
  Transport& transport = engine.Seq().transport;
  // Mode 0 plays the song alone; otherwise audio is readied, the transport started, then audio
  // played; a chain recording starts the audio recording instead.
  if (audio.GetPlayMode() == 0) {
    transport.SetPlaying(true);
  } else if (!ChainRecording()) {
    engine.APlayStandby1();
    transport.SetPlaying(true);
    engine.APlay();
  } else {
    engine.StartAudioRecording();
  }
}

bool TFo_CPlay::PlayNext() {
  // Cont up ends the chain after every song.
  if (!Bu_CPlay->Down()) return false;
  // Rnd leaves the index to Play; One replays the same song; past the end the index wraps to 0 and
  // the chain goes on only with Loop down: with 3 songs at index 2 and Loop up, it stops at index
  // 0.
  if (!Bu_Random->Down()) {
    if (!Bu_Loop1->Down()) ++PlayIndex;
    if (PlayIndex >= ListBox->Count()) {
      PlayIndex = 0;
      if (!Bu_Loop->Down()) return false;
    }
  }
  Play();
  // Play may release the switch itself (empty list, song not opened, replacement refused), so its
  // state is the answer.
  return Bu_Play->Down();
}

void TFo_CPlay::WriteChainRecording() {
  AudioProject& audio = project_.engine.Project();
  std::vector<std::string> takes;
  for (int i = 0; i < audio.GetAudioEntryCount(); ++i) {
    std::string file(audio.GetAudioEntry(i).FileName.View());
    // A take counts as new only if its file name was not among the entries noted in Play.
    if (std::find(takesBefore_.begin(), takesBefore_.end(), file) == takesBefore_.end()) takes.push_back(file);
  }
  // The note is cleared either way, so the next recording starts from a fresh one.
  takesBefore_.clear();
  if (takes.size() != 2) return;  // nothing or not a pair was recorded: keep what there is
  const std::string folder = audio.GetAudioFolder();
  const std::vector<std::string> sources = {folder + takes[0], folder + takes[1]};
  // The WAV takes the song's path with its extension replaced: "/music/a.mid" gives
  // "/music/a.wav".
  const std::string wav = fs::path(recordingSong_).replace_extension(".wav").string();
  // A result other than -1 means the export failed.
  if (ExportWaveFiles(audio, wav, sources, -1, 0, 2) != -1) {
    // The takes stay, so nothing is lost; the user is told the WAV is not there.
    project_.engine.Seq().Shell().ShowMessage(wav + "\n" + GetUIText(kSaveFailedText), GetUIText(kSaveCaption),
                                              vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  for (const std::string& take : takes) {
    // The takes are removed only after a successful export, searching from the end so deletions do
    // not shift the entries still to be checked.
    for (int i = audio.GetAudioEntryCount() - 1; i >= 0; --i) {
      if (audio.GetAudioEntry(i).FileName.View() == take) audio.DeleteAudioEntry(i, true);
    }
  }
  // The recording's takes came and went: nothing of the user's changed.
  KeepUnmodified();
}

void TFo_CPlay::CheckTimer(vcl::TObject* /*Sender*/) {
  Sequencer& seq = project_.engine.Seq();
  // Nothing is checked while the sequencer is busy; the next tick tries again.
  if (seq.song.IsSequencerBusy()) return;
  Transport& transport = seq.transport;

  const bool playing = Bu_Play->Down();
  // Edit is disabled while the chain plays, and edit mode is left then, with the layout redone.
  if (Bu_Edit->Enabled() == playing) Bu_Edit->SetEnabled(!playing);
  if (playing && Bu_Edit->Down()) {
    Bu_Edit->SetDown(false);
    FormResize(this);
  }

  if (Bu_Play->Down()) {
    const bool stopped = !transport.GetPlaying();
    const bool introOver = Bu_Intro->Down() && seq.song.GetSongTime() > kIntroTime;
    // While recording, the position is checked every tick even though the transport has not
    // stopped.
    if (stopped || ChainRecording() || introOver) {
      // Reaching the song's end, or the end of the intro with Intro down, moves on to the next
      // song; a stop before the end ends the chain.
      if (seq.song.GetSongPosition() >= seq.song.GetSongEnd() || introOver) {
        transport.SetPlaying(false);
        if (ChainRecording()) {
          // Pending messages and the engine's UI requests are run before the takes are collected.
          vcl::Application->ProcessMessages();
          project_.engine.RunUiRequests();
          WriteChainRecording();
          Bu_Rec->SetEnabled(true);
        }
        Bu_Play->SetDown(PlayNext());
      } else if (stopped) {
        Bu_Play->SetDown(false);
        Bu_Rec->SetEnabled(true);
      }
    }
  }

  // Play stays usable while pressed, so the chain can be stopped; otherwise only while nothing
  // counts in, records or plays.
  const bool enable = Bu_Play->Down() ||
                      (!transport.IsCountingIn() && !seq.recorder.IsRecording() && !transport.GetPlaying());
  if (Bu_Play->Enabled() != enable) Bu_Play->SetEnabled(enable);
}

void RegisterChainPlayer(WindowRegistry& windows) {
  windows.Register(WindowKind::ChainPlayer, [](const WindowRequest& r) -> vcl::TForm* {
    // Without an owner in the request the window belongs to the application; it shows at once.
    auto* form = new TFo_CPlay(r.owner != nullptr ? r.owner : vcl::Application, LiveSongProject());
    form->Show();
    return form;
  });
}

}  // namespace tw
