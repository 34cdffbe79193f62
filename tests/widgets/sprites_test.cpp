// The widget sprites: every face drawn with a fixed seed and the pinned fonts
// matches its picture in tests/data/widgets/ (exact, alpha included, except
// inside the text boxes, whose pixels follow the font files), and structural
// checks that hold whatever the font: meter colours per column, tick spacing,
// label rows.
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
#include "widgets/guidraw.h"
#include "widgets/guidrawmmx.h"
#include "tests/support/sprite_sheet.h"

namespace tw {
namespace {

using vcl::Rect;
using vcl::TRect;

// Fixed seed handed to MatchesPicture and to KitRandSeed, so the random textures of every sprite
// come out the same on each run and match the stored pictures.
constexpr std::uint32_t kSeed = 20240611;

using namespace test;

// ------------------------------------------------------------ the scale rule

// Rows of the decibel scale of a level box: ticks at least 3 apart, labels at
// least 18, the steps growing (1, 3, 6, 12 ... and 3, 6, 12 ...).
struct ScaleMarks {
  // Tick rows, top down, in order of rising decibels.
  std::vector<int> ticks;
  std::vector<std::pair<int, int>> labels;  // (decibels, row)
};

// Mirrors the level box's scale so that the tests can predict its ticks and labels. For example,
// height 160 and range 48 give 106 rows for 48 dB. Then 1 dB lands on row 33, within 3 of row 31,
// so the step becomes 3, and 3 dB is ticked at row 38 (37.625 rounded).
ScaleMarks ExpectedScale(int height, int rangeDB) {
  ScaleMarks m;
  // The scale starts at row 31 and spans height - 54 rows, the same ScaleTop and ScaleHeight that
  // the level box test checks.
  auto pos = [&](int i) { return static_cast<int>(std::nearbyint(static_cast<double>(i) * (height - 54) / rangeDB + 31)); };
  int step = 1, last = -3, lastPos = -20;
  for (int i = 0; i <= rangeDB; ++i) {
    // Values closer than step dB to the last accepted one are skipped without being tested.
    if (i < last + step) continue;
    if (pos(i) >= lastPos + 3) {
      m.ticks.push_back(pos(i));
      last = i;
      lastPos = pos(i);
    } else {
      // A rejected value is not retried, and last stays put, so the next candidate is last plus
      // the grown step.
      step = step == 1 ? 3 : 2 * step;
    }
  }
  // The same search again for labels, from a fresh start, with 18 rows of spacing and a first step
  // of 3.
  step = 3, last = -3, lastPos = -20;
  for (int j = 0; j <= rangeDB; ++j) {
    if (j < last + step) continue;
    if (pos(j) >= lastPos + 18) {
      m.labels.emplace_back(j, pos(j));
      last = j;
      lastPos = pos(j);
    } else {
      step *= 2;
    }
  }
  return m;
}

// ---------------------------------------------------------- the picture sheets

std::vector<TRect> LevelBoxText(int height, int channels, int rangeDB) {
  // Same width as the box itself (checked in LevelBoxScaleThinsItsTicksAndLabels), so the close
  // button sits 19 columns from the right edge.
  const int w = channels * 12 + 20;
  std::vector<TRect> r{Rect(w - 19 + 6, 3, w - 19 + 12, 13)};  // the close button's "X"
  for (const auto& [db, row] : ExpectedScale(height, rangeDB).labels) {
    // Each label's box spans the 12 rows from 4 above its tick and 6 columns per character of the
    // printed -db. For example, 12 dB prints "-12", which is 3 characters and 18 columns.
    r.push_back(Rect(4, row - 4, 4 + 6 * static_cast<int>(std::to_string(-db).size()), row + 8));
  }
  return r;
}

// Builds one sheet per picture file. Each state pairs a name and a sprite with the text boxes
// excluded from the exact comparison; an empty list means every pixel must match.
std::vector<SpriteSheet> Sheets() {
  // Passed to the sprites drawn on a plain face (TPRMSButtonTP, TSoftSW).
  const TPixel face = WidgetFaceColor();
  std::vector<SpriteSheet> sheets;
  sheets.push_back({"rotary.png", 2, {{"normal", MakeSprite<TRotaryE>(false), {}}, {"lit", MakeSprite<TRotaryE>(true), {}}}});
  sheets.push_back({"fader.png",
                    1,
                    {{"normal", MakeSprite<TFader>(false), {}},
                     {"lit", MakeSprite<TFader>(true), {}},
                     {"plain", MakeSprite<TFaderTP>(), {}}}});
  sheets.push_back({"fader_thumb.png", 1, {{"thumb", MakeSprite<TFaderT>(), {}}}});
  SpriteSheet prms{"strip_button.png", 10, {}};
  SpriteSheet prmsTP{"strip_button_plain.png", 9, {}};
  SpriteSheet select{"select_button.png", 10, {}};
  SpriteSheet selectM{"select_button_ctrl.png", 17, {}};
  // Each kind is drawn up, then down. Down shifts the text box one row lower, and for select
  // buttons also one column right.
  for (int down = 0; down <= 1; ++down) {
    for (int k = 0; k < 10; ++k) {
      // The box starts at column 3 for kind 7 and at column 4 for every other kind.
      prms.states.push_back({"kind " + std::to_string(k) + (down ? " down" : " up"), MakeSprite<TPRMSButton>(k, down == 1),
                             {Rect(3 + (k == 7 ? 0 : 1), 3 + down, 15, 13 + down)}});
      select.states.push_back({"index " + std::to_string(k) + (down ? " down" : " up"), MakeSprite<TSelectBtn>(k, down == 1),
                               {Rect(3 + down, 3 + down, 20, 15 + down)}});
    }
    for (int k = 0; k < 9; ++k) {
      // The plain-face strip buttons have 9 kinds, with the text box narrowed to columns 6 to 12.
      prmsTP.states.push_back({"kind " + std::to_string(k) + (down ? " down" : " up"),
                               MakeSprite<TPRMSButtonTP>(k, down == 1, face), {Rect(6, 3 + down, 12, 13 + down)}});
    }
    for (int k = 0; k < 17; ++k) {
      // The label is centred by its width, so its box moves with the font.
      selectM.states.push_back({"index " + std::to_string(k) + (down ? " down" : " up"),
                                MakeSprite<TSelectBtnM>(k, down == 1), {Rect(0, 5 + down, 20, 15 + down)}});
    }
  }
  // Pushed only after both passes, so each sheet holds its up and its down states.
  sheets.push_back(prms);
  sheets.push_back(prmsTP);
  sheets.push_back(select);
  sheets.push_back(selectM);
  sheets.push_back({"level_meter.png", 1, {{"unlit", MakeSprite<TLevelM>(false), {}}, {"lit", MakeSprite<TLevelM>(true), {}}}});
  sheets.push_back(
      {"level_meter_midi.png", 1, {{"unlit", MakeSprite<TLevelMMIDI>(false), {}}, {"lit", MakeSprite<TLevelMMIDI>(true), {}}}});
  // Same arguments as the column in VerticalColumnIsRedYellowGreenByDecibelsWithItsOwnUnlitGreen.
  sheets.push_back({"level_column.png",
                    2,
                    {{"unlit", MakeSprite<TLevelMVTPFS>(false, 100, 48), {}}, {"lit", MakeSprite<TLevelMVTPFS>(true, 100, 48), {}}}});
  sheets.push_back({"signal.png", 2, {{"unlit", MakeSprite<TSig>(false), {}}, {"lit", MakeSprite<TSig>(true), {}}}});
  sheets.push_back(
      {"soft_switch.png", 2, {{"off", MakeSprite<TSoftSW>(0, face), {}}, {"on", MakeSprite<TSoftSW>(1, face), {}}}});
  // The text boxes come from the same height, channels and range as the sprite, so they follow the
  // labels ExpectedScale predicts.
  sheets.push_back({"level_box.png",
                    2,
                    {{"unlit", MakeSprite<TLevelBox>(160, 4, 48, false), LevelBoxText(160, 4, 48)},
                     {"lit", MakeSprite<TLevelBox>(160, 4, 48, true), LevelBoxText(160, 4, 48)}}});
  // With 16 scale rows for 96 dB, ticks fall every 24 dB, at rows 31, 35, 39, 43 and 47. Only the
  // 0 dB label fits, because the next one would need row 49.
  sheets.push_back({"level_box_short.png",
                    2,
                    {{"unlit", MakeSprite<TLevelBox>(70, 2, 96, false), LevelBoxText(70, 2, 96)},
                     {"lit", MakeSprite<TLevelBox>(70, 2, 96, true), LevelBoxText(70, 2, 96)}}});
  sheets.push_back({"lamps.png",
                    5,
                    {{"jewel", MakeSprite<TJuel>(13, 2, 0xFFFFFFu, 0x404040u, 0xFFE0A0u, 0xC06000u), {}},
                     {"led unlit", MakeSprite<TLED>(9, 12, 0xC04040u, false), {}},
                     {"led lit", MakeSprite<TLED>(9, 12, 0xC04040u, true), {}},
                     {"signal led unlit", MakeSprite<TLED>(11, 19, 0xFF8040u, false), {}},
                     {"signal led lit", MakeSprite<TLED>(11, 19, 0xFF8040u, true), {}}}});
  sheets.push_back({"plates.png",
                    1,
                    {{"display", MakeSprite<TDisplay>(36, 16, 0x004080u, 0x002040u, 0x000000u, 0x80A0C0u), {}},
                     {"slider lane", MakeSprite<TSliderLane>(36, 8, 0x404040u, 0xE0E0E0u), {}}}});
  return sheets;
}

// One test per sheet, named by SheetTestName.
class WidgetSprites : public ::testing::TestWithParam<SpriteSheet> {
 protected:
  void SetUp() override { vcl::testkit::EnsureApplication(); }
};

TEST_P(WidgetSprites, MatchesItsPictureOutsideTheText) { EXPECT_TRUE(MatchesPicture(GetParam(), "widgets", kSeed)); }

// Sheets() is evaluated when the suite is instantiated, so every sprite is built before any test
// runs.
INSTANTIATE_TEST_SUITE_P(Widgets, WidgetSprites, ::testing::ValuesIn(Sheets()), SheetTestName);

// ----------------------------------------------------------- structure

class WidgetSpriteStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    // Resets this thread's generator, so each structural test sees the same textures whatever ran
    // before it.
    KitRandSeed(kSeed);
  }
};

