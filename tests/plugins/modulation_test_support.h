#pragma once
// Helpers of the modulation plug-ins' tests (Keyslide, Wobbet): seeded
// signals, interleaving, and a temporary folder for the numpy models' files.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/spectral_test_support.h"

namespace tw::modtest {

using test::SeededNoise;

// n samples of seeded noise in -0.5 .. 0.5.
inline std::vector<float> Noise(int n, uint32_t seed) { return SeededNoise(static_cast<size_t>(n), seed); }

// A sine of a frequency (Hz) at a rate, n samples, amplitude a.
inline std::vector<float> Sine(int n, double hz, int rate, double a = 0.5) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(a * std::sin(6.283185307179586 * hz * i / rate));
  return v;
}

// Channels interleaved frame by frame (all of one length).
inline std::vector<float> Interleaved(const std::vector<std::vector<float>>& ch) {
  std::vector<float> out(ch.size() * ch[0].size());
  for (size_t i = 0; i < ch[0].size(); ++i)
    for (size_t c = 0; c < ch.size(); ++c) out[i * ch.size() + c] = ch[c][i];
  return out;
}

// A fresh folder for a test's files, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/tonwerk-modfx-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made != nullptr ? std::string(made) + "/" : "/tmp/";
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (path_ != "/tmp/") std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

}  // namespace tw::modtest
