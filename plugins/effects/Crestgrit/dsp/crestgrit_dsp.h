#pragma once
// Crestgrit: the peak driver's state block and DSP.
//
// Each sample, driven by the input gain, goes through a static transfer
// curve on its magnitude: linear up to -24 dB, 13 drawn points from -24 dB
// to +12 dB (interpolated in dB), full scale from +12 dB up. What the curve
// takes off is stored per channel and released into the following samples,
// a share per sample (Speed); a share of it (Dist) is dropped instead. A
// meter state per channel counts full-scale samples (3, 4, 5) and the block
// meter is the largest of them. Nothing here allocates.

#include <cstddef>
#include <cmath>
#include <cstdint>

namespace tw::crestgrit {

constexpr int kPoints = 13;
constexpr int kMaxChannels = 16;

struct TPeakLimiterParams {
  int32_t Dist;    // % 0 .. 100 of the excess dropped
  int32_t Speed;   // % 1 .. 100 of the carried excess released per sample
  int32_t Input;   // 0.1 dB, 0 .. 480
  int32_t Output;  // 0.1 dB, -180 .. 180
  int32_t Curve[kPoints];  // 0.1 dB, -240 .. 0: the output level at input 3k - 24 dB
  uint8_t Power;
  uint8_t Padding[3];
};
static_assert(sizeof(TPeakLimiterParams) == 72);
static_assert(offsetof(TPeakLimiterParams, Curve) == 16);
static_assert(offsetof(TPeakLimiterParams, Power) == 68);

constexpr int kBlockSize = 72;
constexpr int kPowerOffset = 68;

TPeakLimiterParams DefaultPeakLimiterParams();
// Holds every field to its range.
void CheckPeakLimiterParams(TPeakLimiterParams& p);
// A point's input level, tenths of a dB: 30 k - 240.
constexpr int32_t PointInput(int k) { return 30 * k - 240; }

class TCrestgritDsp {
 public:
  // Derives the gains and shares; zeroes the error stores.
  void Recalculate(const TPeakLimiterParams& p);
  // The curve's output for a magnitude 1/16 < a < 4.
  double CurveLookup(double a) const noexcept;
  float Lookup(float a) const noexcept {
    const float o = 2.0f * std::log2(a) + 8.0f;
    int j = static_cast<int>(o);
    j = j < 0 ? 0 : j > kPoints - 2 ? kPoints - 2 : j;
    const float f = o - static_cast<float>(j);
    const float v = (1.0f - f) * curve_[j] + f * curve_[j + 1];
    return std::exp2(v * (1.0f / 60.0f));
  }
  // Interleaved data of 1 .. 16 channels; answers the block meter M (0 when
  // nothing was processed).
  int Process(float* data, int channels, int frames) noexcept;
  // Zeroes the error stores.
  void Clear() noexcept;

  float Error(int channel) const { return e_[channel]; }
  int MeterState(int channel) const { return m_[channel]; }

 private:
  float gin_ = 1.0f, gout_ = 1.0f;
  float keep_ = 1.0f;  // 1 - d
  float s_ = 1.0f;
  float curve_[kPoints] = {};
  float e_[kMaxChannels] = {};
  int m_[kMaxChannels] = {};
};

}  // namespace tw::crestgrit
