#pragma once
// The off-screen bitmap of the widget kit and its colour arithmetic.
//
// Pixels are 32-bit words 0xAARRGGBB (alpha in the top byte, then red, green,
// blue), read and written through the bitmap's scan lines. A colour argument
// is such a word with a zero top byte; a colour of the window layer (0x00BBGGRR)
// has its red and blue bytes exchanged first (SwapRedBlue).
//
// Random textures draw from a small seedable generator per thread, so that a
// sprite drawn after the same seed is the same, pixel for pixel.

#include <cstdint>

#include "platform/vcl/graphics.h"
#include "widgets/pixel_math.h"

namespace tw {

// A pixel 0xAARRGGBB, or a colour 0x00RRGGBB.
using TPixel = std::uint32_t;

// Linear congruential generator; Random(n) is uniform over 0 .. n - 1 (0 for
// n <= 0), the next state's high bits scaled to the range.
class TKitRandom {
 public:
  explicit TKitRandom(std::uint32_t seed = 0) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t State() const { return state_; }
  int Random(int n) {
    state_ = state_ * 1664525u + 1013904223u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<std::uint64_t>(state_) * static_cast<std::uint32_t>(n)) >> 32);
  }

 private:
  std::uint32_t state_;
};

// The generator the kit's textures draw from (one per thread; seed 0 until
// KitRandSeed is called).
TKitRandom& KitRandom();
void KitRandSeed(std::uint32_t seed);

// Exchanges the red and blue bytes; the top byte stays.
constexpr TPixel SwapRedBlue(TPixel c) {
  return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// Integer HSV: H 0..359, S and V 0..255.
void RGBToHSV(int R, int G, int B, int& H, int& S, int& V);
void HSVToRGB(int H, int S, int V, int& R, int& G, int& B);

// Src composited over Dest by Src's alpha a: each colour channel
// (Dest * (256 - a) + Src * a) >> 8, alpha the larger of the two.
inline TPixel BlendPixel(TPixel Dest, TPixel Src) {
  const std::uint32_t a = Src >> 24;
  const std::uint32_t na = 256 - a;
  // Red and blue together, then green: neither product reaches the next field.
  const std::uint32_t rb = (((Dest & 0x00FF00FFu) * na + (Src & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
  const std::uint32_t g = (((Dest & 0x0000FF00u) * na + (Src & 0x0000FF00u) * a) >> 8) & 0x0000FF00u;
  const std::uint32_t da = Dest >> 24;
  return ((da > a ? da : a) << 24) | rb | g;
}

// T clamped to 0..1 (NaN counts as 0); each channel Trunc((1 - T) * C1 + T * C2);
// the top byte of C1.
inline TPixel BlendColor(TPixel C1, TPixel C2, float T) {
  using namespace kit;
  if (!(T > 0.0f)) T = 0.0f;  // NaN too
  if (T > 1.0f) T = 1.0f;
  const float u = 1.0f - T;
  const int r = TruncF(u * static_cast<float>(RedOf(C1)) + T * static_cast<float>(RedOf(C2)));
  const int g = TruncF(u * static_cast<float>(GreenOf(C1)) + T * static_cast<float>(GreenOf(C2)));
  const int b = TruncF(u * static_cast<float>(BlueOf(C1)) + T * static_cast<float>(BlueOf(C2)));
  return (C1 & 0xFF000000u) | PackRGB(Clamp255(r), Clamp255(g), Clamp255(b));
}

// Value scaled in HSV (Trunc, limited to 0..255); hue, saturation and the top byte kept.
TPixel ScaleBrightness(TPixel Color, float Factor);

// Random(Range channel) added to each channel of Color (drawn red, green, blue),
// limited to 255; with Mono every channel takes the mean of the three draws.
inline TPixel AddColorNoise(TPixel Color, TPixel Range, bool Mono, TKitRandom& Rng = KitRandom()) {
  using namespace kit;
  int r = Rng.Random(RedOf(Range));
  int g = Rng.Random(GreenOf(Range));
  int b = Rng.Random(BlueOf(Range));
  if (Mono) r = g = b = (r + g + b) / 3;
  return (Color & 0xFF000000u) |
         PackRGB(Clamp255(RedOf(Color) + r), Clamp255(GreenOf(Color) + g), Clamp255(BlueOf(Color) + b));
}

// Each channel Round(Random(Range channel) * Factor + channel), limited to 0..255.
inline TPixel AddColorNoiseScaled(TPixel Color, TPixel Range, float Factor, TKitRandom& Rng = KitRandom()) {
  using namespace kit;
  const int r = Rng.Random(RedOf(Range));
  const int g = Rng.Random(GreenOf(Range));
  const int b = Rng.Random(BlueOf(Range));
  auto channel = [Factor](int noise, int c) {
    return Clamp255(RoundF(static_cast<float>(noise) * Factor + static_cast<float>(c)));
  };
  return (Color & 0xFF000000u) | PackRGB(channel(r, RedOf(Color)), channel(g, GreenOf(Color)), channel(b, BlueOf(Color)));
}

// A 32-bit bitmap that composites itself onto another bitmap. Every object of
// the kit is a TGUIDIB or a widget, so the constructor is for them only.
class TFDIB : public vcl::TBitmap {
 public:
  // The hot spot: DrawTo subtracts it from the position it is given.
  std::int32_t OriginX = 0;
  std::int32_t OriginY = 0;

  // Every pixel transparent black.
  void ClearPixels();
  // Composites the whole bitmap onto Dest (a 32-bit bitmap) with its top-left
  // corner at (X - OriginX, Y - OriginY), clipped to Dest, pixel by BlendPixel.
  virtual void DrawTo(vcl::TBitmap* Dest, int X, int Y) const;
  // Every pixel's alpha := Trunc(alpha * Factor), limited to 0..255; colour kept.
  void ScaleAlpha(float Factor);

 protected:
  TFDIB(int W, int H);
};

}  // namespace tw
