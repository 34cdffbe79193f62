// The isolators and band splitters: windows and delay by rate, bands that add
// up to the input delayed by h, exact means of a constant for every window
// length, the splitters' bands, the 64-bit sums of a loud long window, the
// saturation of odd samples and the pass outside the rate bands.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/dsp/effect_shapes.h"
#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace toneiso {

using namespace tonetest;

constexpr int32_t kGIsolat = 0x3400, kPIsolat = 0x3480, kSpliter = 0x3500, kSplitHi = 0x3510, kSplitMid = 0x3520,
                  kSplitLo = 0x3530;
constexpr int32_t kBandRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

int32_t HalfLine(int32_t rate) { return rate <= 48000 ? 256 : rate <= 96000 ? 512 : 1024; }

TEST(ToneIsolators, AllLevels100GiveTheInputDelayedByH) {
  const Samples x = Noise(6000, 41);
  for (int32_t rate : kBandRates) {
    for (const EffectSetting& s : {Setting(kGIsolat, {100, 100, 100}), Setting(kPIsolat, {100, 12000, 100, 80, 100}),
                                   Setting(kPIsolat, {100, 700, 100, 3000, 100})}) {
      SCOPED_TRACE(testing::Message() << std::hex << s.EffectType << std::dec << " at " << rate);
      const int32_t h = HalfLine(rate);
      IERun ie(s, rate);
      EXPECT_EQ(ie.State().CoefI(48), h);
      const Samples out = ie.Out(x, {256, 1, 999});
      double worst = 0.0;
      for (size_t i = 0; i < out.size(); ++i) {
        const double want = i >= static_cast<size_t>(h) ? x[i - static_cast<size_t>(h)] : 0.0;
        worst = std::max(worst, std::fabs(out[i] - want));
      }
      EXPECT_LE(worst, 0x1p-20);
    }
  }
}

TEST(ToneIsolators, WindowsFollowTheWarpedCrossoversAndTheirClamp) {
  struct Case {
    EffectSetting s;
    int32_t rate;
    int32_t nLong, nShort, h;
  };
  const Case cases[] = {
      {Setting(kGIsolat, {100, 100, 100}), 44100, 28, 3, 256},
      {Setting(kSpliter, {1}), 44100, 28, 3, 256},
      {Setting(kGIsolat, {100, 100, 100}), 192000, 120, 12, 1024},
      {Setting(kPIsolat, {100, 10000, 100, 80, 100}), 48000, 300, 3, 256},  // WarpRatio(80) = 382, past 300
      {Setting(kPIsolat, {100, 16000, 100, 80, 100}), 44100, 275, 2, 256},
      {Setting(kPIsolat, {100, 16000, 100, 80, 100}), 192000, 1200, 8, 1024},
      {Setting(kPIsolat, {100, 16000, 100, 16000, 100}), 32000, 2, 2, 256},  // WarpRatio 1, raised to 2
      {Setting(kSplitMid, {5000, 200}), 96000, 306, 12, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.s.EffectType << std::dec << " at " << c.rate);
    IERun ie(c.s, c.rate);
    EXPECT_EQ(ie.State().CoefI(4), c.nLong);
    EXPECT_EQ(ie.State().CoefI(1), c.nShort);
    EXPECT_EQ(ie.State().CoefI(2), c.nLong / 2);
    EXPECT_EQ(ie.State().CoefI(3), c.nShort / 2);
    EXPECT_EQ(ie.State().CoefI(48), c.h);
    EXPECT_EQ(ie.State().CoefI(0), 2 * c.h);
    EXPECT_FLOAT_EQ(ie.State().CoefF(36), static_cast<float>(1.0 / c.nLong / 1048576.0));
  }
}

