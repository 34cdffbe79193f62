// The plug-in editors' widgets: every face drawn with the parameters the
// libraries use matches its picture in tests/data/plugin_widgets/ (exact,
// alpha included, except inside the text boxes, whose pixels follow the font
// files), and checks that hold whatever the font: mark spacing, capsule ends,
// hot spots, glyphs and arrows.
//
// TW_WRITE_WIDGET_PNGS=1 makes the test write the pictures anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/widgets/plugin_draw.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "tests/support/sprite_sheet.h"

namespace tw {
namespace {

using vcl::Rect;
using vcl::TRect;

constexpr std::uint32_t kSeed = 20240611;
constexpr float kPi = 3.14159265f;

using namespace test;

// ------------------------------------------------------------ the sheets

using Maker = SpriteMaker;
using State = SpriteState;

template <class T, class... A>
Maker Make(A... args) {
  return MakeSprite<T>(args...);
}

// The box AlphaText draws into: Size pixels a character, twice Size high.
TRect TextBox(int x, int y, int size, const std::string& text) {
  return Rect(x, y, x + size * static_cast<int>(text.size()), y + 2 * size);
}

State Flat(int w, int h, TPixel face, TPixel text, bool down, const std::string& caption, int dx, int dy) {
  const int k = down ? 1 : 0;
  return {caption + (down ? " down" : " up"), Make<TGUIButton>(w, h, face, text, down, caption, dx, dy),
          {TextBox(w / 2 + dx + k, h / 2 - 5 + dy + k, 6, caption)}};
}

State Round(TPixel text, bool down, const std::string& caption, int dx) {
  return {caption + (down ? " down" : " up"), Make<TGUIButtonC>(28, 28, 0xC3C0C0u, text, down, caption, 7, dx, 1),
          {TextBox(14 + dx, 14 - 5 + 1, 7, caption)}};
}

// A shape routine's mask, coloured white, on a bitmap of its own.
Maker Mask(int w, int h, std::function<void(TGUIDIB&)> draw) {
  return [=] {
    auto d = std::make_unique<TGUIDIB>(w, h);
    draw(*d);
    d->FillColor(0xFFFFFFu);
    return d;
  };
}

// A colour routine on an opaque grey bitmap.
Maker Paint(int w, int h, std::function<void(TGUIDIB&)> draw) {
  return [=] {
    auto d = std::make_unique<TGUIDIB>(w, h);
    d->MakeOpaque();
    d->FillColor(0x808080u);
    draw(*d);
    return d;
  };
}

// Wobbet's three scales: 270 degrees from 3 pi / 4, white.
Maker WobbetScale(int count, int majorEvery, float radius) {
  return Make<TDIVLine>(count, 3.0f * kPi / 4.0f, 9.0f * kPi / 4.0f, majorEvery, radius, 1.5f, 1.5f, 1.5f, 2.5f,
                        0xFFFFFFu, false);
}

std::vector<SpriteSheet> Sheets() {
  std::vector<SpriteSheet> sheets;
  // The reverbs' round buttons, and Bandwell's in its light grey.
  sheets.push_back({"round_buttons.png",
                    4,
                    {Round(0x000000u, false, "LIB", -6), Round(0x0040FFu, true, "LIB", -6),
                     Round(0x000000u, false, "POW", -9), Round(0x0040FFu, true, "POW", -9)}});
  // The synths' header buttons, Panwise's and Keyslide's "Library" and "ON",
  // Wobbet's white-captioned ones.
  sheets.push_back({"flat_buttons.png",
                    2,
                    {Flat(64, 16, 0xBBBBB0u, 0x000000u, false, "Library", -10, 0),
                     Flat(64, 16, 0xBBBBB0u, 0xC00000u, true, "Library", -10, 0),
                     Flat(40, 16, 0x607080u, 0x000000u, false, "Library", -20, 0),
                     Flat(40, 16, 0x607080u, 0xFF0000u, true, "ON", -3, 0),
                     Flat(40, 16, 0x607080u, 0x000000u, false, "ON", -3, 0),
                     Flat(97, 13, 0x8C8C86u, 0x0E0E0Du, false, "Edit", -6, 0),
                     Flat(32, 14, 0x505050u, 0xFFFFFFu, false, "POWER", -14, 0),
                     Flat(32, 14, 0x505050u, 0xFFFFFFu, false, "LIB", -8, 0)}});
  // The reverbs' lane and knob, a lit lane, a standing one, Noramb's knobs.
  sheets.push_back({"sliders.png",
                    3,
                    {{"lane", Make<TSlider>(106, 6, false, 0x000000u, 0xB2B0B2u), {}},
                     {"lane lit", Make<TSlider>(106, 6, true, 0x40A0FFu, 0xB2B0B2u), {}},
                     {"standing", Make<TSlider>(9, 40, true, 0xFF8000u, 0x404040u), {}},
                     {"knob", Make<TSliderT>(0xB2B0B2u), {}},
                     {"knob Noramb", Make<TSliderT>(0x808880u), {}},
                     {"knob Noramb marked", Make<TSliderT>(0x707770u), {}}}});
  // Noramb's key sliders, the analog synths' lanes, the smallest one.
  sheets.push_back({"slider_lanes.png",
                    1,
                    {{"Noramb", Make<TSliderLane2>(80, 9, 0x808880u, 0xB0B8B0u, 0xAAAAAAu), {}},
                     {"analog", Make<TSliderLane2>(75, 9, 0x888880u, 0xBBBBB0u, 0xAAAAAAu), {}},
                     {"layered", Make<TSliderLane2>(88, 9, 0x404858u, 0xA0A8B8u, 0xE0E0E0u), {}},
                     {"eleven", Make<TSliderLane2>(11, 9, 0x404040u, 0xC0C0C0u, 0xFFFFFFu), {}}}});
  // The analog synths' wave selectors, unlit and lit, and an unknown wave.
  SpriteSheet waves{"wave_selectors.png", 7, {}};
  for (int state = 0; state <= 1; ++state) {
    for (int wave = 0; wave <= 6; ++wave) {
      waves.states.push_back({"wave " + std::to_string(wave) + " state " + std::to_string(state),
                              Make<TOSCSelectSW>(wave, state, 0xCCCCC0u, state ? 0x666660u : 0x888880u), {}});
    }
  }
  sheets.push_back(waves);
  // Noramb's sample list, key range box and keyboard scroll bar.
  sheets.push_back({"list_box.png", 1, {{"samples", Make<TGUIListBox>(184, 234, 12, 0x606660u, 0xE0EEE0u), {}}}});
  sheets.push_back({"text_scroll.png",
                    1,
                    {{"text box", Make<TGUITextBox>(32, 12, 0x606660u, 0xE0EEE0u), {}},
                     {"scroll bar", Make<TGUIHScroll>(294, 12), {}},
                     {"short scroll bar", Make<TGUIHScroll>(60, 16), {}}}});
  // Wobbet's three scales and two knobs, Keyslide's dial.
  sheets.push_back({"dials.png",
                    3,
                    {{"scale 21 at 26", WobbetScale(21, 2, 26.0f), {}},
                     {"scale 25 at 26", WobbetScale(25, 6, 26.0f), {}},
                     {"scale 21 at 21", WobbetScale(21, 2, 21.0f), {}},
                     {"large knob", Make<TDial3>(26, 24, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f), {}},
                     {"small knob", Make<TDial3>(21, 19, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f), {}},
                     {"Keyslide", Make<TDial2>(22, 21, 20, 0xC0C0C0u, 0x003060u, 2.0f, 8, 1.0f), {}},
                     {"tapered scale", Make<TDIVLine>(11, 0.0f, kPi, 5, 14.0f, 4.0f, 7.0f, 2.0f, 4.0f, 0xFFE080u, true),
                      {}}}});
  // The primitives on their own.
  sheets.push_back({"primitives.png",
                    3,
                    {{"soft edges", Mask(40, 24, [](TGUIDIB& d) { SoftEdges(d, 6.0f); }), {}},
                     {"soft rect", Mask(40, 24, [](TGUIDIB& d) { SoftRect(d, Rect(-4, 4, 30, 30), 3.5f); }), {}},
                     {"capsule", Mask(106, 6, [](TGUIDIB& d) { AlphaCapsule(d); }), {}},
                     {"capsule standing", Mask(6, 30, [](TGUIDIB& d) { AlphaCapsule(d); }), {}},
                     {"tapering line", Mask(40, 40, [](TGUIDIB& d) { AlphaLineEx(d, 4, 30, 34, 6, 10, 1, 1.0f); }), {}},
                     {"bevel", Paint(40, 24, [](TGUIDIB& d) { BevelRect(d, Rect(0, 0, 40, 24), 2, 0.8f); }), {}},
                     {"sheen", Paint(40, 40, [](TGUIDIB& d) {
                        ConicalGradient(d, 0xD3D0D3u, 0xFFFFFFu, 18.0f, 18.0f, 0.34906584f, 1.2217305f);
                      }), {}}}});
  return sheets;
}

class PluginWidgetSheets : public ::testing::TestWithParam<SpriteSheet> {
 protected:
  void SetUp() override { vcl::testkit::EnsureApplication(); }
};

TEST_P(PluginWidgetSheets, MatchesItsPictureOutsideTheText) {
  EXPECT_TRUE(MatchesPicture(GetParam(), "plugin_widgets", kSeed));
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginWidgetSheets, ::testing::ValuesIn(Sheets()), SheetTestName);

// ------------------------------------------------------------ structure

class PluginWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    KitRandSeed(kSeed);
  }
};

