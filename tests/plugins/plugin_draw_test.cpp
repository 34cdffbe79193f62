// The plug-in editors' drawing additions: the clipping colour scale, feathered
// and bevelled rectangles, capsules, the conical sheen and the tapering line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plugins/common/widgets/plugin_draw.h"
#include "tests/support/sprite_sheet.h"

namespace tw {
namespace {

using vcl::Rect;
using vcl::TRect;

using namespace test;

// A bitmap whose every pixel differs, alpha included.
void Pattern(TGUIDIB& b) {
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      b.ScanLine(y)[x] = static_cast<TPixel>(((x * 7 + y * 3) % 4) << 24) | static_cast<TPixel>(0x102030 + x * 0x0401 + y * 0x050000);
    }
  }
}

TEST(PluginDraw, ScaleColorClipsEachChannelAndKeepsAlpha) {
  struct Case {
    TPixel colour;
    float factor;
    TPixel want;
  };
  const Case cases[] = {
      {0x5A80FF40u, 2.0f, 0x5AFFFF80u},  // past 255 gives 255, no carry into the neighbour
      {0x5A80FF40u, -1.0f, 0x5AFFFFFFu},  // below 0 gives 255 too
      {0x0000FF00u, 2.0f, 0x0000FF00u},  // green saturates alone
      {0x000000FFu, 1.01f, 0x000000FFu},
      {0xFF80FF40u, 0.5f, 0xFF407F20u},   // truncated, not rounded
      {0x00C3C0C0u, 1.3f, 0x00FDF9F9u},
      {0x00828082u, 0.75f, 0x00616061u},
      {0x00123456u, 1.0f, 0x00123456u},
      {0x80123456u, 0.0f, 0x80000000u},
      {0x00000000u, -1.0f, 0x00000000u},  // a zero channel stays 0 (Trunc of -0 is 0)
      {0x00010101u, 1.0e30f, 0x00FFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleColor(c.colour, c.factor), c.want) << std::hex << c.colour << " x " << c.factor;
  }
}

