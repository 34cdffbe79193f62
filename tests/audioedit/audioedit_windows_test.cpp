// The audio editors and mixers' windows join the program's window registry.

#include <gtest/gtest.h>

#include "audioedit/audioedit_windows.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// The running main window with the editors registered, as the program has it.
TEST(AudioEditWindows, RegisterOnTheRunningMainWindow) {
  test::TempHome home;
  vcl::testkit::EnsureApplication();
  test::MainHarness harness;
  RegisterAudioEditWindows(harness.windows);
  harness.Show();
  EXPECT_NE(harness.main(), nullptr);
  harness.Finish();
}

}  // namespace
}  // namespace tw
