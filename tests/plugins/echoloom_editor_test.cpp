// Echoloom's editor window with the library's module in-process: the knob
// mappings, the frequency text, the tap buttons (a 33rd tap is not added,
// Sort keeps the selection on its tap, Delete and Clear), the marker drag,
// a knob move that empties the loop, and the picture against
// tests/data/bitmap_fx.

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Echoloom/module/echoloom_module.h"
#include "plugins/effects/Echoloom/module/echoloomdisp.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::echoloom {
namespace {

namespace kit = vcl::testkit;

class EcholoomEditor : public test::bfx::EditorCase<TEcholoomModule, TFo_EcholoomDisp> {
 protected:
  EcholoomEditor() {
    // The slot's priming call: rate and channel count, no frames.
    live.module.EntryPostWaveData(nullptr, 48000, 2, 0);
  }
  // The tap buttons share x 246 and sit 14 px apart, from 25 down to 81.
  void New() { Press(246, 25); }
  void Copy() { Press(246, 39); }
  void Delete() { Press(246, 53); }
  void Sort() { Press(246, 67); }
  void ClearTaps() { Press(246, 81); }
};

TEST_F(EcholoomEditor, KnobsMapTheirTravel) {
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(42, 0.0), 10);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(42, 300.0), 1000);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(40, 0.0), -100);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(40, 150.0), 0);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(40, 300.0), 100);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(44, 0.0), 20);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(45, 300.0), 20000);
  EXPECT_EQ(TFo_EcholoomDisp::ValueOf(46, 300.0), 65536);
  // TOf followed by ValueOf must return within 1 of the start value, at each kind's low, middle
  // and high value.
  for (int kind : {40, 42, 44, 46})
    for (int32_t v : {kind == 44 ? 20 : 10, kind == 44 ? 1000 : 50, kind == 46 ? 65536 : 100})
      EXPECT_NEAR(TFo_EcholoomDisp::ValueOf(kind, TFo_EcholoomDisp::TOf(kind, v)), v, 1) << kind << " " << v;
  // From 10000 up the text is in thousands with one decimal; below that it is the plain integer.
  EXPECT_EQ(TFo_EcholoomDisp::FrequencyText(20000), "20.0k");
  EXPECT_EQ(TFo_EcholoomDisp::FrequencyText(10000), "10.0k");
  EXPECT_EQ(TFo_EcholoomDisp::FrequencyText(9999), "9999");
  EXPECT_EQ(TFo_EcholoomDisp::FrequencyText(20), "20");
}

// New appends a tap at time 0, level 100, and selects it; Copy appends a copy of the selected tap
// and selects the copy.
TEST_F(EcholoomEditor, NewAddsAtMost32TapsAndCopyCopiesTheSelected) {
  Show();
  New();
  EXPECT_EQ(params().TapCount, 1);
  EXPECT_EQ(window().Selected(), 0);
  EXPECT_EQ(params().Taps[0].Time, 0);
  EXPECT_EQ(params().Taps[0].Level, 100);
  params().Taps[0] = {1234, -55};
  Copy();
  EXPECT_EQ(params().TapCount, 2);
  EXPECT_EQ(window().Selected(), 1);
  EXPECT_EQ(params().Taps[1].Time, 1234);
  EXPECT_EQ(params().Taps[1].Level, -55);
  // Starting from 2 taps, the forty presses stop at 32, leaving the last one (index 31) selected.
  for (int i = 0; i < 40; ++i) New();
  EXPECT_EQ(params().TapCount, 32);
  EXPECT_EQ(window().Selected(), 31);
  Copy();
  EXPECT_EQ(params().TapCount, 32);
  ClearTaps();
  EXPECT_EQ(params().TapCount, 0);
  EXPECT_EQ(window().Selected(), -1);
}

TEST_F(EcholoomEditor, SortKeepsTheSelectionOnItsTap) {
  Show();
  const int32_t times[] = {40000, 1000, 30000, 500, 60000};
  for (int32_t t : times) {
    // New selects each tap it adds, so each time is written to the newest tap; the selection ends
    // on index 4.
    New();
    params().Taps[window().Selected()].Time = t;
  }
  // Select the tap of time 30000 (the third) with the arrows.
  Press(12, 10);
  Press(12, 10);
  EXPECT_EQ(window().Selected(), 2);
  const int changed = live.module.PlugChanged();
  Sort();
  // Sorted the times run 500, 1000, 30000, 40000, 60000, so tap 30000 stays at index 2.
  for (int t = 1; t < 5; ++t) EXPECT_LE(params().Taps[t - 1].Time, params().Taps[t].Time);
  EXPECT_EQ(params().Taps[window().Selected()].Time, 30000);
  EXPECT_EQ(window().Selected(), 2);
  EXPECT_EQ(live.module.PlugChanged(), changed + 4);  // a recalculation a pass
  // The arrows stop at the ends.
  for (int i = 0; i < 9; ++i) Press(185, 10);
  EXPECT_EQ(window().Selected(), 4);
  // Deleting the last tap moves the selection back one, onto 40000.
  Delete();
  EXPECT_EQ(params().TapCount, 4);
  EXPECT_EQ(window().Selected(), 3);
  EXPECT_EQ(params().Taps[3].Time, 40000);
}

