#pragma once
// TLogTable: level and gain conversions by table, in the program's decibels
// (dB = 6 log2(linear)). 650 Singles: entries 0 .. 360 hold four decades of
// level, 1.0 down to 0.0001, in steps of a hundredth of each decade's top
// (neighbouring decades share their end entry); entries 361 .. 649 hold the
// gain of -192 dB to +96 dB in 1 dB steps.

namespace tw::plug {

class TLogTable {
 public:
  static constexpr int kSize = 650;
  static constexpr int kGainBase = 361;
  static constexpr float kDecadeScale[4] = {100.0f, 1000.0f, 10000.0f, 100000.0f};

  TLogTable();

  // The level of a linear magnitude: -80 at or below 0.0001 and for a
  // magnitude that is not a number; 0 at or above 1; between, linear
  // interpolation in the magnitude between the decade's entries.
  float LinToDb(float a) const noexcept {
    if (!(a > 0.0001f)) return -80.0f;  // NaN too: it must not reach a gain state
    if (a >= 1.0f) return 0.0f;
    // The decade without branches (a signal's level moves across decades at
    // random): 0 above 0.1, 1 above 0.01, 2 above 0.001, else 3.
    const int d = (a <= 0.1f) + (a <= 0.01f) + (a <= 0.001f);
    const float s = a * kDecadeScale[d];
    int i = static_cast<int>(s);
    i = i < 10 ? 10 : i > 100 ? 100 : i;  // rounding at a decade's edge
    const float f = s - static_cast<float>(i);
    const int base = 100 + 90 * d;  // 100, 190, 280, 370
    return (1.0f - f) * t_[base - i] + f * t_[base - i - 1];
  }

  // The gain of x dB: 0 below -192 dB (and for NaN), 65536 from +96 dB,
  // between, linear interpolation between the 1 dB entries.
  float DbToLin(float x) const noexcept {
    const float y = x + 192.0f;
    if (!(y > -1.0f)) return 0.0f;
    if (y >= 288.0f) return 65536.0f;
    const int i = static_cast<int>(y);
    const float f = y - static_cast<float>(i);
    return (1.0f - f) * t_[kGainBase + i] + f * t_[kGainBase + i + 1];
  }

  float operator[](int i) const { return t_[i]; }
  const float* Data() const { return t_; }

 private:
  float t_[kSize];
};

// One table for the whole library: it never changes after it is made.
const TLogTable& SharedLogTable();

}  // namespace tw::plug