TEST_F(PluginWidgets, SliderLaneMarksStandAtTenthsWithWideEndsAndMiddle) {
  // Eleven pixels: a mark on every column; the ends 3 wide (their outer
  // neighbours add to the next marks), the middle 2 wide (one full column),
  // the others 1 wide (half coverage on their own column).
  const TSliderLane2 eleven(11, 9, 0x404040u, 0xC0C0C0u, 0xFFFFFFu);
  const int want[11] = {255, 254, 127, 127, 127, 255, 127, 127, 127, 254, 255};
  for (int x = 0; x < 11; ++x) {
    EXPECT_EQ(AlphaAt(eleven, x, 0), want[x]) << x;
    EXPECT_EQ(AlphaAt(eleven, x, 8), want[x]) << x;
  }
  for (const int w : {75, 80, 88, 101}) {
    const TSliderLane2 lane(w, 9, 0x404040u, 0xC0C0C0u, 0xFFFFFFu);
    std::vector<int> marks;
    for (int i = 0; i <= 10; ++i) marks.push_back(i * (w - 1) / 10);
    // At least half covered: the marks, and the outer halves of the end marks.
    std::vector<int> want = marks;
    want.insert(want.begin() + 1, 1);
    want.insert(want.end() - 1, w - 2);
    std::vector<int> covered;
    for (int x = 0; x < w; ++x) {
      if (AlphaAt(lane, x, 0) >= 127) covered.push_back(x);
    }
    EXPECT_EQ(covered, want) << w;
    // Widths by coverage: 255 on the mark and 127 beside it at the ends,
    // 255 alone in the middle, 127 alone elsewhere.
    EXPECT_EQ(AlphaAt(lane, 0, 0), 255);
    EXPECT_EQ(AlphaAt(lane, 1, 0), 127);
    EXPECT_EQ(AlphaAt(lane, w - 1, 0), 255);
    EXPECT_EQ(AlphaAt(lane, w - 2, 0), 127);
    EXPECT_EQ(AlphaAt(lane, marks[5], 0), 255);
    EXPECT_EQ(AlphaAt(lane, marks[5] - 1, 0), 0);
    EXPECT_EQ(AlphaAt(lane, marks[5] + 1, 0), 0);
    EXPECT_EQ(AlphaAt(lane, marks[3], 0), 127);
    EXPECT_EQ(AlphaAt(lane, marks[3] + 1, 0), 0);
    EXPECT_EQ(At(lane, marks[3], 0) & 0x00FFFFFFu, 0xFFFFFFu) << "tick colour";
    // The lane: a black groove in its bevel across rows 3 to 5.
    EXPECT_EQ(AlphaAt(lane, w / 2 + 2, 3), 255);
    EXPECT_EQ(AlphaAt(lane, w / 2 + 2, 5), 255);
    EXPECT_LT(Bright(At(lane, marks[3] + 2, 4)), 8);
  }
}

