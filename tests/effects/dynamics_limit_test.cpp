// The limiters, the level maximiser, Triclamp, the de-esser and the two
// dynamics-change curves: the limiter's ceiling, the maximiser's ceiling
// over every kind of input and rate and its ramp after one loud sample, the
// delays and gains of Triclamp and Dynamcs2, the de-esser below its
// threshold, and the power curve's signed zeros.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "effects/dsp/effect_types.h"
#include "tests/effects/dynamics_test_support.h"

namespace tw::dyntest {
namespace {

TEST(DynamicsLimiter, HoldsASteadyLevelAtTheThreshold) {
  for (int32_t threshold : {-240, -60, 0}) {
    for (int32_t level : {-30, -6, 0}) {
      const float a = static_cast<float>(std::pow(10.0, level / 20.0));
      const double t = std::exp2(threshold / 60.0);
      const std::vector<float> x = Square(96000, a, 80);
      const std::vector<float> y = RunIE(Setting(0x0200, {threshold, 50, 5}), x, 48000);
      const double want = std::min<double>(a, t), swing = 2.0 / 2400 * a + 1e-6;
      for (size_t i = 48000; i < y.size(); ++i)
        ASSERT_NEAR(std::fabs(y[i]), want, swing) << threshold << " " << level << " at " << i;
    }
  }
}

// Input that tries the maximiser's ceiling: noise, impulses of every size
// after silence, and bursts of a square.
std::vector<float> DynLimitHardInput(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.5f, 1.5f);
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    const int part = (i / 997) % 4;
    if (part == 0) x[static_cast<size_t>(i)] = d(rng);
    if (part == 1 && i % 97 == 0) x[static_cast<size_t>(i)] = 4.0f * d(rng);
    if (part == 2) x[static_cast<size_t>(i)] = (i / 13) % 2 ? 3.0f : -3.0f;
    if (part == 3 && (i / 29) % 5 == 0) x[static_cast<size_t>(i)] = (i % 2 ? 1.2f : -0.7f) * d(rng);
  }
  return x;
}

TEST(DynamicsLevelMax, NeverOutputsBeyondItsCeiling) {
  const std::vector<float> a = DynLimitHardInput(40000, 1), b = DynLimitHardInput(40000, 2);
  const std::vector<std::vector<int32_t>> settings = {
      {30, 0, 5, 10}, {0, 0, 1, 1}, {180, -60, 100, 100}, {120, -3, 1, 100}, {-60, -180, 37, 2}, {60, 0, 100, 1}};
  int checked = 0;
  for (int32_t rate : {32000, 44100, 48000, 96000, 192000}) {
    for (const auto& p : settings) {
      const EffectSetting s = Setting(0x0280, {p[0], p[1], p[2], p[3]});
      const float ceiling = std::min(static_cast<float>(std::exp2(p[1] / 60.0)), 0.99999994f);
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(p[0]) + " " + std::to_string(p[1]));
      for (const std::vector<float>& y : {RunIE(s, a, rate), RunSE(s, a, b, rate).first, RunSE(s, a, b, rate).second})
        for (float v : y) {
          ASSERT_TRUE(std::fabs(v) <= ceiling) << v;
          ++checked;
        }
    }
  }
  EXPECT_EQ(checked, 5 * 6 * 3 * 40000);
}

