// The bitmap and drawing primitives of the widget kit: compositing with
// clipping and hot spot, shapes into alpha, colours under alpha, text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "widgets/guidib.h"
#include "tests/support/sprite_sheet.h"

namespace tw {
namespace {

using vcl::Rect;
using vcl::TRect;

using test::AlphaAt;
using test::At;
using test::Fill;

// A 4 x 3 sprite of distinct opaque pixels.
TPixel NumberedPixel(int x, int y) { return 0xFF000000u | static_cast<TPixel>((x + 1) * 0x30 << 16 | (y + 1) * 0x40); }
// Resizes s to 4 × 3 and fills it through ScanLine, so every test starts from the same distinct
// opaque pixels.
void Number(TGUIDIB& s) {
  s.NewSize(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) s.ScanLine(y)[x] = NumberedPixel(x, y);
  }
}

TEST(WidgetPrimitives, DrawToClipsToTheDestinationAndHonoursTheHotSpot) {
  struct Case {
    int x, y, originX, originY;
    const char* what;
  };
  // Case 6,4 with hot spot 2,1 puts the sprite's top-left at 4,3: the position names where the hot
  // spot lands.
  const Case cases[] = {
      {3, 2, 0, 0, "inside"},
      {-2, -1, 0, 0, "over the left and top edges: a region of the source is cut out"},
      {8, 6, 0, 0, "over the right and bottom edges"},
      {-4, 0, 0, 0, "wholly left"},
      {10, 0, 0, 0, "wholly right"},
      {0, -3, 0, 0, "wholly above"},
      {0, 8, 0, 0, "wholly below"},
      {5, 5, 5, 5, "hot spot 5, 5 at 5, 5 lands at 0, 0"},
      {6, 4, 2, 1, "placed by its hot spot"},
      {-2147483647 - 1, 2147483647, 0, 5, "far away, no overflow"},
  };
  for (const Case& c : cases) {
    TGUIDIB sprite(4, 3);
    Number(sprite);
    sprite.OriginX = c.originX;
    sprite.OriginY = c.originY;
    TGUIDIB dest(10, 8);
    Fill(dest, 0x00FFFFFFu);
    sprite.DrawTo(&dest, c.x, c.y);
    // The reference works in long long: for the far case x − left reaches 0 − (−2147483648), which
    // int cannot hold.
    const long long left = static_cast<long long>(c.x) - c.originX;
    const long long top = static_cast<long long>(c.y) - c.originY;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 10; ++x) {
        const long long sx = x - left;
        const long long sy = y - top;
        const bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
        // Covered pixels are white blended with the opaque sprite pixel, so the expectation
        // carries BlendPixel's 256-step rounding rather than a plain copy.
        const TPixel want = covered ? BlendPixel(0x00FFFFFFu, At(sprite, static_cast<int>(sx), static_cast<int>(sy)))
                                    : 0x00FFFFFFu;
        ASSERT_EQ(At(dest, x, y), want) << c.what << " at " << x << "," << y;
      }
    }
  }
  // No destination, or an empty one, is no error.
  TGUIDIB sprite(4, 3);
  Number(sprite);
  // A null destination, an empty destination and an empty source each return without drawing; the
  // check after shows the sprite itself was left alone.
  sprite.DrawTo(nullptr, 0, 0);
  TGUIDIB empty(0, 0);
  sprite.DrawTo(&empty, 0, 0);
  empty.DrawTo(&sprite, 0, 0);
  EXPECT_EQ(At(sprite, 0, 0), NumberedPixel(0, 0));
}

TEST(WidgetPrimitives, DrawToOntoItselfReadsTheUnchangedPixels) {
  TGUIDIB s(4, 3);
  Number(s);
  // Drawn one pixel to the right onto itself, pixel x must blend the original pixel x − 1, not one
  // already overwritten by this same call.
  s.DrawTo(&s, 1, 0);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(At(s, 0, y), NumberedPixel(0, y));
    for (int x = 1; x < 4; ++x) EXPECT_EQ(At(s, x, y), BlendPixel(NumberedPixel(x, y), NumberedPixel(x - 1, y)));
  }
}