TEST_F(PluginWidgets, SliderCapsulesHaveTheCapsuleEnds) {
  const int profile[6] = {0, 149, 242, 242, 149, 0};
  for (const bool lit : {false, true}) {
    const TSlider lane(106, 6, lit, 0x000000u, 0xB2B0B2u);
    TGUIDIB mask(106, 6);
    AlphaCapsule(mask);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 106; ++x) ASSERT_EQ(AlphaAt(lane, x, y), AlphaAt(mask, x, y)) << x << "," << y;
      EXPECT_EQ(AlphaAt(lane, 0, y), 0);
      EXPECT_EQ(AlphaAt(lane, 105, y), profile[y]);
    }
    // Outside the capsule the back colour stands with alpha 0.
    EXPECT_EQ(At(lane, 0, 0), 0x00B2B0B2u);
    // The core is the colour (half as bright when not lit) over the rims.
    const TPixel core = At(lane, 53, 2);
    EXPECT_LT(Bright(core), 0x20) << "black core";
  }
  const TSlider red(106, 6, true, 0xFF0000u, 0x000000u);
  const TSlider dim(106, 6, false, 0xFF0000u, 0x000000u);
  EXPECT_GT(Red(At(red, 53, 2)), Red(At(dim, 53, 2)) + 60);
  // The rim is light at its first row and dark at its last.
  EXPECT_GT(Bright(At(red, 53, 0)), Bright(At(red, 53, 5)) + 60);
  // Standing: the rim shades left to right instead.
  const TSlider post(9, 40, true, 0xFF0000u, 0x000000u);
  EXPECT_GT(Bright(At(post, 0, 20)), Bright(At(post, 8, 20)) + 60);
}

