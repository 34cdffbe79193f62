// Crestgrit's editor window with the library's module in-process: the knob
// mappings, the curve points held below their input level, the hover
// read-outs, the clip meter with Stop, and the picture against
// tests/data/bitmap_fx.

#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"
#include "plugins/effects/Crestgrit/module/peaklmtdisp.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::crestgrit {
namespace {

namespace kit = vcl::testkit;

class CrestgritEditor : public test::bfx::EditorCase<TCrestgritModule, TFo_PeakLimitDisp> {
 protected:
  CrestgritEditor() { PrimeSilentFrame(); }
};

TEST_F(CrestgritEditor, KnobsMapTheirTravel) {
  struct Case {
    int kind;
    int32_t atStart, atEnd;
  };
  for (const Case c : {Case{40, 0, 480}, Case{41, -180, 180}, Case{42, 0, 100}, Case{43, 1, 100}}) {
    EXPECT_EQ(TFo_PeakLimitDisp::ValueOf(c.kind, 0.0), c.atStart) << c.kind;
    EXPECT_EQ(TFo_PeakLimitDisp::ValueOf(c.kind, 300.0), c.atEnd) << c.kind;
    for (int32_t v : {c.atStart, (c.atStart + c.atEnd) / 2, c.atEnd})
      EXPECT_NEAR(TFo_PeakLimitDisp::ValueOf(c.kind, TFo_PeakLimitDisp::TOf(c.kind, v)), v, 1) << c.kind << " " << v;
  }
  Show();
  kit::Drag(&window(), vcl::Point(240, 45), vcl::Point(240, 30));  // Input, straight up
  EXPECT_EQ(params().Input, 240);
}

TEST_F(CrestgritEditor, CurvePointsAreHeldBelowTheirInputLevel) {
  struct Case {
    int k, y;
    int32_t want;
  };
  // Point k's input level is 30 k - 240; y 8 is 0 dB, y 136 is -24 dB.
  const Case cases[] = {{1, 8, -210}, {1, 136, -240}, {4, 40, -120}, {4, 72, -120}, {4, 100, -172},
                        {8, 8, 0},    {10, 0, 0},     {12, 8, 0},     {12, 200, -240}, {6, 60, -97}};
  for (const Case& c : cases) EXPECT_EQ(TFo_PeakLimitDisp::PointValue(c.k, c.y), c.want) << c.k << " " << c.y;
  Show();
  // Drag point 4 (x 64 .. 79) to the top: held at -12 dB.
  kit::Drag(&window(), vcl::Point(70, 100), vcl::Point(70, 9));
  EXPECT_EQ(params().Curve[4], -120);
  kit::Drag(&window(), vcl::Point(70, 100), vcl::Point(70, 120));
  EXPECT_EQ(params().Curve[4], -210);
  EXPECT_EQ(params().Curve[5], -90);
  // Point 0 is not dragged: x 16 is point 1.
  kit::Drag(&window(), vcl::Point(16, 50), vcl::Point(16, 130));
  EXPECT_EQ(params().Curve[0], -240);
  EXPECT_EQ(params().Curve[1], -228);
}

TEST_F(CrestgritEditor, HoverShowsThePointUnderTheMouse) {
  Show();
  kit::MouseMove(&window(), 16 * 5 + 3, 60);
  EXPECT_EQ(window().ReadIn(), -90);
  EXPECT_EQ(window().ReadOut(), -90);
  kit::MouseMove(&window(), 16 * 10, 60);
  EXPECT_EQ(window().ReadIn(), 60);
  EXPECT_EQ(window().ReadOut(), 0);
}

TEST_F(CrestgritEditor, TheClipMeterRisesAndStopZeroesIt) {
  Show();
  live.module.Meters().TakeFlag();
  for (float want : {3.0f, 4.0f, 5.0f, 5.0f}) {
    float x[2] = {1.0f, 0.0f};
    live.module.EntryPostWaveData(x, 48000, 2, 1);
    EXPECT_EQ(live.module.Meters().Value(0), want);
    EXPECT_TRUE(live.module.Meters().FlagUp());
    window().TimerTick();
    EXPECT_FALSE(live.module.Meters().FlagUp());
  }
  live.module.EntryStop();
  EXPECT_EQ(live.module.Meters().Value(0), 0.0f);
  EXPECT_TRUE(live.module.Meters().FlagUp());
  // More than 16 channels: nothing processed, the meter reads 0.
  float one[2] = {1.0f, 0.0f};
  live.module.EntryPostWaveData(one, 48000, 2, 1);
  std::vector<float> many(17, 1.0f);
  live.module.EntryPostWaveData(many.data(), 48000, 17, 1);
  EXPECT_EQ(live.module.Meters().Value(0), 0.0f);
}

TEST_F(CrestgritEditor, ThePictureMatchesItsPng) {
  TPeakLimiterParams& p = params();
  p.Curve[6] = -90;
  p.Curve[9] = -30;
  p.Dist = 40;
  live.module.Recalculate();
  Show();
  float x[4] = {1.0f, 0.5f, 1.0f, 0.5f};
  live.module.EntryPostWaveData(x, 48000, 2, 2);
  window().TimerTick();
  vcl::TBitmap shown;
  ASSERT_TRUE(kit::Grab(&window(), shown));
  EXPECT_TRUE(test::bfx::MatchesGrab(shown, "crestgrit.png", TFo_PeakLimitDisp::TextAreas()));
}

}  // namespace
}  // namespace tw::crestgrit
