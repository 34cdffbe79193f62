/*
 * Checks the synth's wave functions at exact phase points, the frac helpers' handling of integers
 * and negatives, the noise wave's draw-on-wrap rule and range, and the LFO rate mapping. Each wave
 * case goes through one helper so that only the phase differs between cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "plugins/common/ssynth/ssynth_waves.h"

namespace tw {
namespace {

struct WaveCase {
  const char* name;
  TWaveFunc wave;
  float phase;
  float want;
};

// A fresh held value of 0 and a fresh noise source per call, with no wrap flagged, keep each case
// independent of earlier ones.
float Call(TWaveFunc wave, float phase) {
  float held = 0;
  TSynthNoise noise;
  return wave(held, false, phase, noise);
}

TEST(SsynthWaves, ValuesAtTheirEdges) {
  const WaveCase cases[] = {
      // frac of an exact integer: 1 when odd, 0 when even
      {"saw at 1", WaveSaw, 1.0f, 1.0f},
      {"saw at 2", WaveSaw, 2.0f, -1.0f},
      {"saw at 0", WaveSaw, 0.0f, -1.0f},
      {"saw at 1.25", WaveSaw, 1.25f, -0.5f},
      {"saw down at 1", WaveSawDown, 1.0f, -1.0f},
      {"saw down at 0.25", WaveSawDown, 0.25f, 0.5f},
      // the slope-2 triangle
      {"triangle at 0", WaveTriangle, 0.0f, -0.5f},
      {"triangle at 0.25", WaveTriangle, 0.25f, 1.0f},
      {"triangle at 0.5", WaveTriangle, 0.5f, 0.5f},
      {"triangle at 0.75", WaveTriangle, 0.75f, 0.0f},
      {"triangle at 0.8", WaveTriangle, 0.8f, -0.9f},
      {"square at 0.49", WaveSquare, 0.49f, 1.0f},
      {"square at 0.5", WaveSquare, 0.5f, -1.0f},
      {"square at 1", WaveSquare, 1.0f, -1.0f},
      {"square at 2", WaveSquare, 2.0f, 1.0f},
      {"sine at 0.25", WaveSine, 0.25f, 1.0f},
      {"sine01 at 0.75", WaveSine01, 0.75f, -1.0f},
      {"saw01 at 0", WaveSaw01, 0.0f, -1.0f},
      {"saw down01 at 0.75", WaveSawDown01, 0.75f, -0.5f},
      {"triangle01 at 0", WaveTriangle01, 0.0f, -0.5f},
      {"triangle01 at 0.25", WaveTriangle01, 0.25f, 1.0f},
      {"triangle01 at 0.999", WaveTriangle01, 0.999f, -0.498f},
      {"square01 at 0.5", WaveSquare01, 0.5f, -1.0f},
  };
  for (const WaveCase& c : cases) {
    EXPECT_NEAR(Call(c.wave, c.phase), c.want, 1e-5) << c.name;
  }
}

// WaveFrac(2) is 0 but WaveFrac(3) is 1, so an exact odd integer maps to 1 rather than 0, and
// -0.25 wraps up to 0.75; TruncFrac is checked only on a plain non-integer.
TEST(SsynthWaves, FracRoundsHalvesToEven) {
  const float cases[][2] = {{0.3f, 0.3f}, {1.0f, 1.0f}, {2.0f, 0.0f}, {3.0f, 1.0f},
                            {2.5f, 0.5f}, {-0.25f, 0.75f}, {0.0f, 0.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(WaveFrac(c[0]), c[1]) << c[0];
  EXPECT_FLOAT_EQ(TruncFrac(1.75f), 0.75f);
}

// Without a wrap the held value comes back unchanged; with a wrap each call stores a new draw in
// held and returns it.
TEST(SsynthWaves, NoiseDrawsOnlyOnAWrapAndStaysInRange) {
  TSynthNoise noise(12345);
  float held = 0.25f;
  EXPECT_EQ(WaveNoise(held, false, 0.0f, noise), 0.25f);
  float lowest = 1, highest = -1;
  for (int i = 0; i < 20000; ++i) {
    const float v = WaveNoise(held, true, 0.0f, noise);
    EXPECT_EQ(v, held);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GE(lowest, -1.0f);
  EXPECT_LT(highest, 1.0f);
  EXPECT_LT(lowest, -0.99f);  // the whole range is reached
  EXPECT_GT(highest, 0.99f);
}

// The three points rise by a factor of 100 per half of the range: 0.01 Hz, then 1 Hz, then 100 Hz.
TEST(SsynthWaves, LfoRateMapping) {
  EXPECT_NEAR(LfoFrequency(0.0f), 0.01f, 1e-7);
  EXPECT_NEAR(LfoFrequency(0.5f), 1.0f, 1e-6);
  EXPECT_NEAR(LfoFrequency(1.0f), 100.0f, 1e-4);
}

}  // namespace
}  // namespace tw
