#pragma once
// TF1, Wobbet's slow random source: uniform noise through a one-pole
// low-pass with a gentle pull towards 0.5, answered relative to the widest
// range it has reached so far, so that it always swings over 0 .. 1.
//
// Next, per sample:
//   r := a uniform integer 0 .. 16383 (from the source's own generator)
//   x := (r / 16384) k + x (1 - k)
//   x := 0.99999 x + 0.000005
//   minimum := min(minimum, x); maximum := max(maximum, x)
//   answer (x - minimum) / (maximum - minimum)
// Create starts x and the range at 0.5 (the range 0.00001 wide), so its
// first answers swing over the whole span; k = tan(pi frequency / (2 rate)),
// at most 1.
//
// Each source owns its generator (a 32-bit linear congruential one, seeded
// by Create), so no generator is shared: sources on different threads never
// meet.

#include <cstdint>

namespace tw::wobbet {

class TF1 {
 public:
  TF1() = default;
  // A fresh source for a rate and a frequency (Hz) whose noise starts at seed.
  void Create(float rate, float frequency, uint32_t seed);

  float Next() {
    seed_ = seed_ * 134775813u + 1u;
    const uint32_t r = static_cast<uint32_t>((static_cast<uint64_t>(seed_) * 16384u) >> 32);
    X = (static_cast<float>(r) / 16384.0f) * K + X * OneMinusK;
    X = 0.99999f * X + 0.000005f;
    if (X < Minimum) Minimum = X;
    if (X > Maximum) Maximum = X;
    return (X - Minimum) / (Maximum - Minimum);
  }

  float X = 0.5f;
  float Maximum = 0.5f + 0.00001f;
  float Minimum = 0.5f;
  float K = 1.0f;
  float OneMinusK = 0.0f;

 private:
  uint32_t seed_ = 0;
};

}  // namespace tw::wobbet
