// The analog synth window under the mouse, offscreen through the window
// layer: wave selectors, sliders (hit on their knob only, 1/75 a pixel, steps,
// the centre snap), switches, the hidden control, and the left button only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "tests/plugins/analogsynth/analog_live.h"
#include "tests/support/sprite_sheet.h"

namespace tw::analog {
namespace {

using test::LiveAnalog;
using tw::test::At;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

// Negative, outside the 0 to 1 range settings are held to, so no real result can be mistaken for
// it.
constexpr float kUnchanged = -1;

// One press, optional moves and a release on a single control, with what the values and the
// picture must show afterwards.
struct MouseCase {
  const char* what;
  TAnalogKind kind;
  int item;
  bool onKnob;      // the press is relative to the knob's left edge, else to (X, Y)
  int dx, dy;       // where the button goes down
  std::vector<int> moves;  // x offsets from the press, in order, then the release
  float want;       // the value after the release (kUnchanged: nothing may change)
  int distinct = 0;        // the values seen over the moves (0: not counted)
  bool centreKnob = false;  // the centre knob shows at the end
};

// Inclusive at both ends: Range(-60, 60) gives 121 offsets.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int x = from; x <= to; ++x) v.push_back(x);
  return v;
}

// The value a slider reaches after moving pixels from start at 1/75 per pixel: After(0.2f, 1) is
// 0.2 + 1/75, about 0.21333.
float After(float start, int pixels) { return static_cast<float>(pixels / 75.0 + start); }

// Start values come from the default patch each case resets to: Detune 16 starts at 0.55, so -3
// and -4 pixels reach 0.51 and about 0.4967, both kept at the 0.5 centre, while -5 gives about
// 0.4833 and stays; item 7 has six choices, so its third (k = 2) is 2/5 = 0.4.
const MouseCase kMouseCases[] = {
    {"a click on a lane away from its knob", TAnalogKind::Pelmor, 1, false, 10, 6, {5, 20}, kUnchanged},
    {"a drag of one pixel", TAnalogKind::Pelmor, kMasterLevel, true, 6, 6, {1}, After(0.2f, 1)},
    {"a drag back to where it began", TAnalogKind::Pelmor, kMasterLevel, true, 6, 6, {3, 0}, 0.2f},
    {"dragged far below 0", TAnalogKind::Quillet, 1, true, 6, 6, {-200}, 0.0f},
    {"Trnspse in 25 steps", TAnalogKind::Pelmor, 3, true, 6, 6, Range(-60, 60), 1.0f, 25},
    {"Pitch bend range in 13 steps", TAnalogKind::Pelmor, kBendRange, true, 6, 6, Range(-100, 10), 1.0f, 13},
    {"Detune within a pixel of the middle", TAnalogKind::Pelmor, 16, true, 6, 6, {-3}, 0.5f, 0, true},
    {"Detune just within the snap", TAnalogKind::Pelmor, 16, true, 6, 6, {-4}, 0.5f, 0, true},
    {"Detune outside the snap", TAnalogKind::Pelmor, 16, true, 6, 6, {-5}, After(0.55f, -5)},
    {"the knob's right edge", TAnalogKind::Quillet, kGlide, true, 12, 14, {-10}, After(0.2f, -10)},
    {"just right of the knob", TAnalogKind::Quillet, kGlide, true, 13, 6, {-10}, kUnchanged},
    {"a wave selector's last choice", TAnalogKind::Pelmor, 0, false, 85, 7, {}, 1.0f},
    {"a six-choice selector's last choice", TAnalogKind::Quillet, 0, false, 85, 14, {}, 1.0f},
    {"right of a selector's reach", TAnalogKind::Pelmor, 0, false, 86, 7, {}, kUnchanged},
    {"a selector's third button", TAnalogKind::Pelmor, 7, false, 24, 0, {}, 0.4f},
    {"a selector's left edge", TAnalogKind::Pelmor, kOsc2, false, -4, 7, {}, 0.0f},
    {"Pelmor's hidden control", TAnalogKind::Pelmor, kGlide, false, 0, 6, {40}, kUnchanged},
    {"a switch turned off", TAnalogKind::Pelmor, kOsc2On, false, 9, 9, {}, 0.0f},
    {"a switch turned on at its corner", TAnalogKind::Quillet, kAmOn, false, 18, 18, {}, 1.0f},
    {"right of a switch", TAnalogKind::Pelmor, kAmOn, false, 19, 9, {}, kUnchanged},
};

// Keeps at most one live synth per kind, made and shown on first use, so the cases of one test
// share a window; each case resets the patch itself.
class AnalogMouse : public ::testing::Test {
 protected:
  LiveAnalog& Live(TAnalogKind kind) {
    // A reference to the member pointer, so the synth created below fills the slot of the kind
    // asked for.
    LiveAnalog*& live = kind == TAnalogKind::Pelmor ? pelmor_ : quillet_;
    if (live == nullptr) {
      owned_.push_back(std::make_unique<LiveAnalog>(kind));
      live = owned_.back().get();
      live->Show();
    }
    return *live;
  }
  // A copy of every setting, taken before the mouse acts, to compare against afterwards.
  std::vector<float> Values(const LiveAnalog& live) const {
    std::vector<float> v;
    for (int i = 0; i < kSettingCount; ++i) v.push_back(live.Value(i));
    return v;
  }

