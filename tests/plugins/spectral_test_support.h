#pragma once
// Helpers of the spectral plug-ins' tests: seeded signals, numpy model
// scripts run beside the tests, and float files in and out.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace tw::test {

// n samples of seeded noise in -amplitude .. amplitude.
inline std::vector<float> SeededNoise(size_t n, uint32_t seed, float amplitude = 0.5f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Runs tests/plugins/<script> with /usr/bin/python3 (Debian's, with numpy)
// and the arguments; its first line of output ("" on failure).
inline std::string RunModel(const std::string& script, const std::string& args) {
  const std::string command =
      "/usr/bin/python3 '" + DataDir() + "../plugins/" + script + "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string first;
  char line[512];
  bool got = false;
  while (fgets(line, sizeof line, pipe) != nullptr) {
    if (!got) first = line;
    got = true;
  }
  const int status = pclose(pipe);
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
  return status == 0 ? first : "failed: " + first;
}

template <class T>
bool WriteValues(const std::string& path, const std::vector<T>& v) {
  return WriteFile(path, std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
}

template <class T>
std::vector<T> ReadValues(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<T> v(bytes.size() / sizeof(T));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

// The level of a sine's amplitude in dB against full scale 1, by projection
// on the frequency (cycles per sample) over whole samples.
inline double SineLevelDb(const float* x, int n, double cyclesPerSample) {
  double c = 0.0, s = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = 6.283185307179586 * cyclesPerSample * i;
    c += x[i] * std::cos(a);
    s += x[i] * std::sin(a);
  }
  const double amp = 2.0 * std::sqrt(c * c + s * s) / n;
  return 20.0 * std::log10(amp + 1e-300);
}

}  // namespace tw::test
