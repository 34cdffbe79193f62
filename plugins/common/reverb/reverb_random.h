#pragma once
// The pseudo-random generator the reverbs draw their delay lengths, tap
// positions and signs from: a 32-bit linear congruential generator. Each draw
// sets seed := seed·134775813 + 1 (mod 2^32) and Random(n) answers the upper 32
// bits of the 64-bit product seed·n, an integer 0 … n − 1.
//
// One generator belongs to one object and one thread at a time; nothing here
// is shared. After a recalculation has made its draws from the seed that the
// Color setting gives, it re-seeds the generator from a clock, which tests
// replace with one of their own.

#include <cstdint>

namespace tw::reverb {

// A clock for re-seeding; the default reads the system's millisecond ticks.
using TSeedClock = uint32_t (*)();
uint32_t MillisecondClock();

class TReverbRandom {
 public:
  explicit TReverbRandom(uint32_t seed = 0) : seed_(seed) {}

  void SetSeed(uint32_t seed) { seed_ = seed; }
  uint32_t Seed() const { return seed_; }
  // n ≥ 0; Random(0) answers 0 after advancing like any draw.
  uint32_t Random(uint32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(seed_) * n) >> 32);
  }

 private:
  uint32_t seed_;
};

}  // namespace tw::reverb
