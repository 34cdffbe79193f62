// The shapes the families share (the frequency warp, the LFO shapes) and the
// upgrade of parameters that old project files stored warped.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_upgrade.h"
#include "tests/effects/effect_setting.h"

namespace tw {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(WarpRatio, AtOrAboveHalfTheRateIsOne) {
  for (int rate : {8000, 44100, 48000, 96000, 192000}) {
    EXPECT_EQ(WarpRatio(static_cast<float>(rate / 2), rate), 1.0f) << rate;
    EXPECT_EQ(WarpRatio(static_cast<float>(rate), rate), 1.0f) << rate;
    EXPECT_EQ(WarpRatio(-100.0f, rate), 1.0f) << rate;  // beyond a quarter turn: negative, so 1
  }
}

TEST(WarpRatio, CornersAt44100) {
  struct Case {
    float freq;
    float ratio;
  };
  for (const Case c : {Case{1018.0f, 27.6f}, Case{9771.0f, 2.76f}, Case{22049.0f, 1.0000713f}}) {
    EXPECT_NEAR(WarpRatio(c.freq, 44100), c.ratio, c.ratio * 0.005) << c.freq;
  }
  // Lower corners warp further.
  EXPECT_GT(WarpRatio(100.0f, 44100), WarpRatio(1000.0f, 44100));
}

TEST(WarpRatio, ZeroHertzAtAnEvenRateIsOne) {
  // w is pi/4 rounded up to a single float, so tan w lies just above 1 and
  // the ratio is negative: 1.0. (At an odd rate it is huge instead; the rows
  // that reach the warp are guarded so that no set-up feeds it 0.)
  for (int rate : {32000, 44100, 48000, 96000, 192000}) EXPECT_EQ(WarpRatio(0.0f, rate), 1.0f) << rate;
  EXPECT_GT(WarpRatio(0.0f, 44101), 1000.0f);
}

TEST(LfoShapes, TheQuartersOfATurn) {
  struct Case {
    double phase;
    double triangle, saw, square;
  };
  const Case cases[] = {
      {0, 0, 0, 1},
      {kPi / 4, 0.5, 0.25, 1},
      {kPi / 2, 1, 0.5, 1},
      {3 * kPi / 4, 0.5, 0.75, 1},
      {kPi, 0, -1, -1},
      {5 * kPi / 4, -0.5, -0.75, -1},
      {3 * kPi / 2, -1, -0.5, -1},
      {7 * kPi / 4, -0.5, -0.25, -1},
      {2 * kPi, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LFOTriangle(c.phase), c.triangle, 1e-12) << c.phase;
    EXPECT_NEAR(LFOSaw(c.phase), c.saw, 1e-12) << c.phase;
    EXPECT_EQ(LFOSquare(c.phase), c.square) << c.phase;
  }
  EXPECT_EQ(LFOTriangle(kPi), 0.0);
  EXPECT_EQ(LFOTriangle(3 * kPi / 2), -1.0);
  EXPECT_EQ(LFOSaw(kPi), -1.0);
  EXPECT_EQ(LFOSquare(kPi), -1.0);
}

TEST(LfoShapes, PhasesOutsideOneTurnWrap) {
  for (double base : {0.3, 1.0, 2.5, 4.0, 5.9}) {  // away from the saw's step at pi
    for (int turns : {-3, -1, 1, 2, 1000}) {
      const double phase = base + turns * 2 * kPi;
      EXPECT_NEAR(LFOTriangle(phase), LFOTriangle(base), 1e-9) << phase;
      EXPECT_NEAR(LFOSaw(phase), LFOSaw(base), 1e-9) << phase;
    }
  }
  // 5 pi is pi.
  EXPECT_NEAR(LFOTriangle(5 * kPi), 0.0, 1e-12);
  EXPECT_NEAR(LFOSaw(5 * kPi), LFOSaw(kPi), 1e-9);
  EXPECT_EQ(LFOSquare(5 * kPi), -1.0);
  // A whole number of turns above one stays at 2 pi, as stepping down by
  // turns leaves it: the square's second half.
  EXPECT_EQ(LFOSquare(4 * kPi), LFOSquare(2 * kPi));
}

TEST(LfoShapes, HugeAndNonFinitePhasesReturnAtOnce) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double phase : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(LFOTriangle(phase), 0.0);
    EXPECT_EQ(LFOSaw(phase), 0.0);
    EXPECT_EQ(LFOSquare(phase), 0.0);
  }
  for (double phase : {1e30, -1e30, 1e300}) {
    EXPECT_LE(std::fabs(LFOTriangle(phase)), 1.0);
    EXPECT_LE(std::fabs(LFOSaw(phase)), 1.0);
    EXPECT_EQ(std::fabs(LFOSquare(phase)), 1.0);
  }
}

// ----------------------------------------------------------------- upgrades

