// The colour arithmetic of the widget kit: compositing, blending, HSV,
// brightness and noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "widgets/fdib.h"

namespace tw {
namespace {

// The expected values fit each channel becoming (src·a + dest·(256 − a)) / 256 truncated, a being
// the source alpha: opaque red over black gives 255·255/256 → 254, over white 255·255/256 +
// 255·1/256 = 255; the result keeps the larger alpha.
TEST(WidgetColour, BlendPixelUsesTheStepsOf256AndKeepsTheLargerAlpha) {
  struct Case {
    TPixel dest, src, want;
    const char* what;
  };
  const Case cases[] = {
      {0x00000000u, 0xFFFF0000u, 0xFFFE0000u, "opaque red over black gives 254"},
      {0x00FFFFFFu, 0xFFFF0000u, 0xFFFF0000u, "opaque red over white keeps 255"},
      {0x00FFFFFFu, 0xFF000000u, 0xFF000000u, "opaque black over white"},
      {0x80123456u, 0x00FFFFFFu, 0x80123456u, "alpha 0 changes nothing"},
      {0x80000000u, 0x40FFFFFFu, 0x803F3F3Fu, "a quarter of white; the destination's alpha is larger"},
      {0x10FF00FFu, 0xC000FF00u, 0xC03FBF3Fu, "channels blend apart, no carry"},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendPixel(c.dest, c.src), c.want) << c.what;
}

// t is limited to 0..1 and NaN acts as 0; t = 0.25 from red to blue gives red 255·0.75 = 191.25 →
// 0xBF and blue 63.75 → 0x3F, and the top byte comes from c1 even when c2's differs.
TEST(WidgetColour, BlendColorClampsTAndKeepsTheFirstTopByte) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    TPixel c1, c2;
    float t;
    TPixel want;
  };
  const Case cases[] = {
      {0xAA102030u, 0x00F0E0D0u, 1.5f, 0xAAF0E0D0u},  {0xAA102030u, 0x00F0E0D0u, -1.0f, 0xAA102030u},
      {0xAA102030u, 0x00F0E0D0u, nan, 0xAA102030u},   {0x00000000u, 0x00FFFFFFu, 0.5f, 0x007F7F7Fu},
      {0x00FF0000u, 0x000000FFu, 0.25f, 0x00BF003Fu}, {0x00000000u, 0x55FFFFFFu, 1.0f, 0x00FFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendColor(c.c1, c.c2, c.t), c.want) << std::hex << c.c1 << " " << c.c2 << " " << c.t;
  }
}

TEST(WidgetColour, ScaleBrightnessScalesTheValueAndLimitsIt) {
  struct Case {
    TPixel colour;
    float factor;
    TPixel want;
  };
  const Case cases[] = {
      {0x00808080u, 2.0f, 0x00FFFFFFu},  // 256 becomes 255
      {0x00FF0000u, 0.5f, 0x007F0000u},  // Trunc(127.5)
      {0xAB808080u, 1.0f, 0xAB808080u},  // the top byte stays
      {0x00FF8000u, 0.0f, 0x00000000u},
      {0x00FF8000u, -1.0f, 0x00000000u},  // a negative value is black, not a wrapped byte
      {0x000000FFu, 1e30f, 0x000000FFu},  // the value is limited, the hue kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleBrightness(c.colour, c.factor), c.want) << std::hex << c.colour << " x " << c.factor;
  }
}

