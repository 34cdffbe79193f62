// Wobbet's editor window, driven through the window layer on the module run
// in-process: the face and its picture, the knobs' grab squares and angles,
// the pointers, POWER with its lamp, and LIB.
//
// TW_WRITE_WIDGET_PNGS=1 makes the picture test write the picture anew.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Wobbet/library/wobbet_editor.h"
#include "tests/plugins/library_watch.h"
#include "tests/plugins/modulation_test_support.h"
#include "tests/plugins/modulation_live.h"
#include "tests/support/sprite_sheet.h"

namespace tw::wobbet {
namespace {

using test::At;
using test::FaceTextBox;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;
using E = TWobbetEditor;

using WobbetEditor = modtest::ModulationEditorTest<TWobbetModule, E>;

// These are the areas of the face that hold text, skipped by the picture comparison. They cover
// the title twice, the POWER and LIB labels, the knob labels with their scale marks, and one
// 50%/0%/100% set repeated at x offsets 0, 96 and 192.
std::vector<vcl::TRect> TextBoxes() {
  std::vector<vcl::TRect> boxes = {FaceTextBox(6, 5, 15, "Wobbet"), FaceTextBox(7, 6, 15, "Wobbet"),
                                   FaceTextBox(352 + 16 - 15, 8 + 2, 6, "POWER"), FaceTextBox(352 + 16 - 6, 24 + 2, 6, "LIB")};
  const struct {
    int x, y, size;
    const char* text;
  } texts[] = {{24, 94, 7, "Tremolo Depth"}, {77, 149, 7, "Chorus Size"}, {123, 94, 7, "Chorus Depth"},
               {175, 149, 7, "Wow Freq."},   {224, 94, 7, "Wow Depth"},   {275, 149, 7, "Dry-Wet"},
               {331, 94, 7, "Gain"},         {335, 34, 6, "0db"},         {301, 86, 6, "-12db"},
               {362, 86, 6, "12db"},         {295, 56, 6, "-6db"},        {367, 56, 6, "6db"},
               {93, 98, 6, "10ms"},          {65, 143, 6, "1ms"},         {119, 143, 6, "100ms"},
               {191, 98, 6, "50%"},          {171, 143, 6, "0%"},         {215, 143, 6, "100%"},
               {283, 98, 6, "50:50"},        {256, 143, 6, "100:0"},      {311, 143, 6, "0:100"}};
  for (const auto& t : texts) boxes.push_back(FaceTextBox(t.x, t.y, t.size, t.text));
  for (const int x0 : {0, 96, 192}) {
    boxes.push_back(FaceTextBox(x0 + 47, 34, 6, "50%"));
    boxes.push_back(FaceTextBox(x0 + 23, 86, 6, "0%"));
    boxes.push_back(FaceTextBox(x0 + 73, 86, 6, "100%"));
  }
  return boxes;
}

TEST_F(WobbetEditor, TheWindowMatchesItsPictureOutsideTheText) {
  // The client area must match the editor's size constants. The caption ends in two spaces.
  EXPECT_EQ(Editor().ClientWidth(), E::kWidth);
  EXPECT_EQ(Editor().ClientHeight(), E::kHeight);
  EXPECT_EQ(Editor().Caption(), "Wobbet  ");
  EXPECT_TRUE(test::MatchesEditorPicture(&Editor(), "Wobbet.png", TextBoxes(), "modulation_editors/"));
}

TEST_F(WobbetEditor, APressWithinTheSquareOf24PixelsGrabsItsKnob) {
  for (int i = 0; i < kKnobCount; ++i) {
    const E::TKnob& k = E::kKnobs[i];
    struct Offset {
      int dx, dy;
      bool grabs;
    };
    // Offsets of 24 on both axes still grab, and a corner at (24, 24) counts. 25 on either axis
    // misses. So the grab area is the square of half-width 24 around the knob's centre.
    for (const Offset o : {Offset{24, 24, true}, Offset{-24, 24, true}, Offset{24, -24, true}, Offset{0, 0, true},
                           Offset{25, 0, false}, Offset{0, -25, false}, Offset{-25, 25, false}}) {
      MouseDown(&Editor(), k.X + o.dx, k.Y + o.dy);
      EXPECT_EQ(Editor().Grabbed(), o.grabs ? i : -1) << kKnobLabels[i] << " " << o.dx << "," << o.dy;
      // A release must always leave nothing grabbed, including after a press that missed.
      MouseUp(&Editor(), k.X + o.dx, k.Y + o.dy);
      EXPECT_EQ(Editor().Grabbed(), -1);
    }
  }
  // KnobAt works without a window. (76, 94) falls in knob 0's square and (76, 105) in knob 1's;
  // (5, 150) lies in none.
  EXPECT_EQ(E::KnobAt(76, 94), 0);
  EXPECT_EQ(E::KnobAt(76, 105), 1);
  EXPECT_EQ(E::KnobAt(5, 150), -1);
}

TEST_F(WobbetEditor, AKnobFollowsItsAngleHeldTo45Through315) {
  for (int i = 0; i < kKnobCount; ++i) {
    const E::TKnob& k = E::kKnobs[i];
    struct Case {
      int dx, dy;
      float v;
    };
    // Straight up is 180 degrees; left 90, right 270; below either side the ends.
    for (const Case c : {Case{0, -20, 0.5f}, Case{-20, 0, 45.0f / 270.0f}, Case{20, 0, 225.0f / 270.0f},
                         Case{-3, 20, 0.0f}, Case{3, 20, 1.0f}, Case{0, 40, 0.0f}}) {
      // Each drag starts 5 px right of and 5 px above the centre, which is inside the grab square,
      // and ends in the tested direction.
      Drag(vcl::Point(k.X + 5, k.Y - 5), vcl::Point(k.X + c.dx, k.Y + c.dy));
      EXPECT_NEAR(State().Knob(i), c.v, 1e-6) << kKnobLabels[i] << " " << c.dx << "," << c.dy;
    }
    // The pointer stands at 45 + 270 v degrees: black between r - 9 and r - 2.
    Drag(vcl::Point(k.X + 5, k.Y - 5), vcl::Point(k.X - 20, k.Y));
    double x, y;
    // Radius - 5.5 is the middle of the black band from r - 9 to r - 2, so the rounded pixel lands
    // on the pointer at any angle.
    E::PointerPoint(k, E::PointerAngle(State().Knob(i)), k.Radius - 5.5, x, y);
    const TPixel px = At(Editor().Picture(), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    EXPECT_LT(px & 0xFFFFFFu, 0x303030u) << kKnobLabels[i];
  }
  // The DSP follows: the mix is Dry-Wet's value.
  Drag(vcl::Point(E::kKnobs[5].X, E::kKnobs[5].Y - 5), vcl::Point(E::kKnobs[5].X, E::kKnobs[5].Y - 20));
  std::vector<float> x(64, 0.0f);
  float* ch[1] = {x.data()};
  Module().EntryPostWave(ch, 44100, 1, 64);
  EXPECT_FLOAT_EQ(Module().Dsp().Mix(), 0.5f);
  // The rule itself.
  EXPECT_EQ(E::KnobValue(E::kKnobs[0], 52, 100), 0.0f);
  EXPECT_NEAR(E::KnobValue(E::kKnobs[0], 80, 42), (225.0f - 45.0f) / 270.0f, 1e-6);  // up right: 225
}

TEST_F(WobbetEditor, PowerTogglesWithItsLampAndLibOpensTheLibrary) {
  const int lx = E::kLamp.X, ly = E::kLamp.Y;
  // Face2 is the face with the lamp lit and Face the one without; the pixel at the lamp shows
  // which one the picture used.
  EXPECT_EQ(At(Editor().Picture(), lx, ly), At(*Editor().Face2(), lx, ly)) << "lit while on";
  EXPECT_NE(At(*Editor().Face2(), lx, ly), At(*Editor().Face(), lx, ly));
  // In POWER's area, (360, 15) and (384, 2) toggle and (351, 15) does not. Turning power off also
  // makes the plug inactive.
  Click(360, 15);
  EXPECT_EQ(State().Power, 0);
  EXPECT_FALSE(Module().EntryGetActivePlug());
  EXPECT_EQ(At(Editor().Picture(), lx, ly), At(*Editor().Face(), lx, ly)) << "unlit while off";
  Click(384, 2);  // the whole strip above y 24
  EXPECT_EQ(State().Power, 1);
  Click(351, 15);  // left of it: nothing
  EXPECT_EQ(State().Power, 1);

  const test::LibraryWatch library;
  Editor().SetBounds(140, 70, Editor().Width(), Editor().Height());
  // The library opens on the press, placed at the editor's top-left after the bounds move. The
  // release that follows must not toggle Power.
  MouseDown(&Editor(), 370, 30);
  EXPECT_EQ(library.section(), "Wobbet") << "opened on the press";
  EXPECT_EQ(library.left(), Editor().Left());
  EXPECT_EQ(library.top(), Editor().Top());
  MouseUp(&Editor(), 370, 30);
  EXPECT_EQ(State().Power, 1);
}

}  // namespace
}  // namespace tw::wobbet