// The conversion as written, step by step, for the expectations.
int32_t Converted(int32_t value, int32_t scale, int32_t min, int32_t max, int32_t sr) {
  const float e = static_cast<float>(static_cast<double>(sr) / (4.0 * value * scale));
  const double a = std::atan2(1.0 + e, 1.0 - e);
  const double t = std::nearbyint(a / kPi * sr * 2 - sr);
  int64_t v = (sr / 2 - static_cast<int64_t>(t)) / scale;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, min), max));
}

TEST(ConvertLegacyFrequency, FollowsTheWarpBackAndClamps) {
  for (int32_t sr : {32000, 44100, 48000, 96000}) {
    for (int32_t value : {20, 100, 1000, 5000, 12000}) {
      int32_t v = value;
      ConvertLegacyFrequency(v, 1, 20, 20000, sr);
      EXPECT_EQ(v, Converted(value, 1, 20, 20000, sr)) << sr << " " << value;
    }
  }
  int32_t v = 1;
  ConvertLegacyFrequency(v, 1, 80, 16000, 44100);
  EXPECT_EQ(v, 80);  // below the minimum
  v = 2000000000;
  ConvertLegacyFrequency(v, 100, 1, 221, 44100);  // 4 x value x scale passes 32 bits
  EXPECT_GE(v, 1);
  EXPECT_LE(v, 221);
}

TEST(ConvertLegacyFrequency, ZeroOrLessGivesTheMinimum) {
  for (int32_t value : {0, -1, -100000, INT32_MIN}) {
    int32_t v = value;
    ConvertLegacyFrequency(v, 10, 10, 2000, 44100);
    EXPECT_EQ(v, 10) << value;
  }
}

EffectSetting Slot(int32_t code, std::initializer_list<int32_t> params) { return test::Setting(code, params); }

TEST(UpgradeParams, ConvertsTheWarpedParametersOfEachType) {
  const int32_t sr = 44100;
  struct Case {
    int32_t code;
    std::initializer_list<int32_t> params;
    int param;
    int32_t scale, min, max;
  };
  const Case cases[] = {
      {0x3200, {1, 900, 3, 700, 5}, 3, 1, 20, 20000},
      {0x3200, {1, 900, 3, 700, 5}, 1, 1, 20, 20000},
      {0x3480, {0, 300, 0, 2000}, 3, 1, 80, 16000},
      {0x3480, {0, 300, 0, 2000}, 1, 1, 80, 16000},
      {0x3510, {1500}, 0, 1, 80, 16000},
      {0x3520, {1500, 400}, 0, 1, 80, 16000},
      {0x3520, {1500, 400}, 1, 1, 80, 16000},
      {0x3530, {1500}, 0, 1, 80, 16000},
      {0x3800, {30, 700}, 0, 100, 1, 221},
      {0x3800, {30, 700}, 1, 1, 9, 10000},
      {0x3E00, {4000}, 0, 1, 2000, 10000},
  };
  for (const Case& c : cases) {
    for (bool insert : {true, false}) {
      EffectSetting s = Slot(c.code, c.params);
      const EffectSetting before = s;
      insert ? UpgradeIEParams(s, sr) : UpgradeSEParams(s, sr);
      EXPECT_EQ(s.Params[c.param], Converted(before.Params[c.param], c.scale, c.min, c.max, sr))
          << std::hex << c.code << " P" << c.param;
    }
  }
}

TEST(UpgradeParams, TheDeEsserIsAnInsertionEffectOnly) {
  EffectSetting ie = Slot(0x0380, {1, 2, 3, 4, 500});
  EffectSetting se = ie;
  UpgradeIEParams(ie, 48000);
  UpgradeSEParams(se, 48000);
  EXPECT_EQ(ie.Params[4], Converted(500, 10, 10, 2000, 48000));
  EXPECT_EQ(se.Params[4], 500);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ie.Params[i], i + 1);
}

TEST(UpgradeParams, TheFiltersThruValuesStay) {
  EffectSetting s = Slot(0x3800, {221, 9});
  UpgradeIEParams(s, 44100);
  EXPECT_EQ(s.Params[0], 221);
  EXPECT_EQ(s.Params[1], 9);
  s = Slot(0x3800, {0, 0});
  UpgradeSEParams(s, 44100);  // stored zeros: the minimum
  EXPECT_EQ(s.Params[0], 1);
  EXPECT_EQ(s.Params[1], 9);
}

TEST(UpgradeParams, OtherCodesAndSlotsStay) {
  for (int32_t code : {0x0000, 0x1000, 0x3000, 0x3400, 0x3500, kEfxNone, kEfxPlugin, 0x7777}) {
    EffectSetting s = Slot(code, {5, 6, 7, 8, 9, 10});
    const EffectSetting before = s;
    UpgradeIEParams(s, 44100);
    UpgradeSEParams(s, 44100);
    for (int i = 0; i < kEffectParams; ++i) EXPECT_EQ(s.Params[i], before.Params[i]) << std::hex << code;
  }
}

}  // namespace
}  // namespace tw
