#include "effects/dsp/effect_shapes.h"

#include <cmath>
#include <numbers>

namespace tw {

float WarpRatio(float freq, int32_t sampleRate) {
  const double sr = sampleRate;
  const float w = static_cast<float>((static_cast<double>(sampleRate / 2) - freq) / sr * (std::numbers::pi / 2));
  const double t = std::tan(static_cast<double>(w));
  const float r = static_cast<float>((t + 1.0) / (1.0 - t));
  return r < 1.0f ? 1.0f : r;
}

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The phase in [0, 2pi] as repeated steps of 2pi would leave it: a phase
// above 2pi that is a whole number of turns stays at 2pi, not 0. -1 when the
// phase is not finite.
double WrapPhase(double phase) {
  if (!std::isfinite(phase)) return -1.0;
  if (phase > kTwoPi) {
    phase = std::fmod(phase, kTwoPi);
    return phase == 0.0 ? kTwoPi : phase;
  }
  if (phase < 0.0) {
    phase = std::fmod(phase, kTwoPi);
    if (phase < 0.0) phase += kTwoPi;
  }
  return phase;
}

}  // namespace

double LFOTriangle(double phase) {
  const double p = WrapPhase(phase);
  if (p < 0.0) return 0.0;
  constexpr double pi = std::numbers::pi;
  if (p < pi / 2) return p * 2 / pi;
  if (p < 3 * pi / 2) return 1 - (p - pi / 2) * 2 / pi;
  return (p - 3 * pi / 2) * 2 / pi - 1;
}

double LFOSaw(double phase) {
  const double p = WrapPhase(phase);
  if (p < 0.0) return 0.0;
  constexpr double pi = std::numbers::pi;
  if (p < pi) return p / pi;
  return (p - pi) / pi - 1;
}

double LFOSquare(double phase) {
  const double p = WrapPhase(phase);
  if (p < 0.0) return 0.0;
  return p < std::numbers::pi ? 1.0 : -1.0;
}

}  // namespace tw