// A rectangle drawn on a bitmap it overhangs changes exactly what it changes
// inside a larger bitmap that holds all of it, each pixel at its own place.
TEST(PluginDraw, RectanglesPastAnEdgeChangeOnlyThePixelsInside) {
  struct Case {
    TRect r;
    const char* what;
  };
  const Case cases[] = {
      {Rect(-3, 2, 6, 8), "past the left edge"},    {Rect(2, -4, 9, 7), "past the top edge"},
      {Rect(5, 1, 14, 8), "past the right edge"},   {Rect(1, 4, 8, 13), "past the bottom edge"},
      {Rect(-5, -5, 16, 15), "past every edge"},    {Rect(12, 2, 20, 8), "wholly outside"},
      {Rect(3, 2, 8, 7), "inside"},
  };
  using Draw = void (*)(TGUIDIB&, const TRect&);
  const std::pair<const char*, Draw> routines[] = {
      {"OpaqueRect", [](TGUIDIB& d, const TRect& r) { d.OpaqueRect(r); }},
      {"SoftRect 3", [](TGUIDIB& d, const TRect& r) { SoftRect(d, r, 3.0f); }},
      {"SoftRect 2.5", [](TGUIDIB& d, const TRect& r) { SoftRect(d, r, 2.5f); }},
      {"BevelRect", [](TGUIDIB& d, const TRect& r) { BevelRect(d, r, 2, 0.8f); }},
  };
  constexpr int kW = 10, kH = 9, kOff = 8;
  for (const auto& [name, draw] : routines) {
    for (const Case& c : cases) {
      TGUIDIB small(kW, kH);
      Pattern(small);
      TGUIDIB big(kW + 2 * kOff, kH + 2 * kOff);
      Fill(big, 0);
      for (int y = 0; y < kH; ++y) std::copy(small.ScanLine(y), small.ScanLine(y) + kW, big.ScanLine(y + kOff) + kOff);
      draw(small, c.r);
      draw(big, Rect(c.r.Left + kOff, c.r.Top + kOff, c.r.Right + kOff, c.r.Bottom + kOff));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          ASSERT_EQ(At(small, x, y), At(big, x + kOff, y + kOff)) << name << " " << c.what << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(PluginDraw, SoftRectRampsFromTheEdgeAndKeepsAlphaBits) {
  struct Case {
    float feather;
    int before;  // alpha already there
  };
  const Case cases[] = {{4.0f, 0}, {3.0f, 0}, {5.0f, 0}, {4.0f, 0x21}, {3.0f, 0x80}};
  for (const Case& c : cases) {
    TGUIDIB d(24, 20);
    Fill(d, static_cast<TPixel>(c.before) << 24 | 0x336699u);
    const TRect r = Rect(2, 3, 22, 18);
    SoftRect(d, r, c.feather);
    const int e = static_cast<int>(c.feather);
    const int nextToInner = static_cast<int>(std::nearbyint((1.0f - 1.0f / c.feather) * 255.0f));
    const int mid = 10;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 24; ++x) {
        ASSERT_EQ(At(d, x, y) & 0x00FFFFFFu, 0x336699u) << "colour kept";
        ASSERT_EQ(AlphaAt(d, x, y) & c.before, c.before) << "bits kept at " << x << "," << y;
        if (!r.Contains(x, y)) {
          ASSERT_EQ(AlphaAt(d, x, y), c.before) << x << "," << y;
        }
      }
    }
    // The outermost ring: about 0.
    for (int x = r.Left; x < r.Right; ++x) {
      EXPECT_EQ(AlphaAt(d, x, r.Top), c.before) << x;
      EXPECT_EQ(AlphaAt(d, x, r.Bottom - 1), c.before) << x;
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
      EXPECT_EQ(AlphaAt(d, r.Left, y), c.before) << y;
      EXPECT_EQ(AlphaAt(d, r.Right - 1, y), c.before) << y;
    }
    // Next to the inner area, on all four sides: 1 - 1/Feather.
    EXPECT_EQ(AlphaAt(d, r.Left + e - 1, mid), nextToInner | c.before);
    EXPECT_EQ(AlphaAt(d, r.Right - e, mid), nextToInner | c.before);
    EXPECT_EQ(AlphaAt(d, 12, r.Top + e - 1), nextToInner | c.before);
    EXPECT_EQ(AlphaAt(d, 12, r.Bottom - e), nextToInner | c.before);
    // The ramp rises step by step; the inner area is opaque.
    for (int x = r.Left + 1; x < r.Left + e; ++x) EXPECT_GT(AlphaAt(d, x, mid) & ~c.before, 0) << x;
    for (int y = r.Top + e; y < r.Bottom - e; ++y) {
      for (int x = r.Left + e; x < r.Right - e; ++x) ASSERT_EQ(AlphaAt(d, x, y), 255) << x << "," << y;
    }
  }
  // SoftEdges is SoftRect over the whole bitmap.
  TGUIDIB a(17, 11);
  TGUIDIB b(17, 11);
  SoftEdges(a, 3.5f);
  SoftRect(b, Rect(0, 0, 17, 11), 3.5f);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 17; ++x) ASSERT_EQ(At(a, x, y), At(b, x, y));
  }
}

TEST(PluginDraw, BevelRectShadesItsBandAndSplitsTheMixedCorners) {
  // R = (2, 2)-(10, 8) in a 12 x 10 bitmap, band 2 wide: D scaled by 0.8,
  // L by 1.25, '.' unchanged (the mixed corners' diagonals and the inside).
  const char* const want[] = {
      "............",
      "............",
      "..DDDDDDD...",
      "..DDDDDD.L..",
      "..DD....LL..",
      "..DD....LL..",
      "..D.LLLLLL..",
      "...LLLLLLL..",
      "............",
      "............",
  };
  const TPixel colours[] = {0x7F64C896u, 0x00C3C0C3u, 0xFFFFFFFFu, 0x00000000u};
  for (const TPixel colour : colours) {
    TGUIDIB d(12, 10);
    Fill(d, colour);
    BevelRect(d, Rect(2, 2, 10, 8), 2, 0.8f);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        const char k = want[y][x];
        const TPixel expected = k == 'D' ? ScaleColor(colour, 0.8f) : k == 'L' ? ScaleColor(colour, 1.25f) : colour;
        ASSERT_EQ(At(d, x, y), expected) << std::hex << colour << std::dec << " at " << x << "," << y << " (" << k << ")";
      }
    }
  }
  // The reverbs' frame darkens its top row by 0.8 and lightens its bottom by 1.25.
  TGUIDIB d(12, 10);
  Fill(d, 0x00646464u);
  BevelRect(d, Rect(2, 2, 10, 8), 2, 0.8f);
  EXPECT_EQ(At(d, 3, 2), 0x00505050u);
  EXPECT_EQ(At(d, 5, 7), 0x007D7D7Du);
}