TEST(WidgetPrimitives, CreationClearsAndOpaqueRectStaysInside) {
  TGUIDIB d(5, 4);
  EXPECT_EQ(d.PixelFormat(), vcl::pf32bit);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) ASSERT_EQ(At(d, x, y), 0u);
  }
  Fill(d, 0x00123456u);
  // Clipped to the 5 × 4 bitmap, Rect(3, −2, 9, 2) covers x 3..4 and y 0..1; only those pixels
  // gain alpha 255, their colour unchanged.
  d.OpaqueRect(Rect(3, -2, 9, 2));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(At(d, x, y), (x >= 3 && y < 2 ? 0xFF000000u : 0u) | 0x00123456u) << x << "," << y;
    }
  }
  d.OpaqueRect(Rect(4, 3, 1, 1));  // reversed: empty
  EXPECT_EQ(AlphaAt(d, 2, 2), 0);
  d.MakeOpaque();
  EXPECT_EQ(At(d, 0, 3), 0xFF123456u);
  d.NewSize(2, 2);
  EXPECT_EQ(d.Width(), 2);
  EXPECT_EQ(At(d, 1, 1), 0u) << "NewSize clears";
  // A negative width leaves an empty bitmap, and the drawing calls after it must not fail on it.
  d.NewSize(-3, 2);  // nothing to draw on, and no error
  d.MakeOpaque();
  d.AlphaCircleFit(1);
  d.BevelFrame(1, 2);
  EXPECT_TRUE(d.Empty());
}

TEST(WidgetPrimitives, ScaleAlphaTruncatesAndKeepsTheColour) {
  TGUIDIB d(3, 1);
  d.ScanLine(0)[0] = 0xFF102030u;
  d.ScanLine(0)[1] = 0x03405060u;
  d.ScanLine(0)[2] = 0x80708090u;
  // Alpha is multiplied and truncated: 255 → 127.5 → 127, 3 → 1, 128 → 64; the colour bytes stay.
  d.ScaleAlpha(0.5f);
  EXPECT_EQ(At(d, 0, 0), 0x7F102030u);
  EXPECT_EQ(At(d, 1, 0), 0x01405060u);
  EXPECT_EQ(At(d, 2, 0), 0x40708090u);
  // 127·100 would be 12700; the result is limited to 255.
  d.ScaleAlpha(100.0f);
  EXPECT_EQ(At(d, 0, 0), 0xFF102030u) << "limited to 255";
}

TEST(WidgetPrimitives, BevelFrameCorners) {
  const TPixel light = 0xFF00AA11u;
  const TPixel shadow = 0xFF2200BBu;
  TGUIDIB one(1, 1);
  // The drawn pixel gets alpha 255 whatever the colours' top bytes hold, so 0x55 and 0x00 there do
  // not show.
  one.BevelFrame(0x5500AA11u, 0x002200BBu);  // top bytes of colours are not alpha
  EXPECT_EQ(At(one, 0, 0), light) << "1 x 1: one opaque pixel of the light colour";

  TGUIDIB row(3, 1);
  row.BevelFrame(light, shadow);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(At(row, x, 0), light) << "one pixel high: all light";

  TGUIDIB d(4, 3);
  Fill(d, 0x00777777u);
  d.BevelFrame(light, shadow);
  // Top row and left column take light, bottom row and right column shadow; the top row wins the
  // top-right corner and the bottom row the bottom-left.
  EXPECT_EQ(At(d, 0, 0), light);
  EXPECT_EQ(At(d, 3, 0), light) << "top-right corner";
  EXPECT_EQ(At(d, 0, 2), shadow) << "bottom-left corner";
  EXPECT_EQ(At(d, 3, 2), shadow);
  EXPECT_EQ(At(d, 0, 1), light);
  EXPECT_EQ(At(d, 3, 1), shadow);
  EXPECT_EQ(At(d, 1, 1), 0x00777777u) << "inside untouched";
  EXPECT_EQ(At(d, 2, 1), 0x00777777u);
}