TEST_F(EcholoomEditor, TheMarkerDragsTheSelection) {
  Show();
  for (int i = 0; i < 5; ++i) New();
  Press(12, 10);  // 3 of 0 .. 4
  // MarkerX spreads n markers over 148 px from x 22: i = 3 of 5 gives 22 + 111 = 133.
  const int m = TFo_EcholoomDisp::MarkerX(3, 5);
  EXPECT_EQ(m, 22 + 3 * 148 / 4);
  // Dropping at x 66 lands nearest marker 1 (x 59) rather than marker 2 (x 96).
  kit::Drag(&window(), vcl::Point(m + 1, 10), vcl::Point(24 + 37 + 5, 10));
  EXPECT_EQ(window().Selected(), 1);
  // Past the last marker (x 170) the drop selects the last tap.
  kit::Drag(&window(), vcl::Point(TFo_EcholoomDisp::MarkerX(1, 5), 10), vcl::Point(260, 10));
  EXPECT_EQ(window().Selected(), 4);
}

TEST_F(EcholoomEditor, AKnobMoveEmptiesTheLoop) {
  Show();
  std::vector<float> d = test::bfx::Noise(2 * 512, 4);
  live.module.EntryPostWaveData(d.data(), 48000, 2, 512);
  const TEcholoomDsp& dsp = live.module.Dsp();
  // The 512 processed frames of noise have left data in the loop.
  ASSERT_NE(dsp.Loop()[0], 0.0f);
  kit::Drag(&window(), vcl::Point(111, 95), vcl::Point(111, 80));  // FB Time, straight up: 505
  EXPECT_EQ(params().LoopTime, 505);
  // 48000 × 505 / 1000 = 24240 frames, and all of them are zero on both channels.
  EXPECT_EQ(dsp.Length(), 48000 * 505 / 1000);
  for (int64_t i = 0; i < 2 * dsp.Length(); ++i) ASSERT_EQ(dsp.Loop()[i], 0.0f);
  // Clear recalculates as well.
  live.module.EntryPostWaveData(d.data(), 48000, 2, 512);
  const int changed = live.module.PlugChanged();
  live.module.EntryClear();
  EXPECT_EQ(live.module.PlugChanged(), changed + 1);
  EXPECT_EQ(dsp.WriteIndex(), 0);
  for (int64_t i = 0; i < 2 * dsp.Length(); ++i) ASSERT_EQ(dsp.Loop()[i], 0.0f);
}

TEST_F(EcholoomEditor, TheTapKnobsAreDeadWithoutASelection) {
  Show();
  // With no tap selected a press on the tap knob starts no drag (DragKind 0).
  kit::MouseDown(&window(), 162, 39);
  EXPECT_EQ(window().DragKind(), 0);
  kit::MouseUp(&window(), 162, 39);
  New();
  // After New, tap 0 starts at time 0; a 12 px upward drag sets it to 32768.
  kit::Drag(&window(), vcl::Point(162, 32), vcl::Point(162, 20));
  EXPECT_EQ(params().Taps[0].Time, 32768);
}

TEST_F(EcholoomEditor, ThePictureMatchesItsPng) {
  TTapDelayParams& p = params();
  p.TapCount = 3;
  p.Taps[0] = {10000, 80};
  p.Taps[1] = {30000, -60};
  p.Taps[2] = {52000, 40};
  p.LoopTime = 250;
  p.Feedback = 60;
  // The fields are written directly, so the module is recalculated before the selection is set and
  // the window is shown.
  live.module.Recalculate();
  window().Select(1);
  Show();
  vcl::TBitmap shown;
  ASSERT_TRUE(kit::Grab(&window(), shown));
  EXPECT_TRUE(test::bfx::MatchesGrab(shown, "echoloom.png", TFo_EcholoomDisp::TextAreas()));
}

}  // namespace
}  // namespace tw::echoloom
