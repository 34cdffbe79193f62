// The quality change, the digital distortion (and Fuzz's set-up) and the
// tremolo: the follower that follows, the decay's floor, an overflowing
// follower that recovers, the clip, and the tremolo's period, depth, pair
// aspects and start positions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/effects/dynamics_test_support.h"

namespace tw::dyntest {
namespace {

TEST(DynamicsQuality, ANoDecayFullChaseFollowerFollowsTheInput) {
  // Chase 100 %, decay 0 % (P1 = 0, d = 1), threshold and level at 0 dB:
  // y follows x, and a signal within +-1 passes (a -0 comes out as 0).
  const std::vector<float> x = Program(8000, 70);
  const EffectSetting s = Setting(0x0600, {100, 0, 0, 32, 0});
  TIEState st;
  SetupIE(s, st, Context(48000));
  EXPECT_EQ(st.CoefF(2), 1.0f);
  FreeIE(st);
  EXPECT_TRUE(RunIE(s, x, 48000) == x);
  const auto se = RunSE(s, x, Program(8000, 71), 48000);
  EXPECT_TRUE(se.first == x);
  EXPECT_TRUE(se.second == Program(8000, 71));
  // Decay 100 % (d = 0) is not the follower: y then only chases.
  EXPECT_FALSE(SameBits(RunIE(Setting(0x0600, {100, 100, 0, 32, 0}), x, 48000), x));
}

TEST(DynamicsQuality, ANegativeDecayActsAsNone) {
  const std::vector<float> x = Program(8000, 72);
  const std::vector<float> none = RunIE(Setting(0x0600, {90, 0, -60, 32, 10}), x, 44100);
  for (int32_t decay : {-1, -100, -2147483647 - 1})
    EXPECT_TRUE(SameBits(RunIE(Setting(0x0600, {90, decay, -60, 32, 10}), x, 44100), none)) << decay;
  EXPECT_FALSE(SameBits(RunIE(Setting(0x0600, {90, 10, -60, 32, 10}), x, 44100), none));
}

TEST(DynamicsQuality, TheCurveBendsAroundTheThreshold) {
  // Chase 100 %, no decay: y = x, bent by r beyond +-T; level 0 dB.
  const std::vector<float> x = {0.1f, 0.75f, -0.75f, 1.0f, -0.3f};
  const std::vector<float> y = RunIE(Setting(0x0600, {100, 0, -60, 32, 0}), x, 48000);  // T 1/2, r 1/2
  const std::vector<float> want = {0.1f, 0.625f, -0.625f, 0.75f, -0.3f};
  for (size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(y[i], want[i]) << i;
  // Ratio 127 holds y at +-T.
  const std::vector<float> held = RunIE(Setting(0x0600, {100, 0, -60, 127, 0}), x, 48000);
  EXPECT_FLOAT_EQ(held[3], 0.5f);
  EXPECT_FLOAT_EQ(held[2], -0.5f);
}

// A ratio of -127 expands beyond the threshold by 2^(127/32); with a chase
// of 1/2 and no decay the follower overflows within a few dozen samples of
// full-scale input. Each overflow leaves the sample as it was and shrinks
// the decay, until the follower comes back within range.
// The ratio row's cell 2^(-p/32) for stored values across the int32_t
// range: the lowest one (a damaged file; its negation does not fit an
// int32_t) gives an infinite ratio like any value far below the row, and
// the output stays finite; at 127 and above the curve holds.
TEST(DynamicsQuality, StoredRatiosAcrossTheWholeRangeSetUp) {
  const auto ratioCell = [](int32_t p3) {
    TIEState s;
    SetupIE(Setting(0x0600, {50, 0, -60, p3, 0}), s, Context(48000));
    const float r = s.CoefF(4);
    FreeIE(s);
    return r;
  };
  EXPECT_EQ(ratioCell(-2147483647 - 1), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ratioCell(-2147483647), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ratioCell(-32), 2.0f);
  EXPECT_EQ(ratioCell(32), 0.5f);
  EXPECT_EQ(ratioCell(127), 0.0f);
  EXPECT_EQ(ratioCell(2147483647), 0.0f);
  EXPECT_TRUE(AllFinite(RunIE(Setting(0x0600, {50, 0, -60, -2147483647 - 1, 0}), Square(4000, 1.0f, 40), 48000)));
}

TEST(DynamicsQuality, AnOverflowingFollowerNeverOutputsInfOrNaNAndRecovers) {
  const std::vector<float> x = Square(20000, 1.0f, 40);
  for (const bool system : {false, true}) {
    SCOPED_TRACE(system ? "SE" : "IE");
    const EffectSetting s = Setting(0x0600, {50, 0, -60, -127, 0});
    std::vector<float> decay;
    std::vector<float> y;
    if (system) {
      const auto out = RunSE(s, x, x, 48000, 1, 0, [&](const TSEState& st, int) { decay.push_back(st.CoefF(2)); });
      y = out.first;
      EXPECT_TRUE(AllFinite(out.second));
      // A fault on A leaves the rest of the pair: B matches A throughout.
      EXPECT_TRUE(SameBits(out.first, out.second));
    } else {
      y = RunIE(s, x, 48000, 1, [&](const TIEState& st, int) { decay.push_back(st.CoefF(2)); });
    }
    EXPECT_TRUE(AllFinite(y));
    int faults = 0;
    for (size_t i = 1; i < decay.size(); ++i) faults += decay[i] < decay[i - 1];
    EXPECT_GT(faults, 0) << "the follower overflowed";
    EXPECT_LT(decay.back(), 1.0f);
    EXPECT_EQ(decay[decay.size() / 2], decay.back()) << "the faults stopped";
    // Recovered: the last stretch is processed again (no longer the input),
    // its level bounded by the curve.
    int passed = 0;
    for (size_t i = x.size() - 2000; i < x.size(); ++i) {
      passed += y[i] == x[i];
      ASSERT_LT(std::fabs(y[i]), 100.0f) << i;
    }
    EXPECT_LT(passed, 2000);
  }
  // A sample that is not finite is a fault of its own: it passes, the
  // follower keeps its value and the decay shrinks (to 0.9 here).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> y = RunIE(Setting(0x0600, {100, 0, 0, 32, 0}), {0.25f, nan, 0.5f}, 48000);
  EXPECT_EQ(y[0], 0.25f);
  EXPECT_TRUE(std::isnan(y[1]));
  EXPECT_EQ(y[2], static_cast<float>(0.25 * static_cast<double>(0.9f) + 0.25));
}

TEST(DynamicsDistortion, ClipsAtTheDriveLevelAndFuzzOnlySetsUp) {
  const std::vector<float> x = {0.05f, 0.1f, 0.2f, -0.2f, -0.1f, 0.0f, 1.0f, -1.0f};
  const std::vector<float> want = {0.5f, 1.0f, 1.0f, -1.0f, -1.0f, 0.0f, 1.0f, -1.0f};
  EXPECT_TRUE(SameBits(RunIE(Setting(0x0800, {100, 0}), x, 48000), want));
  const auto se = RunSE(Setting(0x0800, {100, 0}), x, x, 48000);
  EXPECT_TRUE(SameBits(se.first, want));
  EXPECT_TRUE(SameBits(se.second, want));
  // Gain x2, drive -6 dB: the clip at 1/2.
  const std::vector<float> half = RunIE(Setting(0x0800, {20, -60}), {0.2f, 0.3f, -0.9f}, 48000);
  EXPECT_EQ(half[0], 0.4f);
  EXPECT_EQ(half[1], 0.5f);
  EXPECT_EQ(half[2], -0.5f);
  // Fuzz: its two cells, and the audio passes bit for bit.
  TIEState st;
  SetupIE(Setting(0x0900, {100, -120}), st, Context(48000));
  EXPECT_EQ(st.Active, 1);
  EXPECT_EQ(st.CoefF(0), 10.0f);
  EXPECT_EQ(st.CoefF(1), 0.25f);
  FreeIE(st);
  const std::vector<float> p = Program(3000, 80);
  EXPECT_TRUE(SameBits(RunIE(Setting(0x0900, {100, -120}), p, 48000), p));
}

// Half a period is (rate x 100 div frequency) div 2 samples, the frequency
// in 0.01 Hz: 5 Hz at 44.1 kHz is 4410 samples, a period of 8820.
TEST(DynamicsTremolo, HalfAPeriodComesFromTheRateAndTheFrequency) {
  struct Case {
    int32_t rate, frequency, half;
  };
  for (const Case c : {Case{44100, 500, 4410}, Case{44100, 333, 6621}, Case{48000, 1000, 2400}, Case{8000, 1000, 400},
                       Case{192000, 1, 9600000}, Case{44100, 7, 315000}}) {
    TIEState st;
    SetupIE(Setting(0x0C00, {c.frequency, 80, 0}), st, Context(c.rate));
    EXPECT_EQ(st.CoefI(2), c.half) << c.rate << " " << c.frequency;
    EXPECT_EQ(st.CoefF(1), 0.8f);
    EXPECT_EQ(st.CoefF(3), static_cast<float>(static_cast<double>(0.8f) / c.half));
    FreeIE(st);
  }
  const std::vector<float> ones(8820 * 4, 1.0f);
  const std::vector<float> g = RunIE(Setting(0x0C00, {500, 80, 0}), ones, 44100);
  // Aspect 0 starts at position H/2, half way up: the gain reaches its top,
  // falls to its floor 4410 samples later, and repeats every 8820.
  for (size_t i = 8820; i < g.size(); ++i) ASSERT_NEAR(g[i], g[i - 8820], 1e-5) << i;
  const auto low = std::min_element(g.begin(), g.begin() + 8820), high = std::max_element(g.begin(), g.begin() + 8820);
  EXPECT_NEAR(*low, 0.2f, 2 * 0.8f / 4410);
  EXPECT_NEAR(*high, 1.0f, 2 * 0.8f / 4410);
  EXPECT_EQ(std::abs((high - g.begin()) - (low - g.begin())), 4410);
  EXPECT_EQ(low - g.begin(), 4410 * 3 / 2 - 2) << "three quarters of a period on, at position -1";
}

TEST(DynamicsTremolo, DepthZeroPassesAndFullDepthSweepsTheWholeRange) {
  const std::vector<float> x = Program(10000, 90);
  EXPECT_TRUE(SameBits(RunIE(Setting(0x0C00, {731, 0, 123}), x, 48000), x));
  const auto se = RunSE(Setting(0x0C00, {731, 0, 123, 300}), x, x, 48000, 256, 1);
  EXPECT_TRUE(SameBits(se.first, x));
  const std::vector<float> g = RunIE(Setting(0x0C00, {1000, 100, 0}), std::vector<float>(4800, 1.0f), 48000);
  const auto [low, high] = std::minmax_element(g.begin(), g.end());
  EXPECT_NEAR(*low, 0.0f, 2.0f / 2400);
  EXPECT_NEAR(*high, 1.0f, 2.0f / 2400);
}

// The positions the state starts from, by aspect and pair: pos(a) =
// ((a + 270) mod 360) x 2H div 360 - H.
int64_t DynColourStart(int64_t aspect, int64_t half) { return (aspect + 270) % 360 * 2 * half / 360 - half; }

TEST(DynamicsTremolo, PairsZeroAndTwoTakeTheAspectsAndTheOthersTheirMean) {
  const EffectSetting s = Setting(0x0C00, {500, 80, 90, 200});
  const int64_t half = 4800;  // 48 kHz, 5 Hz
  struct Pair {
    int pair;
    int64_t a, b;
  };
  for (const Pair p : {Pair{0, 90, 200}, Pair{1, 145, 145}, Pair{2, 200, 90}, Pair{3, 145, 145}}) {
    TSEState st;
    SetupSE(s, st, p.pair, Context(48000));
    EXPECT_EQ(st.CoefI(10), DynColourStart(p.a, half)) << p.pair;
    EXPECT_EQ(st.CoefI(11), DynColourStart(p.b, half)) << p.pair;
    const float step = st.CoefF(3);
    EXPECT_EQ(st.CoefF(8), 0.2f + static_cast<float>(std::llabs(DynColourStart(p.a, half))) * step);
    FreeSE(st);
  }
  // A 6-channel output: pairs 0 and 2 mirror each other, pair 1 runs both
  // channels alike.
  const std::vector<float> ones(5000, 1.0f);
  const auto p0 = RunSE(s, ones, ones, 48000, 256, 0), p1 = RunSE(s, ones, ones, 48000, 256, 1),
             p2 = RunSE(s, ones, ones, 48000, 256, 2);
  EXPECT_TRUE(SameBits(p0.first, p2.second));
  EXPECT_TRUE(SameBits(p0.second, p2.first));
  EXPECT_TRUE(SameBits(p1.first, p1.second));
  EXPECT_FALSE(SameBits(p0.first, p0.second));
  // The insertion side starts at its one aspect.
  TIEState ie;
  SetupIE(Setting(0x0C00, {500, 80, 200}), ie, Context(48000));
  EXPECT_EQ(ie.CoefI(10), DynColourStart(200, half));
  FreeIE(ie);
}

TEST(DynamicsTremolo, StartPositionsNeedSixtyFourBitsAtHighRatesAndLowFrequencies) {
  // 192 kHz at 0.01 Hz: H = 9600000; aspect 359 gives 269 x 19200000 div
  // 360 - H, past 32 bits on the way.
  TIEState st;
  SetupIE(Setting(0x0C00, {1, 50, 359}), st, Context(192000));
  EXPECT_EQ(st.CoefI(2), 9600000);
  EXPECT_EQ(st.CoefI(10), 4746666);
  FreeIE(st);
  TSEState se;
  SetupSE(Setting(0x0C00, {1, 50, 359, 0}), se, 0, Context(192000));
  EXPECT_EQ(se.CoefI(10), 4746666);
  EXPECT_EQ(se.CoefI(11), DynColourStart(0, 9600000));
  FreeSE(se);
}

}  // namespace
}  // namespace tw::dyntest
