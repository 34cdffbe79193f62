#pragma once
// A main window with recording fakes behind every seam: the areas of the main
// window that fill its virtual methods, the sequencer's engine, the engine's
// other calls, the window registry. Each fake writes what it was asked, in
// order, into one trace (user-interface thread); the service passes, which
// run on the service threads, only count.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/services.h"
#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "audio/engine/audio_engine.h"
#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"
#include "shell/program_shell.h"

namespace tw::test {

struct MainTrace {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // The calls from the first one named first on, up to the one named last.
  std::vector<std::string> Between(const std::string& first, const std::string& last) const;
  bool Has(const std::string& call) const;
};

// The program's engine as the sequencer sees it, with the calls that come
// through the sequencer (suspend, resume, the sound-card mixers) recorded and
// the mix passes counted; everything goes on to the engine itself.
class RecordingSeqEngine : public SequencerEngine {
 public:
  explicit RecordingSeqEngine(MainTrace& trace);

  void APlayStandby1() override { engine_.APlayStandby1(); }
  void APlay() override { engine_.APlay(); }
  void APlayBeginStop() override { engine_.APlayBeginStop(); }
  void APlayEndStop() override { engine_.APlayEndStop(); }
  void ServiceAudioMix() override;
  void FinishAudioRecording() override { engine_.FinishAudioRecording(); }
  void SuspendPlaying(bool wait) override;
  void ResumePlaying() override;
  bool WaveOutPositionMs(int device, int64_t& ms) override { return engine_.WaveOutPositionMs(device, ms); }
  void ShrinkRecordStartOffsets(int64_t samples) override { engine_.ShrinkRecordStartOffsets(samples); }
  bool PreviewLoopOn() override { return engine_.PreviewLoopOn(); }
  bool AudioTrackInUse(int track) override { return engine_.AudioTrackInUse(track); }
  const TPlugRec* SynthSlotPlugin(int track, int slot) override { return engine_.SynthSlotPlugin(track, slot); }
  bool IsAudioModified() override { return engine_.IsAudioModified(); }
  void SetAudioSelection(int64_t from, int64_t to) override { engine_.SetAudioSelection(from, to); }
  void CreateSoundCardMixers(uintptr_t window) override;
  void FreeSoundCardMixers() override;
  bool IsOutputUsable(int output) override { return engine_.IsOutputUsable(output); }
  int WaveInDeviceCount() override { return engine_.WaveInDeviceCount(); }
  int WaveOutDeviceCount() override { return engine_.WaveOutDeviceCount(); }
  std::string WaveInDeviceName(int device) override { return engine_.WaveInDeviceName(device); }
  std::string WaveOutDeviceName(int device) override { return engine_.WaveOutDeviceName(device); }
  bool IsWaveInDeviceOpen(int device) override { return engine_.IsWaveInDeviceOpen(device); }
  bool IsWaveOutDeviceOpen(int device) override { return engine_.IsWaveOutDeviceOpen(device); }
  std::string AsioInputName(int channel) override { return engine_.AsioInputName(channel); }
  std::string AsioOutputName(int channel) override { return engine_.AsioOutputName(channel); }

  std::atomic<int64_t> mixPasses{0};
  // Set when a mix pass ran on the thread that made the fake.
  std::atomic<bool> mixedOnUiThread{false};
  std::thread::id uiThread = std::this_thread::get_id();
  // What start-up and shutdown had done when the mixers came and went.
  bool portsOpenAtCreate = false;
  bool clockRunningAtCreate = false;
  int editTargetAtCreate = -1;
  bool portsOpenAtFree = true;
  bool clockRunningAtFree = true;
  bool threadsRunningAtSuspend = false;
  bool threadsRunningAtFree = true;

 private:
  MainTrace& trace_;
  AudioEngine& engine_;
};

// The main window with every area's seam recorded.
class RecordingMain : public TMain {
 public:
  RecordingMain(MainContext context, MainTrace& trace) : TMain(vcl::Application, std::move(context)), trace_(trace) {}
  bool askSaveAnswer = true;
  std::vector<std::string> opened;  // OpenByPath's paths
  // The command areas' own methods instead of the recording ones (tests of
  // the commands themselves).
  bool realCommands = false;
  bool CallOpenByPath(const std::string& path, bool askSave) { return OpenByPath(path, askSave) == OpenOutcome::Opened; }
  OpenOutcome CallOpenByPathFor(const std::string& path, bool askSave) { return OpenByPath(path, askSave); }
  bool CallAskSaveIfModified() { return AskSaveIfModified(); }
  void CallLocalizeMenus() { LocalizeMenus(); }
  // The live areas as the window's own events run them.
  void Tick() { Ti_CheckTimer(Ti_Check); }
  void MidiIn(vcl::WPARAM wParam, vcl::LPARAM lParam) {
    vcl::TMessage m;
    m.Msg = kMsgMidiIn;
    m.WParam = wParam;
    m.LParam = lParam;
    MidiInMessage(m);
  }
  void Resize() { FormResize(); }
  void RebuildMeter() { RebuildLevelMeter(); }
  void CallInstallHintHandler() { InstallHintHandler(); }
  void CallActivate(bool active) { active ? TWXActivate(this) : TWXDeactivate(this); }

