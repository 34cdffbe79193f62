// The amp, the gate and the expanders and compressors: exact gains, the
// levels a steady square wave settles at over a grid of thresholds and
// ratios, the times of the gate's and the compressor's swings, the linked
// detector and the stereo link of the LR forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/effects/dynamics_test_support.h"
#include "tests/support/test_size.h"

namespace tw::dyntest {
namespace {


TEST(DynamicsAmp, ScalesBitForBitOnBothSides) {
  const std::vector<float> x = Program(2000, 1, 1.0f), y = Program(2000, 2, 1.0f);
  for (const auto& [p0, gain] : {std::pair{60, 2.0f}, std::pair{-180, 0.125f}, std::pair{0, 1.0f},
                                 std::pair{120, 4.0f}}) {
    std::vector<float> want = x, wantB = y;
    for (float& v : want) v *= gain;
    for (float& v : wantB) v *= gain;
    EXPECT_TRUE(SameBits(RunIE(Setting(0x0000, {p0}), x, 48000), want)) << p0;
    const auto se = RunSE(Setting(0x0000, {p0}), x, y, 48000);
    EXPECT_TRUE(SameBits(se.first, want)) << p0;
    EXPECT_TRUE(SameBits(se.second, wantB)) << p0;
  }
  EXPECT_TRUE(SameBits(RunIE(Setting(0x0000, {0}), x, 48000), x));
}

// A level stored past every row's range (a damaged song or synth state)
// sets up held at +-120 dB, so the output stays finite; the rows' own ends
// are kept exactly.
TEST(DynamicsAmp, LevelsPastAnyRowAreHeldAt120DbAndTheOutputStaysFinite) {
  const std::vector<float> x = Program(2000, 3, 1.0f), y = Program(2000, 4, 1.0f);
  struct Case {
    int32_t code;
    std::initializer_list<int32_t> params;
  };
  const Case huge[] = {
      {0x0000, {0x40000000}},                                   // amp gain
      {0x0000, {2147483647}},
      {0x0300, {-60, 32, 0, 100, 2147483647}},                  // compressor output
      {0x0330, {-2147483647 - 1, 32, 0, 100, 50, 200, 0, 2147483647}},
  };
  for (const Case& c : huge) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(AllFinite(RunIE(Setting(c.code, c.params), x, 48000)));
    const auto se = RunSE(Setting(c.code, c.params), x, y, 48000);
    EXPECT_TRUE(AllFinite(se.first));
    EXPECT_TRUE(AllFinite(se.second));
  }
  const auto gainOf = [](int32_t p0) {
    TIEState s;
    SetupIE(Setting(0x0000, {p0}), s, Context(48000));
    const float g = s.CoefF(0);
    FreeIE(s);
    return g;
  };
  EXPECT_EQ(gainOf(2147483647), gainOf(1200));
  EXPECT_EQ(gainOf(1200), 1048576.0f);
  EXPECT_EQ(gainOf(-2147483647 - 1), gainOf(-1200));
  EXPECT_EQ(gainOf(180), 8.0f);
  EXPECT_EQ(gainOf(-960), 1.0f / 65536.0f);
}

// The gain a constant input above the threshold opens the gate to, sample
// by sample (x = 1/2, so the output is g / 2 exactly).
std::vector<float> DynLevelGateGains(int32_t attack, int32_t decay, int32_t rate, int n, int silentFrom) {
  std::vector<float> x(static_cast<size_t>(n), 0.5f);
  for (int i = silentFrom; i < n; ++i) x[static_cast<size_t>(i)] = 0.0625f;  // below -20 dB
  std::vector<float> g = RunIE(Setting(0x0100, {-200, attack, decay}), x, rate);
  for (int i = 0; i < n; ++i) g[static_cast<size_t>(i)] /= x[static_cast<size_t>(i)];
  return g;
}

// A gain ramps by adding its single-precision step sample after sample, so
// a ramp of n steps drifts from n samples by the steps' rounding: within a
// sample for a rise from 0 of up to some 10^4 steps (the gate's attack at
// up to 48 kHz), within 0.2 % for any ramp.
int DynLevelRampSlack(int n) { return std::max(1, n / 500); }
int DynLevelRiseSlack(int n) { return n <= 10000 ? 1 : DynLevelRampSlack(n); }

int DynLevelFirstAt(const std::vector<float>& g, int from, float value) {
  for (size_t i = static_cast<size_t>(from); i < g.size(); ++i)
    if (g[i] == value) return static_cast<int>(i);
  return -1;
}

TEST(DynamicsGate, OpensInTheAttackTimeAndClosesInTheDecayTime) {
  for (int32_t rate : {44100, 48000, 96000}) {
    for (int32_t attack : {0, 1, 10, 200}) {
      for (int32_t decay : {0, 3, 50}) {
        SCOPED_TRACE(std::to_string(rate) + " attack " + std::to_string(attack) + " decay " + std::to_string(decay));
        const int close = 30000;
        const std::vector<float> g = DynLevelGateGains(attack, decay, rate, 130000, close);
        const int open = DynLevelFirstAt(g, 0, 1.0f);
        const int opening = attack == 0 ? 1 : static_cast<int>(static_cast<int64_t>(attack) * rate / 1000);
        EXPECT_NEAR(open + 1, opening, DynLevelRiseSlack(opening)) << "samples until fully open";
        EXPECT_GT(g[0], 0.0f);
        for (int i = 1; i <= open; ++i) ASSERT_GE(g[static_cast<size_t>(i)], g[static_cast<size_t>(i - 1)]);
        const int shut = DynLevelFirstAt(g, close, 0.0f);
        const int closing = decay == 0 ? 1 : static_cast<int>(static_cast<int64_t>(decay) * rate / 100);
        EXPECT_NEAR(shut - close + 1, closing, DynLevelRampSlack(closing)) << "samples until closed";
      }
    }
  }
}

TEST(DynamicsGate, TheSystemGateOpensOnEitherChannelAndGivesBothOneGain) {
  std::vector<float> a(400, 0.01f), b(400, 0.01f);
  for (int i = 100; i < 200; ++i) b[static_cast<size_t>(i)] = -0.5f;  // only B passes -20 dB
  const auto out = RunSE(Setting(0x0100, {-200, 0, 0}), a, b, 48000);
  for (int i = 0; i < 400; ++i) {
    const bool open = i >= 100 && i < 200;
    ASSERT_EQ(out.first[static_cast<size_t>(i)], open ? 0.01f : 0.0f) << i;
    ASSERT_EQ(out.second[static_cast<size_t>(i)], open ? -0.5f : 0.0f) << i;
  }
}

// The level a square wave of amplitude a settles at: the compressor gives
// t x output, the expander (2 - t/a) x a x output, t = T + (a - T) r above
// the threshold T (T for an infinite ratio), a below it.
struct DynLevelPoint {
  int32_t threshold, ratio, level;  // 0.1 dB, ratio parameter, dBFS
};

double DynLevelExpectedGain(const DynLevelPoint& c) {
  const double a = std::pow(10.0, c.level / 20.0), t = std::exp2(c.threshold / 60.0);
  if (a <= t) return 1.0;
  const double target = c.ratio >= 128 ? t : t + (a - t) * std::exp2(-c.ratio / 32.0);
  return target / a;
}

// Runs a square of the point's level through a code for four seconds (one
// when the tests run small; the gain settles within 50 ms) and returns the
// output levels (|y| / a) of the last half second, after the gain has settled.
std::vector<double> DynLevelSettled(int32_t code, const std::vector<int32_t>& params, const DynLevelPoint& c, int32_t rate,
                               bool system) {
  const float a = static_cast<float>(std::pow(10.0, c.level / 20.0));
  const int n = test::RepeatCount(4, 1) * rate;
  std::vector<float> x = Square(n, a, 96);
  EffectSetting s = Setting(code, {});
  for (size_t i = 0; i < params.size(); ++i) s.Params[i] = params[i];
  std::vector<float> y = system ? RunSE(s, x, x, rate).first : RunIE(s, std::move(x), rate);
  std::vector<double> levels;
  levels.reserve(static_cast<size_t>(rate / 2));
  for (int i = n - rate / 2; i < n; ++i) levels.push_back(std::fabs(y[static_cast<size_t>(i)]) / a);
  return levels;
}

TEST(DynamicsCompressors, ASteadySquareSettlesAtTheCurvesLevel) {
  const int32_t rate = 48000;
  // Attack 50 ms and release 0.05 s: steps of 1/2400 of the range each way.
  const double swing = 2.0 / 2400;
  int checked = 0;
  for (int32_t threshold : {-240, -120, -60})
    for (int32_t ratio : {0, 16, 32, 64, 127, 128, 500})
      for (int32_t level : {-40, -20, -12, -3, 0}) {
        const DynLevelPoint c{threshold, ratio, level};
        const double g = DynLevelExpectedGain(c);
        struct Form {
          int32_t code;
          bool expand, averaging, system;
        };
        for (const Form f : {Form{0x0300, false, false, false}, Form{0x0180, true, false, false},
                             Form{0x0320, false, true, false}, Form{0x01A0, true, true, false},
                             Form{0x0300, false, false, true}, Form{0x0330, false, true, true}}) {
          SCOPED_TRACE(std::to_string(f.code) + (f.system ? " SE" : " IE") + " T " + std::to_string(threshold) +
                       " ratio " + std::to_string(ratio) + " level " + std::to_string(level));
          // Output +1.2 dB; the "2" forms average over 16 samples with a hard knee.
          const std::vector<int32_t> params =
              f.averaging ? std::vector<int32_t>{threshold, ratio, 16, 100, 50, 5, 12, 0}
                          : std::vector<int32_t>{threshold, ratio, 50, 5, 12, 0};
          const double out = std::exp2(12 / 60.0);
          const double want = (f.expand ? 2.0 - g : g) * out;
          // The peak forms swing by a step each way; the averaging forms'
          // velocity takes two samples to turn, so they swing twice as far.
          const double tolerance = (f.averaging ? 2.0 : 1.0) * swing * out + 1e-6;
          const std::vector<double> levels = DynLevelSettled(f.code, params, c, rate, f.system);
          const auto off = std::find_if(levels.begin(), levels.end(),
                                        [&](double l) { return !(std::fabs(l - want) <= tolerance); });
          ASSERT_TRUE(off == levels.end()) << "level " << *off << " at " << (off - levels.begin())
                                           << " of the settled stretch, not " << want << " +- " << tolerance;
          ++checked;
        }
      }
  EXPECT_EQ(checked, 3 * 7 * 5 * 6);
}

TEST(DynamicsCompressors, BelowTheThresholdAndAtRatioZeroTheGainStaysOne) {
  // A square at -20 dB under a threshold of -6 dB, and one at 0 dB with a
  // ratio of 0 (the target is the level): both leave as x x output.
  for (int32_t code : {0x0300, 0x0180, 0x0320, 0x01A0}) {
    const bool averaging = code == 0x0320 || code == 0x01A0;
    for (const auto& [threshold, ratio, amplitude] : {std::tuple{-60, 64, 0.1f}, std::tuple{-300, 0, 1.0f}}) {
      if (averaging && ratio == 0) continue;  // their averaged level settles within a rounding below the peak
      SCOPED_TRACE(std::to_string(code) + " ratio " + std::to_string(ratio));
      const std::vector<float> x = Square(5000, amplitude, 50);
      const EffectSetting s = averaging ? Setting(code, {threshold, ratio, 8, 0, 10, 200, 30})
                                        : Setting(code, {threshold, ratio, 10, 200, 30});
      std::vector<float> want = x;
      const float out = static_cast<float>(std::exp2(0.5));
      for (float& v : want) v = v * 1.0f * out;
      EXPECT_TRUE(SameBits(RunIE(s, x, 44100), want));
      EXPECT_TRUE(SameBits(RunSE(s, x, x, 44100).first, want));
    }
  }
}

// The gain of a compressor (cell 8) sample by sample: a loud stretch with an
// infinite ratio at a threshold far below it drives the gain to 0 at the
// attack step, then a quiet stretch lets it back to 1 at the release step.
TEST(DynamicsCompressors, SwingsTakeTheirAttackAndReleaseTimes) {
  for (int32_t rate : {44100, 48000}) {
    for (const auto& [attack, release] : {std::pair{1, 1}, std::pair{10, 20}, std::pair{200, 1000}}) {
      SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(attack) + " " + std::to_string(release));
      const int down = static_cast<int>(static_cast<int64_t>(attack) * rate / 1000);
      const int up = static_cast<int>(static_cast<int64_t>(release) * rate / 100);
      // Loud enough that any gain above 2^-32 keeps the level above T.
      std::vector<float> x(static_cast<size_t>(down + up + 100 + DynLevelRampSlack(up)), 65536.0f);
      for (size_t i = static_cast<size_t>(down + 50); i < x.size(); ++i) x[i] = 0x1p-20f;  // below T
      std::vector<float> g;
      RunIE(Setting(0x0300, {-960, 128, attack, release, 0}), x, rate, 1,
            [&](const TIEState& s, int) { g.push_back(s.CoefF(8)); });
      const int zero = DynLevelFirstAt(g, 0, 0.0f), one = DynLevelFirstAt(g, down + 50, 1.0f);
      EXPECT_NEAR(zero + 1, down, DynLevelRampSlack(down));
      ASSERT_GT(one, 0);
      int lastZero = one;
      while (lastZero > 0 && g[static_cast<size_t>(lastZero)] != 0.0f) --lastZero;
      EXPECT_GE(lastZero, down + 40) << "the gain stays shut while the level lies above the threshold";
      EXPECT_NEAR(one - lastZero, up, DynLevelRampSlack(up));
    }
  }
}

