// The reverbs' editor window, driven through the window layer on a module of
// each library run in-process: the face and its picture, the factory presets,
// the sliders, the points and lines of both displays with their rules, the
// buttons, and the bends' fixed heights.
//
// TW_WRITE_WIDGET_PNGS=1 makes the picture test write the pictures anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/reverb/plugin/reverb_editor.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "tests/plugins/library_watch.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/plugins/reverb_live.h"
#include "tests/plugins/reverb_test_support.h"
#include "tests/support/sprite_sheet.h"

namespace tw::reverb {
namespace {

using tw::test::At;
using test::Block;
using test::LiveReverb;
using test::MakeReverb;
using test::MainChannels;
using vcl::testkit::Drag;
using vcl::testkit::MouseDown;
using vcl::testkit::MouseMove;
using vcl::testkit::MouseUp;

class ReverbEditor : public ::testing::Test {
 protected:
  // The initializer list passes home to config, which works because home is declared before config
  // and so is constructed first; swapping the two member declarations would hand config an unbuilt
  // home. The application object is ensured here so that every test may create windows.
  ReverbEditor() : config(home) { vcl::testkit::EnsureApplication(); }

  tw::test::TempHome home;
  tw::test::TempConfig config;
};

// Runs each TEST_P once per reverb kind, with the suite naming each instance by the reverb's name
// through KindName.
class ReverbEditorOfEach : public ReverbEditor, public ::testing::WithParamInterface<TReverbKind> {};

std::string KindName(const ::testing::TestParamInfo<TReverbKind>& info) { return ReverbName(info.param); }

// ------------------------------------------------------------ the face

// The boxes of the face's texts, whose pixels follow the font files.
std::vector<vcl::TRect> TextBoxes(TReverbKind kind) {
  // Each box pads its text by 4 pixels on the left and top and 6 on the right and bottom, taking
  // size pixels per character and 2 * size pixels of height. The title "Vastroom" at (15, 7) in
  // size 16, for example, gives the rectangle (11, 3, 149, 45).
  std::vector<vcl::TRect> boxes;
  auto box = [&](int x, int y, int size, const std::string& text) {
    boxes.push_back(vcl::Rect(x - 4, y - 4, x + size * static_cast<int>(text.size()) + 6, y + 2 * size + 6));
  };
  box(15, 7, 16, ReverbFaceStyle(kind).Title);
  // Eight labels, fields 0 to 3 in the left column at x 15 and fields 4 to 7 at x 391, with rows
  // at y 36, 71, 106 and 141.
  for (int f = 0; f < 8; ++f) box(f < 4 ? 15 : 391, 36 + 35 * (f % 4), 8, ReverbLabel(kind, f));
  box(TReverbEditor::kLibButton.Left + 14 - 6, TReverbEditor::kLibButton.Top + 10, 7, "LIB");
  box(TReverbEditor::kPowButton.Left + 14 - 9, TReverbEditor::kPowButton.Top + 10, 7, "POW");
  return boxes;
}

// Grabs the shown editor and compares it with the stored picture pixel by pixel. A pixel counts as
// different only when its low 24 colour bits differ and it lies outside every text box.
TEST_P(ReverbEditorOfEach, TheWindowMatchesItsPictureOutsideTheText) {
  LiveReverb live(GetParam());
  live.Show();
  vcl::TBitmap grab;
  ASSERT_TRUE(vcl::testkit::Grab(&live.Editor(), grab));
  ASSERT_EQ(grab.Width(), TReverbEditor::kWidth);
  ASSERT_EQ(grab.Height(), TReverbEditor::kHeight);
  const std::string folder = tw::test::DataDir() + "reverb_editors/";
  const std::string path = folder + ReverbName(GetParam()) + ".png";
  // With the variable set, the grab is written before it is read back, so the comparison below
  // runs against the file just written.
  if (std::getenv("TW_WRITE_WIDGET_PNGS")) {
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(grab.SaveToFile(path));
  }
  vcl::TBitmap want;
  ASSERT_TRUE(want.LoadFromFile(path)) << path << " is missing; TW_WRITE_WIDGET_PNGS=1 writes it";
  ASSERT_EQ(want.Width(), grab.Width());
  ASSERT_EQ(want.Height(), grab.Height());
  const std::vector<vcl::TRect> text = TextBoxes(GetParam());
  int differences = 0;
  for (int y = 0; y < grab.Height(); ++y) {
    for (int x = 0; x < grab.Width(); ++x) {
      // The mask drops the top byte, so only the three colour bytes are compared.
      if ((At(want, x, y) & 0xFFFFFFu) == (At(grab, x, y) & 0xFFFFFFu)) continue;
      if (std::any_of(text.begin(), text.end(), [&](const vcl::TRect& r) { return r.Contains(x, y); })) continue;
      // The post-increment reports the first five differing pixels one by one, while every
      // difference is still counted for the check below.
      if (differences++ < 5) ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << At(grab, x, y);
    }
  }
  EXPECT_EQ(differences, 0);
}

// The face is built on the first show, not when the module is made, and hiding and showing again
// keeps the same face. The factory presets are in the registry once the module is gone, and they
// are not written again after one of them has been deleted.
TEST_P(ReverbEditorOfEach, TheFaceIsMadeOnTheFirstShowAndThePresetsWrittenOnce) {
  const char* section = ReverbName(GetParam());
  {
    LiveReverb live(GetParam());
    EXPECT_EQ(live.Editor().Face(), nullptr);
    EXPECT_FALSE(plug::FactoryPresetsWritten(section));
    live.Show();
    const TGUIDIB* face = live.Editor().Face();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(live.Editor().ClientWidth(), 512);
    EXPECT_EQ(live.Editor().ClientHeight(), 176);
    // The caption is the library's name followed by two spaces.
    EXPECT_EQ(live.Editor().Caption(), std::string(section) + "  ");
    // Hiding through the module's entry and showing again must reuse the face pointer, so the face
    // is not rebuilt.
    live.module.EntryHide();
    live.Show();
    EXPECT_EQ(live.Editor().Face(), face);
  }
  EXPECT_TRUE(plug::FactoryPresetsWritten(section));
  TRegIniFile registry(plug::PresetKey(section));
  EXPECT_EQ(registry.ReadSection(section),
            (std::vector<std::string>{"00_Default", "01_Ambience", "02_Long", "03_Plate"}));
  for (const TReverbPreset& preset : ReverbFactoryPresets())
    EXPECT_EQ(registry.ReadString(section, preset.name, ""), preset.text) << preset.name;

  // A user who deletes one does not get it back.
  ASSERT_TRUE(registry.DeleteKey(section, "02_Long"));
  // A fresh module shown after the deletion must not restore 02_Long, because the presets already
  // count as written for this section.
  LiveReverb again(GetParam());
  again.Show();
  TRegIniFile after(plug::PresetKey(section));
  EXPECT_FALSE(after.ValueExists(section, "02_Long"));
}

INSTANTIATE_TEST_SUITE_P(Reverbs, ReverbEditorOfEach, ::testing::ValuesIn(test::kAllKinds), KindName);

// Checks the face styles of several kinds, then checks that Amberhall's Diffusion knob is drawn
// over the face at the knob's point.
TEST_F(ReverbEditor, TitlesLabelsAndColours) {
  EXPECT_STREQ(ReverbFaceStyle(TReverbKind::Vastroom).Title, "Vastroom");
  EXPECT_EQ(ReverbFaceStyle(TReverbKind::Ambermote).LaneColor, 0xA2A0C2u);
  EXPECT_EQ(ReverbFaceStyle(TReverbKind::Vastnook).ButtonColor, 0xC3C0D0u);
  EXPECT_EQ(ReverbFaceStyle(TReverbKind::Amberhall).ButtonColor, 0xC3C0C0u);
  LiveReverb hall(TReverbKind::Amberhall);
  hall.Show();
  // The knob is the lane's colour, drawn at its value: Diffusion 0.5 at (65, 50).
  const vcl::TPoint k = hall.Editor().KnobAt(kDiffusion);
  EXPECT_EQ(k.X, 65);
  EXPECT_EQ(k.Y, 50);
  const TSliderT knob(0xB2B0B2u);
  // The expected picture is the face copied row by row with a knob of colour 0xB2B0B2 drawn onto
  // it at the knob's point. Only the 11 by 11 square from that point is compared with the editor's
  // picture.
  TGUIDIB expected(TReverbEditor::kWidth, TReverbEditor::kHeight);
  for (int y = 0; y < TReverbEditor::kHeight; ++y)
    std::copy_n(hall.Editor().Face()->ScanLine(y), TReverbEditor::kWidth, expected.ScanLine(y));
  knob.DrawTo(&expected, k.X, k.Y);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(At(hall.Editor().Picture(), k.X + x, k.Y + y), At(expected, k.X + x, k.Y + y));
}

// ------------------------------------------------------------ sliders

TEST_F(ReverbEditor, SlidersMoveAHundredthAPixelAndShowTheirReadout) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  const vcl::TPoint size = e.KnobAt(kSize);  // Size 0.4: (55, 85)
  // A press inside the knob starts a slider drag. The movement is counted by x only, at a
  // hundredth per pixel: 10 pixels right take Size from 0.4 to 0.5.
  MouseDown(&e, size.X + 5, size.Y + 5);
  EXPECT_EQ(e.Dragging(), TReverbGrab::kSlider);
  MouseMove(&e, size.X + 15, size.Y + 9);
  EXPECT_NEAR(live.State().Size, 0.5f, 1e-5);
  EXPECT_EQ(e.Readout(), "Size 60m");
  // Moving far past the end holds Size at 1.0.
  MouseMove(&e, size.X + 500, size.Y + 9);
  EXPECT_EQ(live.State().Size, 1.0f);
  // The drag is tracked from where the value was held, not from the press point. Going 495 pixels
  // back from 1.0 passes 0 and holds there, whereas a position measured from the press would have
  // given 0.4 again.
  MouseMove(&e, size.X + 5, size.Y + 9);  // back by 495 pixels from the held end
  EXPECT_EQ(live.State().Size, 0.0f);
  MouseUp(&e, size.X + 5, size.Y + 9);
  EXPECT_EQ(e.Dragging(), TReverbGrab::kNone);
  // The readout shows only while a drag lasts.
  EXPECT_EQ(e.Readout(), "");

