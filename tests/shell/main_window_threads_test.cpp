// MainWindowThreads: the two audio service threads of the main window run
// the engine's passes while the user-interface thread changes their delay
// and priority, hands the engine's requests through, and closes the window.

#include <gtest/gtest.h>

#include <thread>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/engine_state.h"
#include "core/settings/app_setting.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/audio_service_threads.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(MainWindowThreads, ServiceThreadsFollowTheirSettingsUntilTheWindowCloses) {
  vcl::testkit::EnsureApplication();
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"),
                              "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\nATimeOutDelay=1\r\n"
                              "ATimeOutPriority=3\r\nPlayMode=1\r\n"));
  test::MainHarness h;
  // The start-up of the first show with the window kept off the screen: the
  // window system paints a large window on threads of its own, which the
  // race detector cannot see into.
  h.StartOffScreen();
  AudioEngine& engine = LiveAudioEngine();
  ATimerThread* mix = h.main()->ServiceThread1();
  ATimerThread2* files = h.main()->ServiceThread2();
  ASSERT_NE(mix, nullptr);
  ASSERT_NE(files, nullptr);

  // The user-interface thread changes delay and priority while the passes
  // run, switches audio off and on, and the engine asks for reopens from
  // another thread.
  const int priorities[] = {3, 4, 2, 5, 3, 6, 3};
  for (int round = 0; round < 3; ++round) {
    for (int priority : priorities) {
      AppSetting->SetATimeOutPriority(priority);
      AppSetting->SetATimeOutDelay(1 + (priority % 3));
      if (priority == 5) LiveAudioProject().SetPlayMode(round % 2 == 0 ? 0 : 2);
      if (priority == 6) LiveAudioProject().SetPlayMode(1);
      std::thread([&] { engine.SuspendPlaying(true); }).join();
      const int64_t mixBefore = mix->Passes();
      const int64_t filesBefore = files->Passes();
      ASSERT_TRUE(vcl::testkit::RunUntil([&] {
        return mix->Passes() > mixBefore + 1 && files->Passes() > filesBefore + 1 &&
               mix->AppliedPriority() == priority && files->AppliedPriority() == priority &&
               engine.PendingUiRequests() == 0;
      }));
      EXPECT_EQ(mix->AppliedLevel(), ThreadLevelOfPriority(priority));
      EXPECT_EQ(files->AppliedLevel(), ThreadLevelOfPriority(priority));
    }
  }
  EXPECT_GT(h.engine.mixPasses.load(), 0);
  EXPECT_FALSE(h.engine.mixedOnUiThread.load());

  // Closing while the passes run: both end before the engine goes.
  std::thread([&] { engine.SuspendPlaying(true); }).join();
  h.Close();
  h.Destroy();
  EXPECT_FALSE(h.engine.threadsRunningAtFree);
  EXPECT_TRUE(h.trace.Has("DoneSequencer"));
  const int64_t mixes = h.engine.mixPasses.load();
  vcl::testkit::RunUntil([] { return false; }, 20);
  EXPECT_EQ(h.engine.mixPasses.load(), mixes);
}

}  // namespace
}  // namespace tw
