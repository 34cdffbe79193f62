#pragma once
// Wave shapes of the analog voice units. Phases are in cycles. Every shape has
// the form of TWaveFunc; all but WaveNoise ignore Held, Wrapped and the noise
// source. The shapes that accept any phase take frac(Phase) with halves
// rounded to even, so frac(n) is 1 for an odd integer n and 0 for an even one
// (WaveSaw(1.0) = +1, WaveSaw(2.0) = -1); the shapes ending in 01 take a phase
// already in [0, 1). The layered synth reuses these shapes.

#include <cstdint>

namespace tw {

// The pseudo-random source behind WaveNoise: uniform integers 0 <= r < 2^30.
// Each synth instance owns the sources its units draw from; they are used on
// the audio side only.
class TSynthNoise {
 public:
  explicit TSynthNoise(uint64_t seed = 0x2545F4914F6CDD1Dull) : state_(seed != 0 ? seed : 1) {}
  void Seed(uint64_t seed) { state_ = seed != 0 ? seed : 1; }
  uint32_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 34);
  }

 private:
  uint64_t state_;
};

using TWaveFunc = float (*)(float& held, bool wrapped, float phase, TSynthNoise& noise);

// x - round_half_even(x - 0.5).
float WaveFrac(float x);
// x - trunc(x): the fractional part the phase accumulators keep.
float TruncFrac(float x);

// Any phase.
float WaveSine(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSaw(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSawDown(float& held, bool wrapped, float phase, TSynthNoise& noise);
// Slope 2: over one cycle it rises from -0.5 to 0, jumps to +1, falls to 0,
// jumps to -1 and rises to -0.5.
float WaveTriangle(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSquare(float& held, bool wrapped, float phase, TSynthNoise& noise);
// Sample and hold: a new value in [-1, 1) whenever the caller's phase wrapped.
float WaveNoise(float& held, bool wrapped, float phase, TSynthNoise& noise);

// A phase in [0, 1).
float WaveSine01(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSaw01(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSawDown01(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveTriangle01(float& held, bool wrapped, float phase, TSynthNoise& noise);
float WaveSquare01(float& held, bool wrapped, float phase, TSynthNoise& noise);

// The six any-phase shapes in selector order (sine, saw, saw down, triangle,
// square, noise) and the five [0, 1) shapes (sine, saw, saw down, triangle,
// square).
inline constexpr TWaveFunc kAnyPhaseWaves[6] = {WaveSine, WaveSaw, WaveSawDown,
                                                WaveTriangle, WaveSquare, WaveNoise};
inline constexpr TWaveFunc kUnitPhaseWaves[5] = {WaveSine01, WaveSaw01, WaveSawDown01,
                                                 WaveTriangle01, WaveSquare01};

// LFO rate of a 0..1 setting: 100^(2x - 1) Hz (0.01 Hz at 0, 1 Hz at 0.5,
// 100 Hz at 1).
float LfoFrequency(float setting);

}  // namespace tw
