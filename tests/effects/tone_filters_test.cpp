// The filters: Filter against its one-poles (with its "Thru" values and
// guarded rows), C.Filter's taps and their ages, and the Wah (a fixed pole at
// Depth 0, the sweep's start by phase and pair, a long run that stays
// finite, a swept frequency that reaches 0).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/dsp/effect_shapes.h"
#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace toneflt {

using namespace tonetest;

constexpr int32_t kFilter = 0x3800, kCFilter = 0x3A00, kWah = 0x3C00;

// ---------------------------------------------------------------- Filter

TEST(ToneFilters, FilterAtThruPassesBitForBit) {
  const Samples x = Awkward(3000, 51);
  for (int32_t rate : {8000, 44100, 192000}) {
    IERun ie(Setting(kFilter, {221, 9}), rate);
    EXPECT_EQ(FirstDifference(ie.Out(x), x), -1) << rate;
    SERun se(Setting(kFilter, {221, 9}), rate);
    Samples a = x, b = x;
    se.Run(a, b);
    EXPECT_EQ(FirstDifference(a, x), -1) << rate;
    EXPECT_EQ(FirstDifference(b, x), -1) << rate;
  }
}

// lp := (R lp - 1) lp + x) / R lp with R lp = WarpRatio(P0 x 100) (x itself
// at "Thru"), hp likewise with WarpRatio(P1) (0 at "Thru"); out = lp - hp.
TEST(ToneFilters, FilterIsALowPassLessALowPass) {
  struct Case {
    int32_t rate, lpf, hpf;
  };
  for (const Case c : {Case{44100, 10, 9}, Case{48000, 50, 300}, Case{96000, 221, 2000}, Case{192000, 120, 40},
                       Case{32000, 1, 9}, Case{8000, 30, 9999}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.lpf << " " << c.hpf);
    const Samples h = ImpulseResponse(Setting(kFilter, {c.lpf, c.hpf}), c.rate, 1 << 16);
    const double rlp = WarpRatio(static_cast<float>(c.lpf) * 100.0f, c.rate);
    const double rhp = WarpRatio(static_cast<float>(c.hpf), c.rate);
    const double worst = WorstDbError(h, c.rate, [&](double hz) {
      const Response lp = c.lpf == 221 ? Response(1.0) : OnePole(rlp - 1.0, 1.0 / rlp, hz, c.rate);
      const Response hp = c.hpf == 9 ? Response(0.0) : OnePole(rhp - 1.0, 1.0 / rhp, hz, c.rate);
      return lp - hp;
    });
    EXPECT_LT(worst, 0.01);
  }
}

// LPF 10 reads as 1000 Hz, but the ratio WarpRatio(1000) puts the one-pole's
// -3 dB point near 250 Hz at 44.1 kHz.
TEST(ToneFilters, FilterLpf10HalvesThePowerNear250Hz) {
  const Samples h = ImpulseResponse(Setting(kFilter, {10, 9}), 44100, 1 << 14);
  EXPECT_NEAR(Db(Dtft(h, 254.5, 44100)), -3.01, 0.05);
  EXPECT_LT(Db(Dtft(h, 1000.0, 44100)), -10.0);
}