  // The second column: Dry-Wet (parameter 7) at (391 + 100, 155).
  const vcl::TPoint dw = e.KnobAt(kDryWet);
  EXPECT_EQ(dw.X, 491);
  // Dry-Wet starts at 1.0 in Amberhall's defaults, so 50 pixels to the left take it to 0.5.
  Drag(&e, vcl::Point(dw.X + 2, dw.Y + 2), vcl::Point(dw.X - 48, dw.Y + 2));
  EXPECT_NEAR(live.State().DryWet, 0.5f, 1e-5);
  // A press beside the knob grabs nothing.
  MouseDown(&e, dw.X - 3, dw.Y + 5);
  EXPECT_EQ(e.Dragging(), TReverbGrab::kNone);
  MouseUp(&e, dw.X - 3, dw.Y + 5);
  // The right button does nothing.
  MouseDown(&e, dw.X + 2, dw.Y + 2, vcl::mbRight);
  EXPECT_EQ(e.Dragging(), TReverbGrab::kNone);
  MouseUp(&e, dw.X + 2, dw.Y + 2, vcl::mbRight);
}

// ------------------------------------------------------------ the displays

TEST_F(ReverbEditor, PreDelayPointSixteenPixelsRightRaisesPreDelayByAHalf) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  // The pre-delay point moves at a thirty-second of a unit per pixel. Seventeen pixels from a
  // press one pixel right of the point is 16 pixels of movement, taking PreDelay from 0.1 to 0.6.
  const vcl::TPoint pre = e.PreDelayPoint();  // PreDelay 0.1: (139, 88)
  EXPECT_EQ(pre.X, 139);
  MouseDown(&e, pre.X + 1, pre.Y - 2);
  EXPECT_EQ(e.Dragging(), TReverbGrab::kPreDelay);
  MouseMove(&e, pre.X + 9, pre.Y - 2);
  EXPECT_EQ(e.Readout(), ReverbReadout(TReverbKind::Amberhall, kPreDelay, live.State().PreDelay));
  // The 30 pixels downward must leave ERLevel alone, because this point moves on x only.
  MouseMove(&e, pre.X + 17, pre.Y + 30);
  MouseUp(&e, pre.X + 17, pre.Y + 30);
  EXPECT_NEAR(live.State().PreDelay, 0.6f, 1e-5);
  EXPECT_NEAR(live.State().ERLevel, 0.3f, 1e-5) << "the pre-delay point moves sideways only";
}