 private:
  // Owns the synths in creation order; the raw pointers below only point into it.
  std::vector<std::unique_ptr<LiveAnalog>> owned_;
  LiveAnalog* pelmor_ = nullptr;
  LiveAnalog* quillet_ = nullptr;
};

TEST_F(AnalogMouse, Cases) {
  for (const MouseCase& m : kMouseCases) {
    SCOPED_TRACE(m.what);
    LiveAnalog& live = Live(m.kind);
    TFo_VeskDisp& w = live.Window();
    // Resetting and repainting first means LastDrawn and the back buffer hold the defaults before
    // the press, whatever an earlier case left.
    w.SetDefaultPatch();
    w.FormPaint();
    const TSynthControl& c = w.Control(m.item);
    const std::vector<float> before = Values(live);
    // Read before the press: a change must raise it, and a press that does nothing must leave it
    // equal.
    const int32_t changed = live.module->PlugChanged();
    // An on-knob press is measured from the knob's left edge at the current value, any other from
    // the control's X; dy is always from Y.
    const int x = (m.onKnob ? TFo_VeskDisp::KnobLeft(c, live.Value(m.item)) : c.X) + m.dx;
    const int y = c.Y + m.dy;
    MouseDown(&w, x, y);
    std::set<float> seen;
    for (const int dx : m.moves) {
      MouseMove(&w, x + dx, y);
      // A set keeps only distinct values, so seen counts the positions passed, not the moves made.
      seen.insert(live.Value(m.item));
    }
    // The release is at the last move's place, or at the press point when there were none, so an
    // empty list is a plain click.
    MouseUp(&w, x + (m.moves.empty() ? 0 : m.moves.back()), y);
    EXPECT_FALSE(w.Dragging());
    EXPECT_FALSE(w.MouseCapture());
    // A press that does nothing must leave every setting and the change count as they were.
    if (m.want == kUnchanged) {
      EXPECT_EQ(Values(live), before);
      EXPECT_EQ(live.module->PlugChanged(), changed);
      continue;
    }
    EXPECT_EQ(live.Value(m.item), m.want);
    EXPECT_GT(live.module->PlugChanged(), changed);
    // Only the pressed control may change; every other setting must equal its snapshot.
    for (int i = 0; i < kSettingCount; ++i) {
      if (i != m.item) {
        EXPECT_EQ(live.Value(i), before[static_cast<size_t>(i)]) << "control " << i;
      }
    }
    // Moving over the whole range of a stepped slider must pass every position, and each value
    // seen must sit on the grid of steps − 1 intervals: for 25 steps, multiples of 1/24.
    if (m.distinct > 0) {
      EXPECT_EQ(static_cast<int>(seen.size()), m.distinct);
      for (const float v : seen) {
        const float steps = static_cast<float>(c.Steps - 1);
        EXPECT_EQ(v, static_cast<float>(std::nearbyint(v * steps) / steps)) << v;
      }
    }
    // The window shows the new value.
    EXPECT_EQ(w.Control(m.item).LastDrawn, m.want);
    // Sliders only: the back buffer at KnobLeft of the final value must hold the 11 × 11 knob
    // image, compared on all 32 bits rather than with alpha masked.
    if (c.WidgetKind == kWidgetSlider) {
      const TGUIDIB& knob = m.centreKnob ? *w.Im_SliderT2 : *w.Im_SliderT;
      const int left = TFo_VeskDisp::KnobLeft(c, m.want);
      for (int yy = 0; yy < 11; ++yy) {
        for (int xx = 0; xx < 11; ++xx)
          ASSERT_EQ(At(w.BackBuffer(), left + xx, c.Y + 1 + yy), At(knob, xx, yy)) << xx << "," << yy;
      }
    }
  }
}

// Other buttons do nothing; moves without a press do nothing.
TEST_F(AnalogMouse, OnlyTheLeftButton) {
  // Uses the shared Pelmor window as it stands, where the Osc 2 switch is 1 and the master level
  // 0.2; both must stay so.
  LiveAnalog& live = Live(TAnalogKind::Pelmor);
  TFo_VeskDisp& w = live.Window();
  const int32_t changed = live.module->PlugChanged();
  const TSynthControl& sw = w.Control(kOsc2On);
  vcl::testkit::Click(&w, sw.X + 9, sw.Y + 9, vcl::mbRight);
  vcl::testkit::Click(&w, sw.X + 9, sw.Y + 9, vcl::mbMiddle);
  const TSynthControl& level = w.Control(kMasterLevel);
  // Six pixels in from the knob's left edge lands inside the knob, as dx 6 does in the case table.
  const int knob = TFo_VeskDisp::KnobLeft(level, live.Value(kMasterLevel)) + 6;
  vcl::testkit::Drag(&w, vcl::Point(knob, level.Y + 6), vcl::Point(knob + 30, level.Y + 6), 0, 4, vcl::mbRight);
  MouseMove(&w, knob + 10, level.Y + 6);
  EXPECT_EQ(live.Value(kOsc2On), 1.0f);
  EXPECT_EQ(live.Value(kMasterLevel), 0.2f);
  EXPECT_EQ(live.module->PlugChanged(), changed);
  // A drag holds the mouse until the release; moves after it do nothing.
  MouseDown(&w, knob, level.Y + 6);
  EXPECT_TRUE(w.Dragging());
  EXPECT_EQ(w.DragItem(), kMasterLevel);
  EXPECT_TRUE(w.MouseCapture());
  // The capture keeps delivering moves from outside the window, and the level stops at 1 rather
  // than going past it.
  MouseMove(&w, knob + 600, level.Y + 300);  // far outside the window
  EXPECT_EQ(live.Value(kMasterLevel), 1.0f);
  MouseUp(&w, knob + 600, level.Y + 300);
  MouseMove(&w, knob, level.Y + 6);
  EXPECT_EQ(live.Value(kMasterLevel), 1.0f);
}

}  // namespace
}  // namespace tw::analog