TEST(WidgetPrimitives, AlphaCircleEdges) {
  TGUIDIB d(21, 21);
  Fill(d, 0x00336699u);
  d.AlphaCircle(10, 10, 5, 1);
  struct Case {
    int x, y, alpha;
  };
  // Alpha is (radius − distance) / edge · 255, truncated and limited: 14,11 lies √17 = 4.123 away,
  // giving 0.877·255 = 223; 13,13 at √18 = 4.243 gives 193.
  const Case cases[] = {
      {10, 10, 255},  // centre
      {14, 10, 255},  // d = 4: Trunc((5 - 4) * 255)
      {14, 11, 223},  // d = 4.123: Trunc(0.877 * 255)
      {13, 13, 193},  // d = 4.243
      {15, 10, 0},    // d = 5: outside
      {5, 10, 0},
      {10, 15, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AlphaAt(d, c.x, c.y), c.alpha) << c.x << "," << c.y;
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) ASSERT_EQ(At(d, x, y) & 0x00FFFFFFu, 0x00336699u) << "alpha only";
  }

  // An edge wider than the radius: a glow with no solid core, until a second
  // one adds up.
  TGUIDIB glow(21, 21);
  // Radius 6 with edge 9 never reaches 255: the centre gets 6/9·255 = 170.
  glow.AlphaCircle(10, 10, 6, 9);
  int peak = 0;
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) peak = std::max(peak, AlphaAt(glow, x, y));
  }
  EXPECT_EQ(peak, 170) << "Trunc(6 * 255 / 9) at the centre";
  // A second pass adds its alpha to the first: 170 + 170 is limited to 255.
  glow.AlphaCircle(10, 10, 6, 9);
  EXPECT_EQ(AlphaAt(glow, 10, 10), 255);

  // Partly outside the bitmap: only the inside is visited.
  TGUIDIB corner(4, 4);
  corner.AlphaCircle(0, 0, 3, 1);
  EXPECT_EQ(AlphaAt(corner, 0, 0), 255);
  EXPECT_EQ(AlphaAt(corner, 3, 0), 0);
  corner.AlphaCircle(std::numeric_limits<float>::quiet_NaN(), 1e30f, 1e30f, 0);  // no crash
}

TEST(WidgetPrimitives, AlphaCircleFitSpansTheWidth) {
  TGUIDIB d(18, 18);
  d.AlphaCircleFit(1);
  // Centre (9, 9), radius 8.5: column 0 lies outside, columns 1 and 17 on the rim.
  EXPECT_EQ(AlphaAt(d, 0, 9), 0);
  // Column 1 is 8 from the centre: (8.5 − 8)·255 = 127.5 → 127; column 2 at 7 gives 382, limited
  // to 255; 1,1 lies √128 ≈ 11.3 away.
  EXPECT_EQ(AlphaAt(d, 1, 9), 127);
  EXPECT_EQ(AlphaAt(d, 2, 9), 255);
  EXPECT_EQ(AlphaAt(d, 17, 9), 127);
  EXPECT_EQ(AlphaAt(d, 9, 9), 255);
  EXPECT_EQ(AlphaAt(d, 1, 1), 0);
}

TEST(WidgetPrimitives, AlphaLineIsACapsule) {
  TGUIDIB d(20, 9);
  // Width 5, edge 1 from 4,4 to 15,4: alpha follows the distance to the segment, so beyond the
  // ends it falls off in circles.
  d.AlphaLine(4, 4, 15, 4, 5, 1);
  // half width 2.5: solid within 1.5, rim to 2.5.
  EXPECT_EQ(AlphaAt(d, 10, 4), 255);
  EXPECT_EQ(AlphaAt(d, 10, 5), 255);
  EXPECT_EQ(AlphaAt(d, 10, 6), 127) << "d = 2: (2.5 - 2) * 255";
  EXPECT_EQ(AlphaAt(d, 10, 7), 0);
  EXPECT_EQ(AlphaAt(d, 17, 4), 127) << "round end: 2 beyond the end point";
  EXPECT_EQ(AlphaAt(d, 18, 4), 0);
  // 17,6 is √8 ≈ 2.83 from the end point 15,4, past the half width 2.5, where a square end would
  // still cover it.
  EXPECT_EQ(AlphaAt(d, 17, 6), 0) << "the end is round, not square";
  EXPECT_EQ(AlphaAt(d, 2, 4), 127);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(AlphaAt(d, x, 0), 0);

  // A vertical line and a line of no length (a disc).
  TGUIDIB v(9, 20);
  // Width 3, half width 1.5: one pixel off the axis gives (1.5 − 1)·255 = 127, two give 0.
  v.AlphaLine(4, 15, 4, 4, 3, 1);
  EXPECT_EQ(AlphaAt(v, 4, 10), 255);
  EXPECT_EQ(AlphaAt(v, 5, 10), 127);
  EXPECT_EQ(AlphaAt(v, 6, 10), 0);
  TGUIDIB dot(9, 9);
  // Equal end points make a disc of radius 2.5: 6,4 is 2 away (127), 6,6 is √8 away (0).
  dot.AlphaLine(4, 4, 4, 4, 5, 1);
  EXPECT_EQ(AlphaAt(dot, 4, 4), 255);
  EXPECT_EQ(AlphaAt(dot, 6, 4), 127);
  EXPECT_EQ(AlphaAt(dot, 6, 6), 0);
}

