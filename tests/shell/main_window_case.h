#pragma once
// A test case over the main window with recording fakes behind every seam,
// in a fresh home folder: the application made, its message boxes taken, the
// harness started off screen or shown.

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class MainWindowCase : public ::testing::Test {
 protected:
  enum class Start { OffScreen, Shown };

  // Makes and starts the harness; m is its main window.
  void StartMain(Start start = Start::OffScreen) {
    vcl::testkit::EnsureApplication();
    vcl::testkit::TakeMessageBoxes();
    h = std::make_unique<MainHarness>();
    if (start == Start::Shown)
      h->Show();
    else
      h->StartOffScreen();
    m = h->main();
  }

  TempHome home;
  std::unique_ptr<MainHarness> h;
  RecordingMain* m = nullptr;
};

}  // namespace tw::test