TEST(PluginDraw, CapsulesAreMirrorSymmetricAcrossTheirLongAxisButNotEndToEnd) {
  const int profile[6] = {0, 149, 242, 242, 149, 0};
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{106, 6}, Case{6, 106}, Case{40, 9}, Case{9, 40}, Case{12, 12}, Case{30, 7}}) {
    TGUIDIB d(c.w, c.h);
    AlphaCapsule(d);
    const bool tall = c.w < c.h;
    // Across the long axis the mask is its own mirror image.
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int mx = tall ? c.w - 1 - x : x;
        const int my = tall ? y : c.h - 1 - y;
        ASSERT_EQ(AlphaAt(d, x, y), AlphaAt(d, mx, my)) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    }
    // The middle is opaque across its whole width.
    const int mid = (tall ? c.h : c.w) / 2;
    for (int i = 0; i < (tall ? c.w : c.h); ++i) {
      EXPECT_EQ(tall ? AlphaAt(d, i, mid) : AlphaAt(d, mid, i), 255) << c.w << "x" << c.h;
    }
  }
  // The 106 x 6 lane: first column empty, the last one the disc's rim; the
  // profile stands in column 1 at the start but in column 105 at the end.
  TGUIDIB lane(106, 6);
  AlphaCapsule(lane);
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(AlphaAt(lane, 0, y), 0) << y;
    EXPECT_EQ(AlphaAt(lane, 1, y), profile[y]) << y;
    EXPECT_EQ(AlphaAt(lane, 105, y), profile[y]) << y;
  }
  // Column 104, the mirror of column 1, is not the profile.
  EXPECT_EQ(AlphaAt(lane, 104, 0), 149);
  // Stood on its end the same holds row by row.
  TGUIDIB post(6, 106);
  AlphaCapsule(post);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(AlphaAt(post, x, 0), 0) << x;
    EXPECT_EQ(AlphaAt(post, x, 1), profile[x]) << x;
    EXPECT_EQ(AlphaAt(post, x, 105), profile[x]) << x;
  }
  // Too small to hold anything: no error.
  TGUIDIB none(0, 0);
  AlphaCapsule(none);
  TGUIDIB one(1, 1);
  AlphaCapsule(one);
  EXPECT_GT(AlphaAt(one, 0, 0), 0);
}

TEST(PluginDraw, ConicalGradientPeaksInTheMiddleOfItsRangeAndHalfATurnBack) {
  const float quarter = 0.785398185f;  // pi / 4
  const TPixel c1 = 0x00204060u;
  const TPixel c2 = 0x00E0C0A0u;
  TGUIDIB d(41, 41);
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 41; ++x) d.ScanLine(y)[x] = static_cast<TPixel>((x + y) & 0xFF) << 24;
  }
  // The range from 45 to 135 degrees (y grows downward: below the centre),
  // and its twin from -135 to -45 (above it).
  ConicalGradient(d, c1, c2, 20.0f, 20.0f, quarter, 3.0f * quarter);
  auto near = [](TPixel a, TPixel b) {
    for (int s = 0; s < 24; s += 8) {
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 1) return false;
    }
    return true;
  };
  struct Case {
    int x, y;
    TPixel want;
    const char* what;
  };
  const Case cases[] = {
      {30, 30, c1, "the start of the range"},     {10, 30, c1, "its end"},
      {20, 35, c2, "its middle"},                 {20, 21, c2, "its middle, next to the centre"},
      {10, 10, c1, "the start half a turn back"}, {30, 10, c1, "its end half a turn back"},
      {20, 5, c2, "the middle half a turn back"}, {35, 20, c1, "outside both: right"},
      {5, 20, c1, "outside both: left"},          {20, 20, c1, "the centre itself"},
  };
  for (const Case& c : cases) {
    const TPixel p = At(d, c.x, c.y);
    EXPECT_TRUE(near(p & 0x00FFFFFFu, c.want)) << c.what << ": " << std::hex << p;
    EXPECT_EQ(p >> 24, static_cast<TPixel>((c.x + c.y) & 0xFF)) << c.what << ": alpha kept";
  }
  // Halfway between an end and the middle the blend is halfway too.
  const TPixel half = At(d, 20 + 8, 20 + 19);  // about 67 degrees
  EXPECT_GT(Red(half), 0x50);
  EXPECT_LT(Red(half), 0xB0);
  // A range of no width is no error: everything takes C1.
  TGUIDIB flat(5, 5);
  ConicalGradient(flat, c1, c2, 2.0f, 2.0f, 1.0f, 1.0f);
  EXPECT_EQ(At(flat, 4, 4), c1);
}

