// The enhancer and the stereo types: St.Ctrl's crossfade, Surround's and
// Suround2's side signal (delayed by the line) on pairs 0 and 2 only, the
// Enhanser against its analytic response, with Depth 0 and a line of no
// samples passing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effects/dsp/effect_shapes.h"
#include "tests/effects/tone_test_support.h"

namespace tw {
namespace {
namespace tonest {

using namespace tonetest;

constexpr int32_t kEnhanser = 0x3E00, kSurround = 0x4000, kSuround2 = 0x4010, kStCtrl = 0x4100;

// Samples on a coarse grid (k / 1024), so that sums and halves are exact.
Samples Grid(size_t n, uint32_t seed) {
  Samples x = Noise(n, seed);
  for (float& v : x) v = std::nearbyint(v * 1024.0f) / 1024.0f;
  return x;
}

struct PairOut {
  Samples a, b;
};

PairOut RunPair(const EffectSetting& s, int32_t pair, const Samples& a, const Samples& b, int32_t rate = 48000) {
  SERun se(s, rate, pair);
  PairOut out{a, b};
  se.Run(out.a, out.b, {256, 31});
  return out;
}

// Stereo types that leave a pair alone: every pair at the neutral setting,
// pairs 1 and 3 at any.
TEST(ToneStereo, NeutralSettingsAndPairsOneAndThreePassBitForBit) {
  const Samples a = Awkward(2000, 61), b = Awkward(2000, 62);
  struct Case {
    EffectSetting s;
    std::vector<int32_t> pairs;
  };
  const Case cases[] = {
      {Setting(kStCtrl, {100}), {0, 1, 2, 3}},      {Setting(kStCtrl, {0}), {1, 3}},
      {Setting(kStCtrl, {-200}), {1, 3}},           {Setting(kSurround, {0}), {0, 1, 2, 3}},
      {Setting(kSurround, {100}), {1, 3}},          {Setting(kSuround2, {0, 10}), {0, 1, 2, 3}},
      {Setting(kSuround2, {100, 50}), {1, 3}},      {Setting(kEnhanser, {5000, 100, 0}), {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (int32_t pair : c.pairs) {
      SCOPED_TRACE(testing::Message() << std::hex << c.s.EffectType << std::dec << " P0 " << c.s.Params[0] << " pair "
                                      << pair);
      const PairOut out = RunPair(c.s, pair, a, b);
      EXPECT_EQ(FirstDifference(out.a, a), -1);
      EXPECT_EQ(FirstDifference(out.b, b), -1);
    }
  }
}

TEST(ToneStereo, StereoControlCrossfadesMidAndChannels) {
  const Samples a = Grid(3000, 63), b = Grid(3000, 64);
  for (int32_t pair : {0, 2}) {
    const PairOut mono = RunPair(Setting(kStCtrl, {0}), pair, a, b);
    const PairOut swapped = RunPair(Setting(kStCtrl, {-100}), pair, a, b);
    const PairOut wide = RunPair(Setting(kStCtrl, {200}), pair, a, b);
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(mono.a[i], (a[i] + b[i]) / 2) << i;
      ASSERT_EQ(mono.b[i], (a[i] + b[i]) / 2) << i;
      ASSERT_EQ(swapped.a[i], b[i]) << i;
      ASSERT_EQ(swapped.b[i], a[i]) << i;
      ASSERT_EQ(wide.a[i], 1.5f * a[i] - 0.5f * b[i]) << i;  // the side signal doubled
      ASSERT_EQ(wide.b[i], 1.5f * b[i] - 0.5f * a[i]) << i;
    }
  }
}

TEST(ToneStereo, SurroundAddsTheSideSignal) {
  for (int32_t pair : {0, 2}) {
    const PairOut one = RunPair(Setting(kSurround, {100}), pair, Samples(10, 1.0f), Samples(10, 0.0f));
    for (size_t i = 0; i < 10; ++i) {
      ASSERT_EQ(one.a[i], 2.0f);
      ASSERT_EQ(one.b[i], -1.0f);
    }
    const Samples m = Noise(500, 65);
    const PairOut mono = RunPair(Setting(kSurround, {100}), pair, m, m);
    EXPECT_EQ(FirstDifference(mono.a, m), -1);
    EXPECT_EQ(FirstDifference(mono.b, m), -1);
    const Samples a = Grid(500, 66), b = Grid(500, 67);
    const PairOut quarter = RunPair(Setting(kSurround, {25}), pair, a, b);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(quarter.a[i], a[i] + (a[i] - b[i]) * 0.25f) << i;
  }
}

// Suround2's side signal is added L = SR x Delay div 10000 samples late (at
// least 1); its Delay row is guarded.
TEST(ToneStereo, SecondSurroundDelaysTheSideSignalByItsLine) {
  struct Case {
    int32_t rate, delay, lag;
  };
  const Samples a = Grid(4000, 68), b = Grid(4000, 69);
  for (const Case c : {Case{48000, 10, 48}, Case{44100, 100, 441}, Case{8000, 1, 1}, Case{192000, 0, 19},
                       Case{48000, 5000, 480}, Case{48000, -2147483647 - 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.delay);
    const PairOut out = RunPair(Setting(kSuround2, {50, c.delay}), 0, a, b, c.rate);
    for (size_t i = 0; i < a.size(); ++i) {
      const float side = i >= static_cast<size_t>(c.lag) ? a[i - c.lag] - b[i - c.lag] : 0.0f;
      ASSERT_EQ(out.a[i], a[i] + side * 0.5f) << i;
      ASSERT_EQ(out.b[i], b[i] - side * 0.5f) << i;
    }
    SERun se(Setting(kSuround2, {50, c.delay}), c.rate);
    EXPECT_EQ(se.State().BufferBytes, 4 * c.lag);
    EXPECT_EQ(se.State().Buffer2, nullptr);
  }
}

// out := x + depth x (the input less its one-pole low-pass) L samples late.
TEST(ToneStereo, EnhancerAddsItsDelayedHighPass) {
  struct Case {
    int32_t rate, freq, delay, depth, lag;
  };
  for (const Case c : {Case{44100, 10000, 100, 50, 441}, Case{48000, 2000, 10, 100, 48}, Case{192000, 5000, 200, 30, 3840},
                       Case{8000, 3000, 20, 80, 16}}) {
    SCOPED_TRACE(c.rate);
    const EffectSetting s = Setting(kEnhanser, {c.freq, c.delay, c.depth});
    const Samples h = ImpulseResponse(s, c.rate, 1 << 15);
    const double r = WarpRatio(static_cast<float>(c.freq), c.rate);
    const double depth = c.depth / 100.0;
    EXPECT_LT(WorstDbError(h, c.rate,
                           [&](double hz) {
                             return 1.0 + depth * std::pow(ZInv(hz, c.rate), c.lag) *
                                              (1.0 - OnePole(r - 1.0, 1.0 / r, hz, c.rate));
                           }),
              0.01);
    IERun ie(s, c.rate);
    EXPECT_EQ(ie.State().CoefI(0), c.lag);
    EXPECT_EQ(ie.State().BufferBytes, 4 * c.lag);
  }
}

// A Delay that gives no line (below the row at a low rate) or too long a
// one leaves the block unchanged; a Frequency outside its row is clamped.
TEST(ToneStereo, EnhancerWithoutALinePassesAndItsFrequencyIsClamped) {
  const Samples x = Awkward(1000, 70);
  for (int32_t delay : {1, 0, -50, 2147483647}) {
    SCOPED_TRACE(delay);
    IERun ie(Setting(kEnhanser, {10000, delay, 100}), 8000);
    EXPECT_EQ(ie.State().Buffer, nullptr);
    EXPECT_EQ(FirstDifference(ie.Out(x), x), -1);
    SERun se(Setting(kEnhanser, {10000, delay, 100}), 8000);
    Samples a = x, b = x;
    se.Run(a, b);
    EXPECT_EQ(FirstDifference(a, x), -1);
    EXPECT_EQ(FirstDifference(b, x), -1);
  }
  for (int32_t freq : {0, -1, 100000}) {
    IERun stored(Setting(kEnhanser, {freq, 100, 50}), 44100);
    IERun clamped(Setting(kEnhanser, {freq < 2000 ? 2000 : 10000, 100, 50}), 44100);
    EXPECT_EQ(stored.State().Coef, clamped.State().Coef) << freq;
  }
}

}  // namespace tonest
}  // namespace
}  // namespace tw