TEST_F(PluginWidgets, DialsAreCentredOnTheirHotSpot) {
  struct Case {
    const char* what;
    Maker make;
    int size, origin;
  };
  const Case cases[] = {
      {"large knob", Make<TDial3>(26, 24, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f), 60, 26},
      {"small knob", Make<TDial3>(21, 19, 0x828082u, 0xD3D0D3u, 2.0f, 8, 0.5f), 50, 21},
      {"Keyslide", Make<TDial2>(22, 21, 20, 0xC0C0C0u, 0x003060u, 2.0f, 8, 1.0f), 52, 22},
  };
  for (const Case& c : cases) {
    const auto d = c.make();
    ASSERT_EQ(d->Width(), c.size) << c.what;
    ASSERT_EQ(d->Height(), c.size) << c.what;
    EXPECT_EQ(d->OriginX, c.origin) << c.what;
    EXPECT_EQ(d->OriginY, c.origin) << c.what;
    // The opaque body (the shadow stays translucent) is centred on the hot
    // spot: drawn at (50, 50), its middle lies there.
    TGUIDIB canvas(100, 100);
    d->DrawTo(&canvas, 50, 50);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        if (AlphaAt(canvas, x, y) < 255) continue;
        sx += x;
        sy += y;
        ++n;
      }
    }
    ASSERT_GT(n, 0) << c.what;
    EXPECT_NEAR(sx / n, 50.0, 0.6) << c.what;
    EXPECT_NEAR(sy / n, 50.0, 0.6) << c.what;
    // The shadow falls to the lower right, half transparent in Wobbet.
    const int past = 2 * c.origin - 4;  // beyond the rim, on the shadow
    EXPECT_GT(AlphaAt(*d, past, past), 0) << c.what;
    EXPECT_LT(AlphaAt(*d, past, past), 255) << c.what;
    EXPECT_EQ(AlphaAt(*d, c.size - 1, 0), 0) << c.what;
  }
}

