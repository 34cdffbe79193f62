// The simulations: the pick-ups' first differences, Analog's kernel on the
// eight-tap engine (its taps, the three-sample delay, the colour kept within
// the taps), and S.Lo-Fi's mask and hold on one channel and on a pair.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace tonesim {

using namespace tonetest;

constexpr int32_t kPUSim = 0x6000, kPUSim2 = 0x6010, kAnalog = 0x6100, kSLoFi = 0x7000;

TEST(ToneSimulation, PickupsGiveTheFirstDifference) {
  IERun once(Setting(kPUSim, {100, 0}), 44100);
  const Samples constant = once.Out(Samples(600, 0.3f), {1, 256});
  EXPECT_EQ(constant[0], 0.3f);
  for (size_t i = 1; i < constant.size(); ++i) ASSERT_EQ(constant[i], 0.0f) << i;

  const Samples x = Noise(2000, 81);
  IERun sim(Setting(kPUSim, {250, 40}), 44100), sim2(Setting(kPUSim2, {250, 40}), 44100);
  const Samples out = sim.Out(x, {7, 256}), out2 = sim2.Out(x, {7, 256});
  EXPECT_EQ(out2[0], 0.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    const float previous = i > 0 ? x[i - 1] * 2.5f : 0.0f;
    ASSERT_EQ(out[i], x[i] * 0.4f + (x[i] * 2.5f - previous)) << i;
    if (i > 0) {
      ASSERT_EQ(out2[i], x[i] * 0.4f + (std::fabs(x[i]) * 2.5f - std::fabs(x[i - 1]) * 2.5f)) << i;
    }
  }
  for (float first : {0.0f, 1.0f, -0.7f, 5.0f}) {
    IERun again(Setting(kPUSim2, {100, 100}), 48000);
    EXPECT_EQ(again.Out(Samples(3, first))[0], 0.0f) << first;
  }
}

TEST(ToneSimulation, AnalogKernelAtItsDefaults) {
  IERun ie(Defaults(EffectSide::kInsert, kAnalog), 44100);
  const float want[] = {0.016729f, 0.111524f, 0.743494f, 0.111524f, 0.016729f};
  double sum = 0.0;
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ie.State().CoefF(18 + k), want[k], 5e-7) << k;
    sum += ie.State().CoefF(18 + k);
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_EQ(ie.State().CoefI(32), 2);
  EXPECT_EQ(ie.State().CoefI(33), 6);
  // Centred on the sample three samples old: tap k meets the one 7 - k old.
  const Samples x = Noise(500, 82);
  const Samples out = ie.Out(x, {5, 256});
  for (size_t i = 5; i < out.size(); ++i) {
    float acc = x[i - 5] * ie.State().CoefF(18);
    for (int k = 3; k <= 6; ++k) acc = acc + x[i - 7 + static_cast<size_t>(k)] * ie.State().CoefF(16 + k);
    ASSERT_EQ(out[i], acc) << i;
  }
}

// Colour 1 without decay, and a stored colour of 0, are the sample three
// samples old; a stored colour past 3 is 3 (taps 1..7 of the eight), below 0
// is 0; a Lo-Fi below its row (which could make the kernel's sum 0) is 0.
TEST(ToneSimulation, AnalogColourStaysWithinTheTaps) {
  const Samples x = Awkward(1000, 83);
  Samples late(x.size(), 0.0f);
  std::copy(x.begin(), x.end() - 3, late.begin() + 3);
  for (const EffectSetting& s : {Setting(kAnalog, {1, 0}), Setting(kAnalog, {0, 60}), Setting(kAnalog, {-7, 60}),
                                 Setting(kAnalog, {1, -50}), Setting(kAnalog, {3, -2147483647 - 1})}) {
    SCOPED_TRACE(testing::Message() << s.Params[0] << " " << s.Params[1]);
    IERun ie(s, 48000);
    EXPECT_EQ(FirstDifference(ie.Out(x, {1, 256}), late), -1);
    SERun se(s, 48000);
    Samples a = x, b = x;
    se.Run(a, b);
    EXPECT_EQ(FirstDifference(a, late), -1);
    EXPECT_EQ(FirstDifference(b, late), -1);
  }
  for (int32_t colour : {9, 2147483647}) {
    IERun stored(Setting(kAnalog, {colour, 40}), 48000), three(Setting(kAnalog, {3, 40}), 48000);
    EXPECT_EQ(stored.State().CoefI(32), 1);
    EXPECT_EQ(stored.State().CoefI(33), 7);
    EXPECT_EQ(FirstDifference(stored.Out(x), three.Out(x)), -1);
  }
}

// At its defaults (8 invalid bits, hold 2) S.Lo-Fi keeps every 24-bit value
// and repeats every second sample; one counter serves both channels of a
// pair.
TEST(ToneSimulation, LoFiAtItsDefaultsHoldsEverySecondSample) {
  Samples x = Noise(3001, 84);
  for (float& v : x) v = std::nearbyint(v * 8388608.0f) / 8388608.0f;
  IERun ie(Defaults(EffectSide::kInsert, kSLoFi), 44100);
  const Samples out = ie.Out(x, {3, 256, 1});
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(out[i], x[i - i % 2]) << i;
  SERun se(Setting(kSLoFi, {8, 3}), 44100);
  Samples a = x, b = Noise(3001, 85);
  const Samples b0 = b;
  se.Run(a, b, {2, 256});
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(a[i], x[i - i % 3]) << i;
    ASSERT_EQ(b[i], std::nearbyint(b0[i - i % 3] * 8388608.0f) / 8388608.0f) << i;
  }
}

TEST(ToneSimulation, LoFiMasksTowardsMinusInfinity) {
  struct Case {
    int32_t bits;
    float in, out;
  };
  const Case cases[] = {
      {16, 0.5f + 0x1p-20f, 0.5f},
      {16, -0x1p-20f, -0x1p-15f},
      {16, 0.25f - 0x1p-20f, 0.25f - 0x1p-15f},
      {0, 0.1f + 0x1p-24f, std::nearbyint((0.1f + 0x1p-24f) * 8388608.0f) / 8388608.0f},
      {31, 0.7f, 0.0f},
      {31, -0x1p-23f, -1.0f},
      {100, -0x1p-23f, -256.0f},  // 31 bits at the most
      {16, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    IERun ie(Setting(kSLoFi, {c.bits, 1}), 48000);
    EXPECT_EQ(ie.Out(Samples(2, c.in))[1], c.out) << c.bits << " " << c.in;
  }
  // Past the 64-bit range the value saturates; hold lengths of 0 or below
  // take every sample.
  IERun loud(Setting(kSLoFi, {8, 0}), 48000);
  const Samples big = loud.Out({std::numeric_limits<float>::infinity(), -1e30f, 0.5f});
  EXPECT_EQ(big[0], static_cast<float>(9223372036854775807.0 / 8388608.0));
  EXPECT_EQ(big[1], static_cast<float>(-9223372036854775808.0 / 8388608.0));
  EXPECT_EQ(big[2], 0.5f);
  IERun least(Setting(kSLoFi, {8, -2147483647 - 1}), 48000);
  const Samples x = Noise(10, 86);
  const Samples every = least.Out(x);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(every[i], std::nearbyint(x[i] * 8388608.0f) / 8388608.0f) << i;
}

}  // namespace tonesim
}  // namespace
}  // namespace tw