TEST(DynamicsLevelMax, OneLoudSampleLeavesAtTheCeilingThenTheGainReleases) {
  for (int32_t rate : {32000, 44100, 48000, 96000, 192000}) {
    SCOPED_TRACE(rate);
    // Input and ceiling at 0 dB, attack 0.5 ms, release 1 ms.
    const int look = static_cast<int>(int64_t{rate} * 5 / 10000), release = static_cast<int>(int64_t{rate} * 10 / 10000);
    const int at = 100, n = at + look + release + 50;
    // A small steady level shows the gain; one sample of 2.0 at `at`.
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int i = at + 1; i < n; ++i) x[static_cast<size_t>(i)] = 0x1p-10f;
    x[static_cast<size_t>(at)] = 2.0f;
    const std::vector<float> y = RunIE(Setting(0x0280, {0, 0, 5, 10}), x, rate);
    for (int i = 0; i < at + look; ++i) ASSERT_EQ(y[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(y[static_cast<size_t>(at + look)], 0.99999994f) << "the loud sample leaves at the ceiling";
    // The gain then rises over the release back to 1 and stays there.
    for (int i = at + look + 2; i <= at + look + release; ++i)
      ASSERT_GT(y[static_cast<size_t>(i)], y[static_cast<size_t>(i - 1)]) << i;
    EXPECT_LT(y[static_cast<size_t>(at + look + release - 1)], 0x1p-10f);
    for (int i = at + look + release; i < n; ++i) ASSERT_EQ(y[static_cast<size_t>(i)], 0x1p-10f) << i;
  }
}

TEST(DynamicsTriclamp, WithoutDynamicsItDelaysByTheAttackAtTheTargetGain) {
  const std::vector<float> x = Program(20000, 40), xb = Program(20000, 41);
  for (int32_t rate : {44100, 48000}) {
    for (int32_t attack : {0, 1, 10, 500}) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(attack));
      const int delay = static_cast<int>(int64_t{rate} * attack / 1000);
      const float gain = static_cast<float>(std::exp2(-60 / 60.0) / std::sqrt(2.0)) * static_cast<float>(std::exp2(0.5));
      const EffectSetting s = Setting(0x0340, {-60, 0, attack, 50, 30});
      auto delayed = [&](const std::vector<float>& in) {
        std::vector<float> want(in.size(), 0.0f);
        for (size_t i = static_cast<size_t>(delay); i < in.size(); ++i) want[i] = in[i - static_cast<size_t>(delay)] * gain;
        return want;
      };
      EXPECT_TRUE(SameBits(RunIE(s, x, rate), delayed(x)));
      const auto se = RunSE(s, x, xb, rate);
      EXPECT_TRUE(SameBits(se.first, delayed(x)));
      EXPECT_TRUE(SameBits(se.second, delayed(xb)));
      EffectSetting lr = s;
      lr.EffectType = 0x0350;
      lr.Params[5] = 100;
      EXPECT_TRUE(SameBits(RunSE(lr, x, xb, rate).second, delayed(xb)));
    }
  }
}

TEST(DynamicsTriclamp, SteersALevelTowardTheTarget) {
  // A steady level a: the window's mean is a, the gain T + (T - a) D (x the
  // output gain), so with D = 1 a level at the target keeps the gain at T.
  const int rate = 48000;
  for (int32_t dynamics : {100, 50, -100}) {
    for (float a : {0.05f, 0.5f / std::sqrt(2.0f), 0.9f}) {
      const std::vector<float> x = Square(20000, a, 100);
      const std::vector<float> y = RunIE(Setting(0x0340, {-60, dynamics, 2, 10, 0}), x, rate);
      const double t = 0.5 / std::sqrt(2.0), d = dynamics / 100.0;
      const double want = a * (t + (t - a) * d);
      for (size_t i = 10000; i < y.size(); ++i)
        ASSERT_NEAR(std::fabs(y[i]), std::fabs(want), 1e-5) << dynamics << " " << a << " at " << i;
    }
  }
  // Linked: the window takes both channels, the mean of the two levels.
  const std::vector<float> a = Square(20000, 0.2f, 100), b = Square(20000, 0.6f, 100);
  const auto y = RunSE(Setting(0x0340, {-60, 100, 2, 10, 0}), a, b, rate);
  const double t = 0.5 / std::sqrt(2.0), g = t + (t - 0.4);
  EXPECT_NEAR(std::fabs(y.first[15000]), 0.2 * g, 1e-5);
  EXPECT_NEAR(std::fabs(y.second[15000]), 0.6 * g, 1e-5);
}

