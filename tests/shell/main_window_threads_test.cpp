// MainWindowThreads: the two audio service threads of the main window run
// their passes while the user-interface thread changes their delay and
// priority, hands the engine's requests through, and closes the window.

#include <gtest/gtest.h>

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
                              "ATimeOutPriority=3\r\n"));
  test::MainHarness h;
  h.Show();
  ATimerThread* mix = h.main()->ServiceThread1();
  ATimerThread2* files = h.main()->ServiceThread2();
  ASSERT_NE(mix, nullptr);
  ASSERT_NE(files, nullptr);

  // The user-interface thread changes delay and priority while the passes
  // run, and the engine keeps asking for the user-interface thread.
  const int priorities[] = {3, 4, 2, 5, 3, 6, 3};
  for (int round = 0; round < 3; ++round) {
    for (int priority : priorities) {
      AppSetting->SetATimeOutPriority(priority);
      AppSetting->SetATimeOutDelay(1 + (priority % 3));
      h.mainEngine.pendingUi.store(1);
      const int64_t mixBefore = mix->Passes();
      const int64_t filesBefore = files->Passes();
      ASSERT_TRUE(vcl::testkit::RunUntil([&] {
        return mix->Passes() > mixBefore + 1 && files->Passes() > filesBefore + 1 &&
               mix->AppliedPriority() == priority && files->AppliedPriority() == priority;
      }));
      EXPECT_EQ(mix->AppliedLevel(), ThreadLevelOfPriority(priority));
      EXPECT_EQ(files->AppliedLevel(), ThreadLevelOfPriority(priority));
    }
  }
  ASSERT_TRUE(vcl::testkit::RunUntil([&] { return h.mainEngine.uiRuns.load() > 0; }));
  EXPECT_FALSE(h.mainEngine.uiRunElsewhere.load());
  EXPECT_GT(h.engine.mixPasses.load(), 0);
  EXPECT_GT(h.mainEngine.filePasses.load(), 0);

  // Closing while the passes run: both end before the engine goes.
  h.mainEngine.pendingUi.store(1);
  h.Close();
  h.Destroy();
  EXPECT_FALSE(h.engine.threadsRunningAtFree);
  EXPECT_TRUE(h.trace.Has("DoneSequencer"));
  const int64_t mixes = h.engine.mixPasses.load();
  const int64_t fileMixes = h.mainEngine.filePasses.load();
  vcl::testkit::RunUntil([] { return false; }, 20);
  EXPECT_EQ(h.engine.mixPasses.load(), mixes);
  EXPECT_EQ(h.mainEngine.filePasses.load(), fileMixes);
}

}  // namespace
}  // namespace tw