TEST_F(PluginWidgets, ScaleMarksFollowTheirAnglesAndCount) {
  // 25 marks over 270 degrees at radius 26, every 6th major: the major marks
  // reach past the minor ones.
  const TDIVLine scale(25, 3.0f * kPi / 4.0f, 9.0f * kPi / 4.0f, 6, 26.0f, 1.5f, 4.0f, 1.5f, 2.5f, 0xFFFFFFu, false);
  const float c = (static_cast<float>(scale.Width()) - 1.0f) / 2.0f;
  auto alphaAt = [&](float a, float r) {
    return AlphaAt(scale, static_cast<int>(std::lround(c + r * std::cos(a))), static_cast<int>(std::lround(c + r * std::sin(a))));
  };
  // The strongest coverage around a point (its pixel and the eight around it).
  auto around = [&](float a, float r) {
    const int x = static_cast<int>(std::lround(c + r * std::cos(a)));
    const int y = static_cast<int>(std::lround(c + r * std::sin(a)));
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) best = std::max(best, AlphaAt(scale, x + dx, y + dy));
    }
    return best;
  };
  EXPECT_EQ(scale.Width(), 64);
  EXPECT_EQ(scale.OriginX, 32);
  for (int k = 0; k < 25; ++k) {
    const float a = 3.0f * kPi / 4.0f + 1.5f * kPi * static_cast<float>(k) / 24.0f;
    EXPECT_GT(around(a, 26.75f), 0) << "mark " << k;
    if (k % 6 == 0) {
      EXPECT_GT(around(a, 29.0f), 100) << "major mark " << k;
    } else {
      EXPECT_EQ(alphaAt(a, 29.5f), 0) << "minor mark " << k;
    }
  }
  // Nothing in the open quarter at the bottom, nor inside the radius.
  EXPECT_EQ(alphaAt(kPi / 2.0f, 27.5f), 0);
  EXPECT_EQ(alphaAt(kPi, 20.0f), 0);
  // Fewer than two marks draw nothing; the bitmap and hot spot stay.
  for (const int count : {1, 0, -3}) {
    const TDIVLine none(count, 0.0f, kPi, 2, 26.0f, 1.5f, 1.5f, 1.5f, 2.5f, 0xFFFFFFu, false);
    EXPECT_EQ(none.Width(), 60);
    EXPECT_EQ(none.OriginX, 30);
    for (int y = 0; y < none.Height(); ++y) {
      for (int x = 0; x < none.Width(); ++x) ASSERT_EQ(At(none, x, y), 0u) << count << " at " << x << "," << y;
    }
  }
  // MajorEvery 0: the first mark alone is major.
  const TDIVLine firstOnly(5, 0.0f, kPi, 0, 20.0f, 1.0f, 5.0f, 3.0f, 3.0f, 0xFFFFFFu, false);
  ASSERT_EQ(firstOnly.Width(), 56);
  EXPECT_EQ(AlphaAt(firstOnly, 27 + 24, 27), 255);   // along angle 0, 24 out
  EXPECT_EQ(AlphaAt(firstOnly, 27 + 24, 28), 255);
  EXPECT_EQ(AlphaAt(firstOnly, 27 - 23, 27), 0);     // along angle pi: a minor mark ends at 21
  EXPECT_GT(AlphaAt(firstOnly, 27 - 20, 27), 0);
}