TEST_F(ReverbEditor, TheEarlyPointMovesPreDelayAndLevelTheEndPointTheTime) {
  LiveReverb live(TReverbKind::Ambermote);
  live.Show();
  TReverbEditor& e = live.Editor();
  // The early point's height is 48 pixels per unit, so ERLevel 0.3 sits 14.4 pixels above y 88.
  // Moving it 12 pixels up adds 0.25, taking ERLevel from 0.3 to 0.55, while the 8 pixels sideways
  // move PreDelay.
  const vcl::TPoint early = e.EarlyPoint();  // ERLevel 0.3: 88 - 14.4
  Drag(&e, early, vcl::Point(early.X + 8, early.Y - 12));
  EXPECT_NEAR(live.State().PreDelay, 0.35f, 1e-5);
  EXPECT_NEAR(live.State().ERLevel, 0.55f, 1e-5);
  const vcl::TPoint end = e.EndPoint();
  Drag(&e, end, vcl::Point(end.X - 52, end.Y));
  EXPECT_NEAR(live.State().RevTime, 0.15f, 1e-5);
  // The bends are drawn, never dragged.
  const vcl::TPoint c1 = e.Curb1Point();
  EXPECT_EQ(e.HitTest(c1.X, c1.Y), TReverbGrab::kNone);
}

