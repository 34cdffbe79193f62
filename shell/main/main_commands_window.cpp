// The main window's Window, View, Setup and Help commands: editors and tool
// windows opened, arranged and closed, the screen presets of settings
// section "Screen", the dialogs of the Setup menu, help and the web page,
// the menu captions from the text table, the status bar's hints, and the
// MIDI ports on losing and regaining the focus.
//
// User-interface thread only.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/ini_file.h"
#include "platform/os/open_document.h"
#include "platform/os/program_folder.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/main/main_menus.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

// The tool windows a preset lists, in the order it writes them, with their codes.
struct PresetWindow {
  // Wires the main window's Window, View, Setup and Help menus and its screen preset controls to
  // windows and dialogs. Two tables drive most of the wiring. kEditorRows give each editor menu
  // item a window kind and a mode; kToolRows bind a menu item and a toolbar button to one window.
  // A screen preset is one settings value per name: the usable client size, then one fixed-width
  // hex group per open listed window, rescaled on recall to the current client size. Several setup
  // dialogs suspend sequencer playback before they show, and some initialise audio playback again
  // afterwards.
  WindowKind kind;
  // Written in front of the window's group and matched on recall.
  int code;
};
constexpr PresetWindow kPresetWindows[] = {
    {WindowKind::TrackSheet, 0x01}, {WindowKind::AudioTracks, 0x11}, {WindowKind::MidiMixer, 0x02},
    {WindowKind::AudioMixer, 0x12}, {WindowKind::ChainPlayer, 0x03}, {WindowKind::AudioEntries, 0x13},
};
// Largest value a four-digit field holds.
constexpr int kPresetField = 0xFFFF;
// Characters per window group: a 2-digit code and four 4-digit fields, 2 + 4 * 4 = 18.
constexpr size_t kPresetGroup = 18;

// Four upper-case hexadecimal digits, the value held to 0..$FFFF so that
// every field keeps its width.
std::string Hex4(int v) {
  char buf[8];
  // Clamping keeps every field at four digits: -20 is written as 0000 and 70000 as FFFF.
  std::snprintf(buf, sizeof buf, "%04X", std::clamp(v, 0, kPresetField));
  return buf;
}

std::optional<int> ParseHex(const std::string& s, size_t at, size_t width) {
  // Returns nothing if the field runs past the end or holds a non-hex character, so a short or
  // hand-edited value is skipped rather than misread.
  if (at + width > s.size()) return std::nullopt;
  int v = 0;
  for (size_t i = at; i < at + width; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isxdigit(c)) return std::nullopt;
    v = v * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return v;
}

int Scale(int value, int now, int stored) {
  // Rescales a stored coordinate to the current client size in 64-bit arithmetic, truncating. A
  // left of 250 stored against width 1000 becomes 400 at width 1600. The caller ensures stored is
  // not 0.
  return static_cast<int>(static_cast<int64_t>(now) * value / stored);
}

struct EditorRow {
  vcl::TMenuItem* TMain::*item;
  WindowKind kind;
  int mode;  // 0 new, 1 one per selected track, 2 all tracks
};

const EditorRow kEditorRows[] = {
    {&TMain::MWN_EventList, WindowKind::EventList, 0},  {&TMain::MWN_PianoRoll, WindowKind::PianoRoll, 0},
    {&TMain::MWN_ScoreRoll, WindowKind::ScoreRoll, 0},  {&TMain::MWN_AControl, WindowKind::AudioControl, 0},
    {&TMain::MWD_EventList, WindowKind::EventList, 1},  {&TMain::MWD_PianoRoll, WindowKind::PianoRoll, 1},
    {&TMain::MWD_ScoreRoll, WindowKind::ScoreRoll, 1},  {&TMain::MWD_AControl, WindowKind::AudioControl, 1},
    {&TMain::MWA_EventList, WindowKind::EventList, 2},  {&TMain::MWA_PianoRoll, WindowKind::PianoRoll, 2},
    {&TMain::MWA_ScoreRoll, WindowKind::ScoreRoll, 2},  {&TMain::MWA_AControl, WindowKind::AudioControl, 2},
};

struct ToolRow {
  vcl::TMenuItem* TMain::*item;
  vcl::TSpeedButton* TMain::*button;
  WindowKind kind;
};

