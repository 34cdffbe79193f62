// The analog synth window's face, offscreen through the window layer: the
// picture of each face after the default patch (kept in tests/data and
// compared exactly outside the text), the build on the first showing, knobs,
// lit wave buttons and switches drawn at their values, and the redraw that a
// controller asks for.
//
// TW_WRITE_WIDGET_PNGS=1 makes the picture test write the pictures anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "widgets/guidib.h"
#include "tests/plugins/analogsynth/analog_live.h"
#include "tests/plugins/spectral_live.h"
#include "tests/support/sprite_sheet.h"

namespace tw::analog {
namespace {

using test::LiveAnalog;
using tw::test::At;

class AnalogFaceOfEach : public ::testing::TestWithParam<TAnalogKind> {};

std::string FaceKindName(const ::testing::TestParamInfo<TAnalogKind>& info) { return SectionName(info.param); }

// The boxes of the face's texts, whose pixels follow the font files.
std::vector<vcl::TRect> FaceTextBoxes(const TSynthLayout& l) {
  std::vector<vcl::TRect> boxes;
  auto box = [&](int x, int y, int size, const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    if (n > 0) boxes.push_back(vcl::Rect(x, y, x + size * n, y + 2 * size));
  };
  for (const TSynthGroup& g : l.Groups) {
    box(g.X + 18, g.Y + 4, 7, g.Caption);
    for (int r = 0; r < g.RowCount; ++r) {
      const TSynthRow& row = g.Rows[r];
      box(g.X + 8, row.Y + 4, 7, row.Caption);
      for (int j = 0; j < row.ControlCount; ++j) box(g.X + 8, row.Y + 17 * j + 20, 6, row.Controls[j].ControlCaption);
    }
  }
  boxes.push_back(vcl::Rect(8, 4, 168, 28));  // the title's layer
  const char* captions[4] = {"Library", "Save", "Load", "Clear"};
  for (int b = 0; b < 4; ++b) {
    const int left = TFo_VeskDisp::kHeaderLeft[b] + 22, top = TFo_VeskDisp::kHeaderTop + 3;
    boxes.push_back(vcl::Rect(left, top, std::min(left + 6 * static_cast<int>(std::strlen(captions[b])),
                                                  TFo_VeskDisp::kHeaderLeft[b] + 64),
                              top + 12));
  }
  return boxes;
}

// Whether w × h pixels of a at (ax, ay) equal those of b at (bx, by), alpha
// aside (the window's picture is opaque).
bool SameRegion(const vcl::TBitmap& a, int ax, int ay, const vcl::TBitmap& b, int bx, int by, int w, int h) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((At(a, ax + x, ay + y) & 0xFFFFFFu) != (At(b, bx + x, by + y) & 0xFFFFFFu)) return false;
    }
  }
  return true;
}

void GrabOf(TFo_VeskDisp& w, vcl::TBitmap& grab) { ASSERT_TRUE(vcl::testkit::Grab(&w, grab)); }

TEST_P(AnalogFaceOfEach, TheWindowMatchesItsPictureOutsideTheText) {
  LiveAnalog live(GetParam());
  live.Show();
  vcl::TBitmap grab;
  GrabOf(live.Window(), grab);
  ASSERT_EQ(grab.Width(), TFo_VeskDisp::kFaceWidth);
  ASSERT_EQ(grab.Height(), TFo_VeskDisp::kFaceHeight);
  EXPECT_TRUE(tw::test::MatchesEditorPicture(&live.Window(), std::string(SectionName(GetParam())) + ".png",
                                             FaceTextBoxes(live.Window().Layout()), "analog_synth_windows/"));
}

