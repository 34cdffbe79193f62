// The main window's form and its life: creation, first show, close and
// destruction in their order with fakes behind the seams, the log's
// milestones, the start guard and the upgrades of old settings, the command
// line, the locator keys, the plug-in scan at start-up and the engine's
// requests.

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/plugin_host.h"
#include "core/playback/engine_state.h"
#include "core/playback/midi_clock.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/audio_service_threads.h"
#include "shell/main/main_menus.h"
#include "shell/main/ui_captions.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/menu_texts.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::MainHarness;

// Returns the first component the owner itself owns whose Name matches, or nullptr. Components
// owned by those components are not searched, so a name is found only if the form is its owner.
// Callers then dynamic_cast the result, so a wrong type fails like a missing name.
vcl::TComponent* FindNamed(vcl::TComponent* owner, const std::string& name) {
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    if (owner->Components(i)->Name() == name) return owner->Components(i);
  }
  return nullptr;
}

// Writes tonwerk.ini in the given folder: a [Tonwerk] header, then the caller's keys exactly as
// given, so each key must carry its own CRLF. With logging, a [Global] section with Logging=1
// follows; its leading CRLF keeps it on a new line even if the keys lack a trailing one.
// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after a
// failed write.
void WriteIni(const test::TempHome& home, const std::string& tonwerkKeys, bool logging = false) {
  std::string text = "[Tonwerk]\r\n" + tonwerkKeys;
  if (logging) text += "\r\n[Global]\r\nLogging=1\r\n";
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"), text));
}

// Each test gets its own TempHome as the program folder. Tests that loop over cases make a
// TempHome per case, so every case starts from an empty folder of its own.
class MainWindow : public ::testing::Test {
 protected:
  // Draining the recorded message boxes here means each test's box checks see only the boxes its
  // own steps raised.
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    vcl::testkit::TakeMessageBoxes();
  }
  test::TempHome home;
};

// ---------------------------------------------------------------- the life

TEST_F(MainWindow, CreationFirstShowCloseAndDestructionComeInTheirOrder) {
  // No settings file is written, so this is a first run.
  MainHarness h;
  h.Show();
  // The play mode of the settings (1) opened the engine.
  EXPECT_EQ(LiveAudioProject().GetPlayMode(), 1);
  EXPECT_EQ(h.main()->Bu_PlayMode->Tag(), 1);
  EXPECT_GT(LiveEngineShared().AEngineState.load(), 0);
  // Close and Destroy are called apart, so the trace shows the close's calls before the
  // destruction's.
  h.Close();
  h.Destroy();
  // A first run: no settings file. The engine's calls that come through
  // the sequencer are among them (SetPlayMode suspends and resumes it).
  const std::vector<std::string> expected = {
      // creation
      "ClearLevelMeterState", "LocalizeMenus", "LayoutToolBar", "LayoutControlBar", "UpdateStatusBarCheck",
      "ClearLevelMeterArrays",
      // first show
      "InitSequencer", "LoadAsioChannelMap", "ShowMidiDeviceDialog", "ShowAudioDeviceDialog", "ShowSplash",
      "ResetCheckCaches", "CreateSoundCardMixers", "LoadRecentLists", "Open TrackSheet", "InstallHintHandler",
      "CaptionLocatorButtons", "ResetPanelCaches (threads running)", "SuspendPlaying(true)", "ResumePlaying",
      "RefreshPlayModeCaption", "ShowTrackProperty", "RebuildLevelMeter", "CheckNews",
      // the splash goes at the end, though the folder holds no instrument
      // definitions
      "CloseSplashLater",
      // close
      "AskSaveIfModified", "CloseChildWindows",
      // destruction
      "ReleaseSplash", "SuspendPlaying(true)", "FreeSoundCardMixers", "DoneSequencer"};
  // The whole trace is compared, so any seam call that is added, dropped or moved fails.
  // SuspendPlaying(true) appears twice: once from SetPlayMode during start-up and once at
  // destruction.
  EXPECT_EQ(h.trace.calls, expected);

  // The audio edit target is the entry list (12) and the ports are open
  // before the sound-card mixers, the clock starts after them; at shutdown
  // playback is suspended while the threads still run, and the threads are
  // gone, the clock stopped and the ports closed before the mixers are freed
  // and the engine goes.
  EXPECT_EQ(h.engine.editTargetAtCreate, 12);
  // Except for clockRunningAtCreate, each flag's default in the fixture is the opposite of the
  // value expected here, so a hook that never ran fails these checks rather than passing by
  // default.
  EXPECT_TRUE(h.engine.portsOpenAtCreate);
  EXPECT_FALSE(h.engine.clockRunningAtCreate);
  EXPECT_TRUE(h.engine.threadsRunningAtSuspend);
  EXPECT_FALSE(h.engine.threadsRunningAtFree);
  EXPECT_FALSE(h.engine.clockRunningAtFree);
  EXPECT_FALSE(h.engine.portsOpenAtFree);
  // Destruction leaves the global settings, status, ini file and main-window pointers null.
  EXPECT_EQ(AppSetting, nullptr);
  EXPECT_EQ(AppStatus, nullptr);
  EXPECT_EQ(IniFile, nullptr);
  EXPECT_EQ(Main, nullptr);
}

