#pragma once
// Bit-for-bit comparison of two float signals, as the effect tests check that
// a block size, a copy or a reset changes nothing at all.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tw::test {

// True when the two signals are the same bit for bit.
inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The first index where a and b differ in their bits (or where the shorter
// one ends), -1 when none.
inline int64_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

}  // namespace tw::test