// The bar starts at column 3 and spans rows 7 to 11. For the audio meter, columns 0 to 166 are
// green, 167 to 182 yellow and 183 to 199 red. The MIDI meter is half as long, with its bounds at
// 67 and 83.
TEST_F(WidgetSpriteStructure, HorizontalMeterBarsAreGreenYellowRedByColumn) {
  struct Case {
    bool midi, lit;
    int bar, greenEnd, yellowEnd;
    TPixel green, yellow, red;
  };
  const Case cases[] = {
      {false, true, 200, 167, 183, 0x40FF40u, 0xFFFF40u, 0xFF4040u},
      {false, false, 200, 167, 183, 0x306060u, 0x606030u, 0x603030u},
      {true, true, 100, 67, 83, 0x40FF40u, 0xFFFF40u, 0xFF4040u},
      {true, false, 100, 67, 83, 0x306060u, 0x606030u, 0x603030u},
  };
  // Brightness factor of each of the five bar rows, top to bottom.
  const float factors[5] = {0.8f, 1.5f, 1.5f, 1.5f, 0.33f};
  for (const Case& c : cases) {
    std::unique_ptr<TGUIDIB> m;
    if (c.midi) {
      m = std::make_unique<TLevelMMIDI>(c.lit);
    } else {
      m = std::make_unique<TLevelM>(c.lit);
    }
    ASSERT_EQ(m->Width(), c.bar + 7);
    ASSERT_EQ(m->Height(), 18);
    for (int r = 0; r < 5; ++r) {
      for (int j = 0; j < c.bar; ++j) {
        const TPixel colour = j < c.greenEnd ? c.green : (j < c.yellowEnd ? c.yellow : c.red);
        // Every third column takes the row's full factor and the other two take three quarters of
        // it. For example, row 1 gives 1.5 at column 3 and 1.125 at column 4.
        const float f = j % 3 == 0 ? factors[r] : 0.75f * factors[r];
        // ScaleBrightness keeps the colour's zero top byte, so full alpha is added for the
        // expected opaque pixel.
        ASSERT_EQ(At(*m, 3 + j, 7 + r), 0xFF000000u | ScaleBrightness(colour, f))
            << (c.midi ? "MIDI " : "audio ") << (c.lit ? "lit" : "unlit") << " column " << j << " row " << r;
      }
    }
  }
}