TEST_F(MainWindow, ACloseTheSaveQuestionRefusesLeavesEverythingRunning) {
  MainHarness h;
  h.Show();
  // With realCommands false, the fake AskSaveIfModified returns this answer, so the close query
  // sees a refusal.
  h.main()->askSaveAnswer = false;
  // This is the form's own Close, not h.Close(), so the harness still counts the window as open
  // and closes and destroys it when h goes out of scope.
  h.main()->Close();
  // The refused close stops before the child windows are closed. The Closing flag stays unset and
  // the service thread is still there.
  EXPECT_FALSE(h.trace.Has("CloseChildWindows"));
  EXPECT_FALSE(h.main()->Closing);
  EXPECT_NE(h.main()->ServiceThread1(), nullptr);
}

TEST_F(MainWindow, TheLogHoldsTheMilestonesOnlyWhileLoggingIsOn) {
  // The three pieces are joined in order to form the expected log. The leading "*", the one- and
  // two-space indents and the CRLFs are all part of the expected text.
  const std::string create = "*MainWndCreate\r\n MainWndCreate(ret)\r\n*MainWndShow\r\n";
  const std::string shown = " MainWndShow(ret)\r\n*MainWndClose\r\n*MainWndDestroy\r\n";
  const std::string threads = "  (FreeTh_ATimer)\r\n  (FreeTh_ATimer2)\r\n MainWndDestroy(ret)\r\n";
  struct Case {
    bool logging;
    int playMode;
    std::string log;
  };
  // With logging off the expected log is empty, yet the file must still exist (checked below). So
  // the old line written before start is cleared whether or not logging is on.
  const Case cases[] = {
      {true, 0, create + shown + threads},
      // With audio on, the engine's wave output opens at the end of start-up
      // and closes when playback is suspended at shutdown.
      {true, 1, create + "WOM_OPEN\r\n" + shown + "WOM_CLOSE\r\n" + threads},
      {false, 0, ""},
      {false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "logging " << c.logging << ", play mode " << c.playMode);
    test::TempHome folder;
    WriteIni(folder, "Version=403\r\nLoadSuccessful=1\r\nPlayMode=" + std::to_string(c.playMode) + "\r\n",
             c.logging);
    // A log of the previous run is emptied at the start.
    ASSERT_TRUE(test::WriteFile(folder.File("log.txt"), "old line\r\n"));
    {
      // The braces end the harness before the log is read, so nothing its destructor does can
      // write after the read.
      MainHarness h;
      h.Show();
      h.Finish();
    }
    ASSERT_TRUE(fs::exists(folder.File("log.txt")));
    // The check timer logs each tick between the milestones, as often as it
    // ran meanwhile; the milestones keep their order.
    std::string log = test::ReadFile(folder.File("log.txt"));
    // Every copy of both tick lines is removed, searching again from the start after each erase.
    // The order does not matter, because "CheckTimer(ret)" does not contain "CheckTimer\r\n". For
    // example, "*MainWndShow\r\nCheckTimer\r\nCheckTimer(ret)\r\n MainWndShow(ret)" becomes
    // "*MainWndShow\r\n MainWndShow(ret)".
    for (const std::string tick : {"CheckTimer\r\n", "CheckTimer(ret)\r\n"}) {
      for (size_t at = log.find(tick); at != std::string::npos; at = log.find(tick)) log.erase(at, tick.size());
    }
    EXPECT_EQ(log, c.log);
  }
}

// The file says LoadSuccessful=1. While the program runs it reads false, so a run that is killed
// is seen as one that did not end.
TEST_F(MainWindow, LoadSuccessfulIsFalseWhileRunningAndTrueAfterACleanClose) {
  WriteIni(home, "Version=403\r\nLoadSuccessful=1\r\n");
  MainHarness h;
  h.Show();
  EXPECT_FALSE(h.Settings().LoadSuccessful);
  EXPECT_EQ(h.Settings().Version, 403);
  h.Close();
  // A close alone is not enough; only the destruction sets LoadSuccessful back to true.
  EXPECT_FALSE(h.Settings().LoadSuccessful);
  h.Destroy();
  EXPECT_TRUE(h.Settings().LoadSuccessful);
}

// ---------------------------------------------------------------- start guard