TEST_F(PluginWidgets, WaveSelectorShowsItsGlyphOrAnEmptyKey) {
  for (const int state : {0, 1}) {
    for (const int wave : {-1, 0, 1, 2, 3, 4, 5, 6, 99}) {
      const TOSCSelectSW sw(wave, state, 0xCCCCC0u, 0x888880u);
      // The key's inside (5..12) is one colour unless a glyph is drawn on it.
      const TPixel key = At(sw, 12, 12);
      int dark = 0;
      for (int y = 5; y <= 12; ++y) {
        for (int x = 5; x <= 12; ++x) dark += Bright(At(sw, x, y)) + 40 < Bright(key);
      }
      if (wave >= 0 && wave <= 5) {
        EXPECT_GT(dark, 6) << "wave " << wave;
      } else {
        EXPECT_EQ(dark, 0) << "wave " << wave << " shows an empty key";
        for (int y = 5; y <= 12; ++y) {
          for (int x = 5; x <= 12; ++x) ASSERT_EQ(At(sw, x, y), key) << wave << " at " << x << "," << y;
        }
      }
      // The glow reaches the corner area only when lit.
      EXPECT_EQ(AlphaAt(sw, 1, 8) > 0, state > 0) << "wave " << wave;
      EXPECT_EQ(AlphaAt(sw, 4, 4), 255);
    }
  }
  // The glyphs differ from one another.
  for (int a = 0; a < 6; ++a) {
    for (int b = a + 1; b < 6; ++b) {
      const TOSCSelectSW x(a, 1, 0, 0x666660u);
      const TOSCSelectSW y(b, 1, 0, 0x666660u);
      bool differs = false;
      for (int r = 5; r <= 12 && !differs; ++r) differs = std::memcmp(x.ScanLine(r), y.ScanLine(r), 18 * 4) != 0;
      EXPECT_TRUE(differs) << a << " " << b;
    }
  }
}

// Where the grey arrows darken a scroll bar.
bool ArrowAt(const vcl::TBitmap& b, int x, int y) { return Bright(At(b, x, y)) < 0x90; }

TEST_F(PluginWidgets, ScrollBarsRightArrowStandsOnePixelLeftOfItsButton) {
  for (const auto& [w, h] : {std::pair{294, 12}, std::pair{60, 16}, std::pair{100, 24}}) {
    const TGUIHScroll bar(w, h);
    // The right arrow is the left one mirrored, one pixel further left than
    // the mirror image of the left button would put it.
    int arrow = 0, mirrorMisses = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < h; ++x) {
        const bool left = ArrowAt(bar, x, y);
        arrow += left;
        EXPECT_EQ(ArrowAt(bar, w - 2 - x, y), left) << w << "x" << h << " at " << x << "," << y;
        mirrorMisses += ArrowAt(bar, w - 1 - x, y) != left;
      }
    }
    EXPECT_GT(arrow, h) << w << "x" << h;
    EXPECT_GT(mirrorMisses, 0) << w << "x" << h;
    // Half transparent all over, no frame.
    EXPECT_EQ(AlphaAt(bar, 0, 0), 127);
    EXPECT_EQ(AlphaAt(bar, w / 2, h / 2), 127);
    EXPECT_EQ(AlphaAt(bar, w - 1, h - 1), 127);
  }
}

TEST_F(PluginWidgets, ListAndTextBoxesAreHalfTransparentInTheirFrame) {
  const TGUITextBox box(32, 12, 0x606660u, 0xE0EEE0u);
  EXPECT_EQ(At(box, 0, 0), 0xFF606660u);
  EXPECT_EQ(At(box, 31, 11), 0xFFE0EEE0u);
  EXPECT_EQ(At(box, 10, 5), 0x7FFFFFFFu);
  const TGUIListBox list(184, 234, 12, 0x606660u, 0xE0EEE0u);
  EXPECT_EQ(At(list, 0, 100), 0xFF606660u);
  EXPECT_EQ(At(list, 183, 100), 0xFFE0EEE0u);
  EXPECT_EQ(At(list, 50, 100), 0x7FFFFFFFu);
  // The scroll bar at x 171 .. 182: track, and the two buttons with arrows.
  EXPECT_EQ(AlphaAt(list, 175, 100), 127);
  EXPECT_LT(Bright(At(list, 175, 100)), 0xE8);
  EXPECT_LT(Bright(At(list, 176, 5)), 0x90) << "up arrow";
  EXPECT_LT(Bright(At(list, 176, 228)), 0x90) << "down arrow";
  // The down arrow is the up arrow upside down (glyph rows y and 11 - y).
  for (int y = 0; y < 11; ++y) {
    for (int x = 171; x < 182; ++x) EXPECT_EQ(ArrowAt(list, x, 1 + y), ArrowAt(list, x, 221 + 11 - y)) << x << "," << y;
  }
}