// Row c of the groove (from y = 3, at column 8) stands for c / 92 * 48 dB. For example, row 5 is
// 2.61 dB and red, row 6 is 3.13 dB and yellow, and row 12 is 6.26 dB and green.
TEST_F(WidgetSpriteStructure, VerticalColumnIsRedYellowGreenByDecibelsWithItsOwnUnlitGreen) {
  for (const bool lit : {true, false}) {
    const TLevelMVTPFS column(lit, 100, 48);
    ASSERT_EQ(column.Width(), 18);
    const int n = 92;
    for (int c = 0; c < n; ++c) {
      const double db = static_cast<double>(c) / n * 48;
      const TPixel colour = db < 3 ? (lit ? 0xFF4040u : 0x603030u)
                                   : db < 6 ? (lit ? 0xFFFF40u : 0x606030u) : (lit ? 0x40FF40u : 0x306030u);
      // Unlike the horizontal meters, every row uses factor 1.5, with each third row brighter than
      // the two between.
      const float f = c % 3 == 0 ? 1.5f : 0.75f * 1.5f;
      ASSERT_EQ(At(column, 8, 3 + c), 0xFF000000u | ScaleBrightness(colour, f)) << "row " << c << " lit " << lit;
    }
    EXPECT_EQ(At(column, 14, 50) >> 24, 0u) << "transparent beside the groove";
  }
  // The unlit green of the column is not the horizontal meters' one.
  const TLevelMVTPFS column(false, 100, 48);
  const TLevelM meter(false);
  // Row 93 (c = 90) is green, scaled from 0x306030. The meter's (3, 8) is column 0 of row 1,
  // scaled from 0x306060.
  EXPECT_NE(At(column, 8, 3 + 90), At(meter, 3, 8));
  EXPECT_EQ(At(meter, 3, 8), 0xFF000000u | ScaleBrightness(0x306060u, 1.5f));
}

