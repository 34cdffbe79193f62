// The equalisers: 3BandGEQ (two running averages per rate band), 8BandGEQ
// (box means over a delay line) and 3BandPEQ (two one-poles at warped
// corners) against their analytic responses, their pass-through at 0 dB and
// outside the rate bands, the eight-band sums after a long run, and the
// guard of the parametric corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/dsp/effect_shapes.h"
#include "tests/effects/tone_test_support.h"
#include "tests/support/test_size.h"

namespace tw {
namespace {
namespace toneeq {

using namespace tonetest;

constexpr int32_t kGEQ3 = 0x3000, kGEQ8 = 0x3010, kPEQ3 = 0x3200;
constexpr int32_t kBandRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

TEST(ToneEqualisers, AllGainsZeroPassEverySampleBitForBit) {
  const Samples x = Awkward(3000, 5);
  for (int32_t code : {kGEQ3, kGEQ8, kPEQ3}) {
    for (int32_t rate : kBandRates) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " at " << rate);
      const EffectSetting s = code == kPEQ3 ? Setting(code, {0, 10000, 0, 1000, 0}) : Setting(code);
      IERun ie(s, rate);
      EXPECT_EQ(FirstDifference(ie.Out(x), x), -1);
      SERun se(s, rate);
      Samples a = x, b = Awkward(3000, 6);
      const Samples b0 = b;
      se.Run(a, b);
      EXPECT_EQ(FirstDifference(a, x), -1);
      EXPECT_EQ(FirstDifference(b, b0), -1);
    }
  }
}

TEST(ToneEqualisers, GraphicEqualisersPassOutsideTheRateBands) {
  const Samples x = Awkward(2000, 7);
  struct Case {
    int32_t code;
    int32_t rate;
  };
  for (const Case c : {Case{kGEQ3, 22050}, Case{kGEQ3, 8000}, Case{kGEQ3, 64000}, Case{kGEQ8, 64000},
                       Case{kGEQ8, 22050}, Case{kGEQ8, 100000}, Case{kGEQ8, 31999}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " at " << c.rate);
    const EffectSetting s = Setting(c.code, {60, -120, 90, 30, -30, 180, -180, 45});
    IERun ie(s, c.rate);
    EXPECT_EQ(ie.State().Buffer, nullptr);
    EXPECT_EQ(FirstDifference(ie.Out(x), x), -1);
    SERun se(s, c.rate);
    Samples a = x, b = x;
    se.Run(a, b);
    EXPECT_EQ(FirstDifference(a, x), -1);
    EXPECT_EQ(FirstDifference(b, x), -1);
  }
}

// 3BandGEQ: l and m are one-pole averages whose weights halve with each rate
// band; out = x + (x - l) Ghi + (l - m) Gmid + m Glo.
TEST(ToneEqualisers, ThreeBandGraphicFollowsItsTwoAverages) {
  const int32_t gains[3] = {120, -90, 60};
  for (int32_t rate : kBandRates) {
    SCOPED_TRACE(rate);
    const int band = rate <= 48000 ? 1 : rate <= 96000 ? 2 : 3;
    const double kl = (1 << band) - 1, cl = 1.0 / (1 << band);
    const double km = (1 << (band + 3)) - 1, cm = 1.0 / (1 << (band + 3));
    const Samples h = ImpulseResponse(Setting(kGEQ3, {gains[0], gains[1], gains[2]}), rate, 8192);
    const double worst = WorstDbError(h, rate, [&](double hz) {
      const Response l = OnePole(kl, cl, hz, rate), m = OnePole(km, cm, hz, rate);
      return 1.0 + (1.0 - l) * GainDelta(gains[0]) + (l - m) * GainDelta(gains[1]) + m * GainDelta(gains[2]);
    });
    EXPECT_LT(worst, 0.01);
  }
}

TEST(ToneEqualisers, ThreeBandGraphicTakesAConstantToTheLoFactor) {
  IERun ie(Setting(kGEQ3, {150, -170, 60}), 44100);
  const Samples out = ie.Out(Samples(6000, 0.5f));
  EXPECT_NEAR(out.back(), 0.5 * std::pow(10.0, 60 / 200.0), 1e-6);
  // The memories are separate per channel on the system side.
  SERun se(Setting(kGEQ3, {150, -170, 60}), 44100);
  Samples a(6000, 0.5f), b(6000, -0.25f);
  se.Run(a, b);
  EXPECT_NEAR(a.back(), 0.5 * std::pow(10.0, 0.3), 1e-6);
  EXPECT_NEAR(b.back(), -0.25 * std::pow(10.0, 0.3), 1e-6);
}

// 8BandGEQ: box means of N1..N7 = k 2..k 128 samples (k = 1, 2, 4 by rate
// band); out = x + M7 G7 + sum over b = 1..6 of (Mb - Mb+1) Gb + (x - M1) G0.
TEST(ToneEqualisers, EightBandGraphicFollowsItsBoxMeans) {
  const int32_t gains[8] = {-120, 90, -60, 150, -180, 30, 120, -45};
  for (int32_t rate : {48000, 96000, 192000}) {
    SCOPED_TRACE(rate);
    const int k = rate / 48000 == 1 ? 1 : rate / 48000 == 2 ? 2 : 4;
    EffectSetting s = Setting(kGEQ8);
    for (int b = 0; b < 8; ++b) s.Params[b] = gains[b];
    const Samples h = ImpulseResponse(s, rate, 2048);
    auto mean = [&](int n, double hz) {
      Response sum = 0.0;
      for (int j = 0; j < n; ++j) sum += std::pow(ZInv(hz, rate), j);
      return sum / static_cast<double>(n);
    };
    const double worst = WorstDbError(h, rate, [&](double hz) {
      Response m[9];
      for (int b = 1; b <= 7; ++b) m[b] = mean(k << b, hz);
      m[8] = 0.0;
      Response out = 1.0 + (1.0 - m[1]) * GainDelta(gains[0]);
      for (int b = 1; b <= 7; ++b) out += (m[b] - m[b + 1]) * GainDelta(gains[b]);
      return out;
    });
    EXPECT_LT(worst, 0.01);
  }
}

TEST(ToneEqualisers, EightBandGraphicAt96kHzHasA1024SampleLineAndMeansOfAConstant) {
  IERun ie(Setting(kGEQ8, {10, 20, 30, 40, 50, 60, 70, 80}), 96000);
  EXPECT_EQ(ie.State().BufferBytes, 1024 * 4);
  EXPECT_EQ(ie.State().CoefI(0), 1024);
  EXPECT_EQ(ie.State().CoefI(55), 256);
  EXPECT_EQ(ie.State().CoefI(49), 4);
  const Samples out = ie.Out(Samples(300, 0.375f), {100, 3, 197});
  for (int b = 1; b <= 7; ++b) EXPECT_EQ(ie.State().CoefF(16 + b) * ie.State().CoefF(32 + b), 0.375f) << b;
  // Only the lowest band then differs from the input: x (1 + G7).
  EXPECT_FLOAT_EQ(out.back(), 0.375f * static_cast<float>(std::pow(10.0, 80 / 200.0)));
  SERun se(Setting(kGEQ8), 96000);
  EXPECT_EQ(se.State().BufferBytes, 1024 * 4);
  EXPECT_EQ(se.State().Buffer2Bytes, 1024 * 4);
  SERun at48(Setting(kGEQ8), 48000), at192(Setting(kGEQ8), 192000);
  EXPECT_EQ(at48.State().BufferBytes, 512 * 4);
  EXPECT_EQ(at192.State().BufferBytes, 2048 * 4);
}

// Ten minutes of loud noise (one when the tests run small), then silence:
// the single-precision sums are made afresh from the line whenever the write
// position wraps, so they never drift far from the exact means, and from the
// first fresh sum more than the longest window into the silence every output
// is an exact zero.
TEST(ToneEqualisers, EightBandGraphicGivesExactZerosAfterTenMinutesOfNoise) {
  constexpr int32_t kRate = 48000, kLine = 512, kLongest = 128;
  const int64_t noise = int64_t{test::RepeatCount(600, 60)} * kRate;
  ASSERT_EQ(noise % kLine, 0);
  const int32_t gains[8] = {60, -60, 120, -120, 30, -30, 90, -90};
  double deltas[8];
  for (int b = 0; b < 8; ++b) deltas[b] = GainDelta(gains[b]);
  EffectSetting s = Setting(kGEQ8);
  for (int b = 0; b < 8; ++b) s.Params[b] = gains[b];
  IERun ie(s, kRate);

  // A model in double: exact running sums over the same samples.
  std::vector<double> line(kLine, 0.0);
  double sums[8] = {};
  int w = 0;
  auto model = [&](float xf) {
    const double x = xf;
    line[static_cast<size_t>(w)] = x;
    double acc = x, prev = 0.0;
    for (int b = 7; b >= 1; --b) {
      const int n = 1 << b;
      sums[b] += x - line[static_cast<size_t>((w - n + kLine) % kLine)];
      const double a = sums[b] / n;
      acc += (a - prev) * deltas[b];
      prev = a;
    }
    w = (w + 1) % kLine;
    return acc + (x - prev) * deltas[0];
  };

  uint32_t seed = 99;
  Samples chunk(kRate);
  double worst = 0.0;
  for (int64_t at = 0; at < noise; at += kRate) {
    for (float& v : chunk) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    Samples ref(chunk.size());
    for (size_t i = 0; i < chunk.size(); ++i) ref[i] = static_cast<float>(model(chunk[i]));
    ie.Run(chunk, {256, 77, 1000});
    for (size_t i = 0; i < chunk.size(); ++i) worst = std::max(worst, std::fabs(static_cast<double>(chunk[i]) - ref[i]));
  }
  EXPECT_LT(worst, 1e-5) << "the sums drifted";
  Samples silence(4 * kLine, 0.0f);
  ie.Run(silence, {256});
  // Silence began at a wrap; the next wrap (kLine in) is the first fresh sum
  // more than kLongest into it.
  static_assert(kLine > kLongest);
  for (size_t i = kLine; i < silence.size(); ++i) ASSERT_EQ(silence[i], 0.0f) << i;
  for (int b = 1; b <= 7; ++b) EXPECT_EQ(ie.State().CoefF(16 + b), 0.0f) << b;
}

// 3BandPEQ: lp1 and lp2 are one-poles with ratios WarpRatio(P1) and
// WarpRatio(P3); out = x + lp2 Glo + (lp1 - lp2) Gmid + (x - lp1) Ghi.
TEST(ToneEqualisers, ThreeBandParametricFollowsItsTwoOnePoles) {
  struct Case {
    int32_t rate;
    int32_t params[5];
  };
  for (const Case& c : {Case{44100, {120, 8000, -90, 400, 60}}, Case{48000, {-180, 12000, 150, 2000, -30}},
                        Case{96000, {60, 20000, 60, 20, -180}}, Case{192000, {90, 3000, -120, 150, 180}},
                        Case{32000, {-60, 10000, 30, 1000, 90}}}) {
    SCOPED_TRACE(c.rate);
    const EffectSetting s = Setting(kPEQ3, {c.params[0], c.params[1], c.params[2], c.params[3], c.params[4]});
    const Samples h = ImpulseResponse(s, c.rate, 1 << 16);
    const double r1 = WarpRatio(static_cast<float>(c.params[1]), c.rate);
    const double r2 = WarpRatio(static_cast<float>(c.params[3]), c.rate);
    const double worst = WorstDbError(h, c.rate, [&](double hz) {
      const Response lp1 = OnePole(r1 - 1.0, 1.0 / r1, hz, c.rate), lp2 = OnePole(r2 - 1.0, 1.0 / r2, hz, c.rate);
      return 1.0 + lp2 * GainDelta(c.params[4]) + (lp1 - lp2) * GainDelta(c.params[2]) +
             (1.0 - lp1) * GainDelta(c.params[0]);
    });
    EXPECT_LT(worst, 0.01);
  }
}

TEST(ToneEqualisers, ParametricCornerAboveHalfTheRateLeavesTheHighBandIdle) {
  IERun ie(Setting(kPEQ3, {180, 20000, 0, 1000, 0}), 32000);
  EXPECT_EQ(ie.State().CoefF(4), 1.0f);
  const Samples x = Noise(2000, 3, 0.9f);
  EXPECT_EQ(FirstDifference(ie.Out(x), x), -1);
}

TEST(ToneEqualisers, ParametricCornersOutsideTheirRowsAreClamped) {
  struct Case {
    int32_t stored;
    int32_t clamped;
  };
  for (const Case c : {Case{0, 20}, Case{-5, 20}, Case{-2147483647 - 1, 20}, Case{100000, 20000}}) {
    for (int32_t rate : {44100, 44101, 48000}) {
      SCOPED_TRACE(testing::Message() << c.stored << " at " << rate);
      IERun stored(Setting(kPEQ3, {60, c.stored, -60, c.stored, 120}), rate);
      IERun clamped(Setting(kPEQ3, {60, c.clamped, -60, c.clamped, 120}), rate);
      for (int i : {4, 5, 36, 37}) EXPECT_EQ(stored.State().CoefF(i), clamped.State().CoefF(i)) << i;
      const Samples out = stored.Out(Noise(5000, 8));
      for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

// A band gain stored far past its row (a damaged file or synth state) sets
// up held at +-120 dB: every equaliser's output stays finite, and the rows'
// own ends keep their factors.
TEST(ToneEqualisers, GainsPastAnyRowAreHeldAt120Db) {
  // The parametric's cells 0, 1, 2: the factors of Hi, Mid, Lo.
  const auto factors = [](int32_t hi, int32_t mid, int32_t lo) {
    IERun ie(Setting(kPEQ3, {hi, 10000, mid, 1000, lo}), 48000);
    return std::vector<float>{ie.State().CoefF(0), ie.State().CoefF(1), ie.State().CoefF(2)};
  };
  EXPECT_EQ(factors(2147483647, -2147483647 - 1, 0x40000000), factors(1200, -1200, 1200));
  const std::vector<float> held = factors(1200, -1200, 180);
  EXPECT_NEAR(held[0], 999999.0, 1.0);
  EXPECT_FLOAT_EQ(held[1], static_cast<float>(GainDelta(-1200)));
  EXPECT_FLOAT_EQ(held[2], static_cast<float>(GainDelta(180)));
  const Samples x = Noise(3000, 12, 0.9f);
  for (const EffectSetting& s : {Setting(kPEQ3, {0x40000000, 10000, 0x40000000, 1000, 0x40000000}),
                                 Setting(kGEQ3, {2147483647, 2147483647, 2147483647}),
                                 Setting(kGEQ8, {2147483647, 0x40000000, 2147483647, 0x40000000, 2147483647,
                                                 0x40000000, 2147483647, 0x40000000})}) {
    SCOPED_TRACE(s.EffectType);
    IERun ie(s, 48000);
    const Samples out = ie.Out(x);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace toneeq
}  // namespace
}  // namespace tw