const ToolRow kToolRows[] = {
    {&TMain::MW_Track, &TMain::Bu_Track, WindowKind::TrackSheet},
    {&TMain::MW_ATrack, &TMain::Bu_ATrack, WindowKind::AudioTracks},
    {&TMain::MW_Mixer, &TMain::Bu_Mixer, WindowKind::MidiMixer},
    {&TMain::MW_AMixer, &TMain::Bu_AMixer, WindowKind::AudioMixer},
    {&TMain::MW_XYMixerMIDI, &TMain::Bu_XYMIDI, WindowKind::XYMixerMidi},
    {&TMain::MW_XYMixerAudio, &TMain::Bu_XYAudio, WindowKind::XYMixerAudio},
    {&TMain::MW_CPlay, &TMain::Bu_CPlay, WindowKind::ChainPlayer},
    {&TMain::MW_Wave, &TMain::Bu_AEntry, WindowKind::AudioEntries},
    {&TMain::MW_SCMix, &TMain::Bu_SCMix, WindowKind::SoundCardMixer},
};

}  // namespace

void TMain::WireWindow() {
  for (const EditorRow& row : kEditorRows) {
    const WindowKind kind = row.kind;
    const int mode = row.mode;
    (this->*row.item)->OnClick = [this, kind, mode](vcl::TObject*) {
      if (mode == 0) NewEditor(kind);
      if (mode == 1) EditorPerTrack(kind);
      if (mode == 2) EditorOfAllTracks(kind);
    };
  }
  for (const ToolRow& row : kToolRows) {
    const WindowKind kind = row.kind;
    (this->*row.item)->OnClick = (this->*row.button)->OnClick = [this, kind](vcl::TObject*) { OpenWindow(kind); };
  }
  MW_CloseAll->OnClick = [this](vcl::TObject*) { CloseAllEditors(); };
  MW_TileV->OnClick = [this](vcl::TObject*) {
    SetTileMode(vcl::tbVertical);
    Tile();
  };
  MW_TileH->OnClick = [this](vcl::TObject*) {
    SetTileMode(vcl::tbHorizontal);
    Tile();
  };
  MW_Cascade->OnClick = [this](vcl::TObject*) { Cascade(); };
  MW_ArrangeIcons->OnClick = [this](vcl::TObject*) { ArrangeIcons(); };

  MV_Song->OnClick = Bu_Song->OnClick = [this](vcl::TObject*) { ShowStartUpDialog(WindowKind::SongDialog); };
  MV_Proj->OnClick = Bu_Proj->OnClick = [this](vcl::TObject*) { ShowStartUpDialog(WindowKind::ProjectDialog); };
  MV_SoftKey->OnClick = [this](vcl::TObject*) { OpenWindow(WindowKind::SoftKeyboard); };
  MV_Property->OnClick = [this](vcl::TObject*) { ShowTrackProperty(); };
  MV_ASpe->OnClick = [this](vcl::TObject*) { OpenWindow(WindowKind::AudioSpectrum); };

  MS_Config2->OnClick = [this](vcl::TObject*) { ShowSettingsDialog(); };
  MS_Device->OnClick = [this](vcl::TObject*) {
    // Sequencer playback is suspended, passing false, before the MIDI device dialog.
    SeqEngine().SuspendPlaying(false);
    ShowModalDialog(WindowKind::MidiDeviceDialog);
  };
  MS_ADevice->OnClick = [this](vcl::TObject*) { ShowAudioDevices(); };
  MS_ASIO->OnClick = [this](vcl::TObject*) {
    // Only OK suspends playing and initialises audio playback again; any other result sends the
    // main window to the back.
    if (ShowModalDialog(WindowKind::AsioDialog) == vcl::mrOk) {
      SeqEngine().SuspendPlaying(true);
      engine_.APlayInitialize();
    } else {
      SendToBack();
    }
  };
  MS_Connection->OnClick = [this](vcl::TObject*) { ShowModalDialog(WindowKind::ConnectionDialog); };

  MH_Contents->OnClick = [this](vcl::TObject*) { ShowHelpContents(); };
  MH_HP->OnClick = [](vcl::TObject*) {
    // The page is read from the settings file and opened only if it passes the web-address check.
    const std::string page = ReadSettings(*IniFile).WebPage;
    if (IsWebAddress(page)) OpenDocument(page);
  };
  MH_SysConf->OnClick = [this](vcl::TObject*) {
    const vcl::TModalResult r = ShowModalDialog(WindowKind::TimingDialog);
    // The message follows only an OK.
    if (r == vcl::mrOk) {
      ShowMainMessage(GetUIText(0x40000F06), GetUIText(0x40000F07), vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }
  };

  MH_About->OnClick = [this](vcl::TObject*) { ShowAboutBox(this); };
  MH_SysInfo->OnClick = [this](vcl::TObject*) { ShowDeviceInformation(this); };

  Bu_Store->OnClick = [this](vcl::TObject*) { StorePreset(); };
  Bu_Delete->OnClick = [this](vcl::TObject*) { DeletePreset(); };
  Co_Preset->OnClick = [this](vcl::TObject*) { RecallPreset(Co_Preset->Text()); };
}

// ---------------------------------------------------------------- editors

void TMain::NewEditor(WindowKind kind) {
  const bool audio = kind == WindowKind::AudioControl;
  // Opens an editor only when at least one track is selected: audio tracks for the audio control
  // editor, song tracks for the others.
  if ((audio ? project_.GetSelectedATrackCount() : LiveSong().GetSelectedTrackCount()) > 0) OpenWindow(kind);
}

void TMain::EditorPerTrack(WindowKind kind) {
  const bool audio = kind == WindowKind::AudioControl;
  std::vector<int> tracks;
  if (audio) {
    // Audio tracks are scanned over 256 slots, song tracks over kTrackSlots.
    for (int t = 0; t < 256; ++t) {
      if (project_.IsATrackSelected(t)) tracks.push_back(t);
    }
  } else {
    for (int t = 0; t < kTrackSlots; ++t) {
      if (LiveSong().IsTrackSelected(t)) tracks.push_back(t);
    }
  }
  if (tracks.empty()) return;
  // More than five editors need confirmation, and No opens none.
  if (tracks.size() > 5 &&
      ShowMainMessage(GetUITextArg(0x40000F0C, std::to_string(tracks.size())), GetUIText(0x40000F0D),
                      vcl::MB_YESNO | vcl::MB_ICONQUESTION) == vcl::IDNO) {
    return;
  }
  for (int t : tracks) {
    // EditorTrackSet is set to the track before each OpenWindow call.
    AppStatus->EditorTrackSet = t;
    OpenWindow(kind, t);
  }
}

void TMain::EditorOfAllTracks(WindowKind kind) {
  // EditorTrackSet is set to -2 before the single open.
  AppStatus->EditorTrackSet = -2;
  OpenWindow(kind);
}

void TMain::CloseAllEditors() {
  int editors = 0;
  // Only children with a Tag below 255 are counted. With none, no question is asked and nothing is
  // closed.
  for (int i = 0; i < MDIChildCount(); ++i) {
    if (MDIChildren(i)->Tag() < 255) ++editors;
  }
  if (editors == 0) return;
  if (ShowMainMessage(GetUITextArg(0x40000F0E, std::to_string(editors)), GetUIText(0x40000F0F),
                      vcl::MB_YESNO | vcl::MB_ICONQUESTION) == vcl::IDNO) {
    return;
  }
  CloseChildWindows();
}

void TMain::CloseChildWindows() {
  // Walks from the last child down, so a child leaving the list while it closes does not shift the
  // indexes still to visit. Children tagged 255 stay open, and any effect editors are closed as
  // well.
  for (int i = MDIChildCount() - 1; i >= 0; --i) {
    vcl::TForm* child = MDIChildren(i);
    if (child != nullptr && child->Tag() != 255) child->Close();
  }
  if (EffectEditors() != nullptr) EffectEditors()->CloseAll();
}

// ---------------------------------------------------------------- dialogs

vcl::TModalResult TMain::ShowModalDialog(WindowKind kind, int page) {
  WindowRequest request;
  request.owner = this;
  request.page = page;
  return Windows().ShowModal(kind, request);
}

void TMain::ShowStartUpDialog(WindowKind kind) {
  // Made at start-up, owned by the application; shown modally here.
  if (vcl::TForm* dialog = Windows().Find(kind)) dialog->ShowModal();
}

void TMain::ShowSettingsDialog() {
  SeqEngine().SuspendPlaying(true);
  if (ShowModalDialog(WindowKind::SettingsDialog, SettingsPage) == vcl::mrOk) {
    // The wallpaper as the dialog left the setting (none when empty).
    const std::string wall = AppSetting->GetWallPaper();
    // The old wallpaper is taken off first, and the new one is set only if its file loads. An
    // empty setting or a failed load leaves no wallpaper.
    SetClientWallpaper(nullptr);
    if (!wall.empty()) {
      auto picture = std::make_unique<vcl::TBitmap>();
      if (picture->LoadFromFile(wall)) {
        wallpaper_ = std::move(picture);
        SetClientWallpaper(wallpaper_.get());
      }
    }
  }
  // Whatever the dialog result, the page returns to 0, and the level meter and audio playback are
  // rebuilt.
  SettingsPage = 0;
  RebuildLevelMeter();
  engine_.APlayInitialize();
}

void TMain::ShowAudioDevices() {
  SeqEngine().SuspendPlaying(true);
  if (vcl::TForm* mixer = Windows().Find(WindowKind::SoundCardMixer)) {
    // The sound-card mixer window is closed, and its close processed, before the mixers are freed
    // for the device dialog. They are created again afterwards with the window's post handle.
    mixer->Close();
    vcl::Application->ProcessMessages();
  }
  SeqEngine().FreeSoundCardMixers();
  ShowModalDialog(WindowKind::AudioDeviceDialog);
  RebuildLevelMeter();
  SeqEngine().CreateSoundCardMixers(reinterpret_cast<uintptr_t>(PostHandle()));
  engine_.APlayInitialize();
  // The devices just chosen: a device that does not open is told of now,
  // even when it failed before.
  Checks.DeviceFailuresReported.clear();
  ShowDeviceFailures();
}

void TMain::ShowHelpContents() {
  const std::string folder = ProgramFolder();
  // Tries each name in order and stops at the first that opens. The error box appears only when
  // none opens.
  for (const char* name : {"help/index.html", "index.html", "texthelp.txt"}) {
    if (OpenDocument(folder + name)) return;
  }
  ShowMainMessage(GetUIText(0x40000F08), GetUIText(0x40000F09), vcl::MB_OK | vcl::MB_ICONERROR);
}

// ---------------------------------------------------------------- screen presets

int TMain::UsableClientHeight() const {
  // Client height less each visible bar; hidden bars take no space.
  int h = ClientHeight();
  for (const vcl::TControl* bar : std::initializer_list<const vcl::TControl*>{Pa_TB, Pa_Control, Pa_Status}) {
    if (bar->Visible()) h -= bar->Height();
  }
  return h;
}

void TMain::FillPresetList() {
  Co_Preset->Clear();
  for (const std::string& name : ListPresets(*IniFile, kScreenPresetSection)) Co_Preset->Items()->Add(name);
}

void TMain::StorePreset() {
  const std::string name = Co_Preset->Text();
  if (name.empty()) {
    ShowMainMessage(GetUIText(0x40000F14), GetUIText(0x40000F15), vcl::MB_OK | vcl::MB_ICONINFORMATION);
    return;
  }
  // The name is the preset's key: one that would read back as another name
  // is refused.
  if (const IniNameFault fault = CheckIniName(name); fault != IniNameFault::None) {
    ShowMainMessage(IniNameFaultText(fault), GetUIText(0x40000F15), vcl::MB_OK | vcl::MB_ICONWARNING);
    return;
  }
  // An existing preset with this name is overwritten only after Yes.
  if (!IniFile->ReadString(kScreenPresetSection, name, "").empty() &&
      ShowMainMessage(GetUIText(0x40000F16), GetUIText(0x40000F15), vcl::MB_YESNO | vcl::MB_ICONQUESTION) ==
          vcl::IDNO) {
    return;
  }
  // Starts with the width and usable height, four hex digits each. Then each open window from
  // kPresetWindows adds a group: code, left, top, width and height. A window that is not open
  // writes no group.
  std::string value = Hex4(ClientWidth()) + Hex4(UsableClientHeight());
  for (const PresetWindow& w : kPresetWindows) {
    vcl::TForm* f = Windows().Find(w.kind);
    if (f == nullptr) continue;
    char code[4];
    std::snprintf(code, sizeof code, "%02X", w.code);
    value += code + Hex4(f->Left()) + Hex4(f->Top()) + Hex4(f->Width()) + Hex4(f->Height());
  }
  IniFile->WriteString(kScreenPresetSection, name, value);
  FillPresetList();
  Co_Preset->SetText(name);
}

void TMain::RecallPreset(const std::string& name) {
  // Children tagged 255 are closed first and their close is processed, so only the windows the
  // preset lists come back.
  for (int i = MDIChildCount() - 1; i >= 0; --i) {
    vcl::TForm* child = MDIChildren(i);
    if (child != nullptr && child->Tag() == 255) child->Close();
  }
  vcl::Application->ProcessMessages();
  const int W = ClientWidth();
  const int H = UsableClientHeight();
  const std::string value = IniFile->ReadString(kScreenPresetSection, name, "");
  const std::optional<int> w0 = ParseHex(value, 0, 4);
  const std::optional<int> h0 = ParseHex(value, 4, 4);
  // A preset stored minimised (or edited by hand) has no size to scale by.
  if (!w0 || !h0 || *w0 == 0 || *h0 == 0) return;
  // Steps through whole 18-character groups after the 8-character size. A trailing partial group
  // is ignored, and a group with any bad field is skipped. Each code found in kPresetWindows has
  // its window opened and placed at the rescaled bounds.
  for (size_t at = 8; at + kPresetGroup <= value.size(); at += kPresetGroup) {
    const std::optional<int> code = ParseHex(value, at, 2);
    const std::optional<int> l = ParseHex(value, at + 2, 4);
    const std::optional<int> t = ParseHex(value, at + 6, 4);
    const std::optional<int> wd = ParseHex(value, at + 10, 4);
    const std::optional<int> ht = ParseHex(value, at + 14, 4);
    if (!code || !l || !t || !wd || !ht) continue;
    for (const PresetWindow& w : kPresetWindows) {
      if (w.code != *code) continue;
      if (vcl::TForm* f = OpenWindow(w.kind)) {
        f->SetBounds(Scale(*l, W, *w0), Scale(*t, H, *h0), Scale(*wd, W, *w0), Scale(*ht, H, *h0));
      }
    }
  }
  vcl::Application->ProcessMessages();
}

void TMain::DeletePreset() {
  // Deletes the key named by the combo text, then refills the list.
  IniFile->DeleteKey(kScreenPresetSection, Co_Preset->Text());
  FillPresetList();
  vcl::Application->ProcessMessages();
}

// ---------------------------------------------------------------- captions, hints, focus

void TMain::LocalizeMenus() {
  for (vcl::TMenuItem* item : MainMenuItems(*this)) {
    // Undo and Redo use the argument form with an empty argument, with the current caption as the
    // fallback.
    if (item == ME_Undo || item == ME_Redo) {
      item->SetCaption(UITextArgOr(MainMenuCaptionId(*this, item), "", item->Caption()));
      continue;
    }
    // The check timer captions these with the edit target's name.
    const bool timerSet = (item->Parent() == M_Edit && item != ME_Undo && item != ME_Redo) || item == MD_Quantize ||
                          item == MD_NoteC;
    const int32_t id = MainMenuCaptionId(*this, item);
    // Items the timer captions, items with no text id, and the shortcut menu with its items keep
    // their captions. Every other item takes its table text, falling back to the current caption.
    if (timerSet || id < 0 || item->Parent() == M_ShortCut || item == M_ShortCut) continue;
    item->SetCaption(UITextOr(id, item->Caption()));
  }
}

void TMain::InstallHintHandler() {
  vcl::Application->OnHint = [this](vcl::TObject*) {
    // The application hint, passed through HintText with kReadyText, goes into the first status
    // panel when there is one.
    if (Pa_Status->PanelCount() > 0) Pa_Status->Panels(0)->SetText(HintText(vcl::Application->Hint(), kReadyText));
  };
}

void TMain::TWXDeactivate(vcl::TObject* /*Sender*/) {
  // With the setting off, losing the focus leaves play and ports alone. With it on, play stops and
  // the ports close.
  if (!AppSetting->GetCloseMIDIOnDeactivate()) return;
  LiveSequencer().transport.SetPlaying(false);
  // No device reset on closing (as the systems that have the choice do).
  CloseMidiPorts(true);
}

// The ports reopen on regaining the focus whatever the setting, with AppStatus's message window.
void TMain::TWXActivate(vcl::TObject* /*Sender*/) { OpenMidiPorts(AppStatus->MidiMessageWindow); }

}  // namespace tw
