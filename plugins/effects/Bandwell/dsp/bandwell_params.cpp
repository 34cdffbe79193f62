/*
 * Holds Bandwell's state block in range, clamping each band field after turning a NaN into zero,
 * and reads the stored float type back as a filter type.
 */
#include "plugins/effects/Bandwell/dsp/bandwell_params.h"

#include <algorithm>
#include <cmath>

namespace tw::bandwell {

namespace {

// A NaN frequency, for instance, becomes 0 and then 20 Hz.
float Held(float v, float lo, float hi) {
  if (std::isnan(v)) v = 0.0f;
  return std::clamp(v, lo, hi);
}

}  // namespace

TEqualizerParams DefaultEqualizerParams() {
  TEqualizerParams p{};
  p.Power = 1;
  return p;
}

void CheckBandRecord(TBandRecord& b) {
  b.Type = Held(std::nearbyint(b.Type), 0.0f, 4.0f);
  b.Frequency = Held(b.Frequency, kMinFrequency, kMaxFrequency);
  b.Gain = Held(b.Gain, -kMaxGain, kMaxGain);
  b.Taps = Held(b.Taps, kMinTaps, kMaxTaps);
}

void CheckEqualizerParams(TEqualizerParams& p) {
  for (TBandRecord& b : p.Bands) CheckBandRecord(b);
}

int BandType(const TBandRecord& band) {
  const float t = std::nearbyint(band.Type);
  // A NaN or out-of-range type fails both tests and runs as a peak.
  return t >= 0.0f && t <= 4.0f ? static_cast<int>(t) : kPeak;
}

}  // namespace tw::bandwell