TEST_F(MainWindow, TheDeviceDialogsComeAtAFirstRunAndAfterARunThatDidNotEnd) {
  // The expected ASIO question is looked up in the text table, not written out, so a change of
  // wording does not break the test.
  const std::string question = GetUIText(0x40000F21);
  struct Case {
    const char* name;
    const char* keys;  // nullptr: no settings file
    int answer;        // to the ASIO question (0: none asked)
    std::vector<std::string> dialogs;
  };
  // Both device dialogs come when there is no file, when LoadSuccessful=0, or when the version is
  // older (240). The ASIO question is asked only in the killed cases with UseASIO=1. Yes keeps
  // ASIO and skips the audio dialog; No shows it.
  const Case cases[] = {
      {"first run", nullptr, 0, {"ShowMidiDeviceDialog", "ShowAudioDeviceDialog"}},
      {"clean end", "Version=403\r\nLoadSuccessful=1\r\n", 0, {}},
      {"killed", "Version=403\r\nLoadSuccessful=0\r\n", 0, {"ShowMidiDeviceDialog", "ShowAudioDeviceDialog"}},
      {"killed on ASIO, kept", "Version=403\r\nLoadSuccessful=0\r\nUseASIO=1\r\nPlayMode=0\r\n", vcl::IDYES,
       {"ShowMidiDeviceDialog"}},
      {"killed on ASIO, wave devices", "Version=403\r\nLoadSuccessful=0\r\nUseASIO=1\r\n", vcl::IDNO,
       {"ShowMidiDeviceDialog", "ShowAudioDeviceDialog"}},
      {"an old release", "Version=240\r\nLoadSuccessful=1\r\n", 0, {"ShowMidiDeviceDialog", "ShowAudioDeviceDialog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempHome folder;
    if (c.keys != nullptr) WriteIni(folder, c.keys);
    // The answer is queued before the harness is made, so it is ready when the question comes
    // during Show.
    if (c.answer != 0) vcl::testkit::AnswerNextMessageBox(c.answer);
    MainHarness h;
    h.Show();
    // Only the two dialog calls are kept from the trace, so the comparison ignores every other
    // call of start-up.
    std::vector<std::string> dialogs;
    for (const std::string& call : h.trace.calls) {
      if (call == "ShowMidiDeviceDialog" || call == "ShowAudioDeviceDialog") {
        dialogs.push_back(call);
      }
    }
    EXPECT_EQ(dialogs, c.dialogs);
    // Taking the boxes also empties the record, so the next case starts with none.
    const std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
    if (c.answer != 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, question);
      EXPECT_EQ(boxes[0].caption, "Tonwerk");
      EXPECT_EQ(boxes[0].flags, vcl::MB_YESNO);
      EXPECT_EQ(boxes[0].result, c.answer);
      // No switches the engine to the wave devices.
      EXPECT_EQ(LiveAudioEngine().GetUseAsio(), c.answer == vcl::IDYES);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // Every case rewrites the version to 403 and clears LoadSuccessful while running; Finish sets
    // it back to true.
    EXPECT_EQ(h.Settings().Version, 403);
    EXPECT_FALSE(h.Settings().LoadSuccessful);
    h.Finish();
    EXPECT_TRUE(h.Settings().LoadSuccessful);
  }
}

TEST_F(MainWindow, AnOldSettingsFileTakesFixedTimingAndSmallerBuffers) {
  // Both cases share these keys; only the version differs.
  const std::string keys =
      "LoadSuccessful=1\r\nPlayBufSize=8192\r\nPlayBufNum=8\r\nTimeOutDelay=7\r\nRedrawDelay=55\r\n"
      "ATimeOutDelay=9\r\nATimeOutPriority=3\r\n";
  struct Case {
    int version;
    int bufSize, bufNum, clockStep, redrawDelay, serviceDelay, servicePriority;
  };
  // Version 240 replaces the file's values with fixed ones (4096 and 4 buffers, steps of 20,
  // service 5 at priority 1). Version 403 keeps the file's own values.
  const Case cases[] = {
      {240, 4096, 4, 20, 20, 5, 1},
      {403, 8192, 8, 7, 55, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    test::TempHome folder;
    WriteIni(folder, "Version=" + std::to_string(c.version) + "\r\n" + keys);
    MainHarness h;
    h.Show();
    EXPECT_EQ(LiveAudioEngine().GetPlayBufSize(), c.bufSize);
    EXPECT_EQ(LiveAudioEngine().GetPlayBufCount(), c.bufNum);
    EXPECT_EQ(LiveSequencer().clock.GetClockStep(), c.clockStep);
    EXPECT_EQ(AppSetting->GetRedrawDelay(), c.redrawDelay);
    // The check timer's interval follows the redraw delay: 20 in the upgraded case, 55 in the
    // current one.
    EXPECT_EQ(h.main()->Ti_Check->Interval(), static_cast<unsigned>(c.redrawDelay));
    EXPECT_TRUE(h.main()->Ti_Check->Enabled());
    EXPECT_EQ(AppSetting->GetATimeOutDelay(), c.serviceDelay);
    EXPECT_EQ(AppSetting->GetATimeOutPriority(), c.servicePriority);
    // The service priority is applied to the first service thread as well as stored.
    EXPECT_EQ(h.main()->ServiceThread1()->AppliedPriority(), c.servicePriority);
    // Either way the file is rewritten as version 403, so the upgrade runs only once.
    EXPECT_EQ(h.Settings().Version, 403);
  }
}

TEST_F(MainWindow, AnUpgradeDeletesOnlyTheOldTopLevelEffectFiles) {
  // Versions 240 and 402 are below 403 and upgrade; 403 does not.
  for (int version : {240, 402, 403}) {
    SCOPED_TRACE(version);
    test::TempHome folder;
    WriteIni(folder, "LoadSuccessful=1\r\nVersion=" + std::to_string(version) + "\r\n");
    fs::create_directories(folder.File("plugin/Effects"));
    // Only the two named top-level files go on upgrade. The same name in the Effects subfolder and
    // an unlisted top-level file stay in every case.
    for (const char* f : {"plugin/Amberhall.tfx", "plugin/Specsieve.tfx", "plugin/Effects/Amberhall.tfx",
                          "plugin/Mine.tfx"}) {
      ASSERT_TRUE(test::WriteFile(folder.File(f), "x"));
    }
    MainHarness h;
    h.Show();
    const bool upgraded = version < 403;
    EXPECT_EQ(fs::exists(folder.File("plugin/Amberhall.tfx")), !upgraded);
    EXPECT_EQ(fs::exists(folder.File("plugin/Specsieve.tfx")), !upgraded);
    EXPECT_TRUE(fs::exists(folder.File("plugin/Effects/Amberhall.tfx")));
    EXPECT_TRUE(fs::exists(folder.File("plugin/Mine.tfx")));
  }
}

// ---------------------------------------------------------------- command line

TEST_F(MainWindow, TheCommandLineOpensFilesAndThePlaySwitchPlaysAtTheEnd) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> opened;
    bool plays;
  };
  // A relative path opens as the absolute path of the working folder; an
  // argument that begins with "/" is a path unless it is "/P".
  const std::string here = fs::current_path().string() + "/";
  // "/p", "/P" and "-P" are the play switch in any case. "/play" is taken as a path and "-play"
  // and "-" are dropped. For example, {"/x", "a.twf", "/P", "b.mid", "-"} opens "/x", here +
  // "a.twf" and here + "b.mid", and plays. "./dir/../b.mid" is normalised to here + "b.mid".
  const Case cases[] = {
      {{"song.mid", "/p"}, {here + "song.mid"}, true},
      {{"/home/me/song.mid", "/P"}, {"/home/me/song.mid"}, true},
      {{"/play", "song.mid"}, {"/play", here + "song.mid"}, false},
      {{"-P"}, {}, true},
      {{"-play", "./dir/../b.mid"}, {here + "b.mid"}, false},
      {{"/x", "a.twf", "/P", "b.mid", "-"}, {"/x", here + "a.twf", here + "b.mid"}, true},
      {{}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    test::TempHome folder;
    WriteIni(folder, "Version=403\r\nLoadSuccessful=1\r\n");
    // The case's arguments become the harness's command line.
    MainHarness h(c.args);
    h.Show();
    EXPECT_EQ(h.main()->opened, c.opened);
    // Command-line files open without the save question (askSave false).
    for (const std::string& path : c.opened) EXPECT_TRUE(h.trace.Has("OpenByPath(" + path + ", false)"));
    // The files open before the windows of the last run come back and the
    // sequencer is enabled; play starts once everything else stands.
    if (!c.opened.empty()) {
      // A size of three means exactly one recorded call lies between the last file's open and
      // InstallHintHandler.
      EXPECT_EQ(h.trace.Between("OpenByPath(" + c.opened.back() + ", false)", "InstallHintHandler").size(), 3u);
    }
    EXPECT_EQ(h.main()->PlayFlag(), c.plays);
    // RebuildLevelMeter and CheckNews are adjacent (2 entries) unless PressPlayFromStart comes
    // between them (3).
    EXPECT_EQ(h.trace.Between("RebuildLevelMeter", "CheckNews").size(), c.plays ? 3u : 2u);
    EXPECT_EQ(h.trace.Has("PressPlayFromStart"), c.plays);
  }
}

// ---------------------------------------------------------------- keys

TEST_F(MainWindow, CtrlKeypadDigitsLocateToTheLocators) {
  WriteIni(home, "Version=403\r\nLoadSuccessful=1\r\n");
  MainHarness h;
  h.Show();
  TMain* m = h.main();
  // The shortcut menu is hidden; its items must still answer the keys.
  ASSERT_FALSE(m->M_ShortCut->Visible());
  Transport& transport = LiveSequencer().transport;
  // Locator i is set to 480 * (i + 1), so locator 0 is at 480 and locator 9 is at 4800.
  for (int i = 0; i < 10; ++i) transport.SetLocator(i, 480 * (i + 1));
  m->SetFocus();
  struct Case {
    vcl::WORD key;
    int locator;
  };
  // Ctrl with keypad n (1 to 9) goes to locator n - 1, and keypad 0 goes to locator 9. For
  // example, keypad 5 goes to locator 4, which is at 480 * 5 = 2400.
  for (const Case& c : {Case{vcl::VK_NUMPAD0, 9}, Case{vcl::VK_NUMPAD1, 0}, Case{vcl::VK_NUMPAD5, 4},
                        Case{vcl::VK_NUMPAD9, 8}}) {
    SCOPED_TRACE(c.locator);
    vcl::testkit::PressKey(m, c.key, vcl::ssCtrl);
    // The key's handling runs before the position is read.
    vcl::testkit::ProcessEvents();
    EXPECT_EQ(LiveSong().GetSongPosition(), 480 * (c.locator + 1));
  }
  // Ten items, one per digit, each tagged and captioned with its own digit under M_ShortCut.
  for (int j = 0; j < 10; ++j) {
    const vcl::TMenuItem* item = m->ShortcutItems[static_cast<size_t>(j)];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Tag(), j);
    EXPECT_EQ(item->Caption(), std::to_string(j));
    EXPECT_EQ(item->Parent(), m->M_ShortCut);
  }
}

// ---------------------------------------------------------------- plug-ins

TEST_F(MainWindow, StaleCopiesGoBeforeTheScanAndACrashingPluginIsReportedWhileTheScanGoesOn) {
  WriteIni(home, "Version=403\r\nLoadSuccessful=1\r\n");
  const std::string lib = test::TestPluginDir();
  fs::create_directories(home.File("plugin/Sub"));
  fs::create_directories(home.File("plugtemp/old"));
  // Synth sits in a subfolder, so the scan must go below plugin while the stale-copy cleanup stays
  // at the top of plugtemp.
  fs::copy_file(lib + "Synth.tfx", home.File("plugin/Sub/Synth.tfx"));
  fs::copy_file(lib + "Crash.tfx", home.File("plugin/Crash.tfx"));
  fs::copy_file(lib + "Gain.tfx", home.File("plugin/Gain.tfx"));
  // Only top-level .dll files in plugtemp are removed, and the extension matches in any case
  // (".DLL"). Other files stay.
  for (const char* f : {"plugtemp/plug1.dll", "plugtemp/plug22.DLL", "plugtemp/keep.txt", "plugtemp/old/plug3.dll"}) {
    ASSERT_TRUE(test::WriteFile(home.File(f), "stale"));
  }
  MainHarness h;
  h.Show();

  EXPECT_FALSE(fs::exists(home.File("plugtemp/plug1.dll")));
  EXPECT_FALSE(fs::exists(home.File("plugtemp/plug22.DLL")));
  EXPECT_TRUE(fs::exists(home.File("plugtemp/keep.txt")));
  EXPECT_TRUE(fs::exists(home.File("plugtemp/old/plug3.dll")));  // subfolders are not searched
  // The crashing plug-in still gets its hint, and the scan goes on to Gain after it.
  EXPECT_EQ(h.shell.hints, (std::vector<std::string>{"Synth.tfx", "Crash.tfx", "Gain.tfx"}));
  // All false: the stale copies were gone before the first hint.
  EXPECT_EQ(h.shell.staleCopiesLeftAtHint, (std::vector<bool>{false, false, false}));

  const std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The one box names the crashing plug-in's full path first, followed by a CR.
  EXPECT_EQ(boxes[0].text.find(home.File("plugin/Crash.tfx") + "\r"), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "Tonwerk");
  // The crashing plug-in is not registered; the other two keep their scan order.
  ASSERT_EQ(LivePluginHost().PluginCount(), 2);
  EXPECT_EQ(LivePluginHost().GetPluginPath(0), home.File("plugin/Sub/Synth.tfx"));
  EXPECT_EQ(LivePluginHost().GetPluginPath(1), home.File("plugin/Gain.tfx"));
}

// ---------------------------------------------------------------- engine

TEST_F(MainWindow, WhatTheEngineAsksOfTheUserInterfaceThreadRunsThere) {
  WriteIni(home, "Version=403\r\nLoadSuccessful=1\r\nATimeOutDelay=1\r\n");
  MainHarness h;
  h.Show();
  AudioEngine& engine = LiveAudioEngine();
  ASSERT_GT(LiveEngineShared().AEngineState.load(), 0);
  // Audio on (play mode 1): the mix service runs on its thread.
  ASSERT_TRUE(vcl::testkit::RunUntil([&] { return h.engine.mixPasses.load() > 2; }));
  // uiThread is the thread that made the fake, the test's thread, so no mix pass ran there.
  EXPECT_FALSE(h.engine.mixedOnUiThread.load());
  // A reopen asked from another thread waits for the user-interface thread,
  // which the service threads hand it to.
  std::thread([&] { engine.SuspendPlaying(true); }).join();
  ASSERT_NE(engine.PendingUiRequests(), 0u);
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return engine.PendingUiRequests() == 0; }));
  EXPECT_GT(LiveEngineShared().AEngineState.load(), 0);  // open again
  // Audio off: the passes go round and run no service.
  LiveAudioProject().SetPlayMode(0);
  // The first wait lets any mix pass already under way finish before mixPasses is sampled. After
  // that, more than two further passes must add no mix.
  const int64_t passes = h.main()->ServiceThread1()->Passes();
  ASSERT_TRUE(vcl::testkit::RunUntil([&] { return h.main()->ServiceThread1()->Passes() > passes + 2; }));
  const int64_t mixes = h.engine.mixPasses.load();
  const int64_t after = h.main()->ServiceThread1()->Passes();
  ASSERT_TRUE(vcl::testkit::RunUntil([&] { return h.main()->ServiceThread1()->Passes() > after + 2; }));
  EXPECT_EQ(h.engine.mixPasses.load(), mixes);
}

