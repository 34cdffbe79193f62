// Keyslide's editor window, driven through the window layer on the module run
// in-process: the face and its picture, the factory flag, the sliders, dials
// and pitch strip with their rules, the held crossfade, ON and Library.
//
// TW_WRITE_WIDGET_PNGS=1 makes the picture test write the picture anew.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Keyslide/library/keyslide_editor.h"
#include "tests/plugins/library_watch.h"
#include "tests/plugins/modulation_test_support.h"
#include "tests/plugins/modulation_live.h"
#include "tests/support/sprite_sheet.h"

namespace tw::keyslide {
namespace {

using test::At;
using test::FaceTextBox;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;
using E = TKeyslideEditor;

class KeyslideEditor : public modtest::ModulationEditorTest<TKeyslideModule, E> {
 protected:
  void Post(std::vector<float>& x) {
    Module().EntryPostWaveData(x.data(), 44100, 1, static_cast<int32_t>(x.size()));
  }
};

// The boxes of the texts, whose pixels follow the font files.
std::vector<vcl::TRect> TextBoxes() {
  std::vector<vcl::TRect> boxes = {
      FaceTextBox(12, 11, 7, "b"),       FaceTextBox(270, 11, 7, "#"),        FaceTextBox(8, 34, 10, "Key"),
      FaceTextBox(8, 58, 10, "Fine"),    FaceTextBox(324, 28, 10, "Quality"), FaceTextBox(310, 88, 10, "XFade"),
      FaceTextBox(8, 76, 16, "Keyslide"), FaceTextBox(288 + 20 - 13, 8 + 3, 6, "Library"),
      FaceTextBox(336 + 20 - 6, 8 + 3, 6, "ON"),
      // The readouts drawn on the canvas.
      vcl::Rect(250, 30, 284, 50), vcl::Rect(250, 54, 284, 74)};
  for (const vcl::TPoint c : {E::kQualityDial, E::kXFadeDial}) boxes.push_back(vcl::Rect(c.X - 18, c.Y - 12, c.X + 20, c.Y + 16));
  return boxes;
}

TEST_F(KeyslideEditor, TheWindowMatchesItsPictureOutsideTheText) {
  EXPECT_EQ(Editor().ClientWidth(), E::kWidth);
  EXPECT_EQ(Editor().ClientHeight(), E::kHeight);
  EXPECT_EQ(Editor().Caption(), "Keyslide  ");
  EXPECT_TRUE(test::MatchesEditorPicture(&Editor(), "Keyslide.png", TextBoxes(), "modulation_editors/"));
}

TEST_F(KeyslideEditor, CreatingTheWindowSetsTheFactoryFlagAndWritesNoPresets) {
  EXPECT_TRUE(plug::FactoryPresetsWritten("Keyslide"));
  const test::LibraryWatch library;
  Editor().SetBounds(120, 90, Editor().Width(), Editor().Height());
  MouseDown(&Editor(), E::kLibraryButton.Left + 5, E::kLibraryButton.Top + 5);
  EXPECT_EQ(library.section(), "Keyslide") << "opened on the press";
  EXPECT_EQ(library.presets(), 0);
  EXPECT_EQ(library.left(), Editor().Left());
  EXPECT_EQ(library.top(), Editor().Top());
  MouseUp(&Editor(), E::kLibraryButton.Left + 5, E::kLibraryButton.Top + 5);
}

TEST_F(KeyslideEditor, TheSlidersFollowTheirXAndHoldToTheirRange) {
  struct Row {
    int y;
    float TPitchShiftParams::*field;
  };
  for (const Row r : {Row{E::kKeyRow + 8, &TPitchShiftParams::Key}, Row{E::kFineRow + 8, &TPitchShiftParams::Fine}}) {
    MouseDown(&Editor(), 44 + 48, r.y);
    EXPECT_FLOAT_EQ(State().*r.field, 0.25f) << "the press sets it";
    MouseMove(&Editor(), 44 + 144, r.y + 30);
    EXPECT_FLOAT_EQ(State().*r.field, 0.75f) << "the row does not matter while dragged";
    MouseMove(&Editor(), 500, r.y);
    EXPECT_EQ(State().*r.field, 1.0f);
    MouseMove(&Editor(), -40, r.y);
    EXPECT_EQ(State().*r.field, 0.0f);
    MouseMove(&Editor(), 44 + 96, r.y);
    MouseUp(&Editor(), 44 + 96, r.y);
    EXPECT_FLOAT_EQ(State().*r.field, 0.5f);
    // Its knob on the picture: the knob's colour at its new place.
    EXPECT_NE(At(Editor().Picture(), E::KnobX(0.5f) + 4, r.y), At(*Editor().Face(), E::KnobX(0.5f) + 4, r.y));
  }
  // Outside the rows and the lanes' reach nothing is grabbed.
  const TPitchShiftParams before = State();
  MouseDown(&Editor(), 241, E::kKeyRow + 8);
  MouseMove(&Editor(), 100, E::kKeyRow + 8);
  MouseUp(&Editor(), 100, E::kKeyRow + 8);
  EXPECT_EQ(State().Key, before.Key);
}

TEST_F(KeyslideEditor, ADialDraggedBelowItsCentreHoldsAt30Or330Degrees) {
  for (const vcl::TPoint c : {E::kQualityDial, E::kXFadeDial}) {
    float TPitchShiftParams::*field = c == E::kQualityDial ? &TPitchShiftParams::Quality : &TPitchShiftParams::XFade;
    State().XFade = 0.0f;  // nothing to hold against
    // Left of straight up: 180 degrees, the middle.
    Drag(vcl::Point(c.X + 10, c.Y - 10), vcl::Point(c.X, c.Y - 20));
    EXPECT_NEAR(State().*field, c == E::kQualityDial ? 0.5f : std::min(0.5f, MaxXFade(State().Quality)), 1e-6);
    // Below, a little left: held at 30 degrees; a little right: at 330.
    Drag(vcl::Point(c.X, c.Y - 15), vcl::Point(c.X - 2, c.Y + 20));
    EXPECT_EQ(State().*field, 0.0f);
    Drag(vcl::Point(c.X, c.Y - 15), vcl::Point(c.X + 2, c.Y + 20));
    EXPECT_EQ(State().*field, c == E::kQualityDial ? 1.0f : MaxXFade(State().Quality));
  }
  // The rule itself.
  EXPECT_EQ(E::DialValue(E::kQualityDial, 306, 90), 0.0f);
  EXPECT_NEAR(E::DialValue(E::kQualityDial, 286, 50), 60.0f / 300.0f, 1e-6);  // left: 90 degrees
  EXPECT_NEAR(E::DialValue(E::kQualityDial, 326, 50), 240.0f / 300.0f, 1e-6);  // right: 270
  // A press farther than 22 pixels from the centre grabs nothing.
  const float q = State().Quality;
  Drag(vcl::Point(E::kQualityDial.X - 23, E::kQualityDial.Y), vcl::Point(E::kQualityDial.X, E::kQualityDial.Y - 20));
  EXPECT_EQ(State().Quality, q);
}

TEST_F(KeyslideEditor, ThePitchStripSetsKeyAndFineFromOnePosition) {
  struct Case {
    int x, cents;
  };
  std::vector<float> x(64, 0.0f);
  Post(x);  // the rate, so that the shifters follow
  const Case cases[] = {{E::TickX(7), 700},  {E::TickX(-12), -1200}, {E::TickX(12), 1200}, {E::TickX(0), 0},
                        {E::TickX(7) + 3, 730}, {E::TickX(-3) - 4, -340}, {E::TickX(12) + 10, 1200},
                        {E::TickX(-12) - 10, -1200}};
  for (const Case& c : cases) {
    MouseDown(&Editor(), c.x, 16);
    MouseUp(&Editor(), c.x, 16);
    EXPECT_EQ(ShiftCents(State()), c.cents) << c.x;
    EXPECT_GE(State().Key, 0.0f);
    EXPECT_LE(State().Key, 1.0f);
  }
  MouseDown(&Editor(), E::TickX(7), 16);
  MouseUp(&Editor(), E::TickX(7), 16);
  EXPECT_EQ(KeySemitones(State().Key), 7);
  EXPECT_EQ(FineCents(State().Fine), 0);
  EXPECT_FLOAT_EQ(Module().Shifter(0).Ratio(), ShiftRatio(700));
  // The marker stands on the tick, orange while the power is on.
  const TPixel orange = SwapRedBlue(E::kMarkerOn) & 0xFFFFFFu;
  EXPECT_EQ(At(Editor().Picture(), E::TickX(7), 16) & 0xFFFFFFu, orange);
  EXPECT_EQ(E::MarkerX(700), E::TickX(7));
  // A drag along the strip follows it.
  Drag(vcl::Point(E::TickX(0), 12), vcl::Point(E::TickX(-5), 12));
  EXPECT_EQ(ShiftCents(State()), -500);
}

TEST_F(KeyslideEditor, TheCrossfadeIsHeldToAQuarterWindowAfterAQualityDrag) {
  TPitchShiftParams p = State();
  p.Quality = 1.0f;
  p.XFade = 1.0f;  // 50 ms: a quarter of 200
  live->Set(p);
  EXPECT_EQ(State().XFade, 1.0f);
  const vcl::TPoint c = E::kQualityDial;
  Drag(vcl::Point(c.X, c.Y - 15), vcl::Point(c.X - 2, c.Y + 20));  // Quality 0: 10 ms
  EXPECT_EQ(State().Quality, 0.0f);
  EXPECT_NEAR(State().XFade * 50.0f, 2.5f, 1e-5);
  std::vector<float> x(64, 0.0f);
  Post(x);
  EXPECT_EQ(Module().Shifter(0).Window(), 441);
  EXPECT_EQ(Module().Shifter(0).Fade(), 110);
}

TEST_F(KeyslideEditor, OnTogglesThePowerWithALitFaceAndKeepsTheShifters) {
  std::vector<float> x = modtest::Noise(9000, 3);
  Post(x);
  const int pos = Module().Shifter(0).Pos();
  const std::vector<float> ring(Module().Shifter(0).OutRing(), Module().Shifter(0).OutRing() + 22050);
  const int bx = E::kOnButton.Left + 3, by = E::kOnButton.Top + 3;
  MouseDown(&Editor(), bx, by);
  EXPECT_EQ(State().Power, 0);
  EXPECT_FALSE(Module().EntryGetActivePlug());
  EXPECT_EQ(At(Editor().Picture(), bx, by), At(*Editor().LitOn(), bx, by)) << "lit while pressed";
  EXPECT_NE(At(*Editor().LitOn(), bx, by), At(*Editor().Face(), bx, by));
  MouseUp(&Editor(), bx, by);
  EXPECT_EQ(At(Editor().Picture(), bx, by), At(*Editor().Face(), bx, by));
  // Off: the marker dark brown.
  EXPECT_EQ(At(Editor().Picture(), E::MarkerX(0), 16) & 0xFFFFFFu, SwapRedBlue(E::kMarkerOff) & 0xFFFFFFu);
  EXPECT_EQ(Module().Shifter(0).Pos(), pos);
  EXPECT_EQ(std::vector<float>(Module().Shifter(0).OutRing(), Module().Shifter(0).OutRing() + 22050), ring);
  MouseDown(&Editor(), bx, by);
  MouseUp(&Editor(), bx, by);
  EXPECT_EQ(State().Power, 1);
  EXPECT_EQ(Module().Shifter(0).Pos(), pos) << "the shifters keep their state";
  EXPECT_EQ(At(Editor().Picture(), E::MarkerX(0), 16) & 0xFFFFFFu, SwapRedBlue(E::kMarkerOn) & 0xFFFFFFu);
}

TEST_F(KeyslideEditor, TheDialPointersStandAtTheirAngles) {
  TPitchShiftParams p = State();
  for (const float v : {0.0f, 0.25f, 0.6f, 1.0f}) {
    p.Quality = v;
    p.XFade = 0.0f;
    live->Set(p);
    double x, y;
    E::DialPoint(E::kQualityDial, E::DialAngle(v), 16.5, x, y);
    const TPixel px = At(Editor().Picture(), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    EXPECT_GT(px & 0xFF, 0xE0u) << v << ": white on the pointer";
    EXPECT_GT((px >> 16) & 0xFF, 0xE0u) << v;
    EXPECT_LT(At(*Editor().Face(), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))) & 0xFF, 0xC0u)
        << "the bare face is not white there";
  }
  // The knob's left edge for a value, and the marker's x for a shift.
  EXPECT_EQ(E::KnobX(0.0f), 40);
  EXPECT_EQ(E::KnobX(1.0f), 232);
  EXPECT_EQ(E::MarkerX(-1200), 24);
  EXPECT_EQ(E::MarkerX(1200), 264);
}

}  // namespace
}  // namespace tw::keyslide
