// Bandwell's editor window on a module run in-process, driven through the
// window layer: the picture, the graph's axes, steps and curve by its rules,
// and the hand: bands placed, moved, retyped and turned off, taps and range.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Bandwell/library/bandwell_editor.h"
#include "plugins/effects/Bandwell/library/bandwell_module.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/spectral_live.h"

namespace tw::bandwell {
namespace {

using test::At;
using vcl::testkit::Click;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

using Live = test::LiveModule<TBandwellModule>;

class BandwellEditor : public test::LiveEditorTest<TBandwellModule, TFo_VeskDisp> {
 protected:
  // A point of the graph in client coordinates.
  static vcl::TPoint GraphPoint(double x, double y) {
    return vcl::Point(static_cast<int>(std::lround(x)) + TFo_VeskDisp::kGraphLeft,
                      static_cast<int>(std::lround(y)) + TFo_VeskDisp::kGraphTop);
  }
  vcl::TPoint BandPoint(double hz, double db) {
    return GraphPoint(TFo_VeskDisp::FrequencyX(hz), Editor().LevelY(db));
  }
  int BandsOn() {
    int n = 0;
    for (uint8_t on : State().BandOn) n += on != 0;
    return n;
  }
  static TPixel Pixel(vcl::TColor c) { return SwapRedBlue(c); }
};

TEST_F(BandwellEditor, TheWindowMatchesItsPictureOutsideTheText) {
  Start();
  TEqualizerParams p = DefaultEqualizerParams();
  p.BandOn[0] = p.BandOn[1] = p.BandOn[2] = 1;
  p.Bands[0] = {float(kPeak), 1000.0f, 12.0f, 1.0f};
  p.Bands[1] = {float(kLowPass), 8000.0f, 0.0f, 2.5f};
  p.Bands[2] = {float(kLowShelf), 100.0f, -6.0f, 1.5f};
  live->Set(p);
  const vcl::TPoint lp = BandPoint(8000.0, 0.0);
  Click(&Editor(), lp.X, lp.Y);  // selected: its knob and lit button show
  ASSERT_EQ(Editor().Selected(), 1);
  EXPECT_EQ(Editor().ClientWidth(), 632);
  EXPECT_EQ(Editor().ClientHeight(), 344);
  std::vector<vcl::TRect> text = {
      test::FaceTextBox(8, 300, 13, "Osmerk"), test::FaceTextBox(8, 317, 16, "Bandwell"),
      test::FaceTextBox(160, 304, 10, "Taps"), test::FaceTextBox(472, 304, 10, "Range"),
      vcl::Rect(156, 322, 632, 344),  // the hint
      // the graph's labels: left and right of the frame, above and below it
      vcl::Rect(8, 8, 40, 295), vcl::Rect(593, 8, 624, 295), vcl::Rect(8, 8, 624, 24), vcl::Rect(8, 279, 624, 295)};
  const std::vector<std::pair<std::string, int>> buttons = {{"POW", 110}, {"LIB", 140},  {"HPF", 324}, {"LSH", 354},
                                                            {"Peak", 384}, {"HSH", 414}, {"LPF", 444}};
  for (const auto& [caption, cx] : buttons) text.push_back(test::FaceTextBox(cx - 10, 308, 7, caption));
  EXPECT_TRUE(test::MatchesEditorPicture(&Editor(), "Bandwell.png", text));
}

TEST_F(BandwellEditor, TheGraphsAxesAndStepsFollowTheirRules) {
  EXPECT_EQ(TFo_VeskDisp::LevelStep(18.0), 6);
  EXPECT_EQ(TFo_VeskDisp::LevelStep(96.0), 24);
  EXPECT_EQ(TFo_VeskDisp::LevelStep(6.0), 6);
  EXPECT_EQ(TFo_VeskDisp::LevelStep(40.0), 12);
  EXPECT_NEAR(TFo_VeskDisp::FrequencyX(20.0), 32.0, 1e-9);
  EXPECT_NEAR(TFo_VeskDisp::FrequencyX(20000.0), 584.0, 1e-9);
  EXPECT_NEAR(TFo_VeskDisp::XFrequency(32), 20.0, 1e-9);
  EXPECT_EQ(TFo_VeskDisp::XFrequency(0), 20.0);
  EXPECT_EQ(TFo_VeskDisp::XFrequency(600), 20000.0);

  Start();
  live->module.TogglePower();  // no curve over the lines
  const vcl::TBitmap& g = Editor().Graph();
  // A column between two frequency lines: the level lines at every step.
  struct Case {
    double range;
    std::vector<int> lines;  // dB
  };
  for (const Case& c : {Case{18.0, {6, 12, 18}}, Case{96.0, {24, 48, 72, 96}}}) {
    SCOPED_TRACE(c.range);
    Editor().SetRange(c.range);
    Editor().DrawResponse();
    EXPECT_EQ(At(g, 50, 143) & 0xFFFFFFu, Pixel(TFo_VeskDisp::kZeroColor));
    for (const int db : c.lines) {
      for (const int sign : {1, -1}) {
        const int y = static_cast<int>(std::nearbyint(Editor().LevelY(sign * db)));
        if (y == 16) continue;  // the frame's top row
        EXPECT_EQ(At(g, 50, y) & 0xFFFFFFu, Pixel(TFo_VeskDisp::kGridColor)) << sign * db;
      }
    }
    // Half a step off a line: background.
    EXPECT_EQ(At(g, 50, static_cast<int>(std::nearbyint(Editor().LevelY(c.lines[0] / 2.0)))) & 0xFFFFFFu,
              Pixel(TFo_VeskDisp::kBackColor));
  }
  // The frequency lines from y 16 to 271, the frame from 32,16 to 584,271.
  for (const double hz : {30.0, 100.0, 500.0, 1000.0, 9000.0, 10000.0}) {
    const int x = static_cast<int>(std::lround(TFo_VeskDisp::FrequencyX(hz)));
    EXPECT_EQ(At(g, x, 100) & 0xFFFFFFu, Pixel(TFo_VeskDisp::kGridColor)) << hz;
  }
  EXPECT_NE(At(g, 32, 200), At(g, 33, 200));
  EXPECT_NE(At(g, 584, 200), At(g, 583, 200));
}

TEST_F(BandwellEditor, APeakOfTwelveDecibelsAtOneKilohertzStandsWhereTheRulesPutIt) {
  Start();
  TEqualizerParams p = DefaultEqualizerParams();
  p.BandOn[4] = 1;
  p.Bands[4] = {float(kPeak), 1000.0f, 12.0f, 1.0f};
  live->Set(p);
  const vcl::TBitmap& g = Editor().Graph();
  const int x = static_cast<int>(std::nearbyint(TFo_VeskDisp::FrequencyX(1000.0)));
  const double want = Editor().LevelY(12.0);
  // The curve's highest row beside the band's disc (which covers x - 3 .. x + 3).
  int top = 1000;
  for (int column = x - 8; column <= x + 8; ++column) {
    if (std::abs(column - x) <= 3) continue;
    for (int y = 16; y < 272; ++y)
      if ((At(g, column, y) & 0xFFFFFFu) == Pixel(TFo_VeskDisp::kCurveColor)) top = std::min(top, y);
  }
  EXPECT_LE(std::abs(top - want), 1.0) << top << " for " << want;
  // Power off: no curve.
  live->module.TogglePower();
  Editor().DrawResponse();
  for (int y = 16; y < 272; ++y) ASSERT_NE(At(g, x + 5, y) & 0xFFFFFFu, Pixel(TFo_VeskDisp::kCurveColor)) << y;
}

TEST_F(BandwellEditor, APressAddsAPeakADragMovesItARightPressTurnsItOffAndAnEleventhIsRefused) {
  Start();
  const vcl::TPoint p = BandPoint(500.0, 6.0);
  MouseDown(&Editor(), p.X, p.Y);
  ASSERT_EQ(BandsOn(), 1);
  EXPECT_EQ(Editor().Selected(), 0);
  EXPECT_EQ(State().Bands[0].Type, float(kPeak));
  EXPECT_EQ(State().Bands[0].Taps, 1.0f);
  EXPECT_NEAR(State().Bands[0].Frequency, 500.0, 500.0 * 0.015);  // within a pixel
  EXPECT_NEAR(State().Bands[0].Gain, 6.0, 18.0 / 127.0);
  const vcl::TPoint q = BandPoint(4000.0, -9.0);
  MouseMove(&Editor(), q.X, q.Y);
  MouseUp(&Editor(), q.X, q.Y);
  EXPECT_NEAR(State().Bands[0].Frequency, 4000.0, 4000.0 * 0.015);
  EXPECT_NEAR(State().Bands[0].Gain, -9.0, 18.0 / 127.0);
  EXPECT_EQ(State().Bands[0].Type, float(kPeak));
  EXPECT_EQ(BandsOn(), 1);
  // The filters run what the window set.
  EXPECT_EQ(live->module.Filter(0, 0).Type, kPeak);
  EXPECT_NEAR(live->module.Filter(0, 0).Frequency, State().Bands[0].Frequency, 1e-3);

  // A press beside a disc (within 10 pixels) selects it and adds nothing.
  Click(&Editor(), q.X + 7, q.Y);
  EXPECT_EQ(BandsOn(), 1);
  EXPECT_EQ(Editor().Selected(), 0);

  Click(&Editor(), q.X, q.Y, vcl::mbRight);
  EXPECT_EQ(BandsOn(), 0);
  EXPECT_EQ(State().BandOn[0], 0);

  // Ten bands fill every slot; the eleventh press adds nothing.
  for (int i = 0; i < 10; ++i) {
    const vcl::TPoint b = BandPoint(40.0 * std::pow(1.9, i), 0.0);
    Click(&Editor(), b.X, b.Y);
  }
  ASSERT_EQ(BandsOn(), 10);
  const TEqualizerParams before = State();
  const vcl::TPoint extra = BandPoint(1000.0, 15.0);
  Click(&Editor(), extra.X, extra.Y);
  EXPECT_EQ(BandsOn(), 10);
  EXPECT_EQ(std::memcmp(&before, &State(), sizeof before), 0);
  EXPECT_EQ(Editor().Selected(), -1);
}

TEST_F(BandwellEditor, ButtonsKnobsDoubleClickAndWheel) {
  Start();
  const vcl::TPoint p = BandPoint(1000.0, 0.0);
  Click(&Editor(), p.X, p.Y);
  ASSERT_EQ(Editor().Selected(), 0);
  // The type buttons: HPF, LSH, Peak, HSH, LPF.
  const int types[5] = {kHighPass, kLowShelf, kPeak, kHighShelf, kLowPass};
  for (int i = 0; i < 5; ++i) {
    Click(&Editor(), 324 + 30 * i + 13, 312);  // 13 pixels off the centre still hits
    EXPECT_EQ(State().Bands[0].Type, float(types[i])) << i;
  }
  // A double click cycles peak, high shelf, low-pass, high-pass, low shelf.
  Click(&Editor(), 384, 312);
  const int cycle[5] = {kHighShelf, kLowPass, kHighPass, kLowShelf, kPeak};
  for (const int next : cycle) {
    vcl::testkit::DoubleClick(&Editor(), p.X, p.Y);
    MouseUp(&Editor(), p.X, p.Y);
    EXPECT_EQ(State().Bands[0].Type, float(next));
  }
  // The wheel: a notch of 120 takes 0.09 taps off; held to 1 .. 4.
  State().Bands[0].Taps = 2.0f;
  vcl::testkit::Wheel(&Editor(), p.X, p.Y, -120);
  EXPECT_NEAR(State().Bands[0].Taps, 2.09f, 1e-5);
  for (int i = 0; i < 50; ++i) vcl::testkit::Wheel(&Editor(), p.X, p.Y, 120);
  EXPECT_EQ(State().Bands[0].Taps, 1.0f);
  // The Taps knob: taps = 1 + 3 (x - 197)/100.
  MouseDown(&Editor(), 197, 310);
  MouseMove(&Editor(), 247, 310);
  EXPECT_NEAR(State().Bands[0].Taps, 2.5f, 1e-5);
  MouseMove(&Editor(), 400, 310);
  EXPECT_EQ(State().Bands[0].Taps, 4.0f);
  MouseUp(&Editor(), 400, 310);
  EXPECT_EQ(live->module.Filter(0, 3).Sections(), 4);
  // The Range knob clears the selection: range = 6 + 90 (x - 517)/100.
  MouseDown(&Editor(), 520, 310);
  EXPECT_EQ(Editor().Selected(), -1);
  MouseMove(&Editor(), 567, 310);
  EXPECT_NEAR(Editor().Range(), 51.0, 1e-9);
  MouseMove(&Editor(), 0, 310);
  EXPECT_EQ(Editor().Range(), 6.0);
  MouseUp(&Editor(), 0, 310);
  // POW toggles the power and clears the selection; other buttons do not.
  Click(&Editor(), p.X, p.Y);
  ASSERT_EQ(Editor().Selected(), 0);
  Click(&Editor(), 110, 312, vcl::mbRight);
  EXPECT_EQ(State().Power, 1);
  Click(&Editor(), 110 + 14, 312);
  EXPECT_EQ(State().Power, 0);
  EXPECT_EQ(Editor().Selected(), -1);
  EXPECT_FALSE(live->module.EntryGetActivePlug());
  Click(&Editor(), 110, 312 - 14);
  EXPECT_EQ(State().Power, 1);
  Click(&Editor(), 110 + 11, 312 + 11);  // 15.6 pixels away
  EXPECT_EQ(State().Power, 1);
}

TEST_F(BandwellEditor, LibOpensThePresetLibraryOnTheRelease) {
  Start();
  test::LibraryWatch library;
  MouseDown(&Editor(), 140, 312);
  EXPECT_EQ(library.section(), "");
  MouseUp(&Editor(), 300, 200);
  EXPECT_EQ(library.section(), "Bandwell");
}

}  // namespace
}  // namespace tw::bandwell