// Centres of the runs of columns of a row that pass a test.
std::vector<int> RunCentres(const vcl::TBitmap& b, int row, int from, int to, const std::function<bool(TPixel)>& on) {
  std::vector<int> centres;
  int start = -1;
  for (int x = from; x <= to; ++x) {
    // The test is forced false at x == to, so a run reaching to - 1 is still closed and column to
    // itself is never tested.
    const bool hit = x < to && on(At(b, x, row));
    if (hit && start < 0) start = x;
    if (!hit && start >= 0) {
      // The centre rounds down: a run over columns 7 to 9 gives 8, and one over 7 to 8 gives 7.
      centres.push_back((start + x - 1) / 2);
      start = -1;
    }
  }
  return centres;
}

TEST_F(WidgetSpriteStructure, FaderAndMeterScalesAreEvenlySpaced) {
  std::vector<int> marks;
  // Seventeen marks, 8 columns apart, from column 8 to column 136.
  for (int i = 0; i <= 16; ++i) marks.push_back(8 * i + 8);
  // The marks are far brighter than the metal around them.
  const TFader fader(false);
  EXPECT_EQ(RunCentres(fader, 5, 1, 144, [](TPixel p) { return Bright(p) >= 240; }), marks);
  // On the lighter metal every mark shows its own colour.
  const TFader lit(true);
  const TPixel mark = ScaleBrightness(WidgetFaceColor(), 1.45f);
  for (int x : marks) {
    const TPixel p = At(lit, x, 5);
    // The summed channel difference from the expected mark colour may be at most 3.
    EXPECT_LE(std::abs(Red(p) - Red(mark)) + std::abs(Green(p) - Green(mark)) + std::abs(Blue(p) - Blue(mark)), 3) << x;
  }
  const TFaderTP plain;
  // On the plain fader the marks are the only opaque runs of row 6.
  EXPECT_EQ(RunCentres(plain, 6, 0, 145, [](TPixel p) { return (p >> 24) == 255; }), marks);

  for (const bool midi : {false, true}) {
    std::unique_ptr<TGUIDIB> m;
    if (midi) {
      m = std::make_unique<TLevelMMIDI>(true);
    } else {
      m = std::make_unique<TLevelM>(true);
    }
    std::vector<int> ticks;
    // Ticks at i / 36 of 200 columns, offset by the bar's start at column 3. For example, i = 1
    // gives 9 and i = 2 gives 14. The MIDI meter stops at i = 18, which is column 103.
    for (int i = 0; i <= (midi ? 18 : 36); ++i) ticks.push_back(static_cast<int>(std::nearbyint(i / 36.0 * 200)) + 3);
    EXPECT_EQ(RunCentres(*m, 5, 1, m->Width() - 1, [](TPixel p) { return Bright(p) >= 232; }), ticks) << midi;
    // 200 / 36 is about 5.56, so rounding leaves gaps of 5 or 6 only.
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_TRUE(ticks[i] - ticks[i - 1] == 5 || ticks[i] - ticks[i - 1] == 6);
  }
}

