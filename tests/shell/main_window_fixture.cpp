/*
 * Builds the main window for tests over the live engine, with wrappers that record what happens.
 * RecordingSeqEngine and RecordingMain add each call to a shared MainTrace, note the state of
 * ports, clock and service threads at that moment, and then pass the call on. MainHarness adds two
 * marker steps to the sequencer's start and end, registers a TrackSheet factory, and creates the
 * window. It is then started with Show or StartOffScreen, and ended with Finish or with Close and
 * Destroy. The destructor removes the marker steps again.
 */
#include "tests/shell/main_window_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audio/engine/live_engine.h"
#include "audio/plugin_host.h"
#include "core/playback/midi_clock.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/texts/log.h"
#include "core/settings/app_setting.h"
#include "platform/os/program_folder.h"
#include "effects/effect_states.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/support/patient_plugin_host.h"
#include "shell/main/audio_service_threads.h"

namespace tw::test {

namespace {

// Used to record whether both service threads existed when suspend or free ran.
bool ServiceThreadsRunning() {
  return Main != nullptr && Main->ServiceThread1() != nullptr && Main->ServiceThread2() != nullptr;
}

// These step names let the destructor remove exactly the steps the constructor added.
constexpr char kInitStep[] = "test: InitSequencer";
constexpr char kDoneStep[] = "test: DoneSequencer";

}  // namespace

// Returns everything from the first occurrence of first up to the first occurrence of last at or
// after it, both included. For calls {A,B,C,B}, Between("B","C") gives {B,C}, and Between("C","A")
// gives an empty list because no A follows C.
std::vector<std::string> MainTrace::Between(const std::string& first, const std::string& last) const {
  auto from = std::find(calls.begin(), calls.end(), first);
  auto to = std::find(from, calls.end(), last);
  if (from == calls.end() || to == calls.end()) return {};
  return std::vector<std::string>(from, to + 1);
}

bool MainTrace::Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

RecordingSeqEngine::RecordingSeqEngine(MainTrace& trace) : trace_(trace), engine_(LiveAudioEngine()) {}

void RecordingSeqEngine::ServiceAudioMix() {
  // Records whether any mix pass ever ran on the user-interface thread, and counts every pass.
  if (std::this_thread::get_id() == uiThread) mixedOnUiThread.store(true);
  mixPasses.fetch_add(1);
  engine_.ServiceAudioMix();
}

void RecordingSeqEngine::SuspendPlaying(bool wait) {
  trace_.Add(wait ? "SuspendPlaying(true)" : "SuspendPlaying(false)");
  // The state is captured before the call is forwarded, so it shows the moment just before the
  // suspend.
  threadsRunningAtSuspend = ServiceThreadsRunning();
  engine_.SuspendPlaying(wait);
}

void RecordingSeqEngine::ResumePlaying() {
  trace_.Add("ResumePlaying");
  engine_.ResumePlaying();
}

void RecordingSeqEngine::CreateSoundCardMixers(uintptr_t window) {
  trace_.Add("CreateSoundCardMixers");
  portsOpenAtCreate = LiveMidiPorts().IsOpen();
  clockRunningAtCreate = LiveSequencer().clock.IsTimerRunning();
  editTargetAtCreate = engine_.GetEditTarget();
  engine_.CreateSoundCardMixers(window);
}

void RecordingSeqEngine::FreeSoundCardMixers() {
  trace_.Add("FreeSoundCardMixers");
  portsOpenAtFree = LiveMidiPorts().IsOpen();
  clockRunningAtFree = LiveSequencer().clock.IsTimerRunning();
  threadsRunningAtFree = ServiceThreadsRunning();
  engine_.FreeSoundCardMixers();
}

void RecordingMain::ResetPanelCaches() {
  trace_.Add(ServiceThread1() != nullptr && ServiceThread2() != nullptr ? "ResetPanelCaches (threads running)"
                                                                        : "ResetPanelCaches");
  TMain::ResetPanelCaches();
}

OpenOutcome RecordingMain::OpenByPath(const std::string& path, bool askSave) {
  // With realCommands the real open runs and nothing is traced. Otherwise the path is only
  // recorded and Opened is reported.
  if (realCommands) return TMain::OpenByPath(path, askSave);
  trace_.Add("OpenByPath(" + path + (askSave ? ", true)" : ", false)"));
  opened.push_back(path);
  return OpenOutcome::Opened;
}

void RecordingShell::ShowScanHint(const std::string& fileName) {
  bool left = false;
  std::error_code ec;
  // With the error_code overload a missing plugtemp folder yields no entries instead of throwing.
  // Extensions are lowercased, so ".DLL" also counts as a leftover.
  for (const auto& e : std::filesystem::directory_iterator(ProgramFolder() + "plugtemp", ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    left = left || ext == ".dll";
  }
  hints.push_back(fileName);
  staleCopiesLeftAtHint.push_back(left);
  ProgramShell::ShowScanHint(fileName);
}

MainHarness::MainHarness(std::vector<std::string> args) {
  vcl::testkit::EnsureApplication();
  // The marker steps sit one place after kEnable and kAudioEngine, so their trace entries show
  // where the sequencer's start and end ran relative to other calls.
  AddInitStep(init_step::kEnable + 1, kInitStep, [this] { trace.Add("InitSequencer"); });
  AddDoneStep(done_step::kAudioEngine + 1, kDoneStep, [this] { trace.Add("DoneSequencer"); });
  windows.Register(WindowKind::TrackSheet, [this](const WindowRequest& r) -> vcl::TForm* {
    trace.Add("Open TrackSheet");
    // The form falls back to the Application as owner when the request has none. Tag 255 marks it
    // as made by this factory.
    auto* form = new vcl::TForm(r.owner != nullptr ? r.owner : vcl::Application);
    form->SetTag(255);
    return form;
  });
  LivePluginHost().SetProbeTimeoutMs(test::kPatientProbeMs);

  MainContext context;
  // The program's start-up without the system's devices: the virtual ones,
  // the engine's steps, the engine behind the recorder, the live effects.
  context.startSequencer = [this] {
    // The audio engine's steps are added before InitSequencer, which then runs with the recording
    // engine and shell.
    AddAudioEngineSteps();
    InitSequencer({.engine = &engine, .shell = &shell, .effects = &LiveEffectStates()});
  };
  context.shell = &shell;
  context.windows = &windows;
  context.args = std::move(args);
  main_ = new RecordingMain(std::move(context), trace);
  main_->DoCreate();
}

MainHarness::~MainHarness() {
  // Finishes the window if it still exists, then undoes the global changes the constructor made.
  if (main_ != nullptr) Finish();
  RemoveSequencerStep(kInitStep);
  RemoveSequencerStep(kDoneStep);
  LiveSequencer().SetServices({});
  SetLoggingEnabled(false);
}

void MainHarness::Show() {
  main_->Show();
  shown_ = true;
  vcl::testkit::ProcessEvents();
}

void MainHarness::StartOffScreen() {
  // FormShow is called directly without Show, so the start-up runs without the window appearing on
  // screen.
  main_->FormShow(main_);
  shown_ = true;
  vcl::testkit::ProcessEvents();
}

void MainHarness::Close() {
  main_->Close();
  closed_ = true;
  vcl::testkit::ProcessEvents();
}

void MainHarness::Destroy() {
  main_->Free();
  main_ = nullptr;
  vcl::testkit::ProcessEvents();
}

void MainHarness::Finish() {
  if (main_ == nullptr) return;
  if (!closed_) {
    // The save question is answered yes so that closing cannot stop on it.
    main_->askSaveAnswer = true;
    Close();
  }
  Destroy();
}

// Reads the settings file again on each call.
SettingsValues MainHarness::Settings() const { return ReadSettings(TIniFileB(SettingsFileName())); }

void ExpectOpenFlagStaysWithTheNewerWindow(MainHarness& harness, const std::function<vcl::TForm*()>& make,
                                           bool TAppStatus::*flag, vcl::TMenuItem* TMain::*checkItem,
                                           const std::function<bool()>& held) {
  // Turns the member pointer into a getter so the function-based overload does the work.
  ExpectOpenFlagStaysWithTheNewerWindow(
      harness, make, [flag] { return AppStatus->*flag; }, checkItem, held);
}

void ExpectOpenFlagStaysWithTheNewerWindow(MainHarness& harness, const std::function<vcl::TForm*()>& make,
                                           const std::function<bool()>& flag, vcl::TMenuItem* TMain::*checkItem,
                                           const std::function<bool()>& held) {
  vcl::TForm* older = make();
  older->Show();
  vcl::testkit::ProcessEvents();
  vcl::TForm* newer = make();
  newer->Show();
  const vcl::HWND newerHandle = newer->Handle();
  vcl::testkit::ProcessEvents();
  // The older window is freed while the newer one stays open, to check that freeing the older one
  // does not clear the newer one's flag.
  older->Free();  // as its owner frees it: OnDestroy, then the destructor
  vcl::testkit::ProcessEvents();
  EXPECT_TRUE(flag()) << "the newer window keeps the open flag";
  // The check mark is only updated by the check timer, so Tick runs it before the mark is tested.
  harness.main()->Tick();
  EXPECT_TRUE((harness.main()->*checkItem)->Checked()) << "and its check mark";
  if (held) EXPECT_TRUE(held()) << "and what it holds";
  newer->Close();
  vcl::testkit::ProcessEvents();
  // After close and event processing, the newer window's handle no longer exists.
  EXPECT_FALSE(vcl::IsWindow(newerHandle));
  EXPECT_FALSE(flag());
  harness.main()->Tick();
  EXPECT_FALSE((harness.main()->*checkItem)->Checked());
  if (held) EXPECT_FALSE(held());
}

}  // namespace tw::test
