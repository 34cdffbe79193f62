// Levelward's editor window, driven through the window layer with the
// library's module started in-process: knobs and their hit radius, the
// switches' grown rectangles, the link slider, the fading lamps, the value
// texts, the meters, and the whole picture against tests/data/bitmap_fx.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Levelward/module/dyndisp.h"
#include "plugins/effects/Levelward/module/levelward_module.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::levelward {
namespace {

namespace kit = vcl::testkit;

class LevelwardEditor : public test::bfx::EditorCase<TLevelwardModule, TFo_VeskDisp> {
 protected:
  LevelwardEditor() { PrimeSilentFrame(); }
};

TEST_F(LevelwardEditor, KnobsAreCaughtBelow22Pixels) {
  Show();
  for (int knob = 0; knob < 15; ++knob) {
    const vcl::TPoint c = TFo_VeskDisp::KnobCentre(knob);
    struct Case {
      int dx, dy;
      bool hits;
    };
    // A knob is caught within a distance under 22 pixels. (15, 15) lies 21.2 pixels away and hits;
    // (16, 16) lies 22.6 pixels away and misses. DragKind is the knob's index plus one.
    for (const Case k : {Case{0, 21, true}, Case{-21, 0, true}, Case{15, 15, true}, Case{0, 22, false},
                         Case{16, 16, false}}) {
      kit::MouseDown(&window(), c.X + k.dx, c.Y + k.dy);
      EXPECT_EQ(window().DragKind() == knob + 1, k.hits) << knob << " " << k.dx << "," << k.dy;
      kit::MouseUp(&window(), c.X + k.dx, c.Y + k.dy);
    }
  }
  // Dragging straight above the threshold knob sets the middle of its travel.
  const vcl::TPoint c = TFo_VeskDisp::KnobCentre(kCompThreshold);
  kit::Drag(&window(), vcl::Point(c.X, c.Y - 5), vcl::Point(c.X, c.Y - 15));
  EXPECT_FLOAT_EQ(params().K[kCompThreshold], 0.5f);
  EXPECT_GT(live.module.PlugChanged(), 0);
}

TEST_F(LevelwardEditor, SwitchesAreHitFourPixelsOutsideTheirRectangles) {
  Show();
  struct Sw {
    int index;
    uint8_t TDynamicsParams::*field;
  };
  for (const Sw s : {Sw{0, &TDynamicsParams::CompOn}, Sw{1, &TDynamicsParams::ExpOn}, Sw{2, &TDynamicsParams::GateOn},
                     Sw{3, &TDynamicsParams::Power}}) {
    const vcl::TRect r = TFo_VeskDisp::SwitchRect(s.index);
    const uint8_t before = params().*s.field;
    // Each switch's hit area is 4 pixels wider on every side. A press on the top-left corner
    // toggles the switch, and one on the bottom-right corner toggles it back. Right and Bottom lie
    // one past the rectangle. The two presses 5 pixels out must miss.
    Press(r.Left - 4, r.Top - 4);
    EXPECT_NE(params().*s.field, before) << s.index;
    Press(r.Right - 1 + 4, r.Bottom - 1 + 4);
    EXPECT_EQ(params().*s.field, before) << s.index;
    Press(r.Left - 5, r.Top);
    Press(r.Left, r.Bottom - 1 + 5);
    EXPECT_EQ(params().*s.field, before) << s.index;
  }
  // The right button does nothing.
  const vcl::TRect r = TFo_VeskDisp::SwitchRect(0);
  kit::MouseDown(&window(), r.Left + 2, r.Top + 2, vcl::mbRight);
  kit::MouseUp(&window(), r.Left + 2, r.Top + 2, vcl::mbRight);
  EXPECT_EQ(params().CompOn, 0);
}

TEST_F(LevelwardEditor, TheLampsFadeAFifthOfTheWayEachRepaint) {
  Show();
  window().Paint(true);
  EXPECT_EQ(window().LampLevel(0), 0.0f);
  const vcl::TRect r = TFo_VeskDisp::SwitchRect(0);
  Press(r.Left + 3, r.Top + 3);
  EXPECT_EQ(params().CompOn, 1);
  window().Paint(true);
  // The lamp moves a fifth of the way toward its target on each repaint. Turned on, it goes 0 →
  // 0.2 → 0.36 (0.2 + 0.8 × 0.2). Turned off again, it falls to 0.36 × 0.8 = 0.288.
  EXPECT_FLOAT_EQ(window().LampLevel(0), 0.2f);
  window().Paint(true);
  EXPECT_FLOAT_EQ(window().LampLevel(0), 0.36f);
  EXPECT_EQ(window().LampLevel(1), 0.0f);
  Press(r.Left + 3, r.Top + 3);
  window().Paint(true);
  EXPECT_FLOAT_EQ(window().LampLevel(0), 0.288f);
}

TEST_F(LevelwardEditor, TheLinkSliderFollowsTheMouse) {
  Show();
  // The slider track starts at x = 739 and is 127 pixels long. Dragging past its end clamps to 1,
  // ending at 739 + 63 gives 63/127, and ending left of the track clamps to 0.
  kit::Drag(&window(), vcl::Point(739 + 30, 72), vcl::Point(739 + 127 + 40, 72));
  EXPECT_EQ(params().K[kStereoLink], 1.0f);
  kit::Drag(&window(), vcl::Point(800, 70), vcl::Point(739 + 127 / 2, 70));
  EXPECT_NEAR(params().K[kStereoLink], 63.0f / 127.0f, 1e-6);
  kit::Drag(&window(), vcl::Point(740, 75), vcl::Point(600, 75));
  EXPECT_EQ(params().K[kStereoLink], 0.0f);
}

TEST_F(LevelwardEditor, ValueTextsFollowTheBlockTable) {
  struct Case {
    int knob;
    float v;
    const char* text;
  };
  const Case cases[] = {{kCompAttack, 0.5f, "50ms"},      {kCompAttack, 0.1f, "2.0ms"},  {kCompRelease, 0.5f, "1.2s"},
                        {kExpRelease, 0.2f, "80ms"},      {kCompThreshold, 1.0f, "0.0db"}, {kGateThreshold, 0.5f, "-48.0db"},
                        {kCompRatio, 1.0f, "16.0:1"},     {kExpRatio, 0.0f, "1.0:1"},    {kCompKnee, 0.5f, "12.0db"},
                        {kGateRange, 1.0f, "60.0db"},     {kOutputGain, 0.0f, "-18.0db"}, {kOutputGain, 0.5f, "0.0db"}};
  for (const Case& c : cases) EXPECT_EQ(TFo_VeskDisp::KnobText(c.knob, c.v), c.text) << c.knob << " " << c.v;
}

TEST_F(LevelwardEditor, StopClearAndThePowerSwitchZeroTheMeters) {
  Show();
  std::vector<float> data{0.5f, -0.25f, 0.1f, 0.2f};
  auto feed = [&] {
    std::vector<float> d = data;
    // Processing writes in place, so each feed works on a copy. The data is read as two
    // interleaved frames: channel 0 peaks at 0.5 and channel 1 at |-0.25|.
    live.module.EntryPostWaveData(d.data(), 48000, 2, 2);
    return live.module.Meters().Value(0) == 0.5f && live.module.Meters().Value(1) == 0.25f;
  };
  // The meters are fed again before each reset, so every zeroing starts from non-zero meters.
  ASSERT_TRUE(feed());
  live.module.EntryStop();
  EXPECT_EQ(live.module.Meters().Value(0), 0.0f);
  ASSERT_TRUE(feed());
  live.module.EntryClear();
  EXPECT_EQ(live.module.Meters().Value(1), 0.0f);
  ASSERT_TRUE(feed());
  const vcl::TRect r = TFo_VeskDisp::SwitchRect(3);
  Press(r.Left + 3, r.Top + 3);
  EXPECT_EQ(params().Power, 0);
  EXPECT_EQ(live.module.Meters().Value(0), 0.0f);
  // Hidden, the DSP measures nothing.
  Press(r.Left + 3, r.Top + 3);
  live.module.EntryHide();
  std::vector<float> d = data;
  live.module.EntryPostWaveData(d.data(), 48000, 2, 2);
  EXPECT_EQ(live.module.Meters().Value(0), 0.0f);
}

TEST_F(LevelwardEditor, ThePictureMatchesItsPng) {
  TDynamicsParams& p = params();
  p.CompOn = 1;
  p.GateOn = 1;
  p.K[kCompThreshold] = 0.6f;
  p.K[kCompKnee] = 0.3f;
  p.K[kStereoLink] = 0.4f;
  live.module.Recalculate();
  Show();
  std::vector<float> d{0.5f, -0.02f, 0.25f, 0.01f};
  live.module.EntryPostWaveData(d.data(), 48000, 2, 2);
  // A fixed number of repaints puts the fading lamps at the same step every run, so the grab can
  // match the stored picture.
  for (int i = 0; i < 3; ++i) window().Paint(true);
  vcl::TBitmap shown;
  ASSERT_TRUE(kit::Grab(&window(), shown));
  EXPECT_TRUE(test::bfx::MatchesGrab(shown, "levelward.png", TFo_VeskDisp::TextAreas()));
}

}  // namespace
}  // namespace tw::levelward