TEST_F(ReverbEditor, RoomReverbsHaveNoEarlyPointToDrag) {
  // In Vastroom and Vastbase the early point neither hits as kEarly nor moves ERLevel when
  // dragged. Vastnook, below, does take it.
  for (TReverbKind kind : {TReverbKind::Vastroom, TReverbKind::Vastbase}) {
    LiveReverb live(kind);
    live.Show();
    const vcl::TPoint early = live.Editor().EarlyPoint();
    EXPECT_NE(live.Editor().HitTest(early.X, early.Y), TReverbGrab::kEarly) << ReverbName(kind);
    Drag(&live.Editor(), early, vcl::Point(early.X, early.Y - 10));
    EXPECT_NEAR(live.State().ERLevel, 0.3f, 1e-5) << ReverbName(kind);
  }
  LiveReverb nook(TReverbKind::Vastnook);
  nook.Show();
  const vcl::TPoint early = nook.Editor().EarlyPoint();
  EXPECT_EQ(nook.Editor().HitTest(early.X, early.Y), TReverbGrab::kEarly);
}

TEST_F(ReverbEditor, FilterLinesKeepTheirOrder) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  // HPF 0.1 at 160, LPF 0.4 at 232, HiFreq 0.7 at 304; LoFreq 0.3.
  EXPECT_EQ(e.LineX(kHPF), 160);
  EXPECT_EQ(e.LineX(kLPF), 232);
  EXPECT_EQ(e.LineX(kHiFreq), 304);

  // HiFreq dragged below LoFreq lowers LoFreq with it.
  Drag(&e, vcl::Point(304, 130), vcl::Point(304 - 144, 130));
  EXPECT_NEAR(live.State().HiFreq, 0.1f, 1e-5);
  EXPECT_NEAR(live.State().LoFreq, 0.1f, 1e-5);

  // The HPF line pushes the LPF line ahead of it.
  Drag(&e, vcl::Point(163, 150), vcl::Point(163 + 120, 150));
  EXPECT_NEAR(live.State().HPF, 0.6f, 1e-5);
  EXPECT_NEAR(live.State().LPF, 0.6f, 1e-5);
  // ... and the LPF line pushes the HPF line back.
  TReverbParams p = live.State();
  p.HPF = 0.3f;
  p.LPF = 0.5f;
  live.Set(p);
  const int lpf = e.LineX(kLPF);
  // A drag of 96 pixels left is 0.4, taking LPF from 0.5 to 0.1. HPF, at 0.3, is pushed down to
  // 0.1 ahead of it.
  Drag(&e, vcl::Point(lpf + 1, 120), vcl::Point(lpf + 1 - 96, 120));
  EXPECT_NEAR(live.State().LPF, 0.1f, 1e-5);
  EXPECT_NEAR(live.State().HPF, 0.1f, 1e-5);
  EXPECT_EQ(e.Readout(), "");
}

