// TSynth2Filter at settled indexes is sox's two-pole low-pass at the table's
// corner and resonance: checked against sox itself on seeded noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/common/ssynth2/ssynth2.h"
#include "tests/plugins/sox_filter_peer.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

constexpr int kSoxRate = 48000;

// The corner of cutoff index i and the Q of resonance index j, accumulated
// in Single as the table is.
double CornerOf(int i) {
  float f = 400.0f;
  for (int k = 0; k < i; ++k) f = static_cast<float>(static_cast<double>(f) * 1.03);
  return static_cast<double>(f) / 2;
}
double QOf(int j) {
  float q = 0.0f;
  for (int k = 0; k < j; ++k) q += 1.0f / 127.0f;
  return std::pow(16.0, static_cast<double>(q));
}

TEST(Ssynth2FilterSox, SettledIndexesMatchSoxLowPass) {
  test::TempHome home;
  const std::vector<float> noise = test::SeededNoise(2 * kSoxRate, 0.05f, 20240703);
  const std::string in = home.File("noise.wav");
  ASSERT_TRUE(test::WriteFloatWav(in, noise, kSoxRate));

  TFilterTable table;
  table.SetRate(kSoxRate);
  TSynthNoise lfoNoise;
  TADSRSettings flat;
  for (int k = 1; k < 5; ++k) flat.Times[k] = k;
  const int cases[][2] = {{1, 0}, {20, 0}, {40, 64}, {64, 127}, {100, 30}, {127, 0}, {127, 127}};
  for (const auto& c : cases) {
    TSynth2Filter filter;
    filter.Create(&table, kSoxRate, flat, flat, &lfoNoise);
    filter.CutoffTarget = static_cast<float>(c[0]) / 128;
    filter.ResoTarget = static_cast<float>(c[1]) / 128;
    filter.SnapSmoothing();
    std::vector<float> ours = noise;
    for (size_t done = 0; done < ours.size(); done += 256) filter.ProcessFrames(ours.data() + done, 256);

    char effect[160];
    std::snprintf(effect, sizeof effect, "lowpass -2 %.9g %.9gq", CornerOf(c[0]), QOf(c[1]));
    const test::SoxComparison sox = test::CompareWithSox(in, home.File("filtered.wav"), effect, ours);
    ASSERT_TRUE(sox.Ran) << sox.Command;
    EXPECT_LT(sox.Worst, 1e-4) << effect;
    EXPECT_GT(sox.Peak, 0.005) << effect;
  }
  std::remove(in.c_str());
}

}  // namespace
}  // namespace tw