TEST(ToneFilters, FilterValuesOutsideTheRowsAreClamped) {
  struct Case {
    int32_t lpf, hpf, lpfClamped, hpfClamped;
  };
  for (const Case c : {Case{0, 9, 1, 9}, Case{-7, 0, 1, 9}, Case{300, 20000, 221, 10000},
                       Case{-2147483647 - 1, 2147483647, 1, 10000}}) {
    for (int32_t rate : {44100, 44101, 48000}) {
      SCOPED_TRACE(testing::Message() << c.lpf << " " << c.hpf << " at " << rate);
      IERun stored(Setting(kFilter, {c.lpf, c.hpf}), rate), clamped(Setting(kFilter, {c.lpfClamped, c.hpfClamped}), rate);
      for (int i : {0, 1, 32, 33}) EXPECT_EQ(stored.State().Coef[i], clamped.State().Coef[i]) << i;
      for (float v : stored.Out(Noise(4000, 52))) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

// -------------------------------------------------------------- C.Filter

TEST(ToneFilters, CustomFilterAtItsDefaultsPassesAndDelaysByItsTaps) {
  const Samples x = Awkward(2000, 53);
  IERun defaults(Defaults(EffectSide::kInsert, kCFilter), 48000);
  EXPECT_EQ(FirstDifference(defaults.Out(x), x), -1);
  Samples late(x.size(), 0.0f);
  std::copy(x.begin(), x.end() - 1, late.begin() + 1);
  IERun one(Setting(kCFilter, {0, 0, 0, 0, 0, 0, 100, 0}), 48000);
  EXPECT_EQ(FirstDifference(one.Out(x, {1, 7, 256}), late), -1);
  IERun none(Setting(kCFilter), 48000);
  for (float v : none.Out(x)) ASSERT_EQ(v, 0.0f);
  SERun se(Setting(kCFilter), 48000);
  Samples a = x, b = x;
  se.Run(a, b);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == 0.0f && b[i] == 0.0f) << i;
}

// Tap i (labelled -(7 - i)) meets the sample 7 - i samples old; with several
// taps the output is their sum from the first tap on.
TEST(ToneFilters, CustomFilterTapsMeetTheirSamples) {
  const Samples x = Noise(1000, 54);
  for (int tap = 0; tap < 8; ++tap) {
    EffectSetting s = Setting(kCFilter);
    s.Params[tap] = -250;
    IERun ie(s, 44100);
    const Samples out = ie.Out(x);
    const size_t age = static_cast<size_t>(7 - tap);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i >= age ? x[i - age] * -2.5f : 0.0f) << tap << " " << i;
    EXPECT_EQ(ie.State().CoefI(32), tap);
    EXPECT_EQ(ie.State().CoefI(33), tap);
  }
  const int32_t p[8] = {10, -20, 0, 40, 100, 0, -30, 0};
  EffectSetting s = Setting(kCFilter);
  std::copy(p, p + 8, s.Params);
  IERun ie(s, 44100);
  EXPECT_EQ(ie.State().CoefI(32), 0);
  EXPECT_EQ(ie.State().CoefI(33), 6);
  const Samples out = ie.Out(x, {3, 250});
  for (size_t i = 7; i < out.size(); ++i) {
    float acc = x[i - 7] * 0.1f;
    for (int k = 1; k <= 6; ++k) acc = acc + x[i - 7 + static_cast<size_t>(k)] * (static_cast<float>(p[k]) / 100.0f);
    ASSERT_EQ(out[i], acc) << i;
  }
}

// ------------------------------------------------------------------- Wah

// At Depth 0 the Wah is a fixed one-pole with r = SR / 4 / (P1 x 10).
TEST(ToneFilters, WahAtDepth0IsAFixedPole) {
  struct Case {
    int32_t rate, centre;
  };
  for (const Case c : {Case{44100, 100}, Case{48000, 20}, Case{96000, 2000}, Case{192000, 300}, Case{8000, 50}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.centre);
    const Samples h = ImpulseResponse(Setting(kWah, {300, c.centre, 0, 45}), c.rate, 1 << 16);
    const double r = std::max(1.0, c.rate / 4.0 / (c.centre * 10.0));
    EXPECT_LT(WorstDbError(h, c.rate, [&](double hz) { return OnePole(r - 1.0, 1.0 / r, hz, c.rate); }), 0.01);
  }
}

// K starts at ((phase + 270) mod 360) x 2H div 360 - H and f at
// P1 x 10 - D / 2 + |K| S; the system side gives pair 0 (Aspect L, Aspect
// R), pair 2 the other way round, pairs 1 and 3 their mean on both.
TEST(ToneFilters, WahStartsItsSweepByPhaseAndPair) {
  constexpr int32_t kRate = 48000;
  const int32_t l = 30, r = 250;
  auto start = [&](int32_t phi) {
    IERun ie(Setting(kWah, {300, 100, 80, phi}), kRate);
    return std::make_pair(ie.State().CoefI(10), ie.State().CoefF(9));
  };
  IERun ie(Setting(kWah, {300, 100, 80, 0}), kRate);
  const int32_t half = kRate * 100 / 300 / 2;
  EXPECT_EQ(ie.State().CoefI(2), half);
  EXPECT_EQ(ie.State().CoefF(1), 800.0f);
  EXPECT_EQ(ie.State().CoefI(10), 270 * half * 2 / 360 - half);
  EXPECT_FLOAT_EQ(ie.State().CoefF(9), 1000.0f - 400.0f + (270.0f * half * 2 / 360 - half) * 800.0f / half);
  struct Case {
    int32_t pair, phiA, phiB;
  };
  for (const Case c : {Case{0, l, r}, Case{1, (l + r) / 2, (l + r) / 2}, Case{2, r, l}, Case{3, (l + r) / 2, (l + r) / 2}}) {
    SERun se(Setting(kWah, {300, 100, 80, l, r}), kRate, c.pair);
    EXPECT_EQ(std::make_pair(se.State().CoefI(10), se.State().CoefF(8)), start(c.phiA)) << c.pair;
    EXPECT_EQ(std::make_pair(se.State().CoefI(11), se.State().CoefF(9)), start(c.phiB)) << c.pair;
  }
}

// The slowest, deepest sweep at 192 kHz over more than a whole period: f
// keeps drifting in single precision, the output stays finite.
TEST(ToneFilters, WahStaysFiniteOverALongSlowDeepSweep) {
  constexpr int32_t kRate = 192000;
  for (int32_t centre : {2, 2000}) {
    IERun ie(Setting(kWah, {1, centre, 100, 0}), kRate);
    Samples x(kRate);
    int64_t left = int64_t{110} * kRate;
    uint32_t seed = 5;
    bool finite = true;
    while (left > 0 && finite) {
      for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
      }
      ie.Run(x, {256});
      for (float v : x) finite = finite && std::isfinite(v);
      left -= kRate;
    }
    EXPECT_TRUE(finite) << centre;
    EXPECT_TRUE(std::isfinite(ie.State().CoefF(8))) << centre;
  }
}

