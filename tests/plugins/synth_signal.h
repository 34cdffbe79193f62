#pragma once
// Measures of a synth's rendered channel for the synth tests.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::test {

// The largest absolute sample.
inline float Peak(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::abs(v));
  return p;
}

// The frequency of a sine-like signal from its upward zero crossings; 0 with
// fewer than two.
inline double Frequency(const std::vector<float>& x, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

}  // namespace tw::test