TEST_F(WidgetSpriteStructure, LevelBoxScaleThinsItsTicksAndLabels) {
  struct Case {
    int height, channels, range;
  };
  const Case cases[] = {{160, 4, 48}, {160, 2, 96}, {70, 2, 96}, {300, 2, 24}, {120, 3, 96}};
  for (const Case& c : cases) {
    const TLevelBox box(c.height, c.channels, c.range, true);
    ASSERT_EQ(box.Width(), c.channels * 12 + 20);
    ASSERT_EQ(box.Height(), c.height);
    EXPECT_EQ(box.ScaleTop, 31);
    EXPECT_EQ(box.ScaleHeight, c.height - 54);
    const ScaleMarks want = ExpectedScale(c.height, c.range);
    // Ticks, seen between the first two meter columns.
    std::vector<int> ticks;
    // A tick is any row of column 31, between rows 29 and height - 19, darker than 160.
    for (int y = 29; y < c.height - 18; ++y) {
      if (Bright(At(box, 31, y)) < 160) ticks.push_back(y);
    }
    EXPECT_EQ(ticks, want.ticks) << c.height << " " << c.range;
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 3);
    for (std::size_t i = 1; i < want.labels.size(); ++i) {
      EXPECT_GE(want.labels[i].second - want.labels[i - 1].second, 18);
    }
    // Label text left of the ticks lies within its rows, 12 high from 4
    // above its tick, and every label shows.
    std::vector<int> darkRows;
    // A row counts as dark if any of columns 4 to 15 is darker than 150. One hit is enough, hence
    // the break.
    for (int y = 18; y < c.height - 18; ++y) {
      for (int x = 4; x < 16; ++x) {
        if (Bright(At(box, x, y)) < 150) {
          darkRows.push_back(y);
          break;
        }
      }
    }
    // Each dark row must fall in some label's 12-row band.
    for (int y : darkRows) {
      EXPECT_TRUE(std::any_of(want.labels.begin(), want.labels.end(),
                              [y](const auto& l) { return y >= l.second - 4 && y < l.second + 8; }))
          << "dark row " << y << " outside the labels, height " << c.height;
    }
    // And each expected label must darken at least one row of its band.
    for (const auto& [db, row] : want.labels) {
      EXPECT_TRUE(std::any_of(darkRows.begin(), darkRows.end(), [row](int y) { return y >= row - 4 && y < row + 8; }))
          << "label " << -db << " missing";
    }
  }
}