TEST(WidgetPrimitives, ColourPrimitivesKeepTheAlpha) {
  TGUIDIB d(11, 3);
  for (int y = 0; y < 3; ++y) {
    // Alpha x·20 + y differs per pixel and stays below 256 (at most 202), so alphaKept catches any
    // primitive that writes the top byte.
    for (int x = 0; x < 11; ++x) d.ScanLine(y)[x] = static_cast<TPixel>(x * 20 + y) << 24;
  }
  auto alphaKept = [&d] {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 11; ++x) {
        if (AlphaAt(d, x, y) != x * 20 + y) return false;
      }
    }
    return true;
  };
  d.FillColor(0xEE123456u);
  // Pixel 2,1 keeps its alpha 2·20 + 1 = 41 while its colour becomes 0x123456.
  EXPECT_EQ(At(d, 2, 1), static_cast<TPixel>(41u << 24 | 0x123456u)) << "the colour's top byte is no alpha";

  // Horizontal: t = x / 10, constant down the columns, clamped beyond the ends.
  d.LinearGradient(0, 0, 10, 0, 0x000000u, 0x0000FFu);
  for (int x = 0; x < 11; ++x) {
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(At(d, x, y) & 0xFFFFFFu, static_cast<TPixel>(static_cast<float>(x) / 10.0f * 255.0f)) << x;
    }
  }
  // Columns before 2 clamp to the first colour and those after 6 to the second.
  d.LinearGradient(2, 0, 6, 0, 0x000000u, 0x0000FFu);
  EXPECT_EQ(At(d, 0, 0) & 0xFFFFFFu, 0u);
  EXPECT_EQ(At(d, 10, 2) & 0xFFFFFFu, 0xFFu);
  // Diagonal: the colour is constant across the line's perpendicular.
  d.LinearGradient(0, 0, 4, 4, 0x000000u, 0xFFFFFFu);
  EXPECT_EQ(At(d, 3, 1) & 0xFFFFFFu, At(d, 2, 2) & 0xFFFFFFu);
  EXPECT_EQ(At(d, 4, 0) & 0xFFFFFFu, At(d, 2, 2) & 0xFFFFFFu);
  // A line of no length: the first colour everywhere.
  d.LinearGradient(3, 1, 3, 1, 0x00ABCDEFu, 0x00000000u);
  EXPECT_EQ(At(d, 9, 2) & 0xFFFFFFu, 0xABCDEFu);

  // Centre 5,1 and radius 4: 7,1 is half the radius away, giving 0xFF·0.5 = 127.5 → 0x7F; 10,2
  // lies beyond and takes the second colour.
  d.RadialGradient(0x000000u, 0xFF0000u, 5, 1, 4);
  EXPECT_EQ(At(d, 5, 1) & 0xFFFFFFu, 0u) << "centre";
  EXPECT_EQ(At(d, 7, 1) & 0xFFFFFFu, 0x7F0000u) << "half the radius";
  EXPECT_EQ(At(d, 10, 2) & 0xFFFFFFu, 0xFF0000u) << "beyond the radius";
  d.RadialGradient(0x000000u, 0xFF0000u, 5, 1, 0);  // radius 0: no error
  EXPECT_TRUE(alphaKept());

  // This NoiseGradient takes no generator and draws from the shared one, seeded here so the run
  // repeats.
  KitRandSeed(3);
  d.NoiseGradient(0, 0, 10, 0, 0x101010u, 0x101010u, 0x404040u, 0x404040u, true);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) {
      const TPixel c = At(d, x, y);
      const int r = static_cast<int>((c >> 16) & 0xFF);
      ASSERT_EQ(c & 0xFFFFFFu, static_cast<TPixel>(r * 0x010101)) << "mono noise is grey";
      ASSERT_GE(r, 0x10);
      // The gradient is flat at 0x10 and mono noise of range 0x40 adds to it, so every grey stays
      // within 0x10..0x4F.
      ASSERT_LT(r, 0x50);
    }
  }
  d.MetalGradient(0, 0, 11, 3, 0x808080u, 0x808080u, 0x202020u, 0x202020u);
  EXPECT_TRUE(alphaKept());
}

