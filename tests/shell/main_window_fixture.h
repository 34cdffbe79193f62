#pragma once
// A main window with recording fakes behind every seam: the areas of the main
// window that fill its virtual methods, the sequencer's engine, the engine's
// other calls, the window registry. Each fake writes what it was asked, in
// order, into one trace (user-interface thread); the service passes, which
// run on the service threads, only count.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/plugin_host.h"
#include "core/services.h"
#include "core/settings/settings_file.h"
#include "shell/main/main_engine_calls.h"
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

// The engine as the sequencer sees it.
class RecordingSeqEngine : public SequencerEngine {
 public:
  explicit RecordingSeqEngine(MainTrace& trace) : trace_(trace) {}
  void ServiceAudioMix() override { mixPasses.fetch_add(1); }
  void SuspendPlaying(bool wait) override;
  void CreateSoundCardMixers(uintptr_t window) override;
  void FreeSoundCardMixers() override;

  std::atomic<int64_t> mixPasses{0};
  // What start-up and shutdown had done when the mixers came and went.
  bool portsOpenAtCreate = false;
  bool clockRunningAtCreate = false;
  bool portsOpenAtFree = true;
  bool clockRunningAtFree = true;
  bool threadsRunningAtSuspend = false;
  bool threadsRunningAtFree = true;

 private:
  MainTrace& trace_;
};

// The engine's other calls.
class RecordingMainEngine : public MainEngineCalls {
 public:
  explicit RecordingMainEngine(MainTrace& trace) : trace_(trace) {}
  int GetPlayMode() override { return playMode.load(); }
  void SetPlayMode(int mode) override;
  bool GetUseAsio() override { return useAsio; }
  void SetUseAsio(bool on) override;
  void SetAudioEditTarget(int target) override;
  void LeaveWaveEditPreview() override;
  void ServiceAudioFiles() override { filePasses.fetch_add(1); }
  uint32_t PendingUiRequests() override { return pendingUi.load(); }
  bool RunUiRequests() override;
  void ApplyAudioSettings(const SettingsValues& values, SettingsGroup group) override;
  void SetPlayBuffers(int samples, int count) override;

  std::atomic<int> playMode{0};
  bool useAsio = false;
  int playBufSize = 0;
  int playBufNum = 0;
  std::atomic<int64_t> filePasses{0};
  std::atomic<uint32_t> pendingUi{0};
  std::atomic<int> uiRuns{0};
  // Set when a request ran on another thread than the one that made the fake.
  std::atomic<bool> uiRunElsewhere{false};
  std::thread::id uiThread = std::this_thread::get_id();

 private:
  MainTrace& trace_;
};

// The main window with every area's seam recorded.
class RecordingMain : public TMain {
 public:
  RecordingMain(MainContext context, MainTrace& trace) : TMain(vcl::Application, std::move(context)), trace_(trace) {}
  bool askSaveAnswer = true;
  std::vector<std::string> opened;  // OpenByPath's paths

 protected:
  void ClearLevelMeterState() override { trace_.Add("ClearLevelMeterState"); }
  void LayoutToolBar() override { trace_.Add("LayoutToolBar"); }
  void LayoutControlBar() override { trace_.Add("LayoutControlBar"); }
  void UpdateStatusBarCheck() override { trace_.Add("UpdateStatusBarCheck"); }
  void ClearLevelMeterArrays() override { trace_.Add("ClearLevelMeterArrays"); }
  void ResetPanelCaches() override;
  void RebuildLevelMeter() override { trace_.Add("RebuildLevelMeter"); }
  void ResetCheckCaches() override { trace_.Add("ResetCheckCaches"); }
  void LocalizeMenus() override { trace_.Add("LocalizeMenus"); }
  void CloseChildWindows() override { trace_.Add("CloseChildWindows"); }
  void InstallHintHandler() override { trace_.Add("InstallHintHandler"); }
  void LoadRecentLists() override { trace_.Add("LoadRecentLists"); }
  bool AskSaveIfModified() override {
    trace_.Add("AskSaveIfModified");
    return askSaveAnswer;
  }
  bool OpenByPath(const std::string& path, bool askSave) override;
  void CaptionLocatorButtons() override { trace_.Add("CaptionLocatorButtons"); }
  void RefreshPlayModeCaption() override { trace_.Add("RefreshPlayModeCaption"); }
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
  RecordingMainEngine mainEngine{trace};
  WindowRegistry windows;
  PluginHost plugins;

 private:
  RecordingMain* main_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace tw::test