// For every window length the sweep of corners reaches, a constant 0.5 gives
// means of exactly 0.5 once h + N samples are in, so every band that is a
// mean gives 0.5 and every difference 0.
TEST(ToneIsolators, AConstantGivesExactMeansForEveryWindowLength) {
  constexpr int32_t kRate = 48000;
  std::vector<bool> seen(301, false);
  for (int32_t hz = 80; hz <= 16000; hz += hz < 2000 ? 3 : 97) {
    const EffectSetting s = Setting(kPIsolat, {100, hz, 100, hz, 100});
    IERun ie(s, kRate);
    const int32_t n = ie.State().CoefI(4);
    seen[static_cast<size_t>(n)] = true;
    const Samples out = ie.Out(Samples(256 + 2 * 300, 0.5f));
    for (size_t i = 256 + static_cast<size_t>(n); i < out.size(); ++i) ASSERT_EQ(out[i], 0.5f) << n << " at " << i;
    EXPECT_EQ(ie.State().CoefF(16), 0.5f) << n;
    EXPECT_EQ(ie.State().CoefF(17), 0.5f) << n;
    IERun lo(Setting(kSplitLo, {hz}), kRate), mid(Setting(kSplitMid, {hz, hz / 2 + 40}), kRate),
        hi(Setting(kSplitHi, {hz}), kRate);
    EXPECT_EQ(lo.Out(Samples(900, 0.5f)).back(), 0.5f) << n;
    EXPECT_EQ(mid.Out(Samples(900, 0.5f)).back(), 0.0f) << n;
    EXPECT_EQ(hi.Out(Samples(900, 0.5f)).back(), 0.0f) << n;
  }
  for (int32_t n : {2, 3, 41, 47, 55, 61, 82, 300}) EXPECT_TRUE(seen[static_cast<size_t>(n)]) << n;
}

TEST(ToneIsolators, SplitMidWithEqualCornersIsSilentAndWithSwappedCornersNegated) {
  const Samples x = Noise(3000, 43);
  IERun equal(Setting(kSplitMid, {900, 900}), 44100);
  for (float v : equal.Out(x)) ASSERT_EQ(v, 0.0f);
  IERun one(Setting(kSplitMid, {6000, 300}), 96000), swapped(Setting(kSplitMid, {300, 6000}), 96000);
  const Samples a = one.Out(x), b = swapped.Out(x);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], -b[i]) << i;
}

// The Spliter's bands are the splitters' at its fixed corners; a band value
// outside 0..2 passes the samples.
TEST(ToneIsolators, SpliterPassesTheChosenBand) {
  const Samples x = Awkward(4000, 44);
  struct Case {
    int32_t band;
    EffectSetting same;
  };
  for (const Case& c : {Case{0, Setting(kSplitHi, {9771})}, Case{1, Setting(kSplitMid, {9771, 1018})},
                        Case{2, Setting(kSplitLo, {1018})}}) {
    for (int32_t rate : {44100, 88200, 176400}) {
      SCOPED_TRACE(testing::Message() << c.band << " at " << rate);
      IERun spliter(Setting(kSpliter, {c.band}), rate), splitter(c.same, rate);
      EXPECT_EQ(FirstDifference(spliter.Out(x), splitter.Out(x)), -1);
      EXPECT_EQ(spliter.State().CoefI(16), c.band);
    }
  }
  for (int32_t band : {3, -1, 100}) {
    IERun ie(Setting(kSpliter, {band}), 48000);
    EXPECT_EQ(FirstDifference(ie.Out(x), x), -1) << band;
    SERun se(Setting(kSpliter, {band}), 48000);
    Samples a = x, b = x;
    se.Run(a, b);
    EXPECT_EQ(FirstDifference(a, x), -1) << band;
  }
}

