/*
 * Converts mixer values between internal, display and pixel forms: log-scale meter bars and peak
 * marks, knob values from mouse offsets, pan and volume figures, group offsets for linked
 * controls, and the recording meter's raw peaks, bars and decibel figures.
 */
#include "audioedit/amixer/mixer_scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tw::amixer {

namespace {

constexpr double kPi = 3.14159265358979323846;
// 200 / ln 64: the meters' pixels per natural-log unit.
constexpr double kBarScale = 48.08983469629;
// ln 2^17: the recording meter's bar starts six doublings below full scale.
constexpr double kRecBarFloor = 11.78350206952;
// 144 / ln 2^23: decibel-like figure of the 24-bit scale.
constexpr double kRecDbScale = 9.032525473392;

int RoundNearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// A level of 1.0 gives 200 and 1/64 gives 0, about 33 pixels per halving.
int StripBarRaw(float level) { return RoundNearest(std::log(static_cast<double>(level)) * kBarScale + 200.0); }

}  // namespace

int VolumeDisplay(int level) { return std::abs(level) / 2; }
int PanDisplay(int pan) { return (pan + 256) / 4; }
int SurroundDisplay(int angle) { return (angle * 256 / 180 + 256) / 4; }

int LevelBarLength(float level) {
  // NaN and levels at or below 1/64 give 0.
  if (!(level > 1.0f / 64.0f)) return 0;
  return std::min(StripBarRaw(level), 201);
}

int PeakMarkOffset(float peak) {
  if (!(peak > 0.0f)) return 0;
  const double raw = std::log(static_cast<double>(peak)) * kBarScale + 200.0;
  if (raw < -10.0) return 0;
  const int q = RoundNearest(raw);
  // Marks land on multiples of 3 one pixel past the rounded bar, at most 201.
  return std::max(0, std::min(q + 1, 202) / 3 * 3);
}

int KnobValue(int dx, int dy) {
  int e;
  if (dy == 0) {
    e = dx >= 0 ? 90 : -90;
  } else {
    e = RoundNearest(-std::atan(static_cast<double>(dx) / dy) * 180.0 / kPi);
  }
  const int phi = ((dy > 0 ? e + 180 : e) + 160) % 360;
  // Angles above 340 give 0 and 321..340 snap to 128; 320 gives 320 * 2 / 5 = 128.
  if (phi > 340) return 0;
  if (phi > 320) return 128;
  return phi * 2 / 5;
}

double KnobPointerDegrees(int d) { return 340.0 - 2.5 * d; }

int ValueOfPosition(bool pan, int b) { return pan ? 4 * b - 256 : 2 * b; }

int GroupMemberValue(bool pan, bool surround, int value, int memberStart, int targetStart) {
  int w = value + memberStart - targetStart;
  if (!pan) return std::clamp(w, 0, 256);
  // Surround pans wrap by 512, other pans clamp to ±256; surround 300 becomes -212.
  if (w < -256) w = surround ? w + 512 : -256;
  if (w > 256) w = surround ? w - 512 : 256;
  return w;
}

int32_t RecRawPeak(float peak) {
  // A peak of 1.0 maps to 0x800000; NaN and non-positive peaks give 0.
  const double a = std::nearbyint(static_cast<double>(peak) * 0x800000);
  if (!(a > 0)) return 0;
  return a > 2147483647.0 ? 2147483647 : static_cast<int32_t>(a);
}

int RecBarLength(int32_t raw) {
  if (raw < 1) return 0;
  // Full scale 2^23 gives 6 ln 2 × 48.09 ≈ 200 pixels.
  return RoundNearest((std::log(static_cast<double>(raw)) - kRecBarFloor) * kBarScale);
}

double RecPeakDb(int32_t maximum, bool bits24) {
  if (maximum <= 0) return bits24 ? -144.0 : -96.0;
  // A raw peak of 2^23 gives 0 dB for both word lengths.
  return std::log(static_cast<double>(maximum)) * kRecDbScale - 144.0;
}

}  // namespace tw::amixer
