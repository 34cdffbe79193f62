#pragma once
// sox as the peer of a synth filter: seeded noise written as a mono 32-bit
// float WAV file, sox's effect run over it into a second file that is read
// back and removed, and the largest difference from our own output (sox clips
// its output at full scale, so ours is clipped alike before comparing).

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tw::test {

inline bool WriteFloatWav(const std::string& path, const std::vector<float>& x, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const sf_count_t n = sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
  return n == static_cast<sf_count_t>(x.size());
}

// Every channel, interleaved.
inline std::vector<float> ReadFloatWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> x(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, x.data(), info.frames);
  sf_close(f);
  return x;
}

// Uniform noise of the given peak from a fixed seed.
inline std::vector<float> SeededNoise(size_t frames, float peak, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-peak, peak);
  std::vector<float> noise(frames);
  for (float& v : noise) v = dist(rng);
  return noise;
}

struct SoxComparison {
  bool Ran = false;    // sox ran and its output has our length
  std::string Command;
  double Worst = 0;    // the largest difference
  double Peak = 0;     // sox's largest sample (a comparison of silence proves nothing)
};

// Runs "sox in out effect" (out in 32-bit float) and compares with ours.
inline SoxComparison CompareWithSox(const std::string& in, const std::string& out,
                                    const std::string& effect, const std::vector<float>& ours) {
  SoxComparison c;
  c.Command = "sox -D -V1 '" + in + "' -e floating-point -b 32 '" + out + "' " + effect;
  if (std::system(c.Command.c_str()) != 0) return c;
  const std::vector<float> theirs = ReadFloatWav(out);
  std::remove(out.c_str());
  if (theirs.size() != ours.size()) return c;
  c.Ran = true;
  for (size_t i = 0; i < ours.size(); ++i) {
    const double mine = std::clamp(static_cast<double>(ours[i]), -1.0, 1.0);
    c.Worst = std::max(c.Worst, std::abs(mine - theirs[i]));
    c.Peak = std::max(c.Peak, std::abs(static_cast<double>(theirs[i])));
  }
  return c;
}

}  // namespace tw::test