// The rows and columns where the caption colour shows.
TRect CaptionBox(const vcl::TBitmap& b, const std::function<bool(TPixel)>& text) {
  TRect r = Rect(b.Width(), b.Height(), -1, -1);
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      if (!text(At(b, x, y))) continue;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      r.Right = std::max(r.Right, x + 1);
      r.Bottom = std::max(r.Bottom, y + 1);
    }
  }
  return r;
}

TEST_F(PluginWidgets, FlatButtonCaptionMovesWhenDownRoundOneDoesNot) {
  auto red = [](TPixel p) { return Red(p) > 0xC0 && Green(p) < 0x60; };
  const TGUIButton up(64, 16, 0xBBBBB0u, 0xFF0000u, false, "Library", -10, 0);
  const TGUIButton down(64, 16, 0xBBBBB0u, 0xFF0000u, true, "Library", -10, 0);
  const TRect a = CaptionBox(up, red);
  const TRect b = CaptionBox(down, red);
  ASSERT_LT(a.Left, a.Right);
  EXPECT_EQ(b.Left, a.Left + 1);
  EXPECT_EQ(b.Top, a.Top + 1);
  EXPECT_GE(a.Left, 64 / 2 - 10);
  EXPECT_GE(a.Top, 16 / 2 - 5);
  // Raised: light top-left edge, dark bottom-right; down: dark top-left.
  EXPECT_EQ(At(up, 0, 0), 0xFF000000u | ScaleColor(0xBBBBB0u, 1.5f));
  EXPECT_EQ(At(up, 63, 15), 0xFF000000u | ScaleColor(0xBBBBB0u, 0.5f));
  EXPECT_EQ(At(down, 0, 0), 0xFF000000u | ScaleColor(0xBBBBB0u, 0.5f));
  EXPECT_EQ(At(down, 63, 15), 0xFFBBBBB0u);

  auto blue = [](TPixel p) { return Blue(p) > 0xC0 && Red(p) < 0x60; };
  const TGUIButtonC liftedC(28, 28, 0xC3C0C0u, 0x0040FFu, false, "LIB", 7, -6, 1);
  const TGUIButtonC downC(28, 28, 0xC3C0C0u, 0x0040FFu, true, "LIB", 7, -6, 1);
  const TRect c = CaptionBox(liftedC, blue);
  ASSERT_LT(c.Left, c.Right);
  EXPECT_EQ(CaptionBox(downC, blue), c);
  // Round: transparent corners, an opaque middle, lit from the top left
  // when raised and from the middle when down.
  EXPECT_EQ(AlphaAt(liftedC, 0, 0), 0);
  EXPECT_EQ(AlphaAt(liftedC, 14, 3), 255);
  EXPECT_GT(Bright(At(liftedC, 8, 6)), Bright(At(liftedC, 18, 24)));
  EXPECT_LT(Bright(At(downC, 14, 7)), Bright(At(downC, 14, 4)));
}

TEST_F(PluginWidgets, DegenerateSizesDrawNothingAndRaiseNoError) {
  const TSlider tiny(3, 3, true, 0xFF0000u, 0x000000u);
  const TSliderLane2 lane(0, 0, 0, 0, 0);
  const TGUIListBox list(5, 5, 12, 0, 0);
  const TGUIHScroll bar(4, 8);
  const TDial3 dial(0, 0, 0, 0, 2.0f, 0, 0.5f);
  const TDial2 dial2(-3, 5, 9, 0, 0, 0.0f, 2, 1.0f);
  const TGUIButtonC round(3, 3, 0, 0, false, "X", 7, 0, 0);
  const TGUIButton button(0, 0, 0, 0, true, "", 0, 0);
  EXPECT_EQ(tiny.Width(), 3);
  EXPECT_TRUE(lane.Empty());
  EXPECT_TRUE(dial.Empty());
}

}  // namespace
}  // namespace tw