TEST(WidgetColour, HsvOfGreysAndPrimariesAndTheRoundTrip) {
  int h = -1, s = -1, v = -1;
  RGBToHSV(255, 255, 255, h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(v, 255);
  int r = -1, g = -1, b = -1;
  HSVToRGB(200, 0, 77, r, g, b);
  EXPECT_EQ(r, 77);
  EXPECT_EQ(g, 77);
  EXPECT_EQ(b, 77);

  struct Case {
    int r, g, b, h, s, v;
  };
  // Row 200,100,50 works out as v = 200, s = 150·255/200 = 191, h = 60·(100 − 50)/150 = 20; for
  // 255,0,128 the hue 60·(−128)/255 truncates to −30 and wraps to 330.
  const Case hues[] = {{255, 0, 0, 0, 255, 255},     {255, 255, 0, 60, 255, 255}, {0, 255, 0, 120, 255, 255},
                       {0, 255, 255, 180, 255, 255}, {0, 0, 255, 240, 255, 255},  {255, 0, 255, 300, 255, 255},
                       {255, 0, 128, 330, 255, 255},   {200, 100, 50, 20, 191, 200}};
  for (const Case& c : hues) {
    RGBToHSV(c.r, c.g, c.b, h, s, v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }

  // Colours all over the cube: the hue stays in 0..359, the largest channel
  // comes back exactly and the others within the integer arithmetic's loss.
  int worst = 0;
  // R steps by 5, so 52·256·256 colours go each way; ASSERT stops at the first colour out of
  // range.
  for (int R = 0; R < 256; R += 5) {
    for (int G = 0; G < 256; ++G) {
      for (int B = 0; B < 256; ++B) {
        RGBToHSV(R, G, B, h, s, v);
        ASSERT_TRUE(h >= 0 && h < 360) << R << "," << G << "," << B;
        HSVToRGB(h, s, v, r, g, b);
        // v is the largest channel, so it returns unchanged; rounding in s and h only moves the
        // smaller channels.
        ASSERT_EQ(std::max({r, g, b}), std::max({R, G, B}));
        worst = std::max({worst, std::abs(r - R), std::abs(g - G), std::abs(b - B)});
      }
    }
  }
  EXPECT_LE(worst, 5);
}

TEST(WidgetColour, NoiseStaysInItsChannelAndFollowsTheSeed) {
  TKitRandom rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Every channel starts at 250 and the noise only pushes it up, so clamping at 255 keeps each
    // in 250..255 and the top byte untouched.
    const TPixel c = AddColorNoise(0x12FAFAFAu, 0x00141414u, false, rng);
    EXPECT_EQ(c >> 24, 0x12u) << "top byte kept";
    for (int shift : {0, 8, 16}) {
      const int ch = static_cast<int>((c >> shift) & 0xFF);
      ASSERT_GE(ch, 250);
      ASSERT_LE(ch, 255) << "clamped, no carry into the next channel";
    }
    // Only red has a range here; mono noise adds one value, the mean of the three draws, to every
    // channel, and with green and blue drawing 0 that mean stays at most 254/3 = 84.
    const TPixel mono = AddColorNoise(0x00102030u, 0x00FF0000u, true, rng);
    const int add = static_cast<int>((mono >> 16) & 0xFF) - 0x10;
    EXPECT_EQ(mono, (static_cast<TPixel>(0x10 + add) << 16) | (static_cast<TPixel>(0x20 + add) << 8) |
                        static_cast<TPixel>(0x30 + add))
        << "the mean of the three draws on every channel";
    EXPECT_LE(add, 254 / 3);
  }
  // Range 0 adds nothing; each call draws red, green and blue even then.
  TKitRandom a(99), b(99);
  EXPECT_EQ(AddColorNoise(0x00405060u, 0, false, a), 0x00405060u);
  // Random(1) always gives 0 but still advances the state, so three such calls match the three
  // draws of a zero-range noise call.
  b.Random(1);
  b.Random(1);
  b.Random(1);
  EXPECT_EQ(a.State(), b.State());

  // Scaled noise: factor 0 adds nothing, large factors clamp per channel.
  TKitRandom c(5);
  EXPECT_EQ(AddColorNoiseScaled(0x00405060u, 0x00FFFFFFu, 0.0f, c), 0x00405060u);
  for (int i = 0; i < 200; ++i) {
    // With factor 1000 each 0xF0 channel saturates upward, and the zero alpha stays zero.
    const TPixel s = AddColorNoiseScaled(0x00F0F0F0u, 0x00FFFFFFu, 1000.0f, c);
    ASSERT_EQ(s & 0xFF000000u, 0u);
    for (int shift : {0, 8, 16}) ASSERT_GE(static_cast<int>((s >> shift) & 0xFF), 0xF0);
  }
}

TEST(WidgetColour, TheKitGeneratorRepeatsAfterTheSameSeed) {
  TKitRandom a(1234), b(1234), c(1235);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const int x = a.Random(10000);
    EXPECT_EQ(x, b.Random(10000));
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 10000);
    // Seed 1235 must give a different number at least once in 100 draws.
    differs = differs || x != c.Random(10000);
  }
  EXPECT_TRUE(differs);
  // Any limit below 2 yields 0.
  EXPECT_EQ(a.Random(0), 0);
  EXPECT_EQ(a.Random(-5), 0);
  EXPECT_EQ(a.Random(1), 0);

  // KitRandSeed resets the shared generator that KitRandom() returns, so the same seed repeats the
  // first draw.
  KitRandSeed(42);
  const int first = KitRandom().Random(1000);
  KitRandSeed(42);
  EXPECT_EQ(KitRandom().Random(1000), first);
}

TEST(WidgetColour, SwapRedBlueTurnsAWindowColourIntoAKitColour) {
  // Only the low and third bytes trade places; alpha and green stay.
  EXPECT_EQ(SwapRedBlue(0x00C8D0D4u), 0x00D4D0C8u);
  EXPECT_EQ(SwapRedBlue(0xAA0000FFu), 0xAAFF0000u);
}

}  // namespace
}  // namespace tw
