#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/dsp/nsp_tone.h"

namespace tw {
namespace {

struct ToneCase {
  float rfreq;
  float phase;
  float mag;
};

class NspTone : public ::testing::TestWithParam<ToneCase> {};

// Successive calls give successive samples of one sinusoid over a long block.
TEST_P(NspTone, FollowsTheCosineOverAWholeBlock) {
  const ToneCase c = GetParam();
  NspsToneState state;
  nspsToneInit(c.rfreq, c.phase, c.mag, &state);
  for (int n = 0; n < 8192; ++n) {
    const double want = c.mag * std::cos(2.0 * std::numbers::pi * c.rfreq * n + c.phase);
    ASSERT_NEAR(nspsTone(&state), want, 2e-6 * (1.0 + c.mag)) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Tones, NspTone,
                         ::testing::Values(ToneCase{0.0f, 0.0f, 1.0f},          // a constant
                                           ToneCase{1e-6f, 1.0f, 1.0f},         // a 0.01 Hz LFO
                                           ToneCase{0.25f, 0.0f, 0.5f},         // four samples a cycle
                                           ToneCase{2.0833e-3f, 3.1f, 0.2f},    // 100 Hz at 48 kHz
                                           ToneCase{0.5f, 0.7f, 1.0f},          // Nyquist
                                           ToneCase{0.013f, 6.28f, 0.0f}));     // silent

// The first sample is mag * cos(phase): a sine LFO fed a phase p runs a quarter
// cycle ahead of sin(2*pi*p).
TEST(NspToneStart, FirstSampleIsTheCosineOfThePhase) {
  NspsToneState state;
  nspsToneInit(0.01f, 0.0f, 0.75f, &state);
  EXPECT_FLOAT_EQ(nspsTone(&state), 0.75f);
  nspsToneInit(0.01f, static_cast<float>(std::numbers::pi / 2), 1.0f, &state);
  EXPECT_NEAR(nspsTone(&state), 0.0f, 1e-7);
}

}  // namespace
}  // namespace tw