// With a peak length of 1 the averaged level is the last sample's level:
// the second forms then run a peak detector followed by the velocity.
TEST(DynamicsCompressors, WithPeakRmsOneTheAveragedLevelIsThePeak) {
  const std::vector<float> x = Program(3000, 9, 1.0f);
  int at = 0, differ = 0;
  RunIE(Setting(0x01A0, {-120, 64, 1, 0, 2, 1, 0}), x, 48000, 1, [&](const TIEState& s, int) {
    differ += s.CoefF(9) != std::fabs(x[static_cast<size_t>(at)]) && std::fabs(x[static_cast<size_t>(at)]) >= 0x1p-48f;
    ++at;
  });
  EXPECT_EQ(differ, 0);
}

TEST(DynamicsLinked, TheDetectorTakesTheChannelWithTheLargerSignedSample) {
  // T = -12 dB (0.25): 0.9 passes it, 0.1 does not; an infinite ratio and
  // an attack of 0 shut the gain at once when the detector sees 0.9.
  struct Case {
    float a, b;
    bool shut;
  };
  for (const Case c : {Case{-0.9f, 0.1f, false}, Case{0.1f, -0.9f, false}, Case{0.9f, -0.1f, true},
                       Case{-0.1f, 0.9f, true}, Case{-0.9f, -0.9f, true}}) {
    for (int32_t code : {0x0300, 0x0180, 0x0320, 0x0200}) {
      SCOPED_TRACE(std::to_string(code) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
      const EffectSetting s = code == 0x0320   ? Setting(code, {-120, 128, 1, 100, 0, 0, 0})
                              : code == 0x0200 ? Setting(code, {-120, 0, 0})
                                               : Setting(code, {-120, 128, 0, 0, 0});
      const auto out = RunSE(s, {c.a}, {c.b}, 48000);
      if (c.shut) {
        EXPECT_NE(out.first[0], c.a);
      } else {
        EXPECT_EQ(out.first[0], c.a);
        EXPECT_EQ(out.second[0], c.b);
      }
    }
  }
  // With both channels alike the linked forms are the insertion forms.
  const std::vector<float> x = Program(6000, 13);
  for (const EffectSetting& s : {Setting(0x0300, {-200, 48, 3, 30, 20}), Setting(0x0180, {-200, 48, 3, 30, 20}),
                                 Setting(0x0320, {-200, 48, 30, 40, 3, 30, 20}),
                                 Setting(0x01A0, {-200, 48, 30, 40, 3, 30, 20}), Setting(0x0200, {-100, 3, 30})}) {
    EXPECT_TRUE(SameBits(RunSE(s, x, x, 48000).first, RunIE(s, x, 48000))) << s.EffectType;
  }
}

TEST(DynamicsLinked, TheLrFormsLinkTheGainsFromApartToOne) {
  const std::vector<float> a = Program(8000, 30), b = Program(8000, 31, 0.3f);
  struct Form {
    int32_t lr, plain;
    std::vector<int32_t> params;  // the link last
  };
  const Form forms[] = {
      {0x0310, 0x0300, {-200, 48, 3, 30, 20}},
      {0x0190, 0x0180, {-200, 48, 3, 30, 20}},
      {0x0330, 0x0320, {-200, 48, 30, 40, 3, 30, 20}},
      {0x01B0, 0x01A0, {-200, 48, 30, 40, 3, 30, 20}},
      {0x0210, 0x0200, {-100, 3, 30}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.lr);
    EffectSetting lr = Setting(f.lr, {}), plain = Setting(f.plain, {});
    for (size_t i = 0; i < f.params.size(); ++i) lr.Params[i] = plain.Params[i] = f.params[i];
    // Link 0: each channel is the insertion form on its own.
    const auto apart = RunSE(lr, a, b, 48000);
    EXPECT_TRUE(SameBits(apart.first, RunIE(plain, a, 48000)));
    EXPECT_TRUE(SameBits(apart.second, RunIE(plain, b, 48000)));
    // Link 100: both gains are one after every sample.
    lr.Params[f.params.size()] = 100;
    int differ = 0;
    RunSE(lr, a, b, 48000, 1, 0, [&](const TSEState& s, int) { differ += s.CoefF(8) != s.CoefF(9); });
    EXPECT_EQ(differ, 0);
    // Link 50 lies between.
    lr.Params[f.params.size()] = 50;
    double spread = 0.0, spreadApart = 0.0;
    RunSE(lr, a, b, 48000, 1, 0, [&](const TSEState& s, int) { spread += std::fabs(s.CoefF(8) - s.CoefF(9)); });
    lr.Params[f.params.size()] = 0;
    RunSE(lr, a, b, 48000, 1, 0, [&](const TSEState& s, int) { spreadApart += std::fabs(s.CoefF(8) - s.CoefF(9)); });
    EXPECT_GT(spreadApart, 0.0);
    EXPECT_LT(spread, spreadApart);
  }
}

}  // namespace
}  // namespace tw::dyntest
