/*
 * Evaluates the wave shapes and the LFO rate mapping: any-phase shapes fold their phase through
 * WaveFrac, the 01 shapes use it as given, and WaveNoise draws from the caller's TSynthNoise only
 * when told the phase wrapped.
 */
#include "plugins/common/ssynth/ssynth_waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw {

namespace {
constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);
}

float WaveFrac(float x) {
  const double d = static_cast<double>(x);
  // In double, d - 0.5 is exact. Under round-to-nearest-even, 0.3 gives 0.3, -0.3 gives 0.7, 1.0
  // gives 1 and 2.0 gives 0.
  return static_cast<float>(d - std::nearbyint(d - 0.5));
}

// Keeps the sign: -0.3 stays -0.3.
float TruncFrac(float x) { return x - std::trunc(x); }

float WaveSine(float&, bool, float phase, TSynthNoise&) { return std::sin(kTwoPi * phase); }

float WaveSaw(float&, bool, float phase, TSynthNoise&) { return 2.0f * WaveFrac(phase) - 1.0f; }

float WaveSawDown(float&, bool, float phase, TSynthNoise&) {
  return 1.0f - 2.0f * WaveFrac(phase);
}

float WaveTriangle(float&, bool, float phase, TSynthNoise&) {
  const float f = WaveFrac(phase + 0.25f);
  return f < 0.5f ? 2.0f * f - 1.0f : 1.0f - 2.0f * (f - 0.5f);
}

float WaveSquare(float&, bool, float phase, TSynthNoise&) {
  return WaveFrac(phase) < 0.5f ? 1.0f : -1.0f;
}

float WaveNoise(float& held, bool wrapped, float, TSynthNoise& noise) {
  if (wrapped) {
    // In double the value is exact; a float of it may round up to 1, which
    // the range leaves out.
    const double v = static_cast<double>(noise.Next()) * 0x1p-29 - 1.0;
    // Next() is below 2^30, so v lies in [-1, 1).
    held = std::min(static_cast<float>(v), 0x1.fffffep-1f);
  }
  return held;
}

float WaveSine01(float&, bool, float phase, TSynthNoise&) { return std::sin(kTwoPi * phase); }

float WaveSaw01(float&, bool, float phase, TSynthNoise&) { return 2.0f * phase - 1.0f; }

float WaveSawDown01(float&, bool, float phase, TSynthNoise&) { return 1.0f - 2.0f * phase; }

float WaveTriangle01(float&, bool, float phase, TSynthNoise&) {
  // Rises from -0.5 to 0 at phase 0.25, jumps to +1, then falls to -0.5 by phase 1.
  const float y = phase + 0.25f;
  return y < 0.5f ? 2.0f * y - 1.0f : 1.0f - 2.0f * (y - 0.5f);
}

float WaveSquare01(float&, bool, float phase, TSynthNoise&) { return phase < 0.5f ? 1.0f : -1.0f; }

float LfoFrequency(float setting) {
  // Example: 0.75 gives 100^0.5 = 10 Hz.
  return static_cast<float>(std::pow(100.0, 2.0 * static_cast<double>(setting) - 1.0));
}

}  // namespace tw
