#pragma once
// What the tests of the audio edit windows share: the program's main window
// shown with those windows registered (message boxes answered by the tests),
// the windows a test opened closed again, and the peak files they draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "audioedit/audioedit_windows.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class AudioEditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    RegisterAudioEditWindows(harness.windows);
    harness.Show();
    vcl::testkit::TakeMessageBoxes();
  }
  void TearDown() override { harness.Finish(); }
  static AudioProject& project() { return LiveAudioProject(); }
  // Closes every window of handles that is still open.
  static void CloseWindows(const std::vector<vcl::HWND>& handles) {
    for (vcl::HWND h : handles) {
      if (vcl::IsWindow(h)) {
        if (auto* f = dynamic_cast<vcl::TForm*>(vcl::FindControl(h))) f->Close();
      }
    }
    vcl::testkit::ProcessEvents();
  }

  TempHome home;
  MainHarness harness;
};

// A peak file of the given version and peak, then groups pairs (max, min).
inline void WritePeakFile(const std::string& path, int16_t version, int16_t peak, int groups, int16_t max,
                          int16_t min) {
  std::string bytes = {static_cast<char>(version & 0xFF), static_cast<char>(version >> 8),
                       static_cast<char>(peak & 0xFF), static_cast<char>(peak >> 8), 0, 0, 0, 0};
  for (int i = 0; i < groups; ++i) {
    for (int16_t v : {max, min}) {
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>((v >> 8) & 0xFF);
    }
  }
  ASSERT_TRUE(WriteFile(path, bytes));
}

}  // namespace tw::test
