#pragma once
// Seeded runs of the plug-in libraries: signals of several channels, the
// number of seeds a test runs, and how two renderings differ.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tw::test {

// Channels of samples.
using Signal = std::vector<std::vector<float>>;

// The seeds a test runs: committed, or TW_PLUGIN_SEEDS when set (runs by hand).
inline int SeedCount(int committed) {
  const char* env = std::getenv("TW_PLUGIN_SEEDS");
  return env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : committed;
}

// The first sample where two signals differ in their bits, as a message
// (empty when they are equal).
inline std::string FirstDifference(const Signal& a, const Signal& b) {
  if (a.size() != b.size()) return "channel counts differ";
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return "lengths differ";
    for (size_t i = 0; i < a[c].size(); ++i) {
      if (std::bit_cast<uint32_t>(a[c][i]) != std::bit_cast<uint32_t>(b[c][i])) {
        return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " +
               std::to_string(a[c][i]) + " vs " + std::to_string(b[c][i]);
      }
    }
  }
  return {};
}

// The words of a block, little-endian.
inline float FloatAt(const std::vector<uint8_t>& block, size_t at) {
  uint32_t w = 0;
  for (size_t k = 0; k < 4; ++k) w |= static_cast<uint32_t>(block[at + k]) << (8 * k);
  return std::bit_cast<float>(w);
}
inline void PutWord(std::vector<uint8_t>& block, size_t at, uint32_t word, size_t bytes = 4) {
  for (size_t k = 0; k < bytes && at + k < block.size(); ++k) block[at + k] = static_cast<uint8_t>(word >> (8 * k));
}

}  // namespace tw::test
