// Specsieve's editor window on a module run in-process, driven through the
// window layer: the picture, the block's own power lamp, the log display,
// the output knob, the size selector, the range slider, painting the curve
// (the kernel follows at the end of a drag), the read-outs and LIB.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Specsieve/library/specsieve_editor.h"
#include "plugins/effects/Specsieve/library/specsieve_module.h"
#include "tests/plugins/spectral_live.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::specsieve {
namespace {

using test::At;
using vcl::testkit::Click;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

// Fixture for the Specsieve window over a live module; its tests compare Spectrum() before and
// after a gesture to tell whether the filter kernel was designed again.
class SpecsieveEditor : public test::LiveEditorTest<TSpecsieveModule, TFo_SpecsieveD> {
 protected:
  // Real parts of bins 0 through Kernel(), so Kernel() + 1 values; only the real half is compared.
  std::vector<float> Spectrum() const {
    const TSpectrumFilter& f = live->module.Filter();
    return std::vector<float>(f.SpectrumRe(), f.SpectrumRe() + f.Kernel() + 1);
  }
};

TEST_F(SpecsieveEditor, TheWindowMatchesItsPictureOutsideTheText) {
  Start(48000);
  TSpectrumFilterParams p = DefaultSpectrumFilterParams();
  // Values run from -64 to 64, for example i = 10 gives 6 and i = 19 gives -60, so the picture
  // shows both raised and lowered points.
  for (int i = 0; i < 256; ++i) p.Curve[i] = static_cast<int16_t>(((i * 7) % 129) - 64);
  p.Range = 24;
  p.Output = -35;
  live->Set(p);
  EXPECT_EQ(Editor().ClientWidth(), 470);
  EXPECT_EQ(Editor().ClientHeight(), 158);
  // Areas left out of the picture comparison: fixed labels placed by face and size, plus boxes
  // holding captions and read-outs whose text depends on state.
  const std::vector<vcl::TRect> text = {
      test::FaceTextBox(190, 3, 12, "Specsieve"), test::FaceTextBox(336, 43, 6, "POINTS"),
      test::FaceTextBox(344, 78, 7, "LOG"),       test::FaceTextBox(419, 80, 7, "ATT"),
      vcl::Rect(364, 4, 432, 20),                  // LIB's caption
      vcl::Rect(10, 24, 60, 40),  vcl::Rect(10, 137, 60, 153),  // the range
      vcl::Rect(69, 24, 230, 40),                  // "Level" and the read-outs
      vcl::Rect(358, 63, 400, 79), vcl::Rect(391, 137, 440, 153)};
  EXPECT_TRUE(test::MatchesEditorPicture(&Editor(), "Specsieve.png", text));
}

TEST_F(SpecsieveEditor, ThePowerLampIsTheBlocksOwnSwitch) {
  Start(48000);
  // The lamp counts as lit when its painted pixel equals the lit colour on the sheet at (16, 10).
  const auto lampLit = [&] { return At(Editor().Picture(), 450, 10) == At(Editor().Sheet(), 16, 10); };
  ASSERT_EQ(State().Power, 1);
  EXPECT_TRUE(lampLit());
  const int32_t changed = live->module.PlugChanged();
  // A right click must not toggle; only the left click flips Power and triggers exactly one
  // recalculation.
  Click(&Editor(), 450, 10, vcl::mbRight);
  EXPECT_EQ(State().Power, 1);
  Click(&Editor(), 450, 10);
  EXPECT_EQ(State().Power, 0);
  EXPECT_EQ(live->module.PlugChanged(), changed + 1) << "recalculated";
  EXPECT_FALSE(lampLit());
  // The host always sees the block active, so switching off happens inside the block: the data
  // comes back bit-for-bit unchanged.
  EXPECT_TRUE(live->module.EntryGetActivePlug()) << "always on for the host";
  std::vector<float> data = test::SeededNoise(2 * 3000, 3), in = data;
  live->module.EntryPostWaveData(data.data(), 48000, 2, 3000);
  EXPECT_EQ(data, in) << "switched off: the block passes";
  // The lamp's area reaches its top-left corner at (437, 3).
  Click(&Editor(), 437, 3);  // the area's corner
  EXPECT_EQ(State().Power, 1);
  Click(&Editor(), 436, 10);  // just outside
  Click(&Editor(), 450, 17);
  EXPECT_EQ(State().Power, 1);
}

TEST_F(SpecsieveEditor, TheLogDisplaySwitchAndThePointsOfAColumn) {
  Start(48000);
  EXPECT_TRUE(Editor().LogDisplay());
  // The log display spreads points 0 to 255 over columns 68 to 324.
  EXPECT_EQ(Editor().PointX(0), 68);
  EXPECT_EQ(Editor().PointX(255), 324);
  EXPECT_EQ(Editor().PointAt(68), 0);
  EXPECT_EQ(Editor().PointAt(324), 255);
  // Clicking (350, 100) switches to the linear display.
  Click(&Editor(), 350, 100);
  EXPECT_FALSE(Editor().LogDisplay());
  // Linear at e = 0 gives one point per column: column 100 is point 100 - 68 = 32. At e = 2 each
  // column holds 4 points, so column 100 is point 128, point 1023 lands on column 68 + 255, and
  // columns outside clamp to 0 and 1023.
  EXPECT_EQ(Editor().PointX(255), 68 + 255);
  EXPECT_EQ(Editor().PointAt(100), 32);
  State().Exponent = 2;
  EXPECT_EQ(Editor().PointAt(100), 128);
  EXPECT_EQ(Editor().PointX(1023), 68 + 255);
  EXPECT_EQ(Editor().PointAt(0), 0);
  EXPECT_EQ(Editor().PointAt(400), 1023);
}

TEST_F(SpecsieveEditor, TheOutputKnobSetsTheScaleAtOnceAndLeavesTheKernel) {
  Start(48000);
  const std::vector<float> before = Spectrum();
  MouseDown(&Editor(), 430, 100);
  // The angle is measured from straight down; 30 to 330 degrees maps to Output -180 to 180.
  MouseMove(&Editor(), 430, 60);  // straight up: 180 degrees, the middle
  EXPECT_EQ(State().Output, 0);
  MouseMove(&Editor(), 429, 200);  // just left of straight down: 30 degrees
  EXPECT_EQ(State().Output, -180);
  // Scale is 2^(Output / 60) divided by the frame, which is 1024 at e = 0: -180 gives 0.125 / 1024
  // and 180 gives 8 / 1024.
  EXPECT_DOUBLE_EQ(live->module.Filter().Scale(), 0.125 / 1024.0);
  MouseMove(&Editor(), 431, 200);  // just right of it: 330 degrees
  EXPECT_EQ(State().Output, 180);
  EXPECT_DOUBLE_EQ(live->module.Filter().Scale(), 8.0 / 1024.0);
  MouseUp(&Editor(), 431, 200);
  // The output knob changes only the scale, never the kernel.
  EXPECT_EQ(Spectrum(), before);
  // 22 pixels from the centre is beyond the knob.
  MouseDown(&Editor(), 430 + 22, 113);
  // DragKind 0 means the press started no drag.
  EXPECT_EQ(Editor().DragKind(), 0);
  MouseUp(&Editor(), 430 + 22, 113);
}

TEST_F(SpecsieveEditor, SizeAndRangeFollowTheirRulesAndTheKernelFollowsAtTheRelease) {
  Start(48000);
  MouseDown(&Editor(), 340, 40);
  EXPECT_EQ(Editor().DragKind(), TFo_SpecsieveD::kSize);
  struct Case {
    int x, e;
  };
  // Positions beyond either end clamp to e = 0 and e = 3.
  for (const Case c : {Case{340, 0}, Case{357, 0}, Case{358, 1}, Case{397, 1}, Case{398, 2}, Case{437, 3}, Case{600, 3},
                       Case{0, 0}}) {
    MouseMove(&Editor(), c.x, 40);
    EXPECT_EQ(State().Exponent, c.e) << c.x;
  }
  MouseMove(&Editor(), 437, 40);
  // The frame stays at 1024 while dragging; at the release it becomes 1024 · 2^3 = 8192.
  EXPECT_EQ(live->module.Filter().Frame(), 1024) << "not during the drag";
  MouseUp(&Editor(), 437, 40);
  EXPECT_EQ(live->module.Filter().Frame(), 8192);

  MouseDown(&Editor(), 30, 100);
  EXPECT_EQ(Editor().DragKind(), TFo_SpecsieveD::kRange);
  // The range slider is vertical: higher rows give a larger range, clamped to 36 at the top and 0
  // at the bottom.
  for (const Case c : {Case{45, 36}, Case{121, 2}, Case{126, 0}, Case{83, 20}, Case{0, 36}, Case{200, 0}}) {
    MouseMove(&Editor(), 30, c.x);
    EXPECT_EQ(State().Range, c.e) << c.x;
  }
  MouseUp(&Editor(), 30, 200);
}

TEST_F(SpecsieveEditor, PaintingTheCurveLeavesNoGapsAndTheKernelFollowsAtTheRelease) {
  Start(48000);
  Click(&Editor(), 350, 100);  // linear display: one point a column at e = 0
  const std::vector<float> before = Spectrum();
  MouseDown(&Editor(), 100, 60);
  // Column 100 is point 32; row 60 gives 28, and the neighbouring points stay untouched.
  EXPECT_EQ(State().Curve[32], 28);
  EXPECT_EQ(State().Curve[31], 0);
  EXPECT_EQ(State().Curve[33], 0);
  // Column 140 is point 72; the stroke fills from point 33, next after the last painted one,
  // through 72.
  MouseMove(&Editor(), 140, 200);  // fast: every point between takes -64
  for (int i = 33; i <= 72; ++i) ASSERT_EQ(State().Curve[i], -64) << i;
  EXPECT_EQ(State().Curve[32], 28);
  // Column 120 is point 52; the stroke runs from 71 down to 52, so point 72 keeps -64.
  MouseMove(&Editor(), 120, 88);  // back: from 71 down to 52
  for (int i = 52; i <= 71; ++i) ASSERT_EQ(State().Curve[i], 0) << i;
  EXPECT_EQ(State().Curve[72], -64);
  EXPECT_EQ(Spectrum(), before) << "not during the drag";
  MouseUp(&Editor(), 120, 88);
  EXPECT_NE(Spectrum(), before);
}

TEST_F(SpecsieveEditor, HidingTheWindowEndsADragAndTheKernelFollows) {
  Start(48000);
  const std::vector<float> before = Spectrum();
  MouseDown(&Editor(), 100, 40);
  MouseMove(&Editor(), 140, 30);
  EXPECT_EQ(Spectrum(), before);
  // Hiding ends the drag and designs the kernel, as a release would.
  live->module.EntryHide();  // the host hides it mid-drag
  EXPECT_FALSE(Editor().Visible());
  EXPECT_EQ(Editor().DragKind(), 0);
  EXPECT_NE(Spectrum(), before);
  MouseUp(&Editor(), 140, 30);  // the hand lets go later: nothing more happens
  EXPECT_EQ(Editor().DragKind(), 0);
  // Later recalculations design the kernel again.
  TSpectrumFilterParams p = State();
  p.Range = 0;
  live->Set(p);
  // With range 0 the curve is flat, so each sampled bin has magnitude 1.
  for (int j = 0; j < live->module.Filter().Kernel(); j += 64)  // bin C, the last, is 0
    EXPECT_NEAR(std::hypot(Spectrum()[j], live->module.Filter().SpectrumIm()[j]), 1.0, 1e-3) << j;
}

TEST_F(SpecsieveEditor, ReadOutsAndLib) {
  Start(48000);
  State().Curve[9] = 32;
  State().Range = 20;
  EXPECT_EQ(Editor().FrequencyText(9), "861Hz");  // 44100 * 10 / 512
  // A curve value of 32 of 64 at range 20 gives 32 / 64 · 20 = 10.0 dB.
  EXPECT_EQ(Editor().LevelText(9), "10.0db");
  MouseMove(&Editor(), Editor().PointX(9), 50);
  EXPECT_EQ(Editor().HoverPoint(), 9);
  MouseMove(&Editor(), 10, 10);
  EXPECT_EQ(Editor().HoverPoint(), -1);
  test::LibraryWatch library;
  // (400, 10) lies inside LIB's caption box, and the click opens the library at the "Specsieve"
  // section.
  Click(&Editor(), 400, 10);
  EXPECT_EQ(library.section(), "Specsieve");
}

}  // namespace
}  // namespace tw::specsieve
