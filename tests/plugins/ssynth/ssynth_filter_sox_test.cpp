// TSynthFilter with a settled cutoff and resonance is the two-pole low-pass of
// sox: checked against sox itself on seeded noise.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/ssynth/ssynth.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

constexpr int kRate = 48000;

bool WriteFloatWav(const std::string& path, const std::vector<float>& x) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const sf_count_t n = sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
  sf_close(f);
  return n == static_cast<sf_count_t>(x.size());
}

std::vector<float> ReadFloatWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> x(static_cast<size_t>(info.frames));
  sf_readf_float(f, x.data(), info.frames);
  sf_close(f);
  return x;
}

struct FilterCase {
  float cutoff;     // fraction of half the rate
  float resonance;  // 0..1: Q = 16^r
};

TEST(SsynthFilterSox, MatchesSoxTwoPoleLowPass) {
  test::TempHome home;
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> dist(-0.05f, 0.05f);
  std::vector<float> noise(2 * kRate);
  for (float& v : noise) v = dist(rng);
  const std::string in = home.File("noise.wav");
  ASSERT_TRUE(WriteFloatWav(in, noise));

  const FilterCase cases[] = {{0.1f, 0.0f}, {0.25f, 0.5f}, {0.5f, 1.0f},
                              {0.02f, 0.3f}, {0.9f, 0.75f}, {0.01f, 1.0f}};
  for (const FilterCase& c : cases) {
    TSynthFilter filter;
    filter.NoteOn(kRate, 2);  // envelopes stay disabled
    filter.Cutoff = filter.CutoffTarget = c.cutoff;
    filter.Resonance = filter.ResonanceTarget = c.resonance;
    std::vector<float> ours = noise;
    for (size_t done = 0; done < ours.size(); done += 256) {
      filter.ProcessFrames(ours.data() + done, 256);
    }

    const std::string out = home.File("filtered.wav");
    char args[160];
    std::snprintf(args, sizeof args, "lowpass -2 %.9g %.9gq",
                  static_cast<double>(c.cutoff) * kRate / 2.0,
                  std::exp2(4.0 * static_cast<double>(c.resonance)));
    const std::string cmd = "sox -D -V1 '" + in + "' -e floating-point -b 32 '" + out + "' " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::vector<float> theirs = ReadFloatWav(out);
    ASSERT_EQ(theirs.size(), ours.size()) << args;
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      // sox clips its output at full scale
      const double mine = std::clamp(static_cast<double>(ours[i]), -1.0, 1.0);
      worst = std::max(worst, std::abs(mine - theirs[i]));
    }
    EXPECT_LT(worst, 1e-4) << args;
    double peak = 0;
    for (float v : theirs) peak = std::max(peak, std::abs(static_cast<double>(v)));
    EXPECT_GT(peak, 0.005) << args;  // the comparison is not of silence
    std::remove(out.c_str());
  }
  std::remove(in.c_str());
}

}  // namespace
}  // namespace tw