// A 1200-sample window of a +12 dBFS sine holds sums past 2^31 (scaled by
// 2^20): the 64-bit sums give the box mean computed in double.
TEST(ToneIsolators, ALoudLongWindowGivesTheBoxMean) {
  constexpr int32_t kRate = 192000, kN = 1200, kH = 1024, kHalfN = kN / 2;
  const double amp = std::pow(10.0, 12.0 / 20.0);
  Samples x(20000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * 50.0 * i / kRate));
  IERun lo(Setting(kSplitLo, {80}), kRate);
  ASSERT_EQ(lo.State().CoefI(4), kN);
  const Samples out = lo.Out(x, {256, 4096, 3});
  double worst = 0.0, peakSum = 0.0;
  // The window holds the samples kH + kHalfN - kN .. kH + kHalfN - 1 old.
  for (size_t i = kH + kHalfN; i < out.size(); ++i) {
    double sum = 0.0;
    for (int32_t age = kH + kHalfN - kN; age < kH + kHalfN; ++age) sum += x[i - static_cast<size_t>(age)];
    peakSum = std::max(peakSum, std::fabs(sum) * 1048576.0);
    worst = std::max(worst, std::fabs(out[i] - sum / kN));
  }
  EXPECT_GT(peakSum, 2147483647.0) << "the case must pass 32 bits";
  EXPECT_LE(worst, 0x1p-18);
}

// Samples that are not numbers or lie far past full scale enter the sums
// saturated (NaN as 0): the integer sums stay exact, so once such samples
// have left the line the output is that of a clean run, bit for bit.
TEST(ToneIsolators, OddSamplesLeaveNoTraceInTheSums) {
  Samples odd = Noise(6000, 45), clean = odd;
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -3e9f, 2500.0f};
  for (size_t k = 0; k < std::size(values); ++k) {
    odd[1000 + 7 * k] = values[k];
    clean[1000 + 7 * k] = 0.0f;
  }
  for (const EffectSetting& s : {Setting(kGIsolat, {80, 120, 150}), Setting(kSplitLo, {100}), Setting(kSplitHi, {200}),
                                 Setting(kSpliter, {1})}) {
    SCOPED_TRACE(testing::Message() << std::hex << s.EffectType);
    IERun a(s, 44100), b(s, 44100);
    const Samples outOdd = a.Out(odd), outClean = b.Out(clean);
    for (size_t i = 1000 + 512 + 64; i < outOdd.size(); ++i) ASSERT_EQ(outOdd[i], outClean[i]) << i;
  }
}

TEST(ToneIsolators, EveryTypePassesOutsideTheRateBands) {
  const Samples x = Awkward(3000, 46);
  for (int32_t code : {kGIsolat, kPIsolat, kSpliter, kSplitHi, kSplitMid, kSplitLo}) {
    for (int32_t rate : {8000, 22050, 64000, 100000, 31999, 48001}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " at " << rate);
      const EffectSetting s = Defaults(EffectSide::kInsert, code);
      IERun ie(s, rate);
      EXPECT_EQ(ie.State().Buffer, nullptr);
      EXPECT_EQ(FirstDifference(ie.Out(x), x), -1);
      SERun se(s, rate);
      Samples a = x, b = x;
      se.Run(a, b);
      EXPECT_EQ(FirstDifference(a, x), -1);
      EXPECT_EQ(FirstDifference(b, x), -1);
    }
  }
}

TEST(ToneIsolators, CornersOutsideTheRowsKeepTheWindowsWithinTheirClamp) {
  for (int32_t corner : {0, -1, -2147483647 - 1, 2147483647}) {
    for (int32_t rate : {44100, 48000, 192000}) {
      SCOPED_TRACE(testing::Message() << corner << " at " << rate);
      IERun ie(Setting(kSplitMid, {16000, corner}), rate);
      const int32_t n = ie.State().CoefI(4);
      EXPECT_GE(n, 2);
      EXPECT_LE(n, rate / 160);
      for (float v : ie.Out(Noise(5000, 47))) ASSERT_TRUE(std::isfinite(v));
    }
  }
}

}  // namespace toneiso
}  // namespace
}  // namespace tw