TEST(WidgetPrimitives, TexturesFollowTheSeedAndWithoutNoiseAreTheGradient) {
  TGUIDIB a(40, 6), b(40, 6), plain(40, 6);
  TKitRandom ra(77), rb(77), rc(78);
  // ra and rb start from the same seed, so the two textures must match pixel for pixel.
  a.MetalGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u, 0x303030u, 0x303030u, ra);
  b.MetalGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u, 0x303030u, 0x303030u, rb);
  for (int y = 0; y < 6; ++y) {
    ASSERT_TRUE(std::equal(a.ScanLine(y), a.ScanLine(y) + 40, b.ScanLine(y))) << "same seed, same texture";
  }
  b.MetalGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u, 0x303030u, 0x303030u, rc);
  bool differs = false;
  for (int y = 0; y < 6; ++y) differs = differs || !std::equal(a.ScanLine(y), a.ScanLine(y) + 40, b.ScanLine(y));
  EXPECT_TRUE(differs);

  plain.LinearGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u);
  // With both noise ranges 0 the textures equal the plain LinearGradient, even though ra and rb
  // were already advanced above.
  a.MetalGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u, 0, 0, ra);
  b.NoiseGradient(0, 0, 40, 6, 0x606060u, 0xA0A0A0u, 0, 0, false, rb);
  for (int y = 0; y < 6; ++y) {
    EXPECT_TRUE(std::equal(a.ScanLine(y), a.ScanLine(y) + 40, plain.ScanLine(y)));
    EXPECT_TRUE(std::equal(b.ScanLine(y), b.ScanLine(y) + 40, plain.ScanLine(y)));
  }
}

TEST(WidgetPrimitives, BoundsOfRectangles) {
  struct Case {
    TRect a, b;
    int margin;
    TRect uni, inter;
  };
  // The expected unions fit b being widened by the margin on each side: reversed b normalises to
  // 5,5,20,8, widens by 2 to 3,3,22,10, and joined with a gives 0,0,22,10.
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 20, 8), 0, Rect(0, 0, 20, 10), Rect(5, 5, 10, 8)},
      {Rect(0, 0, 10, 10), Rect(20, 8, 5, 5), 2, Rect(0, 0, 22, 10), Rect(5, 5, 10, 8)},  // b reversed
      {Rect(0, 0, 4, 4), Rect(6, 6, 8, 8), 0, Rect(0, 0, 8, 8), Rect(6, 6, 4, 4)},        // no overlap: empty
  };
  for (const Case& c : cases) {
    TRect r;
    UnionBounds(c.a, c.b, c.margin, r);
    EXPECT_EQ(r, c.uni);
    IntersectBounds(c.a, c.b, r);
    EXPECT_EQ(r, c.inter);
  }
  TRect r;
  // Disjoint rectangles give the reversed Rect(6, 6, 4, 4), which IsEmpty reports as empty.
  IntersectBounds(Rect(0, 0, 4, 4), Rect(6, 6, 8, 8), r);
  EXPECT_TRUE(r.IsEmpty());
}

