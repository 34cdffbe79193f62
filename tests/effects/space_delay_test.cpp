// The delays' impulse responses (High 100, so the damping passes each value
// within rounding): the feedback delay's echoes and their signs, the cross
// form's pairs, the three taps and one line for three equal times, the
// system LCR delay's silent pairs, and the channel delay's exact shift.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/effects/space_test_support.h"

namespace tw::spacetest {
namespace delays {

constexpr int32_t kDelay = 0x1800;
constexpr int32_t kCrossDelay = 0x1810;
constexpr int32_t kThreeTap = 0x1B00;
constexpr int32_t kChannel = 0x1D00;

// The k-th echo (k from 1) of an impulse comes k x L samples late at level x
// feedback^(k-1), beside the dry sample: on both sides, for each sign.
TEST(SpaceDelay, EchoesComeEveryLineLengthAtLevelTimesFeedback) {
  const EffectContext cx = Context(48000);
  struct Case {
    int32_t feedback, level;
  };
  for (const Case c : {Case{0, 40}, Case{50, 40}, Case{-50, 40}, Case{70, -100}, Case{-99, -25}}) {
    SCOPED_TRACE(c.feedback);
    const int64_t len = 480;  // 10 ms
    const Signal ie = RunIE(IESetting(kDelay, {10, c.feedback, 100, c.level}), Impulse(3000), cx, 100);
    const Pair se =
        RunSE(SESetting(kDelay, {10, c.feedback, 100, c.level, 50}), {Impulse(3000), Impulse(3000, -1.0f)}, cx);
    EXPECT_EQ(ie[0], 1.0f);
    EXPECT_EQ(se.a[0], 0.5f);
    EXPECT_EQ(se.b[0], -0.5f);
    for (int64_t i = 1; i < 3000; ++i) {
      const int64_t k = i / len;
      const double want =
          i % len == 0 ? c.level / 100.0 * std::pow(c.feedback / 100.0, static_cast<double>(k - 1)) : 0.0;
      ASSERT_NEAR(ie[static_cast<size_t>(i)], want, 1e-6) << i;
      ASSERT_NEAR(se.a[static_cast<size_t>(i)], want, 1e-6) << i;
      ASSERT_NEAR(se.b[static_cast<size_t>(i)], -want, 1e-6) << i;
      if (want == 0.0) {
        ASSERT_EQ(ie[static_cast<size_t>(i)], 0.0f) << i;
      }
    }
  }
}

// Impulse into A alone: B hears A's echo at the cross level on pairs 0 and 2
// only, and A's echo fed across one line later on every pair.
TEST(SpaceDelay, TheCrossFormKeepsItsFeedbackOnEveryPairAndItsCrossLevelOnTwo) {
  const EffectContext cx = Context(44100);
  const size_t len = 441;
  for (int32_t pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE(pair);
    // Ratio 0, cross feedback 50, high 100, level 100, cross level 30, dry 100.
    const Pair out = RunSE(SESetting(kCrossDelay, {10, 0, 50, 100, 100, 30, 100}), {Impulse(2000), Impulse(2000, 0)},
                           cx, pair);
    const bool crossOut = pair == 0 || pair == 2;
    EXPECT_EQ(out.a[0], 1.0f);
    EXPECT_FLOAT_EQ(out.a[len], 1.0f);
    EXPECT_FLOAT_EQ(out.b[len], crossOut ? 0.3f : 0.0f);
    EXPECT_FLOAT_EQ(out.b[2 * len], 0.5f);
    EXPECT_FLOAT_EQ(out.a[2 * len], crossOut ? 0.15f : 0.0f);
  }
}

TEST(SpaceDelay, ThreeTapsLandAtTheirTimes) {
  const EffectContext cx = Context(48000);
  const Signal out = RunIE(IESetting(kThreeTap, {30, 10, 20, 0, 100, 50, -25, 100}), Impulse(3000), cx);
  EXPECT_EQ(Peaks(out), (std::vector<int64_t>{0, 480, 960, 1440}));
  EXPECT_FLOAT_EQ(out[480], -0.25f);
  EXPECT_FLOAT_EQ(out[960], 1.0f);
  EXPECT_FLOAT_EQ(out[1440], 0.5f);
  // Feedback runs over the longest time: the taps repeat every 30 ms.
  const Signal fed = RunIE(IESetting(kThreeTap, {30, 10, 20, 50, 100, 50, -25, 100}), Impulse(4000), cx);
  EXPECT_FLOAT_EQ(fed[1440 + 480], -0.125f);
  EXPECT_FLOAT_EQ(fed[2880], 0.25f);
}

TEST(SpaceDelay, ThreeEqualTimesShareOneLineOfARateOfSamples) {
  const EffectContext cx = Context(44100);
  TIEState s;
  SetupIE(IESetting(kThreeTap, {1000, 1000, 1000, 0, 100, 10, 20, 30}), s, cx);
  EXPECT_EQ(s.CoefI(0), 44100);
  EXPECT_EQ(s.BufferBytes, 4 * 44100);
  Signal x = Impulse(44101);
  bool running = true, produced = true;
  ProcessIEBlock(x.data(), s, 0, 44100, running, produced, false, cx);
  EXPECT_EQ(Peaks(x), (std::vector<int64_t>{0, 44100}));
  EXPECT_FLOAT_EQ(x[44100], 0.6f);  // all three read the oldest sample
  FreeIE(s);
}

// Pairs 1 and 3 carry no tap levels: the dry signal alone comes out, while
// the lines run on.
TEST(SpaceDelay, DelayLcrOnPairsOneAndThreeGivesTheDrySignal) {
  const EffectContext cx = Context(48000);
  const Pair x{Noise(4000, 1), Noise(4000, 2)};
  for (int32_t pair = 0; pair < 4; ++pair) {
    SCOPED_TRACE(pair);
    TSEState s;
    SetupSE(SESetting(kThreeTap, {20, 30, 40, 50, 100, 100, 100, 100, 100}), s, pair, cx);
    Pair y = x;
    float* chans[2] = {y.a.data(), y.b.data()};
    bool running = true, produced = true;
    ProcessSEBlock(chans, s, 0, 3999, running, produced, false, cx);
    const bool taps = pair == 0 || pair == 2;
    EXPECT_EQ(SameBits(y.a, x.a), !taps);
    EXPECT_EQ(SameBits(y.b, x.b), !taps);
    const float* lineA = static_cast<const float*>(s.Buffer);
    EXPECT_NE(lineA[100], 0.0f);
    EXPECT_EQ(s.CoefI(13), static_cast<int32_t>(4000 % s.CoefI(0)));
    FreeSE(s);
  }
  // Pair 0: A hears its own line at Time L and the centre, B its own at
  // Time R and the centre.
  const Pair out = RunSE(SESetting(kThreeTap, {10, 20, 30, 0, 100, 100, 50, 25, 0}), {Impulse(2000), Impulse(2000)},
                         cx, 0);
  EXPECT_EQ(Peaks(out.a), (std::vector<int64_t>{480, 1440}));
  EXPECT_EQ(Peaks(out.b), (std::vector<int64_t>{960, 1440}));
  EXPECT_FLOAT_EQ(out.a[480], 1.0f);
  EXPECT_FLOAT_EQ(out.b[960], 0.5f);
  EXPECT_FLOAT_EQ(out.a[1440], 0.25f);
}

TEST(SpaceDelay, TheChannelDelayShiftsExactly) {
  const EffectContext cx = Context(44100);
  const Signal x = Noise(3000, 7);
  const Signal out = RunIE(IESetting(kChannel, {200}), x, cx, 100);
  for (size_t i = 0; i < x.size(); ++i) {
    const float want = i < 88 ? 0.0f : x[i - 88];
    ASSERT_EQ(std::memcmp(&out[i], &want, sizeof want), 0) << i;
  }
  EXPECT_TRUE(SameBits(RunIE(IESetting(kChannel, {0}), x, cx), x));
  // The system form: pair 0 takes Time L to A, pair 2 Time R; pairs 1 and 3
  // their mean.
  struct Case {
    int32_t pair;
    size_t shiftA, shiftB;
  };
  for (const Case c : {Case{0, 88, 0}, Case{2, 0, 88}, Case{1, 44, 44}, Case{3, 44, 44}}) {
    SCOPED_TRACE(c.pair);
    const Pair y = RunSE(SESetting(kChannel, {200, 0}), {x, x}, cx, c.pair, 77);
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(y.a[i], i < c.shiftA ? 0.0f : x[i - c.shiftA]) << i;
      ASSERT_EQ(y.b[i], i < c.shiftB ? 0.0f : x[i - c.shiftB]) << i;
    }
  }
}

TEST(SpaceDelay, StoredTimesOutsideTheRowsSetUpClamped) {
  const EffectContext cx = Context(48000);
  TIEState s;
  SetupIE(IESetting(kDelay, {0}), s, cx);
  EXPECT_EQ(s.CoefI(0), 48);
  FreeIE(s);
  SetupIE(IESetting(kChannel, {-300}), s, cx);
  EXPECT_EQ(s.CoefI(0), 0);
  SetupIE(IESetting(kChannel, {900000}), s, cx);
  EXPECT_EQ(s.CoefI(0), 2400);  // 50 ms
  FreeIE(s);
  TSEState e;
  SetupSE(SESetting(kThreeTap, {0, 5000, 7}), e, 0, cx);
  EXPECT_EQ(e.CoefI(1), 48);
  EXPECT_EQ(e.CoefI(2), 48000);
  EXPECT_EQ(e.CoefI(3), 336);
  EXPECT_EQ(e.CoefI(0), 48000);
  FreeSE(e);
}

}  // namespace delays
}  // namespace tw::spacetest
