// The main window's life: creation, the start-up sequence of its first show,
// the close and the shutdown, each step at its place. What the window's other
// areas do in these sequences runs through their virtual methods.

#include <filesystem>
#include <system_error>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/plugin_host.h"
#include "audio/regions/audio_regions.h"
#include "audio/plugin_scan.h"
#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/playback/midi_clock.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "core/texts/ui_text.h"
#include "platform/os/platform_info.h"
#include "platform/os/program_folder.h"
#include "shell/fonts.h"
#include "shell/main/audio_service_threads.h"
#include "shell/main/main_window.h"
#include "shell/program_shell.h"

namespace tw {

namespace {

// The question asked at a first run while the engine is set to the ASIO bridge.
constexpr int32_t kAskKeepAsio = 0x40000F21;
// Versions of the settings file below which the start-up upgrades it.
constexpr int kObsoletePluginVersion = 403;
// The wave-out buffers of an old settings file above this many samples in
// all become kUpgradeBufSize x kUpgradeBufCount.
constexpr int64_t kUpgradeBufLimit = 65535;
constexpr int kUpgradeBufSize = 4096;
constexpr int kUpgradeBufCount = 4;

// Effect libraries that earlier releases installed at the top of "plugin":
// the fourteen that now live in its subfolder "Effects", and six retired ones.
constexpr const char* kObsoletePluginFiles[] = {
    "Amberhall.tfx", "Ambermote.tfx", "Vastbase.tfx",  "Vastnook.tfx",  "Vastroom.tfx",
    "Triclamp.tfx",  "Levelward.tfx", "Wobbet.tfx",    "Echoloom.tfx",  "Crestgrit.tfx",
    "Keyslide.tfx",  "Panwise.tfx",   "Bandwell.tfx",  "Specsieve.tfx", "Chorwerk.tfx",
    "Flanwerk.tfx",  "Phaswerk.tfx",  "Delwerk.tfx",   "Gatewerk.tfx",  "Lofiwerk.tfx",
};

// The audio clipboard's files in the program folder.
constexpr const char* kAudioClipFiles[] = {"Clip1.wa~", "Clip2.wa~"};

void RemoveIfThere(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void FillBitmap(vcl::TBitmap& bitmap, int width, int height, vcl::TColor color) {
  bitmap.SetPixelFormat(vcl::pf32bit);
  bitmap.SetSize(width, height);
  vcl::TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(color);
  canvas->FillRect(vcl::Rect(0, 0, width, height));
}

}  // namespace

// ---------------------------------------------------------------- creation

void TMain::FormCreate(vcl::TObject* /*Sender*/) {
  InitLogFile();
  WheelRollMsg = vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG");
  AppStatus = new TAppStatus();
  AppSetting = new TAppSetting();
  IniFile = new TIniFileB(SettingsFileName());
  ApplyLoggingSwitch(*IniFile);
  WriteLog("*MainWndCreate");
  SetDialogFont(*Font());
  ClearLevelMeterState();
  effectEditors_ = std::make_unique<EffectEditorList>();

  // The window that receives the MIDI input message (963).
  const vcl::HWND handle = Handle();
  postHandle_.store(handle);
  AppStatus->MidiMessageWindow = reinterpret_cast<WindowHandle>(handle);
  if (context_.shell != nullptr) {
    context_.shell->SetMidiMessageWindow(reinterpret_cast<uintptr_t>(handle));
    context_.shell->SetMainWindow(this);
  }
  SetAcceptFiles(true);

  displayName_ = kProductName;
  versionText_ = kProductVersion;
  vcl::Application->SetTitle(displayName_);
  SetAppTitle(displayName_);
  LocalizeMenus();
  Closing = false;

  // The settings that creation needs: the wallpaper and the panel switches.
  values_ = ReadSettings(*IniFile);
  AppSetting->SetWallPaper(values_.WallPaper);
  const std::array<vcl::TControl*, kPanelSwitchCount> panels = SwitchPanels();
  for (int i = 0; i < kPanelSwitchCount; ++i) panels[static_cast<size_t>(i)]->SetVisible(values_.Panels[static_cast<size_t>(i)]);
  SetBounds(0, 0, vcl::Screen->Width(), vcl::Screen->Height());
  LayoutToolBar();
  LayoutControlBar();
  UpdateStatusBarCheck();

  // The pictures of the note-count graph, the MIDI spectrum and the lamps.
  noteCountBitmap_ = std::make_unique<vcl::TBitmap>();
  FillBitmap(*noteCountBitmap_, PB_NoteNum->Width(), PB_NoteNum->Height(), vcl::clBtnFace);
  noteCountBitmap_->Canvas()->Pen()->SetColor(vcl::clBtnShadow);
  noteCountBitmap_->Canvas()->Pen()->SetMode(vcl::pmCopy);
  spectrumBitmap_ = std::make_unique<vcl::TBitmap>();
  FillBitmap(*spectrumBitmap_, PB_Spectrum->Width(), PB_Spectrum->Height(), vcl::clBlack);
  signalBitmap_ = std::make_unique<vcl::TBitmap>();
  FillBitmap(*signalBitmap_, PB_Sig->Width(), PB_Sig->Height(), vcl::clBtnFace);
  LevelResolution = values_.LevelResolution;
  ClearLevelMeterArrays();

  const std::string& wall = AppSetting->GetWallPaper();
  std::error_code ec;
  if (!wall.empty() && std::filesystem::is_regular_file(wall, ec)) {
    auto picture = std::make_unique<vcl::TBitmap>();
    if (picture->LoadFromFile(wall)) wallpaper_ = std::move(picture);
  }
  SetClientWallpaper(wallpaper_.get());

  for (const char* d : {"1", "2", "4", "8", "16", "32"}) Co_MeterB->Items()->Add(d);
  for (const char* x : {"1/2xPlay", "2/3xPlay", "3/4xPlay", " 1 xPlay", "1.5xPlay", " 2 xPlay"}) {
    Co_PlayX->Items()->Add(x);
  }
  SettingsPage = 0;
  WindowMenu = M_Window;
  WriteLog(" MainWndCreate(ret)");
}

// ---------------------------------------------------------------- first show

void TMain::FormShow(vcl::TObject* /*Sender*/) {
  // The start-up runs at the first show only.
  if (started_) return;
  started_ = true;
  WriteLog("*MainWndShow");

  // Start guard: false from here until a clean shutdown.
  values_ = ReadSettings(*IniFile);
  const bool endedCleanly = values_.LoadSuccessful;
  WriteLoadSuccessful(*IniFile, false);

  if (context_.startSequencer) {
    context_.startSequencer();
  } else {
    InitSequencer();
  }
  Sequencer& seq = LiveSequencer();

  ApplyDevices(values_);

  // A first run, or one after a run that did not end: the device dialogs
  // come before any device opens.
  const bool firstRun = values_.FirstRun();
  if (!endedCleanly || firstRun) {
    ShowMidiDeviceDialog();
    if (engine_.GetUseAsio() &&
        ShowMainMessage(GetUIText(kAskKeepAsio), displayName_, vcl::MB_YESNO) == vcl::IDNO) {
      engine_.SetUseAsio(false);
    }
    if (!engine_.GetUseAsio()) ShowAudioDeviceDialog();
    // What the dialogs confirmed is in the file now.
    const SettingsValues confirmed = ReadSettings(*IniFile);
    values_ = confirmed;
  }

  // Clock and refresh timing (fixed for an old file).
  const int32_t readBufSize = values_.PlayBufSize;
  const int32_t readBufNum = values_.PlayBufNum;
  ApplyFirstRunRules(values_);
  ApplyToAppSetting(values_, *AppSetting);
  timeOutDelay_ = values_.TimeOutDelay;

  if (values_.Version < kObsoletePluginVersion) DeleteObsoletePlugins();

  ShowSplash();

  // The locator buttons, five a row with borders overlapping, and the items
  // of the recent lists.
  const int w = Bu_SetPos->Width();
  const int h = Bu_SetPos->Height();
  for (int i = 0; i < 10; ++i) {
    auto* b = new vcl::TButton(this);
    b->SetName("LocatorButton" + std::to_string(i));
    b->SetParent(Pa_Loc);
    b->SetBounds(Bu_SetPos->Left() + (i % 5) * (w - 1), Bu_SetPos->Top() + (i / 5) * (h - 1), w, h);
    b->SetTag(i);
    b->OnClick = [this](vcl::TObject* s) { LocatorButtonClick(s); };
    b->SetEnabled(true);
    b->SetVisible(true);
    LocatorButtons[static_cast<size_t>(i)] = b;

    RecentFileItems[static_cast<size_t>(i)] = RecentItem(MF_ReOpen, i, &TMain::RecentFileClick);
    RecentFolderItems[static_cast<size_t>(i)] = RecentItem(MF_ReOpenD, i, &TMain::RecentFolderClick);
  }

  ResetCheckCaches();
  FFHeld = false;
  RewHeld = false;
  ShuttleDragging = false;

  DeleteStalePluginCopies();

  // The engine: audio edit target the entry list, the MIDI ports with this
  // window as message window, the sound-card mixers, then the clock.
  engine_.SetAudioEditTarget(2);
  const uintptr_t window = reinterpret_cast<uintptr_t>(postHandle_.load());
  OpenMidiPorts(window);
  SetClockInPort(values_.ClockInDev);
  CreateSoundCardMixers(window);
  if (AppSetting->TimerType == 0) {
    AppStatus->ClockRunning = seq.clock.StartMidiClock(timeOutDelay_);
  } else if (AppSetting->TimerType == 1) {
    seq.clock.StartTimerThread();
  }

  ApplyOptions(values_);
  if (firstRun && static_cast<int64_t>(readBufSize) * readBufNum > kUpgradeBufLimit) {
    engine_.SetPlayBufSize(kUpgradeBufSize);
    engine_.SetPlayBufCount(kUpgradeBufCount);
  }
  ApplyRest(values_);
  WriteVersion(*IniFile);

  ScanPlugins(LivePluginHost(), AppSetting->VSTFolder);
  LoadRecentLists();

  // Instrument definitions and the factory effect presets.
  const int definitions = AppStatus->FindDefinitions(*IniFile);
  SeedEffectPresets(*IniFile);
  if (definitions > 0) {
    vcl::Screen->SetCursor(vcl::crHourGlass);
    AppStatus->OnLoadingDefinition = [](const std::string& text) { vcl::Application->SetHint(text); };
    AppStatus->LoadUsedDefinitions();
    AppStatus->OnLoadingDefinition = nullptr;
    vcl::Screen->SetCursor(vcl::crDefault);
    vcl::Application->SetHint("Welcome to " + displayName_ + "!");
  }

  RunCommandLine();
  OpenWindowsOfLastRun(values_);
  EnableSequencer();
  InstallHintHandler();
  CaptionLocatorButtons();
  FormResize();
  Ti_Check->SetInterval(static_cast<unsigned>(std::max(1, AppSetting->GetRedrawDelay())));
  Ti_Check->SetEnabled(true);
  StartServiceThreads();
  ResetPanelCaches();

  project_.SetPlayMode(values_.PlayMode);
  Bu_PlayMode->SetTag(project_.GetPlayMode());
  RefreshPlayModeCaption();
  StartCpuUsageCounter();

  FillPresetList();
  if (values_.PropertyExist) ShowTrackProperty();

  // Ctrl + keypad 1..9 locate to locators 0..8, Ctrl + keypad 0 to 9.
  for (int j = 0; j < 10; ++j) {
    auto* item = new vcl::TMenuItem(this);
    item->SetTag(j);
    item->SetCaption(std::to_string(j));
    item->SetShortCut(static_cast<vcl::TShortCut>(vcl::scCtrl | (vcl::VK_NUMPAD0 + j)));
    item->OnClick = [this](vcl::TObject* s) { ShortcutLocate(s); };
    M_ShortCut->Add(item);
    ShortcutItems[static_cast<size_t>(j)] = item;
  }

  RebuildLevelMeter();
  vcl::Screen->SetCursor(vcl::crDefault);
  if (playFlag_) PressPlayFromStart();
  vcl::Application->OnActivate = [this](vcl::TObject* s) { TWXActivate(s); };
  vcl::Application->OnDeactivate = [this](vcl::TObject* s) { TWXDeactivate(s); };
  CheckNews();
  // The splash goes once the start-up stands, whatever it found; it never
  // shows again (what starts later reports in the wait window or the status
  // bar).
  CloseSplashLater();
  WriteLog(" MainWndShow(ret)");
}

vcl::TMenuItem* TMain::RecentItem(vcl::TMenuItem* menu, int index, void (TMain::*click)(vcl::TObject*)) {
  auto* item = new vcl::TMenuItem(this);
  item->SetTag(index);
  item->SetVisible(false);
  item->OnClick = [this, click](vcl::TObject* s) { (this->*click)(s); };
  menu->Add(item);
  return item;
}

void TMain::DeleteObsoletePlugins() {
  const std::string folder = ProgramFolder() + "plugin/";
  for (const char* name : kObsoletePluginFiles) RemoveIfThere(folder + name);
}

void TMain::RunCommandLine() {
  playFlag_ = false;
  for (const std::string& arg : context_.args) {
    switch (ClassifyArgument(arg)) {
      case CommandArgument::PlaySwitch: playFlag_ = true; break;
      case CommandArgument::File: OpenByPath(AbsolutePath(arg), false); break;
      case CommandArgument::Ignored: break;
    }
  }
}

CommandArgument ClassifyArgument(const std::string& arg) {
  if (arg.empty()) return CommandArgument::Ignored;
  const bool play = arg.size() == 2 && (arg[1] == 'P' || arg[1] == 'p');
  // "-" begins a switch; "/" begins one only as "/P", since a path may begin
  // with "/" here.
  if (arg[0] == '-') return play ? CommandArgument::PlaySwitch : CommandArgument::Ignored;
  if (arg[0] == '/' && play) return CommandArgument::PlaySwitch;
  return CommandArgument::File;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

void TMain::OpenWindowsOfLastRun(const SettingsValues& v) {
  const std::pair<bool, WindowKind> windows[] = {
      {v.LoadWave, WindowKind::AudioEntries}, {v.LoadAMixer, WindowKind::AudioMixer},
      {v.LoadCPlay, WindowKind::ChainPlayer}, {v.LoadMixer, WindowKind::MidiMixer},
      {v.LoadATrack, WindowKind::AudioTracks}, {v.LoadTrack, WindowKind::TrackSheet},
  };
  for (const auto& [open, kind] : windows) {
    if (open) OpenWindow(kind);
  }
}

void TMain::StartServiceThreads() {
  const AudioServiceThread::Services services{*AppSetting, engine_, SeqEngine(), [this] { PostEngineRequests(); }};
  serviceThread1_ = std::make_unique<ATimerThread>(true, services);
  serviceThread2_ = std::make_unique<ATimerThread2>(true, services);
  serviceThread1_->Resume();
  serviceThread2_->Resume();
}

void TMain::StopServiceThreads() {
  WriteLog("  (FreeTh_ATimer)");
  if (serviceThread1_) {
    serviceThread1_->Terminate();
    serviceThread1_->WaitFor();
    serviceThread1_.reset();
  }
  WriteLog("  (FreeTh_ATimer2)");
  if (serviceThread2_) {
    serviceThread2_->Terminate();
    serviceThread2_->WaitFor();
    serviceThread2_.reset();
  }
}

// ---------------------------------------------------------------- close

void TMain::FormCloseQuery(vcl::TObject* /*Sender*/, bool& CanClose) { CanClose = AskSaveIfModified(); }

void TMain::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& /*Action*/) {
  WriteLog("*MainWndClose");
  Closing = true;
  CloseChildWindows();

  SettingsValues v = values_;
  v.PlayMode = project_.GetPlayMode();
  const std::array<vcl::TControl*, kPanelSwitchCount> panels = SwitchPanels();
  for (int i = 0; i < kPanelSwitchCount; ++i) v.Panels[static_cast<size_t>(i)] = panels[static_cast<size_t>(i)]->Visible();
  v.LevelResolution = LevelResolution;
  v.PropertyExist = PropertyOpen;
  v.History = RecentFiles;
  v.HistoryF = RecentFolders;
  WriteCloseSettings(*IniFile, v);

  for (const char* clip : kAudioClipFiles) RemoveIfThere(ProgramFolder() + clip);
  project_.Regions().LeaveWaveEditPreview();

  // Every child left, each once: a child that frees itself on closing stays
  // in the list until its release comes, and must not be asked again (a
  // modified play list would ask once for every child).
  std::vector<vcl::HWND> children;
  for (int i = 0; i < MDIChildCount(); ++i) children.push_back(MDIChildren(i)->Handle());
  for (vcl::HWND child : children) {
    if (auto* form = dynamic_cast<vcl::TForm*>(vcl::FindControl(child))) form->Close();
  }

  for (WindowKind kind : {WindowKind::SoftKeyboard, WindowKind::AudioSpectrum}) {
    if (vcl::TForm* f = windows_->Find(kind)) f->Close();
  }
  if (PropertyOpen) CloseTrackProperty();
}

// ---------------------------------------------------------------- destruction

void TMain::FormDestroy(vcl::TObject* /*Sender*/) {
  WriteLog("*MainWndDestroy");
  ReleaseSplash();
  noteCountBitmap_.reset();
  spectrumBitmap_.reset();
  signalBitmap_.reset();
  StopCpuUsageCounter();

  // Playback stops before the threads end, the threads end before the clock
  // stops and the ports close, and the engine is freed last.
  const bool started = started_;
  if (started) SeqEngine().SuspendPlaying(true);
  Ti_Check->SetEnabled(false);
  StopServiceThreads();
  if (started) {
    Sequencer& seq = LiveSequencer();
    if (AppSetting->TimerType == 0) {
      seq.clock.StopMidiClock();
    } else if (AppSetting->TimerType == 1) {
      seq.clock.StopTimerThread();
    }
    CloseMidiPorts(true);
    FreeSoundCardMixers();
    DoneSequencer();
  }
  if (context_.shell != nullptr) context_.shell->SetMainWindow(nullptr);
  vcl::Application->OnActivate = nullptr;
  vcl::Application->OnDeactivate = nullptr;
  vcl::Application->OnHint = nullptr;
  LoadSuccessful();

  effectEditors_.reset();
  delete AppStatus;
  AppStatus = nullptr;
  delete AppSetting;
  AppSetting = nullptr;
  delete IniFile;
  IniFile = nullptr;
  if (WindowMenu == M_Window) WindowMenu = nullptr;
  WriteLog(" MainWndDestroy(ret)");
}

void TMain::LoadSuccessful() {
  if (IniFile != nullptr) WriteLoadSuccessful(*IniFile, true);
}

}  // namespace tw