TEST(DynamicsDeEsser, BelowItsThresholdTheSignalPasses) {
  std::vector<float> x = Program(20000, 50);
  for (float& v : x) v *= 0.4f;
  for (int32_t frequency : {10, 200, 977, 2000}) {
    for (int32_t rate : {44100, 96000}) {
      // Threshold 0 dB: the high band of a signal within +-1/2 never reaches it.
      const std::vector<float> y = RunIE(Setting(0x0380, {0, 64, 10, 200, frequency}), x, rate);
      for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-7) << frequency << " " << rate << " at " << i;
    }
  }
}

TEST(DynamicsDeEsser, ReducesTheHighBandOnlyAndItsInfiniteRatioHoldsIt) {
  // A loud high tone over a quiet low one: the high one comes down toward
  // the threshold, the low one stays.
  const int rate = 48000, n = 48000;
  std::vector<float> low(static_cast<size_t>(n)), high(static_cast<size_t>(n)), x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    low[static_cast<size_t>(i)] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 50.0 * i / rate));
    high[static_cast<size_t>(i)] = 0.6f * static_cast<float>(std::sin(2 * M_PI * 12000.0 * i / rate));
    x[static_cast<size_t>(i)] = low[static_cast<size_t>(i)] + high[static_cast<size_t>(i)];
  }
  auto highPeak = [&](int32_t ratio) {
    const std::vector<float> y = RunIE(Setting(0x0380, {-240, ratio, 1, 5, 400}), x, rate);
    double peak = 0.0;
    for (int i = n / 2; i < n; ++i) peak = std::max(peak, std::fabs(double(y[static_cast<size_t>(i)]) - low[static_cast<size_t>(i)]));
    return peak;
  };
  const double plain = highPeak(0), reduced = highPeak(64), held = highPeak(128);
  EXPECT_GT(plain, 0.55);
  EXPECT_LT(reduced, plain * 0.8);
  EXPECT_LT(held, reduced);
  EXPECT_LT(held, plain * 0.25) << "held near -24 dB, with what the low-pass lets through";
  TIEState st;
  SetupIE(Setting(0x0380, {-240, 128, 1, 5, 400}), st, Context(rate));
  EXPECT_EQ(st.CoefF(1), -1.0f / 256.0f);
  FreeIE(st);
}

TEST(DynamicsCurve, ExponentOneIsTheIdentityButForTheSignOfZero) {
  const float denormal = std::numeric_limits<float>::denorm_min(), inf = std::numeric_limits<float>::infinity();
  const std::vector<float> x = {0.5f, -0.5f, 0.0f, -0.0f, denormal, -denormal, 1.0f, -1.0f, 3.0f, 1e-30f, inf, -inf};
  const std::vector<float> want = {0.5f, -0.5f, -0.0f, -0.0f, denormal, -denormal, 1.0f, -1.0f, 3.0f, 1e-30f, inf, -inf};
  EXPECT_TRUE(SameBits(RunIE(Setting(0x0400, {0}), x, 48000), want));
  const auto se = RunSE(Setting(0x0400, {0}), x, x, 48000);
  EXPECT_TRUE(SameBits(se.first, want));
  EXPECT_TRUE(SameBits(se.second, want));
  // Other exponents keep the sign and bend the level: 2^(-100/100) is a
  // square root, 2^(100/100) a square.
  const std::vector<float> r = RunIE(Setting(0x0400, {-100}), {0.25f, -0.25f}, 48000);
  EXPECT_EQ(r[0], 0.5f);
  EXPECT_EQ(r[1], -0.5f);
  const std::vector<float> q = RunIE(Setting(0x0400, {100}), {0.5f, -0.5f}, 48000);
  EXPECT_EQ(q[0], 0.25f);
  EXPECT_EQ(q[1], -0.25f);
}

