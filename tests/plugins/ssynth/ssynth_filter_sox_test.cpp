// TSynthFilter with a settled cutoff and resonance is the two-pole low-pass of
// sox: checked against sox itself on seeded noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/common/ssynth/ssynth.h"
#include "tests/plugins/sox_filter_peer.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

constexpr int kRate = 48000;

struct FilterCase {
  float cutoff;     // fraction of half the rate
  float resonance;  // 0..1: Q = 16^r
};

TEST(SsynthFilterSox, MatchesSoxTwoPoleLowPass) {
  test::TempHome home;
  const std::vector<float> noise = test::SeededNoise(2 * kRate, 0.05f, 20240611);
  const std::string in = home.File("noise.wav");
  ASSERT_TRUE(test::WriteFloatWav(in, noise, kRate));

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

    char args[160];
    std::snprintf(args, sizeof args, "lowpass -2 %.9g %.9gq",
                  static_cast<double>(c.cutoff) * kRate / 2.0,
                  std::exp2(4.0 * static_cast<double>(c.resonance)));
    const test::SoxComparison sox = test::CompareWithSox(in, home.File("filtered.wav"), args, ours);
    ASSERT_TRUE(sox.Ran) << sox.Command;
    EXPECT_LT(sox.Worst, 1e-4) << args;
    EXPECT_GT(sox.Peak, 0.005) << args;  // the comparison is not of silence
  }
  std::remove(in.c_str());
}

}  // namespace
}  // namespace tw
