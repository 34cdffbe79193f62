#pragma once
// Number conversions of the widget kit: Round (halves to the even neighbour)
// and Trunc that saturate instead of overflowing and take NaN as 0, the byte
// fields of a pixel, and the clip of a shape's box to a bitmap.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tw::kit {

inline int SaturateInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Round to the nearest integer, halves to the even one.
inline int RoundI(double v) { return SaturateInt(std::nearbyint(v)); }
inline int RoundF(float v) {
  // Below 2^22 adding 1.5 * 2^23 leaves no fraction: the sum is rounded to the
  // nearest integer, halves to even, as nearbyint does, without a library call.
  if (std::fabs(v) < 4194304.0f) return static_cast<int>((v + 12582912.0f) - 12582912.0f);
  return SaturateInt(static_cast<double>(std::nearbyint(v)));
}
// Drop the fraction.
inline int TruncI(double v) { return SaturateInt(v); }
inline int TruncF(float v) {
  if (v > -2.0e9f && v < 2.0e9f) return static_cast<int>(v);
  return SaturateInt(static_cast<double>(v));
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline int RedOf(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
inline int GreenOf(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int BlueOf(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
inline std::uint32_t PackRGB(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r & 0xFF) << 16) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
         static_cast<std::uint32_t>(b & 0xFF);
}

inline constexpr std::uint32_t kAlphaBits = 0xFF000000u;
inline constexpr std::uint32_t kColourBits = 0x00FFFFFFu;

// The alpha byte of pixel raised by add, held at 255; the colour stays.
inline std::uint32_t AddAlpha(std::uint32_t pixel, int add) {
  const int a = std::min(255, static_cast<int>(pixel >> 24) + add);
  return (pixel & kColourBits) | (static_cast<std::uint32_t>(a) << 24);
}

// The columns and rows of a w x h bitmap that a shape's box [l, r) x [t, b)
// covers: [left, right) x [top, bottom), clipped; empty when right <= left or
// bottom <= top. The box is taken in 64 bits, so a grown box cannot overflow.
struct ClipSpan {
  int left, top, right, bottom;
};
inline ClipSpan ClipBox(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, int w, int h) {
  auto clamp = [](std::int64_t v, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, hi)); };
  return ClipSpan{clamp(l, w), clamp(t, h), clamp(r, w), clamp(b, h)};
}

}  // namespace tw::kit