TEST_F(ReverbEditor, TheHiRatioLineIsCaughtWithinFourPixelsRightOfTheHiFreqLine) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  // HiRatio 0.5 sits at y 136, and moves by 48 pixels per unit.
  const int hf = e.LineX(kHiFreq), ratio = e.HiRatioY();  // HiRatio 0.5: y 136
  EXPECT_EQ(ratio, 136);
  struct Case {
    int dx;
    TReverbGrab grab;
  };
  // At the ratio's height the HiFreq line itself wins. From 1 to 4 pixels to its right the ratio
  // line is caught instead, at 5 pixels on either side the HiFreq line is caught again, and at 6
  // pixels nothing is caught.
  for (const Case c : {Case{0, TReverbGrab::kHiFreq}, Case{1, TReverbGrab::kHiRatio}, Case{4, TReverbGrab::kHiRatio},
                       Case{5, TReverbGrab::kHiFreq}, Case{6, TReverbGrab::kNone}, Case{-5, TReverbGrab::kHiFreq}})
    EXPECT_EQ(e.HitTest(hf + c.dx, ratio), c.grab) << c.dx;
  // Twelve pixels up add 0.25, taking HiRatio to 0.75, and HiFreq stays at 0.7.
  Drag(&e, vcl::Point(hf + 4, ratio), vcl::Point(hf + 4, ratio - 12));
  EXPECT_NEAR(live.State().HiRatio, 0.75f, 1e-5);
  EXPECT_NEAR(live.State().HiFreq, 0.7f, 1e-5);
}

TEST_F(ReverbEditor, PointsAndLinesRestWhileThePowerIsOff) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  // Clicking the POW button turns the power off. After that, neither display's points nor its
  // lines can be grabbed, and the picture shows the bare face over the display area (x 136 to 376,
  // y 40 to 88), while the knobs still answer.
  vcl::testkit::Click(&e, TReverbEditor::kPowButton.Left + 14, TReverbEditor::kPowButton.Top + 14);
  ASSERT_EQ(live.State().Power, 0);
  const vcl::TPoint pre = e.PreDelayPoint();
  EXPECT_EQ(e.HitTest(pre.X, pre.Y), TReverbGrab::kNone);
  EXPECT_EQ(e.HitTest(e.LineX(kLPF), 130), TReverbGrab::kNone);
  // The displays show nothing but their plates; the sliders still move.
  for (int y = 40; y <= 88; ++y)
    for (int x = 136; x <= 376; ++x) ASSERT_EQ(At(e.Picture(), x, y), At(*e.Face(), x, y)) << x << "," << y;
  const vcl::TPoint k = e.KnobAt(kColor);
  EXPECT_EQ(e.HitTest(k.X + 1, k.Y + 1), TReverbGrab::kSlider);
}

// ------------------------------------------------------------ buttons

