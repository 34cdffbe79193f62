// The reverbs' building blocks: delay lines, all-pass, one-pole filters, the
// coefficient routines and the prime table.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plugins/common/reverb/reverb_blocks.h"

namespace tw::reverb {
namespace {

// A 4-sample line moves the impulse from index 0 to index 4, and the zeros before it show that a
// new line holds no leftover values.
TEST(ReverbBlocks, ZDelayDelaysByItsLengthAndStartsSilent) {
  TZDelay d;
  d.SetDelay(4);
  std::vector<float> buf = {1, 0, 0, 0, 0, 0};
  d.Process(buf.data(), 6);
  EXPECT_EQ(buf, (std::vector<float>{0, 0, 0, 0, 1, 0}));
}

// A fresh line has no length and passes samples through unchanged, and setting a line's length
// back to 0 brings that pass-through back.
TEST(ReverbBlocks, ZDelayOfNoLengthPassesTheSignal) {
  TZDelay d;
  std::vector<float> buf = {0.25f, -1, 3};
  d.Process(buf.data(), 3);
  EXPECT_EQ(buf, (std::vector<float>{0.25f, -1, 3}));
  d.SetDelay(2);
  d.SetDelay(0);
  d.Process(buf.data(), 3);
  EXPECT_EQ(buf, (std::vector<float>{0.25f, -1, 3}));
}

TEST(ReverbBlocks, ZDelayClearDropsTheTail) {
  TZDelay d;
  d.SetDelay(3);
  std::vector<float> buf = {1, 2};
  d.Process(buf.data(), 2);
  // Without Clear, the 1 and 2 fed in at times 0 and 1 would come out 3 samples later, at indices
  // 1 and 2 of the silent block.
  d.Clear();
  std::vector<float> silence(5, 0.0f);
  d.Process(silence.data(), 5);
  EXPECT_EQ(silence, std::vector<float>(5, 0.0f));
}

TEST(ReverbBlocks, AllPassImpulseResponse) {
  TDelay2 a;
  a.SetDelay(1);
  a.Gain = 0.5f;
  std::vector<float> buf = {1, 0, 0};
  a.Process(buf.data(), 3);
  // With gain g = 0.5 and one sample of delay, the impulse gives −g, then 1 − g² = 0.75, then g·(1
  // − g²) = 0.375.
  EXPECT_EQ(buf, (std::vector<float>{-0.5f, 0.75f, 0.375f}));
}

TEST(ReverbBlocks, CopyingFormsLeaveTheSourceAndAdvanceLikeProcess) {
  const std::vector<float> src = {1, 0, 0, 0.5f, 0, 0, 0};
  std::vector<float> inPlace = src;
  TDelay2 a, b;
  a.SetDelay(2);
  b.SetDelay(2);
  a.Gain = b.Gain = 0.7f;
  a.Process(inPlace.data(), 7);
  std::vector<float> to(7, 9.0f), add(7, 1.0f);
  // ProcessTo overwrites the 9s in its destination, while ProcessAdd adds to what is already there
  // (1 here). Splitting the 7 samples 4 + 3 over the two calls checks that the line's state
  // carries from one call to the next.
  b.ProcessTo(src.data(), to.data(), 4);
  b.ProcessAdd(src.data() + 4, add.data() + 4, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(to[i], inPlace[i]) << i;
  for (int i = 4; i < 7; ++i) EXPECT_EQ(add[i], inPlace[i] + 1.0f) << i;

  TLPF f, g;
  std::vector<float> lp = src, lpTo(7);
  f.Process(lp.data(), 7);
  g.ProcessTo(src.data(), lpTo.data(), 7);
  EXPECT_EQ(lp, lpTo);
}

TEST(ReverbBlocks, LowPassCutoffIsWarpedAndHeld) {
  TLPF f;
  // 100 kHz is held to rate/2.1, about 22857 Hz, and B is derived from A as 1/(A + 1).
  f.SetCutoff(48000, 100000);
  EXPECT_EQ(f.A, OnePoleCoef(48000, 48000 / 2.1f));
  EXPECT_EQ(f.B, 1.0f / (f.A + 1.0f));
  f.SetCutoff(48000, 1);
  // 1 Hz is held up to 10 Hz.
  EXPECT_EQ(f.A, OnePoleCoef(48000, 10));
  // Between the limits the warp is (2·rate/π)·atan(4·freq/rate).
  f.SetCutoff(48000, 5000);
  // With rate 48000 and 5000 Hz this is about 30558·atan(0.4167), roughly 12.06 kHz.
  const float warped = static_cast<float>(96000 / std::numbers::pi * std::atan(20000.0 / 48000));
  EXPECT_EQ(f.A, OnePoleCoef(48000, warped));
}

TEST(ReverbBlocks, WarpCutoffHoldsToTheLowerLimitFirst) {
  float f = 1;
  WarpCutoff(f, 48000, 10, 20);
  EXPECT_EQ(f, 10);
  f = 1;
  // With a lower limit above the upper one, the upper one wins.
  WarpCutoff(f, 48000, 30, 20);  // the upper limit is applied last
  EXPECT_EQ(f, 20);
}

TEST(ReverbBlocks, OnePoleCoefIsTheCotangentOfPiFreqOverTwiceTheRate) {
  struct Case {
    float rate, freq;
  };
  for (const Case c : {Case{48000, 100}, Case{48000, 1000}, Case{44100, 9900}, Case{96000, 20000}}) {
    const double expected = 1.0 / std::tan(std::numbers::pi * c.freq / (2.0 * c.rate));
    EXPECT_NEAR(OnePoleCoef(c.rate, c.freq), expected, expected * 1e-6) << c.freq;
  }
  // At half the rate the argument is π/4 and the cotangent is 1; frequencies at or above half the
  // rate are held to that value.
  EXPECT_EQ(OnePoleCoef(48000, 24000), 1.0f);
  EXPECT_EQ(OnePoleCoef(48000, 30000), 1.0f);
  EXPECT_EQ(OnePoleCoef(44100, 44100), 1.0f);
}

TEST(ReverbBlocks, FilterModes) {
  TFilter hp;
  hp.SetFilter(TFilter::kHighPass, 48000, 1000);
  std::vector<float> dc(4800, 1.0f);
  hp.Process(dc.data(), 4800);
  // The first high-passed sample of a unit step is 1 − B, and after 4800 samples (0.1 s) the DC
  // has died away; the low-pass settles on the step instead.
  EXPECT_NEAR(dc[0], 1.0f - hp.B, 1e-7);
  EXPECT_LT(std::fabs(dc.back()), 1e-5);

  TFilter lp;
  lp.SetFilter(TFilter::kLowPass, 48000, 1000);
  std::vector<float> step(4800, 1.0f);
  lp.Process(step.data(), 4800);
  EXPECT_NEAR(step.back(), 1.0f, 1e-5);

  TFilter other;
  // A mode number that matches neither constant leaves the signal untouched.
  other.SetFilter(7, 48000, 1000);
  std::vector<float> x = {1, -2, 3};
  other.Process(x.data(), 3);
  EXPECT_EQ(x, (std::vector<float>{1, -2, 3}));
}

TEST(ReverbBlocks, FilterStateBelowTheThresholdIsFlushed) {
  TLPF f;
  f.State = 1e-12f;
  std::vector<float> zero(1, 0.0f);
  // One zero sample is enough to set a state this small straight to 0, rather than letting it
  // shrink step by step.
  f.Process(zero.data(), 1);
  EXPECT_EQ(f.State, 0.0f);
}

TEST(ReverbBlocks, PrimeTable) {
  const TPrimeTable t(30);
  // The bound is inclusive. NextPrime returns the next strictly larger prime, the largest prime
  // for arguments past the end, and 2 for arguments below the start.
  EXPECT_EQ(t.Primes(), (std::vector<int>{2, 3, 5, 7, 11, 13, 17, 19, 23, 29}));
  EXPECT_EQ(t.NextPrime(13), 17);
  EXPECT_EQ(t.NextPrime(100), 29);
  EXPECT_EQ(t.NextPrime(-5), 2);
  EXPECT_EQ(t.NextPrime(2), 3);
  // Bounds under 3 still hold 2.
  EXPECT_EQ(TPrimeTable(1).Primes(), std::vector<int>{2});
  EXPECT_EQ(TPrimeTable(2).Primes(), std::vector<int>{2});
  EXPECT_EQ(TPrimeTable(3).Primes(), (std::vector<int>{2, 3}));
}

TEST(ReverbBlocks, PrimeTableEndsAtTheLargestPrimeOfTheRateBound) {
  // 110·44100/360 = 13475, and 110·48000/360 ≈ 14666.7, which rounds to 14667; the largest primes
  // at or below these are 13469 and 14657.
  EXPECT_EQ(TPrimeTable(Nearest(110.0 * 44100 / 360)).Primes().back(), 13469);
  EXPECT_EQ(TPrimeTable(Nearest(110.0 * 48000 / 360)).Primes().back(), 14657);
  // Against trial division by every prime found so far.
  const TPrimeTable t(2000);
  std::vector<int> slow = {2};
  for (int b = 3; b <= 2000; ++b) {
    bool prime = true;
    for (int p : slow) prime = prime && b % p != 0;
    if (prime) slow.push_back(b);
  }
  EXPECT_EQ(t.Primes(), slow);
}

TEST(ReverbBlocks, NearestRoundsHalvesToEvenAndSaturates) {
  // Ties go to the even neighbour, values past the int range saturate at its ends, and NaN gives
  // 0.
  EXPECT_EQ(Nearest(2.5), 2);
  EXPECT_EQ(Nearest(3.5), 4);
  EXPECT_EQ(Nearest(-2.5), -2);
  EXPECT_EQ(Nearest(1e30), 2147483647);
  EXPECT_EQ(Nearest(-1e30), -2147483647 - 1);
  EXPECT_EQ(Nearest(std::nan("")), 0);
}

}  // namespace
}  // namespace tw::reverb
