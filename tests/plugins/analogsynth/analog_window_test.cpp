// TFo_VeskDisp's patch routines on a library module run in-process: the
// default and Clear patches, window edits, redraw requests from controllers,
// and the program files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/analogsynth/library/analog_editor.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "tests/plugins/analogsynth/analog_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::analog {
namespace {

class AnalogWindow : public ::testing::Test {
 protected:
  AnalogWindow() {
    setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    vcl::testkit::EnsureApplication();
    synth.StartUp(nullptr, nullptr);
    window = synth.Window();
  }
  ~AnalogWindow() override {
    synth.EntryDestroy();
    unsetenv("XDG_CONFIG_HOME");
  }
  void Block() {
    float x[256] = {};
    float* chans[1] = {x};
    synth.EntryPostWave(chans, 48000, 1, 256);
  }

  test::TempHome home;
  TAnalogModule<TPelmorEngine> synth{kPelmor, TAnalogKind::Pelmor};
  TFo_VeskDisp* window = nullptr;
};

TEST_F(AnalogWindow, DefaultThenClearPatch) {
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Visible());
  EXPECT_FLOAT_EQ(window->Value(kMasterLevel), 0.2f);
  EXPECT_FLOAT_EQ(window->Value(kBendRange), 1.0f);
  EXPECT_EQ(window->Value(kGlide), 0.0f);
  const int32_t changed = synth.PlugChanged();
  window->EditValue(kGlide, 0.5f);
  window->SetInitPatch();
  EXPECT_FLOAT_EQ(window->Value(kMasterLevel), 1.0f);
  EXPECT_FLOAT_EQ(window->Value(kBendRange), 1.0f / 6.0f);
  EXPECT_EQ(window->Value(kGlide), 0.5f);  // Pelmor's Clear leaves the glide
  EXPECT_EQ(synth.PlugChanged(), changed + 2);
  window->SetDefaultPatch();
  EXPECT_FLOAT_EQ(window->Value(kMasterLevel), 0.2f);
}

// A window edit reaches the sounding voices through the recalculation; value
// 100 follows the master switch once a rate is known.
TEST_F(AnalogWindow, EditsReachTheSoundingVoices) {
  Block();
  synth.EntryPostMIDIMessage(Msg(0x90, 60, 100));
  ASSERT_EQ(synth.OwnEngine().Voices().Count(), 1);
  window->EditValue(kCutoff, 0.3f);
  EXPECT_FLOAT_EQ(synth.OwnEngine().Voices()[0].Filter.CutoffTarget, 0.3f);
  window->EditValue(kMasterOn, 0);
  EXPECT_EQ(static_cast<int32_t>(synth.State.Active) & 0xFF, 0);
  window->EditValue(kMasterOn, 1);
  EXPECT_EQ(static_cast<int32_t>(synth.State.Active) & 0xFF, 1);
  window->EditValue(200, 1);  // no such control: nothing happens
}

// A controller that changes a value the window shows asks for a redraw; the
// window answers it once.
TEST_F(AnalogWindow, ControllersAskForARedraw) {
  Block();
  EXPECT_FALSE(window->TakeRedrawRequest());
  synth.EntryPostMIDIMessage(Msg(0xB0, 74, 64));
  EXPECT_FLOAT_EQ(window->Value(kCutoff), 64.0f / 127.0f);
  EXPECT_TRUE(window->TakeRedrawRequest());
  EXPECT_FALSE(window->TakeRedrawRequest());
  synth.EntryPostMIDIMessage(Msg(0xB0, 1, 64));  // the mod wheel is no patch value
  EXPECT_FALSE(window->TakeRedrawRequest());
}

TEST_F(AnalogWindow, ProgramFiles) {
  const std::string saved = home.File("patch.ov0");
  ASSERT_TRUE(window->SavePatchFile(saved));
  const std::string bytes = test::ReadFile(saved);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kPatchSize));
  uint8_t live[kPatchSize];
  WritePatch(synth.State, live);
  EXPECT_EQ(std::memcmp(bytes.data(), live, kPatchSize), 0);

  // A 10-byte file changes values 0 and 1 and the two low bytes of value 2.
  std::string ten(10, '\0');
  const float quarter = 0.25f, half = 0.5f;
  std::memcpy(ten.data(), &quarter, 4);
  std::memcpy(ten.data() + 4, &half, 4);
  ten[8] = 0x12;
  ten[9] = 0x34;
  ASSERT_TRUE(test::WriteFile(home.File("short.ov0"), ten));
  const float before2 = window->Value(2);
  ASSERT_TRUE(window->LoadPatchFile(home.File("short.ov0")));
  EXPECT_EQ(window->Value(0), 0.25f);
  EXPECT_EQ(window->Value(1), 0.5f);
  uint32_t was, now;
  const float after2 = window->Value(2);
  std::memcpy(&was, &before2, 4);
  std::memcpy(&now, &after2, 4);
  EXPECT_EQ(now, (was & 0xFFFF0000u) | 0x3412u);
  EXPECT_FLOAT_EQ(window->Value(kMasterLevel), 0.2f);

  // A file that cannot be opened changes nothing; a bad one is checked.
  EXPECT_FALSE(window->LoadPatchFile(home.File("missing.ov0")));
  EXPECT_EQ(window->Value(0), 0.25f);
  std::string bad = bytes;
  const float nan = NAN, big = 7.0f;
  std::memcpy(bad.data() + 4 * kCutoff, &nan, 4);
  std::memcpy(bad.data() + 4 * kResonance, &big, 4);
  ASSERT_TRUE(test::WriteFile(home.File("bad.ov0"), bad));
  ASSERT_TRUE(window->LoadPatchFile(home.File("bad.ov0")));
  EXPECT_EQ(window->Value(kCutoff), 0.0f);
  EXPECT_EQ(window->Value(kResonance), 1.0f);
  EXPECT_EQ(window->Value(0), 0.0f);  // the whole saved patch is back
}

}  // namespace
}  // namespace tw::analog