// A target level, curve exponent or stereo link stored far past its row (a
// damaged file or synth state) sets up held: the target at +-120 dB, the
// exponent at the curve rows' span -400..100, the link at 0..100 %; the
// output stays finite and the rows' ends keep their cells.
TEST(DynamicsTypes, TargetsExponentsAndLinksPastTheirRowsAreHeld) {
  const auto cell = [](int32_t code, std::initializer_list<int32_t> params, int i) {
    TIEState s;
    SetupIE(Setting(code, params), s, Context(48000));
    const float v = s.CoefF(i);
    FreeIE(s);
    return v;
  };
  EXPECT_EQ(cell(0x0340, {0x40000000, 0, 2, 10, 0}, 4), cell(0x0340, {1200, 0, 2, 10, 0}, 4));
  EXPECT_EQ(cell(0x0340, {-2147483647 - 1, 0, 2, 10, 0}, 4), cell(0x0340, {-1200, 0, 2, 10, 0}, 4));
  EXPECT_EQ(cell(0x0340, {-60, 0, 2, 10, 0}, 4), static_cast<float>(0.5 / std::sqrt(2.0)));
  EXPECT_EQ(cell(0x0400, {2147483647}, 16), 2.0f);
  EXPECT_EQ(cell(0x0400, {100}, 16), 2.0f);
  EXPECT_EQ(cell(0x0410, {-2147483647 - 1, 50}, 16), 0.0625f);
  EXPECT_EQ(cell(0x0410, {-400, 50}, 16), 0.0625f);
  EXPECT_EQ(cell(0x0400, {-100}, 16), 0.5f);
  const std::vector<float> x = Program(6000, 70, 1.0f), y = Program(6000, 71, 1.0f);
  std::vector<float> loud = x;
  for (float& v : loud) v *= 3.0f;
  // The link rows of the LR forms.
  for (const auto& [code, param] : {std::pair{0x0190, 5}, std::pair{0x0210, 3}, std::pair{0x0310, 5},
                                    std::pair{0x0350, 5}}) {
    SCOPED_TRACE(code);
    EffectSetting s = Setting(code, {});
    s.Params[param] = 2147483647;
    EXPECT_EQ(EffectTypes().Guarded(EffectSide::kSystem, s).Params[param], 100);
    s.Params[param] = -2147483647 - 1;
    EXPECT_EQ(EffectTypes().Guarded(EffectSide::kSystem, s).Params[param], 0);
  }
  for (const EffectSetting& s : {Setting(0x0340, {0x40000000, 100, 2, 10, 0}), Setting(0x0400, {0x40000000}),
                                 Setting(0x0410, {0x40000000, 50}), Setting(0x0190, {-200, 32, 0, 100, 0, 2147483647}),
                                 Setting(0x0210, {-60, 0, 0, 2147483647}),
                                 Setting(0x0310, {-200, 32, 0, 100, 0, -2147483647 - 1})}) {
    SCOPED_TRACE(s.EffectType);
    EXPECT_TRUE(AllFinite(RunIE(s, loud, 48000)));
    const auto se = RunSE(s, loud, y, 48000);
    EXPECT_TRUE(AllFinite(se.first));
    EXPECT_TRUE(AllFinite(se.second));
  }
}

TEST(DynamicsCurve, TheRunningCurveDelaysByHalfItsWindow) {
  const std::vector<float> a = Program(12000, 60), b = Program(12000, 61);
  for (int32_t rate : {8000, 44100, 96000}) {
    for (int32_t speed : {1, 50, 1000}) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(speed));
      const int half = std::max(1, static_cast<int>(int64_t{rate} * speed / 20000));
      const auto se = RunSE(Setting(0x0410, {0, speed}), a, b, rate);
      const std::vector<float> ie = RunIE(Setting(0x0410, {0, speed}), a, rate);
      EXPECT_TRUE(SameBits(ie, se.first));
      for (size_t i = 0; i < a.size(); ++i) {
        const float wantA = i >= static_cast<size_t>(half) ? a[i - half] : 0.0f;
        const float wantB = i >= static_cast<size_t>(half) ? b[i - half] : 0.0f;
        ASSERT_NEAR(se.first[i], wantA, 1e-5f * std::max(1.0f, std::fabs(wantA))) << i;
        ASSERT_NEAR(se.second[i], wantB, 1e-5f * std::max(1.0f, std::fabs(wantB))) << i;
      }
    }
  }
  // Silence comes out as silence.
  const std::vector<float> quiet(5000, 0.0f);
  for (float v : RunIE(Setting(0x0410, {-15, 50}), quiet, 48000)) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace tw::dyntest