// Built once, on the first showing; every showing sizes the client area,
// sets the caption and EditorShown and paints.
TEST_P(AnalogFaceOfEach, BuiltOnTheFirstShowing) {
  LiveAnalog live(GetParam());
  TFo_VeskDisp& w = live.Window();
  EXPECT_FALSE(w.Built());
  EXPECT_EQ(w.ControlCount(), 0);
  live.Show();
  ASSERT_TRUE(w.Built());
  EXPECT_EQ(w.ControlCount(), kSettingCount);
  const TGUIDIB* face = w.Im_Face.get();
  EXPECT_EQ(w.Im_WaveBtn->Width(), 88);
  EXPECT_EQ(w.Im_WaveBtn->Height(), 13);
  EXPECT_EQ(w.Im_SoftSW->Width(), 18);
  EXPECT_EQ(w.Im_SliderT->Width(), 11);
  EXPECT_EQ(w.ClientWidth(), 826);
  EXPECT_EQ(w.ClientHeight(), 480);
  EXPECT_TRUE(live.module->EditorShown());
  EXPECT_EQ(w.Caption(), std::string(SectionName(GetParam())) + "  ");

  // Escape hides.
  vcl::testkit::PressKey(&w, vcl::VK_ESCAPE);
  EXPECT_FALSE(w.Visible());
  EXPECT_FALSE(live.module->EditorShown());
  live.module->EntrySetText("Track 1-1");
  live.Show();
  EXPECT_EQ(w.Im_Face.get(), face);
  EXPECT_TRUE(live.module->EditorShown());
  EXPECT_EQ(w.Caption(), std::string(SectionName(GetParam())) + "  Track 1-1");
  // Every control was drawn at its value.
  for (int i = 0; i < w.ControlCount(); ++i) EXPECT_EQ(w.Control(i).LastDrawn, live.Value(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Synths, AnalogFaceOfEach, ::testing::Values(TAnalogKind::Pelmor, TAnalogKind::Quillet),
                         FaceKindName);

// A slider's knob stands at X − 6 + Round(75v), the centre image only at the
// centre; the strip it left shows the face again.
TEST(AnalogFace, KnobsStandAtTheirValues) {
  LiveAnalog live(TAnalogKind::Pelmor);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  for (const int item : {1, 2, int{kMasterLevel}, int{kBendRange}}) {  // no centre, 0.5, 0, 0 with steps
    const TSynthControl& c = w.Control(item);
    for (const float v : {0.0f, 0.5f, 1.0f, 0.3f}) {
      const float shown = item == kBendRange ? static_cast<float>(std::nearbyint(12.0 * v) / 12) : v;
      w.EditValue(item, shown);
      w.RedrawControl(item);
      vcl::TBitmap grab;
      GrabOf(w, grab);
      const int left = TFo_VeskDisp::KnobLeft(c, shown);
      EXPECT_EQ(left, c.X - 6 + static_cast<int>(std::nearbyint(75.0 * shown)));
      const TGUIDIB& knob = shown == c.Center ? *w.Im_SliderT2 : *w.Im_SliderT;
      EXPECT_TRUE(SameRegion(grab, left, c.Y + 1, knob, 0, 0, 11, 11)) << item << " at " << shown;
      // Both knob images differ, so the other one is not there.
      const TGUIDIB& other = &knob == w.Im_SliderT.get() ? *w.Im_SliderT2 : *w.Im_SliderT;
      EXPECT_FALSE(SameRegion(grab, left, c.Y + 1, other, 0, 0, 11, 11));
      // Away from the knob the strip is the face's.
      const int free = left > c.X + 30 ? c.X - 6 : c.X + 70;
      EXPECT_TRUE(SameRegion(grab, free, c.Y, *w.Im_Face, free, c.Y, 11, 15)) << item << " at " << shown;
    }
  }
  EXPECT_EQ(TFo_VeskDisp::KnobLeft(w.Control(2), 0.5f), w.Control(2).X + 32);  // Round(37.5) is 38
}

// The lit wave button is choice Round((n − 1)v), halves to even; the other
// choices show the face.
TEST(AnalogFace, TheLitWaveButtonIsTheChosenOne) {
  for (const TAnalogKind kind : {TAnalogKind::Pelmor, TAnalogKind::Quillet}) {
    LiveAnalog live(kind);
    live.Show();
    TFo_VeskDisp& w = live.Window();
    struct Case {
      int item;
      float v;
      int lit;
    };
    const bool pelmor = kind == TAnalogKind::Pelmor;
    const Case cases[] = {
        {0, 0.0f, 0},  {0, 1.0f, pelmor ? 4 : 5}, {0, 0.375f, pelmor ? 2 : 2}, {0, 0.625f, pelmor ? 2 : 3},
        {7, 0.3f, 2},  {7, 0.5f, 2},              {kFmWave, 0.9f, 4},         {kResonanceLfo, 1.0f, 5},
    };
    for (const Case& c : cases) {
      w.EditValue(c.item, c.v);
      w.RedrawControl(c.item);
      EXPECT_EQ(TFo_VeskDisp::WaveChoice(w.Control(c.item), c.v), c.lit);
      vcl::TBitmap grab;
      GrabOf(w, grab);
      const TSynthControl& ctl = w.Control(c.item);
      const int n = WaveChoices(ctl.WidgetKind);
      for (int k = 0; k < n; ++k) {
        const int x = ctl.X - 4 + 14 * k;
        if (k == c.lit) {
          EXPECT_TRUE(SameRegion(grab, x, ctl.Y, *w.Im_WaveBtn, 14 * k, 0, 13, 13)) << c.item << " choice " << k;
        } else {
          EXPECT_TRUE(SameRegion(grab, x, ctl.Y, *w.Im_Face, x, ctl.Y, 13, 13)) << c.item << " choice " << k;
        }
      }
    }
  }
}

TEST(AnalogFace, SwitchesLightWhenOn) {
  LiveAnalog live(TAnalogKind::Quillet);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  for (const int item : {kOsc2On, kAmOn, kFmOn, kFilterOn, kMasterOn}) {
    const TSynthControl& c = w.Control(item);
    for (const float v : {1.0f, 0.0f}) {
      w.EditValue(item, v);
      w.RedrawControl(item);
      vcl::TBitmap grab;
      GrabOf(w, grab);
      const vcl::TBitmap& lit = v > 0 ? static_cast<const vcl::TBitmap&>(*w.Im_SoftSW) : *w.Im_Face;
      const int lx = v > 0 ? 3 : c.X + 3, ly = v > 0 ? 3 : c.Y + 3;
      EXPECT_TRUE(SameRegion(grab, c.X + 3, c.Y + 3, lit, lx, ly, 12, 12)) << item << " at " << v;
    }
  }
}

// A controller asks for a redraw; the window's timer takes the request and
// redraws the controls whose values moved, once for a burst.
TEST(AnalogFace, ControllersMoveTheKnobs) {
  LiveAnalog live(TAnalogKind::Pelmor);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  EXPECT_FALSE(w.TakeRedrawRequest());
  const int controllers[][2] = {{7, kMasterLevel}, {71, kResonance}, {72, kReleaseTime}, {73, kAttackTime},
                                {74, kCutoff}};
  for (const auto& [cc, item] : controllers) live.Midi(0xB0, static_cast<uint32_t>(cc), 100);
  for (const auto& [cc, item] : controllers) EXPECT_NE(w.Control(item).LastDrawn, live.Value(item)) << cc;
  EXPECT_TRUE(w.TakeRedrawRequest());
  EXPECT_FALSE(w.TakeRedrawRequest());
  vcl::TBitmap grab;
      GrabOf(w, grab);
  for (const auto& [cc, item] : controllers) {
    const TSynthControl& c = w.Control(item);
    EXPECT_EQ(c.LastDrawn, 100.0f / 127.0f) << cc;
    EXPECT_TRUE(SameRegion(grab, TFo_VeskDisp::KnobLeft(c, c.LastDrawn), c.Y + 1, *w.Im_SliderT, 0, 0, 11, 11)) << cc;
  }
  // The timer takes it by itself.
  live.Midi(0xB0, 74, 20);
  EXPECT_TRUE(vcl::testkit::RunUntil([&] { return w.Control(kCutoff).LastDrawn == 20.0f / 127.0f; }));
}

}  // namespace
}  // namespace tw::analog