TEST_F(WidgetSpriteStructure, SelectorLabelsStayInTheirRows) {
  for (const bool centred : {false, true}) {
    for (int down = 0; down <= 1; ++down) {
      for (int k = 0; k < (centred ? 17 : 10); ++k) {
        std::unique_ptr<TGUIDIB> b;
        if (centred) {
          b = std::make_unique<TSelectBtnM>(k, down == 1);
        } else {
          b = std::make_unique<TSelectBtn>(k, down == 1);
        }
        // The same bands as the text boxes in Sheets: 12 rows from row 3 for TSelectBtn, 10 rows
        // from row 5 for TSelectBtnM, one row lower when down.
        const int top = (centred ? 5 : 3) + down;
        const int bottom = centred ? top + 10 : top + 12;
        int inside = 0;
        for (int y = 1; y < 17; ++y) {
          for (int x = 1; x < 19; ++x) {
            const TPixel p = At(*b, x, y);
            // Black text when up, red when down, on light metal.
            const bool text = down ? (Red(p) - Blue(p) > 40) : Bright(p) < 150;
            if (!text) continue;
            ASSERT_TRUE(y >= top && y < bottom) << k << " down " << down << " at " << x << "," << y;
            ++inside;
          }
        }
        // At least six text pixels are needed, so a blank label cannot pass the row check.
        EXPECT_GT(inside, 5) << k << " down " << down;
      }
    }
  }
}

TEST_F(WidgetSpriteStructure, CapsLampsAndSwitches) {
  // The cap of kind 9 (">") is grey; the others take their lamp colour.
  const TPRMSButton grey(9, false);
  const TPixel cap = At(grey, 14, 12);  // the cap's shadow edge
  // Grey here means the three channels lie within 1 of each other.
  EXPECT_LE(std::abs(Red(cap) - Green(cap)), 1);
  EXPECT_LE(std::abs(Green(cap) - Blue(cap)), 1);
  const TPRMSButton record(1, false);
  EXPECT_GT(Red(At(record, 14, 12)) - Blue(At(record, 14, 12)), 30);
  // Buttons on a plain face know only six lamp colours: kind 6 is grey there.
  const TPRMSButton metal6(6, false);
  const TPRMSButtonTP plain6(6, false, WidgetFaceColor());
  // On metal, kind 6 has a green cap; on the plain face, the same kind is grey.
  EXPECT_GT(Green(At(metal6, 14, 12)) - Red(At(metal6, 14, 12)), 30);
  EXPECT_LE(std::abs(Green(At(plain6, 14, 12)) - Red(At(plain6, 14, 12))), 1);

  // Soft switch: no glow and a grey key at State 0 or below.
  for (const int state : {-1, 0, 1, 2}) {
    const TSoftSW sw(state, WidgetFaceColor());
    const TPixel key = At(sw, 8, 8);
    EXPECT_EQ(key >> 24, 255u);
    if (state > 0) {
      // Column 1 lies outside the key, so nonzero alpha there shows the glow.
      EXPECT_GT(At(sw, 1, 8) >> 24, 0u) << "glow";
      EXPECT_GT(Red(key) - Blue(key), 20);
    } else {
      EXPECT_EQ(At(sw, 1, 8) >> 24, 0u) << "no glow";
      EXPECT_LE(std::abs(Red(key) - Blue(key)), 1);
    }
  }

  // A lamp composited at (x, y) is centred there.
  for (const bool lit : {false, true}) {
    const TLED led(9, 12, 0xC04040u, lit);
    // DrawTo subtracts this origin, so drawing at (20, 20) puts the sprite's top-left corner at
    // (14, 14).
    EXPECT_EQ(led.OriginX, 6);
    EXPECT_EQ(led.OriginY, 6);
    TGUIDIB canvas(40, 40);
    led.DrawTo(&canvas, 20, 20);
    // Alpha-weighted centroid of the canvas, which must lie within a pixel of (20, 20).
    double sx = 0, sy = 0, sum = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const double a = static_cast<double>(At(canvas, x, y) >> 24);
        sx += a * x;
        sy += a * y;
        sum += a;
      }
    }
    // Guards the divisions below against a lamp that drew nothing.
    ASSERT_GT(sum, 0);
    EXPECT_NEAR(sx / sum, 20, 1.0);
    EXPECT_NEAR(sy / sum, 20, 1.0);
  }
}

}  // namespace
}  // namespace tw