class WidgetText : public ::testing::Test {
 protected:
  // Text drawing goes through the canvas font, so the application is set up before each test.
  void SetUp() override { vcl::testkit::EnsureApplication(); }

  // Draws s at 2,1 with size 6 in a bold font onto a 30 × 16 bitmap of colour 0x405060 and alpha
  // 0; the caller owns the returned bitmap.
  static std::unique_ptr<TGUIDIB> Text(const std::string& s, int oversample, int blur) {
    auto dib = std::make_unique<TGUIDIB>(30, 16);
    TGUIDIB& d = *dib;
    vcl::TFont* f = d.Canvas()->Font();
    f->SetName("Arial");
    f->SetStyle(vcl::fsBold);
    for (int y = 0; y < 16; ++y) std::fill(d.ScanLine(y), d.ScanLine(y) + 30, 0x00405060u);
    d.AlphaText(2, 1, s, 6, oversample, blur);
    return dib;
  }
  static int Count(const TGUIDIB& d, int alpha) {
    int n = 0;
    for (int y = 0; y < d.Height(); ++y) {
      for (int x = 0; x < d.Width(); ++x) n += AlphaAt(d, x, y) == alpha ? 1 : 0;
    }
    return n;
  }
};

TEST_F(WidgetText, TextStaysInItsBoxAndAddsToTheAlphaOnly) {
  const auto dib = Text("HM", 2, 1);
  const TGUIDIB& d = *dib;
  int covered = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(At(d, x, y) & 0xFFFFFFu, 0x405060u) << "colour kept";
      // No pixel outside the 12 × 12 box at 2,1 may gain alpha.
      const bool inBox = x >= 2 && x < 2 + 12 && y >= 1 && y < 1 + 12;
      if (!inBox) {
        ASSERT_EQ(AlphaAt(d, x, y), 0) << x << "," << y;
      }
      covered += AlphaAt(d, x, y) > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(covered, 20);

  // Coverage adds to what the alpha holds, up to 255.
  const auto twiceDib = Text("HM", 2, 1);
  TGUIDIB& twice = *twiceDib;
  twice.AlphaText(2, 1, "HM", 6, 2, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 30; ++x) {
      // Drawing the same text again doubles each alpha, limited to 255, which shows coverage is
      // added rather than replaced.
      ASSERT_EQ(AlphaAt(twice, x, y), std::min(255, 2 * AlphaAt(d, x, y)));
    }
  }
}

TEST_F(WidgetText, BlurWidensTheStrokesAndReachesFullCoverageSooner) {
  // The window of blur 1 holds 16 samples but is divided by 9: a pixel whose
  // window is only partly covered can reach 255, so the strokes thicken.
  const auto sharpDib = Text("HM", 2, 0);
  const auto softDib = Text("HM", 2, 1);
  const TGUIDIB& sharp = *sharpDib;
  const TGUIDIB& soft = *softDib;
  // Blur gives more fully covered pixels, and at least one pixel reaches 255 only with blur.
  EXPECT_GT(Count(soft, 255), Count(sharp, 255));
  bool soonerFull = false;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 30; ++x) soonerFull = soonerFull || (AlphaAt(soft, x, y) == 255 && AlphaAt(sharp, x, y) < 255);
  }
  EXPECT_TRUE(soonerFull);
}

TEST_F(WidgetText, BadSizesDrawNothing) {
  for (const auto& [size, oversample, blur] :
       {std::tuple{0, 2, 1}, std::tuple{6, 0, 1}, std::tuple{6, 2, -1}, std::tuple{100000, 4, 1}}) {
    TGUIDIB d(10, 10);
    d.AlphaText(0, 0, "A", size, oversample, blur);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        ASSERT_EQ(At(d, x, y), 0u) << size << " " << oversample << " " << blur;
      }
    }
  }
  TGUIDIB d(10, 10);
  d.AlphaText(0, 0, "", 6, 2, 1);
  // An empty string and a box wholly outside the bitmap draw nothing and must not fail.
  d.AlphaText(-100, 50, "A", 6, 2, 1);  // box outside the bitmap
  EXPECT_EQ(At(d, 0, 0), 0u);
}

}  // namespace
}  // namespace tw