// The number of pixels of a row (or column) that the shape covers.
int Covered(const TGUIDIB& d, int at, bool column) {
  int n = 0;
  const int count = column ? d.Height() : d.Width();
  for (int i = 0; i < count; ++i) n += (column ? AlphaAt(d, at, i) : AlphaAt(d, i, at)) > 0;
  return n;
}

TEST(PluginDraw, AlphaLineExNarrowsFromTheFirstWidthToTheSecond) {
  struct Case {
    float x1, y1, x2, y2, w1, w2;
    const char* what;
  };
  const Case cases[] = {
      {5, 20, 55, 20, 16, 2, "horizontal, narrowing"}, {55, 20, 5, 20, 2, 16, "horizontal, drawn backward"},
      {20, 5, 20, 55, 16, 2, "vertical, narrowing"},   {20, 55, 20, 5, 2, 16, "vertical, drawn backward"},
  };
  for (const Case& c : cases) {
    TGUIDIB d(60, 60);
    AlphaLineEx(d, c.x1, c.y1, c.x2, c.y2, c.w1, c.w2, 1.0f);
    const bool vertical = c.x1 == c.x2;
    // Across the segment, going from the wide end to the narrow one, the
    // covered run never grows, and matches the width at both ends.
    const int wide = static_cast<int>(c.w1 > c.w2 ? (vertical ? c.y1 : c.x1) : (vertical ? c.y2 : c.x2));
    const int narrow = static_cast<int>(c.w1 > c.w2 ? (vertical ? c.y2 : c.x2) : (vertical ? c.y1 : c.x1));
    int last = 1 << 20;
    for (int p = wide; p <= narrow; ++p) {
      const int run = Covered(d, p, !vertical);
      ASSERT_LE(run, last) << c.what << " at " << p;
      last = run;
    }
    EXPECT_EQ(Covered(d, wide, !vertical), 15) << c.what;  // half width 8: distances up to 7
    EXPECT_EQ(Covered(d, narrow, !vertical), 1) << c.what;
    // The axis itself is opaque all along (the narrow tip, one pixel wide,
    // may lose a step to the rounding of the perpendicular's foot).
    for (int p = wide; p <= narrow; ++p) {
      EXPECT_GE(vertical ? AlphaAt(d, 20, p) : AlphaAt(d, p, 20), 254) << c.what << " at " << p;
    }
  }
  // A vertical segment is the horizontal one turned, within one step of
  // coverage: the slope of 1e11 keeps the foot of the perpendicular.
  TGUIDIB h(60, 60);
  TGUIDIB v(60, 60);
  AlphaLineEx(h, 5, 20, 55, 20, 16, 2, 1.0f);
  AlphaLineEx(v, 20, 5, 20, 55, 16, 2, 1.0f);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 60; ++x) ASSERT_NEAR(AlphaAt(h, x, y), AlphaAt(v, y, x), 1) << x << "," << y;
  }
  // Coverage adds up to at most 255; a point is a disc; far away is nothing.
  TGUIDIB d(20, 20);
  AlphaLineEx(d, 3, 3, 15, 15, 6, 6, 2.0f);
  AlphaLineEx(d, 3, 3, 15, 15, 6, 6, 2.0f);
  EXPECT_EQ(AlphaAt(d, 9, 9), 255);
  TGUIDIB dot(20, 20);
  AlphaLineEx(dot, 10, 10, 10, 10, 8, 8, 1.0f);
  EXPECT_EQ(AlphaAt(dot, 10, 10), 255);
  EXPECT_EQ(AlphaAt(dot, 10, 13), AlphaAt(dot, 13, 10));
  EXPECT_EQ(AlphaAt(dot, 10, 15), 0);
  AlphaLineEx(dot, -500, -500, -400, -450, 8, 2, 1.0f);
  AlphaLineEx(dot, 1e30f, 0, 2e30f, 5, 8, 2, 1.0f);
}

}  // namespace
}  // namespace tw