TEST_F(MainWindow, TheShellsMessagesGoThroughTheMainWindow) {
  WriteIni(home, "Version=403\r\nLoadSuccessful=1\r\n");
  MainHarness h;
  h.Show();
  // The queued answer is what ShowMessage returns when the main window shows the box.
  vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
  EXPECT_EQ(h.shell.ShowMessage("Reverb is not found.", "Load", vcl::MB_OK), vcl::IDOK);
  const std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Load");
  EXPECT_EQ(boxes[0].text, "Reverb is not found.");
  // 963 reaches the main window.
  EXPECT_EQ(AppStatus->MidiMessageWindow, reinterpret_cast<WindowHandle>(h.main()->PostHandle()));
  h.Finish();
  // Without a main window the shell shows nothing.
  EXPECT_EQ(h.shell.ShowMessage("Reverb is not found.", "Load", vcl::MB_OK), vcl::IDOK);
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
}

// ---------------------------------------------------------------- the form

TEST_F(MainWindow, TheFormCarriesItsMenusKeysTagsAndHints) {
  // The window is made but not shown, so these are the form's properties as created.
  MainHarness h;
  TMain* m = h.main();
  EXPECT_EQ(m->FormStyle(), vcl::fsMDIForm);
  EXPECT_EQ(m->WindowState(), vcl::wsMaximized);
  EXPECT_TRUE(m->KeyPreview());
  EXPECT_EQ(m->Color(), vcl::clAppWorkSpace);
  EXPECT_EQ(m->Hint(), "$7FFFFFFF");
  EXPECT_EQ(WindowMenu, m->M_Window);
  // Registering the same name again returns the same message id, so this shows WheelRollMsg was
  // registered under that name.
  EXPECT_EQ(WheelRollMsg, vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"));
  EXPECT_NE(m->EffectEditors(), nullptr);
  EXPECT_EQ(m->Co_MeterB->Items()->ToVector(), (std::vector<std::string>{"1", "2", "4", "8", "16", "32"}));
  EXPECT_EQ(m->Co_PlayX->Items()->ToVector(),
            (std::vector<std::string>{"1/2xPlay", "2/3xPlay", "3/4xPlay", " 1 xPlay", "1.5xPlay", " 2 xPlay"}));

  // Every key the commands are reached by.
  using vcl::scAlt, vcl::scCtrl, vcl::scShift;
  struct Keyed {
    const char* name;
    int key;
  };
  // Each shortcut is a key code combined with the scCtrl, scShift and scAlt bits. Items are found
  // by name on the form.
  const Keyed keys[] = {
      {"MF_OpenTWF", scCtrl | 'O'}, {"MF_SaveTWF", scCtrl | 'S'}, {"MF_Exit", scAlt | vcl::VK_F4},
      {"ME_Undo", scCtrl | 'Z'}, {"ME_Redo", scCtrl | scShift | 'Z'}, {"ME_Cut", scCtrl | 'X'},
      {"ME_Copy", scCtrl | 'C'}, {"ME_Paste", scCtrl | 'V'}, {"ME_Del", scCtrl | vcl::VK_DELETE},
      {"ME_Merge", scCtrl | scShift | 'V'}, {"ME_Insert", scCtrl | vcl::VK_INSERT}, {"Me_TimeDel", scCtrl | 'D'},
      {"Me_TimeIns", scCtrl | 'I'}, {"ME_SelAll", scCtrl | 'A'}, {"ME_ClearSel", scCtrl | scShift | 'A'},
      {"ME_SelCha", scCtrl | 'B'}, {"ME_SelFil", scCtrl | 'F'}, {"MV_Song", scShift | vcl::VK_F1},
      {"MV_Proj", scShift | vcl::VK_F2}, {"MV_SoftKey", scCtrl | vcl::VK_F7}, {"MV_Property", scCtrl | vcl::VK_F10},
      {"MV_ASpe", scCtrl | vcl::VK_F11}, {"MD_Quantize", scCtrl | 'Q'}, {"MD_NoteC", scCtrl | 'N'},
      {"MD_CreateC", scCtrl | 'L'}, {"MD_DevChang", scCtrl | 'E'}, {"MD_InsIniA", scCtrl | scShift | vcl::VK_INSERT},
      {"MD_TNChange", scCtrl | 'T'}, {"MWN_EventList", scCtrl | vcl::VK_F1}, {"MWN_PianoRoll", scCtrl | vcl::VK_F2},
      {"MWN_ScoreRoll", scCtrl | vcl::VK_F3}, {"MWN_AControl", scCtrl | vcl::VK_F5},
      {"MW_CloseAll", scCtrl | scShift | vcl::VK_F4}, {"MW_TileV", scShift | vcl::VK_RETURN},
      {"MW_TileH", scCtrl | vcl::VK_RETURN}, {"MW_Cascade", scAlt | vcl::VK_RETURN},
      {"MW_ArrangeIcons", scCtrl | scShift | vcl::VK_RETURN}, {"MW_Track", scShift | vcl::VK_F3},
      {"MW_ATrack", scShift | vcl::VK_F4}, {"MW_Mixer", scShift | vcl::VK_F5}, {"MW_AMixer", scShift | vcl::VK_F6},
      {"MW_XYMixerMIDI", scShift | vcl::VK_F7}, {"MW_XYMixerAudio", scShift | vcl::VK_F8},
      {"MW_CPlay", scShift | vcl::VK_F9}, {"MW_Wave", scShift | vcl::VK_F10}, {"MW_SCMix", scShift | vcl::VK_F12},
      {"MS_SetMRec", scCtrl | 'R'}, {"MS_SetARec", scCtrl | scShift | 'R'}, {"MH_Contents", vcl::VK_F1},
      {"MD_BackStep", vcl::VK_F2}, {"MD_Rew", vcl::VK_F3}, {"MD_Stop", vcl::VK_F4}, {"MD_Play0", vcl::VK_F5},
      {"MD_Play", vcl::VK_F6}, {"MD_FF", vcl::VK_F7}, {"MD_NextStep", vcl::VK_F8}, {"MD_Rec", vcl::VK_F9},
      {"MD_Locate", vcl::VK_F10},
  };
  for (const Keyed& k : keys) {
    auto* item = dynamic_cast<vcl::TMenuItem*>(FindNamed(m, k.name));
    // ASSERT stops the test at the first missing or wrongly typed item, since the next line would
    // dereference it.
    ASSERT_NE(item, nullptr) << k.name;
    EXPECT_EQ(item->ShortCut(), k.key) << k.name;
  }

  // The controls' hints that name text ids, and the Tags the commands read.
  struct Hinted {
    const char* name;
    const char* hint;
  };
  // Each hint is "$" followed by a text id in hex.
  const Hinted hints[] = {
      {"Bu_BackStep", "$40000800"}, {"Bu_Rew", "$40000801"},       {"Bu_Stop", "$40000802"},
      {"Bu_Play0", "$40000803"},    {"Bu_Play", "$40000804"},      {"Bu_FF", "$40000805"},
      {"Bu_NextStep", "$40000806"}, {"Bu_Rec", "$40000807"},       {"Sc_Shattle", "$40000808"},
      {"Ch_SetPosition", "$40000810"}, {"Co_PlayX", "$40000830"},  {"Sc_MaxMeas", "$40000832"},
      {"Ch_Offset", "$40000840"},   {"Ch_LoopStart", "$40000841"}, {"Ch_LoopEnd", "$40000842"},
      {"Bu_Offset", "$40000843"},   {"Bu_LoopStart", "$40000844"}, {"Bu_LoopEnd", "$40000845"},
      {"Ra_Ch", "$40000850"},       {"Ra_Dev", "$40000851"},       {"Bu_Cut", "$40000110"},
      {"Bu_Track", "$40000420"},    {"Bu_New", "$40000001"},
  };
  for (const Hinted& c : hints) {
    auto* control = dynamic_cast<vcl::TControl*>(FindNamed(m, c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->Hint(), c.hint) << c.name;
  }
  struct Tagged {
    const char* name;
    int tag;
  };
  const Tagged tags[] = {
      {"La_Measure", 100}, {"La_Beat", 101},   {"La_Tick", 102},      {"La_Hour", 200},   {"La_Minu", 201},
      {"La_Sec", 202},     {"La_Clo", 203},    {"La_Offset", 10},     {"La_LoopStart", 11}, {"La_LoopEnd", 12},
      {"PM_MIDI", 0},      {"PM_MIDIAudio", 1}, {"PM_Audio", 2},
  };
  for (const Tagged& c : tags) {
    vcl::TComponent* component = FindNamed(m, c.name);
    ASSERT_NE(component, nullptr) << c.name;
    EXPECT_EQ(component->Tag(), c.tag) << c.name;
  }
  EXPECT_EQ(m->Sc_Shattle->Min(), -80);
  EXPECT_EQ(m->Sc_Shattle->Max(), 80);
  EXPECT_EQ(m->Sc_MaxMeas->Min(), 4);
  EXPECT_EQ(m->Sc_MaxMeas->Max(), 9999);
  EXPECT_EQ(m->Sc_Tempo->Min(), 5);
  EXPECT_EQ(m->Sc_Tempo->Max(), 500);
  EXPECT_FALSE(m->ME_SelFil->Visible());
  EXPECT_FALSE(m->MW_Sep2->Visible());
  EXPECT_TRUE(m->Bu_Enter->Default());

  // Ids of the menus' captions: named by the hint, or fixed.
  EXPECT_EQ(MainMenuCaptionId(*m, m->ME_Cut), 0x110);
  EXPECT_FALSE(MainMenuIdIsFixed(*m, m->ME_Cut));
  EXPECT_EQ(m->ME_Cut->Hint(), "$40000110");
  for (auto [item, id] : {std::pair{m->M_File, 0x000}, std::pair{m->MF_ReOpen, 0x007}, std::pair{m->MV_TB, 0x201},
                          std::pair{m->MVC_TMK, 0x213}, std::pair{m->MVC_CPU, 0x21A}, std::pair{m->MVC_Metro, 0x21C},
                          std::pair{m->MV_SB, 0x220}, std::pair{m->MV_Level, 0x243}, std::pair{m->MS_ASIO, 0x532},
                          std::pair{m->MH_HP, 0x603}, std::pair{m->M_Help, 0x600}}) {
    EXPECT_EQ(MainMenuCaptionId(*m, item), id) << item->Name();
    EXPECT_TRUE(MainMenuIdIsFixed(*m, item)) << item->Name();
  }
  // Items with no caption id, such as MD_Play or a separator, give -1.
  EXPECT_EQ(MainMenuCaptionId(*m, m->MD_Play), -1);
  EXPECT_EQ(MainMenuCaptionId(*m, m->MF_Sep1), -1);
}

// Every menu of the main window, and its pop-up menu, in English with
// distinct accelerators, whatever the edit target the Edit menu is captioned
// for; the recent files and folders are the user's and only need a caption.
TEST_F(MainWindow, TheMenusSpeakEnglishWithDistinctAccelerators) {
  MainHarness h;
  h.Show();
  auto* m = h.main();
  auto recent = [m](const vcl::TMenuItem& item) {
    return item.Parent() == m->MF_ReOpen || item.Parent() == m->MF_ReOpenD;
  };
  // Each edit target is set, then a tick of the check timer recaptions the Edit menu before the
  // menus are checked.
  for (int target : {0, 1, 2, 10, 11, 12}) {
    SCOPED_TRACE("edit target " + std::to_string(target));
    LiveSong().SetEditTarget(target);
    m->Tick();
    std::vector<std::string> problems;
    test::CheckMenuTexts(*m->MainMenu1->Items(), "main menu", problems, recent);
    test::CheckMenuTexts(*m->PM_PlayMode->Items(), "play mode", problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
  // The check sees each kind of fault.
  std::vector<std::string> problems;
  // The built menu's items are owned by the form, so they are freed with it. "&Other" reuses O
  // from "&Open", "" is empty, the third is Japanese and "A&b&c" has two accelerators. "&&Plain"
  // is an escaped ampersand with no accelerator and is not a fault.
  auto* menu = new vcl::TMenuItem(m);
  for (const char* caption : {"&Open", "&Other", "", "キャンセル", "A&b&c", "&&Plain"}) {
    auto* item = new vcl::TMenuItem(m);
    item->SetCaption(caption);
    menu->Add(item);
  }
  test::CheckMenuTexts(*menu, "m", problems);
  EXPECT_EQ(problems.size(), 4u) << "a taken accelerator, an empty caption, Japanese, two accelerators";
  // "&&" is a literal ampersand and is skipped, and accelerators come back in lower case, so
  // "A&b&&c &D" gives "bd".
  EXPECT_EQ(test::Accelerators("A&b&&c &D"), "bd");
}

TEST_F(MainWindow, ACaptionFromTheTextTableKeepsTheFormsOwnWhereTheTableHasNone) {
  MainHarness h;
  TMain* m = h.main();
  CaptionFromText(*m->MF_NewTWF, 0x233);  // an id no window shows: no text
  EXPECT_EQ(m->MF_NewTWF->Caption(), "&New");
  // The id with text replaces the caption, and the id without text leaves "&New" as it was.
  CaptionFromText(*m->MF_ReOpen, 0x007);
  EXPECT_EQ(m->MF_ReOpen->Caption(), "Recent &Files");
  CaptionFromText(*m->Bu_SetRec, 0x40000820);
  EXPECT_EQ(m->Bu_SetRec->Caption(), "Set");
  // The same id gives Bu_SetRec a caption, but as a hint it has no text, so Bu_Rew keeps its own
  // hint.
  HintFromText(*m->Bu_Rew, 0x40000820);
  EXPECT_EQ(m->Bu_Rew->Hint(), "$40000801");
  HintFromText(*m->ME_Undo, 0x40000F22);
  EXPECT_EQ(m->ME_Undo->Hint(), "Save");
  // The argument is appended to the table's text. When the id has no text, the fallback is
  // returned unchanged.
  EXPECT_EQ(UITextArgOr(0x101, " - Delete - Track", "&Undo"), "&Undo - Delete - Track");
  EXPECT_EQ(UITextArgOr(0x233, "x", "&New"), "&New");
  EXPECT_EQ(HintText("$40000F22", "own"), "Save");
  EXPECT_EQ(HintText("$40000820", "Back step"), "Back step");
  // A "$" that is not followed by a valid id gives "Ready"; a hint without "$" is returned as it
  // is.
  EXPECT_EQ(HintText("$zz", "own"), "Ready");
  EXPECT_EQ(HintText("plain", "own"), "plain");
}

}  // namespace
}  // namespace tw