TEST_F(ReverbEditor, PowerOffAndOnLeavesNoTail) {
  LiveReverb live(TReverbKind::Amberhall);
  live.Show();
  TReverbEditor& e = live.Editor();
  Block loud(2, 6000, 3);
  live.Post(loud);
  // The power button toggles on the press and lights while it is held. Turning the power off and
  // on again must drop the loud block's tail, so that silence afterwards comes out as exact +0.0
  // bit patterns rather than merely small values.
  const int x = TReverbEditor::kPowButton.Left + 14, y = TReverbEditor::kPowButton.Top + 14;
  MouseDown(&e, x, y);
  EXPECT_EQ(live.State().Power, 0) << "the press toggles";
  EXPECT_EQ(At(e.Picture(), x + 6, y), At(*e.LitFace(), x + 6, y)) << "lit while pressed";
  MouseUp(&e, x, y);
  EXPECT_EQ(At(e.Picture(), x + 6, y), At(*e.Face(), x + 6, y));
  vcl::testkit::Click(&e, x, y);
  ASSERT_EQ(live.State().Power, 1);
  Block silence(2, 8000);
  for (auto& c : silence.ch) std::fill(c.begin(), c.end(), 0.0f);
  live.Post(silence);
  for (const auto& c : silence.ch)
    for (float v : c) ASSERT_EQ(std::bit_cast<uint32_t>(v), 0u);
}

TEST_F(ReverbEditor, LibLightsOnThePressAndOpensTheLibraryOnTheRelease) {
  LiveReverb live(TReverbKind::Vastnook);
  live.Show();
  TReverbEditor& e = live.Editor();
  // The window is moved to a known position so that the position handed to the library can be
  // compared with the editor's Left and Top.
  e.SetBounds(100, 80, e.Width(), e.Height());
  const tw::test::LibraryWatch library;
  const int x = TReverbEditor::kLibButton.Left + 14, y = TReverbEditor::kLibButton.Top + 14;
  // The press only lights LIB. The library opens on the release, wherever the release happens,
  // with the reverb's section name and the editor's position, and the button is unlit again
  // afterwards.
  MouseDown(&e, x, y);
  EXPECT_EQ(At(e.Picture(), x - 6, y), At(*e.LitFace(), x - 6, y)) << "lit while pressed";
  EXPECT_EQ(library.section(), "");
  MouseMove(&e, 20, 150);
  MouseUp(&e, 20, 150);  // released anywhere
  EXPECT_EQ(library.section(), "Vastnook");
  EXPECT_EQ(library.left(), e.Left());
  EXPECT_EQ(library.top(), e.Top());
  EXPECT_EQ(At(e.Picture(), x - 6, y), At(*e.Face(), x - 6, y));
}

// ------------------------------------------------------------ the bends

TEST_F(ReverbEditor, ABlockKeepsItsBendsUntilTheEditorPaints) {
  LiveReverb live(TReverbKind::Amberhall);
  TReverbParams p = DefaultReverbParams(TReverbKind::Amberhall);
  p.Curb1Y = 0.4f;
  live.Set(p);
  // Builds a reference DSP from the current state with only Curb1Y replaced, recalculated at 48000
  // Hz, and tells whether its fingerprint matches the live module's DSP.
  auto soundsWith = [&](float curb1Y) {
    TReverbParams q = live.State();
    q.Curb1Y = curb1Y;
    auto reference = MakeReverb(TReverbKind::Amberhall);
    reference->Recalculate(q, 48000);
    return test::Fingerprint(*reference) == test::Fingerprint(*live.module.Dsp());
  };
  EXPECT_EQ(live.State().Curb1Y, 0.4f);
  EXPECT_TRUE(soundsWith(0.4f));
  // Until the first show, a block keeps its Curb1Y and the DSP sounds with it. Showing the window
  // sets the bends to 0.5 and 0.18 and rebuilds the DSP to match.
  live.Show();
  EXPECT_EQ(live.State().Curb1Y, 0.5f);
  EXPECT_EQ(live.State().Curb2Y, 0.18f);
  EXPECT_TRUE(soundsWith(0.5f));
  // While the window shows, a block that comes in is painted over at once.
  p.Curb1Y = 0.3f;
  // Once the window is shown, a block that arrives with another bend has it replaced at once, so
  // State reads 0.5 again right after Set.
  live.Set(p);
  EXPECT_EQ(live.State().Curb1Y, 0.5f);
}

}  // namespace
}  // namespace tw::reverb
