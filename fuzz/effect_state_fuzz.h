#pragma once
// What the effect state targets share: a block taken from the input's bytes
// (zeros where the input is shorter), a byte after it, the rate, block and
// noise seed of the modulation effects' inputs, SetData's answer to a whole
// input, and the seeded noise the processing runs on.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzfx {

template <class Block>
Block BlockOf(const uint8_t* data, size_t size) {
  Block b;
  std::memset(&b, 0, sizeof b);
  std::memcpy(&b, data, size < sizeof b ? size : sizeof b);
  return b;
}

// The first three bytes give the rate (1 .. 384000), the next the block, the
// rest seeds the noise. The input has at least three bytes.
template <class Block>
struct RateBlockSeed {
  RateBlockSeed(const uint8_t* data, size_t size)
      : rate(1 + static_cast<int>((data[0] | data[1] << 8 | data[2] << 16) % 384000)),
        block(BlockOf<Block>(data + 3, size - 3)) {
    for (size_t i = 3 + sizeof block; i < size; ++i) seed = seed * 31u + data[i];
  }
  int rate;
  Block block;
  uint32_t seed = 1;
};

// The whole input handed to the module's SetData changes its state (and its
// change count) only when the input is exactly a block.
// (A module kept for a long run counts past the int32_t range: the steps are
// compared as the counter wraps.)
template <class M>
bool SetDataTakesOnlyABlock(M& m, const uint8_t* data, size_t size, size_t blockSize) {
  const auto changed = static_cast<uint32_t>(m.EntryGetPlugChanged());
  std::vector<uint8_t> whole(data, data + size);
  m.EntrySetData(whole.data(), static_cast<int32_t>(whole.size()));
  return static_cast<uint32_t>(m.EntryGetPlugChanged()) - changed == (size == blockSize ? 1u : 0u);
}

// The input's byte at, or missing where the input ends before it.
inline int ByteAt(const uint8_t* data, size_t size, size_t at, int missing) { return size > at ? data[at] : missing; }

// Noise of a linear congruential sequence from a seed (12345 unless given).
class Noise {
 public:
  explicit Noise(uint32_t seed = 12345) : seed_(seed) {}
  void Fill(std::vector<float>& buf) {
    for (float& v : buf) {
      seed_ = seed_ * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed_)) / 2147483648.0f;
    }
  }

 private:
  uint32_t seed_;
};

inline bool AllFinite(const std::vector<float>& buf) {
  for (float v : buf)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace fuzzfx
