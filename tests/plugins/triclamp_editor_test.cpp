// Triclamp's editor window with the library's module in-process: the knob
// mappings and their inverses, the ratio text, the hit radius, the mode
// buttons, the meter views, the timer's repaint on the meter flag, and the
// picture against tests/data/bitmap_fx.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Triclamp/module/triclamp_module.h"
#include "plugins/effects/Triclamp/module/triclampdisp.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::triclamp {
namespace {

namespace kit = vcl::testkit;

class TriclampEditor : public test::bfx::EditorCase<TTriclampModule, TFo_TriclampDisp> {
 protected:
  TriclampEditor() { PrimeSilentFrame(); }
};

TEST_F(TriclampEditor, TheRatioTextIsAStepAboveTheAppliedRatio) {
  // The text is rounded up a step: AppliedRatio(31) is 2^(31/32) ≈ 1.98, yet it reads "2.0 : 1".
  // Likewise 2^(127/32) ≈ 15.7 reads "16.0 : 1".
  EXPECT_EQ(TFo_TriclampDisp::RatioText(31), "2.0 : 1");
  EXPECT_EQ(TFo_TriclampDisp::RatioText(128), "oo");
  EXPECT_EQ(TFo_TriclampDisp::RatioText(127), "16.0 : 1");
  EXPECT_EQ(TFo_TriclampDisp::RatioText(0), "1.0 : 1");
  EXPECT_DOUBLE_EQ(AppliedRatio(31), std::exp2(31.0 / 32.0));
}

TEST_F(TriclampEditor, KnobsMapTheirTravelAndInvertIt) {
  struct Case {
    int kind;
    int32_t atStart, atEnd;
    std::vector<int32_t> samples;
  };
  // Each kind maps a knob travel of 0 to 300 onto the range from atStart to atEnd. TOf has to
  // invert ValueOf within max(1, 1 %) of the value, so 4000 round-trips within 40.
  const Case cases[] = {{10, -480, 0, {-480, -200, -1, 0}},    {20, 0, 128, {0, 1, 32, 64, 127, 128}},
                        {30, 20, 20000, {20, 400, 4000, 20000}}, {40, 0, 10000, {0, 1, 100, 500, 10000}},
                        {42, 0, 1000, {0, 1, 10, 1000}},         {43, 1, 100, {1, 50, 100}},
                        {44, 0, 100, {0, 33, 100}},              {45, -180, 180, {-180, 0, 180}}};
  for (const Case& c : cases) {
    EXPECT_EQ(TFo_TriclampDisp::ValueOf(c.kind, 0.0), c.atStart) << c.kind;
    EXPECT_EQ(TFo_TriclampDisp::ValueOf(c.kind, 300.0), c.atEnd) << c.kind;
    for (int32_t v : c.samples) {
      const double t = TFo_TriclampDisp::TOf(c.kind, v);
      EXPECT_GE(t, -0.01) << c.kind << " " << v;
      EXPECT_LE(t, 300.1) << c.kind << " " << v;
      EXPECT_NEAR(TFo_TriclampDisp::ValueOf(c.kind, t), v, std::max(1.0, std::fabs(v) * 0.01)) << c.kind << " " << v;
    }
  }
}

TEST_F(TriclampEditor, AKnobIsHit17PixelsFromItsCentreAndNot18) {
  Show();
  // The hit radius is 17. (13, 13) lies about 18.4 pixels away and misses.
  for (const auto& [dx, dy, hits] : std::vector<std::tuple<int, int, bool>>{{0, 17, true}, {-17, 0, true}, {0, 18, false}, {13, 13, false}}) {
    kit::MouseDown(&window(), 350 + dx, 117 + dy);
    EXPECT_EQ(window().DragKind() == 40, hits) << dx << "," << dy;
    kit::MouseUp(&window(), 350 + dx, 117 + dy);
  }
  // Straight above the ratio knob: the middle of its travel, 64.
  kit::Drag(&window(), vcl::Point(62, 110), vcl::Point(62, 90));
  EXPECT_EQ(params().Ratio[0], 64);
}

TEST_F(TriclampEditor, ModeButtonsAndTheMeterView) {
  Show();
  // The buttons sit in 14-pixel steps from each band's left edge (40, 166, 267). The fourth step
  // sets kSolo and the third kMute. 267 + 55 is the last pixel of band 2's fourth step, so 267 +
  // 56 changes nothing.
  Press(166 + 14 * 3 + 2, 30);
  EXPECT_EQ(params().Mode[1], kSolo);
  Press(40 + 14 * 2, 24);
  EXPECT_EQ(params().Mode[0], kMute);
  Press(267 + 55, 44);
  EXPECT_EQ(params().Mode[2], kSolo);
  Press(267 + 56, 30);  // beyond the buttons
  EXPECT_EQ(params().Mode[2], kSolo);
  // Rows 17 pixels apart from y 42 choose the view: 76 selects 2 and 60 selects 1. Hiding and
  // showing again resets the view to 0.
  Press(400, 42 + 17 * 2);
  EXPECT_EQ(window().MeterView(), 2);
  Press(400, 60);
  EXPECT_EQ(window().MeterView(), 1);
  live.module.EntryHide();
  live.module.EntryShow();
  EXPECT_EQ(window().MeterView(), 0);
  // A meter length: -36 dB lights all 89 pixels, above 0 dB nothing.
  EXPECT_EQ(TFo_TriclampDisp::MeterLength(-36.0), -89);
  EXPECT_EQ(TFo_TriclampDisp::MeterLength(3.0), 0);
  // At 89/36 pixels per dB, -0.5 dB gives -1.24, which comes out as -1.
  EXPECT_EQ(TFo_TriclampDisp::MeterLength(-0.5), -1);
}

TEST_F(TriclampEditor, TheTimerRepaintsWhenTheDspFlaggedMeters) {
  Show();
  // Taking the flag first means the first TimerTick has nothing new to show.
  live.module.Meters().TakeFlag();  // the fixture's first call
  EXPECT_FALSE(window().Im_Disp->Visible());
  window().TimerTick();
  EXPECT_FALSE(window().Im_Disp->Visible());  // nothing new yet
  std::vector<float> d = test::bfx::Noise(2 * 256, 8, 0.5f);
  live.module.EntryPostWaveData(d.data(), 48000, 2, 256);
  EXPECT_TRUE(live.module.Meters().FlagUp());
  // TimerTick lowers the flag that processing raised and makes Im_Disp visible.
  window().TimerTick();
  EXPECT_FALSE(live.module.Meters().FlagUp());
  EXPECT_TRUE(window().Im_Disp->Visible());
  // Stop zeroes the store and flags it.
  live.module.EntryStop();
  EXPECT_TRUE(live.module.Meters().FlagUp());
  EXPECT_EQ(live.module.Meters().Value(12), 0.0f);
}

TEST_F(TriclampEditor, ThePictureMatchesItsPng) {
  TMultibandCompParams& p = params();
  // Threshold -120 is -12 dB. Recalculate runs after the edits and before Show, so the processed
  // block and the picture reflect them.
  p.Threshold[0] = -120;
  p.Threshold[1] = -300;
  p.Ratio[2] = 128;
  p.Mode[1] = kBypass;
  live.module.Recalculate();
  Show();
  std::vector<float> d = test::bfx::Noise(2 * 1024, 9, 0.7f);
  live.module.EntryPostWaveData(d.data(), 48000, 2, 1024);
  window().TimerTick();
  vcl::TBitmap shown;
  ASSERT_TRUE(kit::Grab(&window(), shown));
  EXPECT_TRUE(test::bfx::MatchesGrab(shown, "triclamp.png", TFo_TriclampDisp::TextAreas()));
}

}  // namespace
}  // namespace tw::triclamp