// A swept f that lands on 0 (or below) leaves the low-pass open (r = 1)
// instead of an infinite ratio that would turn y into NaN for good.
TEST(ToneFilters, WahWithASweptFrequencyOfZeroOpensTheLowPass) {
  IERun ie(Setting(kWah, {1000, 2, 100, 0}), 48000);
  TIEState& s = ie.State();
  const float step = s.CoefF(3);
  s.SetCoefI(10, -100);  // falling
  s.SetCoefF(9, step);   // the next step lands on 0
  Samples x = Noise(10, 55);
  const Samples in = x;
  ie.Run(x, {10});
  EXPECT_EQ(x[0], in[0]) << "r = 1 passes the sample";
  EXPECT_EQ(s.CoefF(15), 1.0f);
  s.SetCoefF(9, -5.0f);
  Samples more = Noise(1000, 56);
  ie.Run(more);
  for (float v : more) ASSERT_TRUE(std::isfinite(v));
}

TEST(ToneFilters, WahValuesOutsideTheRowsAreClamped) {
  struct Case {
    std::vector<int32_t> stored, clamped;
  };
  const Case cases[] = {
      {{0, 100, 80, 0}, {1, 100, 80, 0}},
      {{-300, 0, 250, 0}, {1, 2, 100, 0}},
      {{5000, 9999, -5, 0}, {1000, 2000, 0, 0}},
      {{300, -2147483647 - 1, 2147483647, -2147483647 - 1}, {300, 2, 100, -2147483647 - 1}},
  };
  for (const Case& c : cases) {
    for (int32_t rate : {8000, 44100, 192000}) {
      SCOPED_TRACE(testing::Message() << c.stored[0] << " " << c.stored[1] << " " << c.stored[2] << " at " << rate);
      EffectSetting stored = Setting(kWah), clamped = Setting(kWah);
      for (size_t i = 0; i < 4; ++i) {
        stored.Params[i] = c.stored[i];
        clamped.Params[i] = c.clamped[i];
      }
      IERun a(stored, rate), b(clamped, rate);
      EXPECT_EQ(a.State().Coef, b.State().Coef);
      for (float v : a.Out(Noise(20000, 57))) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

}  // namespace toneflt
}  // namespace
}  // namespace tw
