// Panwise's editor window on a module run in-process, driven through the
// window layer: the picture, the buttons, the sliders with Fade's limits,
// and the factory flag set on the first show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/effects/Panwise/library/panwise_editor.h"
#include "plugins/effects/Panwise/library/panwise_module.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/spectral_live.h"

namespace tw::panwise {
namespace {

using vcl::testkit::Click;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

using Live = test::LiveModule<TPanwiseModule>;

// The fixture supplies Editor(), State(), Start() and the live pointer over a Panwise module and
// its TFo_VeskDisp window, so each test drives the real window code in-process.
class PanwiseEditor : public test::LiveEditorTest<TPanwiseModule, TFo_VeskDisp> {};

TEST_F(PanwiseEditor, TheWindowMatchesItsPictureOutsideTheText) {
  live = std::make_unique<Live>();
  // The flag must still be clear before the first Show; otherwise the next expectation could pass
  // without Show having set it.
  EXPECT_FALSE(plug::FactoryPresetsWritten("Panwise"));
  live->Show();
  EXPECT_TRUE(plug::FactoryPresetsWritten("Panwise")) << "the first show sets the flag";
  EXPECT_EQ(Editor().ClientWidth(), 384);
  EXPECT_EQ(Editor().ClientHeight(), 272);
  // Each rectangle here is left out of the comparison with Panwise.png, so differences in glyph
  // rendering cannot fail the match; every other pixel of the 384 by 272 client area must agree.
  std::vector<vcl::TRect> text = {test::FaceTextBox(8, 4, 16, "Panwise"), test::FaceTextBox(11, 130, 7, "Center"),
                                  test::FaceTextBox(11, 154, 7, "LR"), test::FaceTextBox(11, 178, 7, "Quality"),
                                  test::FaceTextBox(11, 202, 7, "Fade"), vcl::Rect(362, 126, 384, 270)};
  // The buttons' captions, the value boxes' numbers and the discs' letters.
  for (const vcl::TPoint at : {vcl::Point(8, 104), vcl::Point(8, 248), vcl::Point(288, 8), vcl::Point(336, 8)})
    text.push_back(vcl::Rect(at.X + 2, at.Y + 1, at.X + 39, at.Y + 15));
  // One value box per slider row, 37 pixels wide at x 322, from one pixel below the row's top to
  // fifteen below it.
  for (const int row : TFo_VeskDisp::kRows) text.push_back(vcl::Rect(322, row + 1, 359, row + 15));
  text.push_back(vcl::Rect(8, 226, 376, 238));
  EXPECT_TRUE(test::MatchesEditorPicture(&Editor(), "Panwise.png", text));
}

// Start(48000) runs the module at 48000 Hz, so State() and the switches are live before any click.
TEST_F(PanwiseEditor, ButtonsToggleTheirSwitchAndLibraryOpensThePresets) {
  Start(48000);
  // A pointer to a member of TStereoImageParams lets one loop check the Power, Split and Stereo
  // switches alike.
  struct Case {
    vcl::TPoint at;
    uint8_t TStereoImageParams::*field;
  };
  for (const Case& c : {Case{vcl::Point(340, 12), &TStereoImageParams::Power},
                        Case{vcl::Point(20, 110), &TStereoImageParams::Split},
                        Case{vcl::Point(20, 263), &TStereoImageParams::Stereo}}) {
    const uint8_t before = State().*c.field;
    Click(&Editor(), c.at.X, c.at.Y, vcl::mbRight);
    EXPECT_EQ(State().*c.field, before) << "left button only";
    // The switch flips on the press, not the release: after this MouseUp the flipped value stays,
    // and the full Click below flips it back to before.
    MouseDown(&Editor(), c.at.X, c.at.Y);
    EXPECT_EQ(State().*c.field, before == 0 ? 1 : 0);
    MouseUp(&Editor(), c.at.X, c.at.Y);
    Click(&Editor(), c.at.X, c.at.Y);
    EXPECT_EQ(State().*c.field, before);
  }
  // The Split case above clicks at x 20; x 8 is the button's left edge, which counts as outside,
  // so Split keeps the 1 the loop restored.
  Click(&Editor(), 8, 110);  // the edge of "Split" is outside
  EXPECT_EQ(State().Split, 1);
  EXPECT_TRUE(live->module.EntryGetActivePlug());

  // LibraryWatch records which preset section the click at (300, 15) opens.
  test::LibraryWatch library;
  Click(&Editor(), 300, 15);
  EXPECT_EQ(library.section(), "Panwise");
}

TEST_F(PanwiseEditor, SlidersFollowTheMouseAndFadeStaysWithinTheThreshold) {
  Start(48000);
  MouseDown(&Editor(), 100, TFo_VeskDisp::kRows[kCenter] + 8);
  EXPECT_EQ(Editor().Dragging(), kCenter);
  // The drag maps x to (x - 64) / 240, clamped to 0..1; y plays no part: 184 gives 0.5, 0 clamps
  // to 0 and 400 to 1.
  MouseMove(&Editor(), 184, 10);
  EXPECT_FLOAT_EQ(State().Value[kCenter], 0.5f);
  MouseMove(&Editor(), 0, 10);
  EXPECT_EQ(State().Value[kCenter], 0.0f);
  MouseMove(&Editor(), 400, 10);
  EXPECT_EQ(State().Value[kCenter], 1.0f);
  MouseUp(&Editor(), 400, 10);
  EXPECT_EQ(Editor().Dragging(), -1);
  // The gains reach the DSP through the recalculation.
  EXPECT_EQ(live->module.SplitStage().Gain(3.0), 1.0);  // side 2 * 0.5
  EXPECT_EQ(live->module.SplitStage().Gain(0.0), 2.0);  // centre 2 * 1

  // Quality sizes the frames.
  MouseDown(&Editor(), 200, TFo_VeskDisp::kRows[kQuality]);
  // x 64 is the start of the track, so Quality becomes 0 and the split stage's frame size becomes
  // 1024.
  MouseMove(&Editor(), 64, 0);
  MouseUp(&Editor(), 64, 0);
  EXPECT_EQ(State().Value[kQuality], 0.0f);
  EXPECT_EQ(live->module.SplitStage().Size(), 1024);

  // A threshold near 0 pulls Fade down with it.
  State().Value[kFade] = 0.5f;
  MouseDown(&Editor(), 100, TFo_VeskDisp::kRows[kThreshold] + 15);
  MouseMove(&Editor(), 64 + 12, 0);  // 0.05
  MouseUp(&Editor(), 64 + 12, 0);
  EXPECT_FLOAT_EQ(State().Value[kThreshold], 0.05f);
  EXPECT_FLOAT_EQ(State().Value[kFade], 0.1f);
  // Outside the rows and the track nothing is dragged.
  MouseDown(&Editor(), 100, TFo_VeskDisp::kRows[kFade] + 17);
  EXPECT_EQ(Editor().Dragging(), -1);
  MouseUp(&Editor(), 100, 0);
  MouseDown(&Editor(), 308, TFo_VeskDisp::kRows[kFade]);
  EXPECT_EQ(Editor().Dragging(), -1);
  MouseUp(&Editor(), 100, 0);
}

TEST_F(PanwiseEditor, ValueBoxesShowTheirScales) {
  // ValueText and KnobX are static and need no running module; KnobX spans 60 to 300, the same 240
  // pixels as the drag track.
  EXPECT_EQ(TFo_VeskDisp::ValueText(kThreshold, 0.2f), "0.63");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kCenter, 0.5f), "100");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kSide, 0.25f), "50");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kQuality, 0.5f), "3");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kFade, 0.066f), "0.10");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kImageWidth, 0.75f), "100");
  EXPECT_EQ(TFo_VeskDisp::ValueText(kImageWidth, 0.0f), "-200");
  EXPECT_EQ(TFo_VeskDisp::KnobX(0.0f), 60);
  EXPECT_EQ(TFo_VeskDisp::KnobX(1.0f), 300);
}

}  // namespace
}  // namespace tw::panwise