 protected:
  void ClearLevelMeterState() override {
    trace_.Add("ClearLevelMeterState");
    TMain::ClearLevelMeterState();
  }
  void LayoutToolBar() override {
    trace_.Add("LayoutToolBar");
    TMain::LayoutToolBar();
  }
  void LayoutControlBar() override {
    trace_.Add("LayoutControlBar");
    TMain::LayoutControlBar();
  }
  void UpdateStatusBarCheck() override {
    trace_.Add("UpdateStatusBarCheck");
    TMain::UpdateStatusBarCheck();
  }
  void ClearLevelMeterArrays() override {
    trace_.Add("ClearLevelMeterArrays");
    TMain::ClearLevelMeterArrays();
  }
  void ResetPanelCaches() override;
  void RebuildLevelMeter() override {
    trace_.Add("RebuildLevelMeter");
    TMain::RebuildLevelMeter();
  }
  void ResetCheckCaches() override {
    trace_.Add("ResetCheckCaches");
    TMain::ResetCheckCaches();
  }
  void LocalizeMenus() override {
    if (realCommands) return TMain::LocalizeMenus();
    trace_.Add("LocalizeMenus");
  }
  void CloseChildWindows() override {
    if (realCommands) return TMain::CloseChildWindows();
    trace_.Add("CloseChildWindows");
  }
  void InstallHintHandler() override {
    if (realCommands) return TMain::InstallHintHandler();
    trace_.Add("InstallHintHandler");
  }
  void LoadRecentLists() override {
    trace_.Add("LoadRecentLists");
    TMain::LoadRecentLists();
  }
  bool AskSaveIfModified() override {
    if (realCommands) return TMain::AskSaveIfModified();
    trace_.Add("AskSaveIfModified");
    return askSaveAnswer;
  }
  OpenOutcome OpenByPath(const std::string& path, bool askSave) override;
  void CaptionLocatorButtons() override {
    if (realCommands) return TMain::CaptionLocatorButtons();
    trace_.Add("CaptionLocatorButtons");
  }
  void RefreshPlayModeCaption() override {
    if (realCommands) return TMain::RefreshPlayModeCaption();
    trace_.Add("RefreshPlayModeCaption");
  }
  void PressPlayFromStart() override { trace_.Add("PressPlayFromStart"); }
  void ShowSplash() override { trace_.Add("ShowSplash"); }
  void CloseSplashLater() override { trace_.Add("CloseSplashLater"); }
  void ReleaseSplash() override { trace_.Add("ReleaseSplash"); }
  void ShowTrackProperty() override { trace_.Add("ShowTrackProperty"); }
  void CloseTrackProperty() override { trace_.Add("CloseTrackProperty"); }
  void CheckNews() override { trace_.Add("CheckNews"); }
  void ShowMidiDeviceDialog() override { trace_.Add("ShowMidiDeviceDialog"); }
  void ShowAudioDeviceDialog() override { trace_.Add("ShowAudioDeviceDialog"); }
  void LoadAsioChannelMap() override { trace_.Add("LoadAsioChannelMap"); }

 private:
  MainTrace& trace_;
};

// The shell that the services hand the sequencer; it notes whether the
// stale plug-in copies were gone when the scan began.
class RecordingShell : public ProgramShell {
 public:
  void ShowScanHint(const std::string& fileName) override;
  std::vector<std::string> hints;
  std::vector<bool> staleCopiesLeftAtHint;
};

// Makes the window (its creation runs) on the program folder that the test's
// TONWERK_HOME names; shows, closes and destroys it as asked. What is still
// open at the end is closed and destroyed.
class MainHarness {
 public:
  explicit MainHarness(std::vector<std::string> args = {});
  ~MainHarness();
  MainHarness(const MainHarness&) = delete;
  MainHarness& operator=(const MainHarness&) = delete;

  // First show: the start-up sequence.
  void Show();
  // The start-up sequence of the first show without showing the window, so
  // that nothing is painted.
  void StartOffScreen();
  // The close: close query, then the close handler (the window hides).
  void Close();
  // The destruction (after a close, as the program does it).
  void Destroy();
  // Close and destroy.
  void Finish();

  RecordingMain* main() const { return main_; }
  SettingsValues Settings() const;

  MainTrace trace;
  RecordingShell shell;
  RecordingSeqEngine engine{trace};
  WindowRegistry windows;

 private:
  RecordingMain* main_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
};

// Two windows of a tool kind open at once, made (not shown) by make, the older
// first: the older one destroyed without a close (as when its owner is freed
// first) leaves the open flag, the main window's check mark and what held
// tells with the newer one; the newer one's close clears them all.
void ExpectOpenFlagStaysWithTheNewerWindow(MainHarness& harness, const std::function<vcl::TForm*()>& make,
                                           bool TAppStatus::*flag, vcl::TMenuItem* TMain::*checkItem,
                                           const std::function<bool()>& held = {});
// The same for an open flag read by flag (one kept outside AppStatus).
void ExpectOpenFlagStaysWithTheNewerWindow(MainHarness& harness, const std::function<vcl::TForm*()>& make,
                                           const std::function<bool()>& flag, vcl::TMenuItem* TMain::*checkItem,
                                           const std::function<bool()>& held = {});

}  // namespace tw::test
