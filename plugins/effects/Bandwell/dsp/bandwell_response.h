#pragma once
// The combined response of Bandwell's bands as its graph shows it: a unit
// impulse of 2048 samples runs through a fresh filter for every band that is
// on, in band order, at the given rate; its first 2048 samples, zero-padded to
// 8192, are transformed (the single-precision FFT), and bin j (0 .. 4095)
// stands for the frequency (j + 1) * rate / 8192 with the level
// 6 * log2 |X_j| dB, floored at -192 dB. The running filters are never touched.

#include <vector>

#include "plugins/effects/Bandwell/dsp/bandwell_params.h"

namespace tw::bandwell {

constexpr int kImpulseLength = 2048;
constexpr int kResponsePoints = 8192;
constexpr int kResponseBins = 4096;

// The impulse response of the bands that are on (2048 samples).
std::vector<float> BandwellImpulse(const TEqualizerParams& p, float rate);
// The levels of bins 0 .. 4095 in dB.
std::vector<double> BandwellResponse(const TEqualizerParams& p, float rate);

}  // namespace tw::bandwell
