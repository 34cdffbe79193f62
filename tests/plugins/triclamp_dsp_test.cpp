// Triclamp's DSP, headless: the bands rebuild the input, solo and mute,
// an infinite ratio with no attack, linking on the output gains, mirrored
// mono meters, other channel counts, Clear, the block check, and a NaN
// sample that must not stick.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"
#include "tests/plugins/bitmap_fx_support.h"

namespace tw::triclamp {
namespace {

using test::bfx::AllFinite;
using test::bfx::Noise;
using test::bfx::SameBits;
using test::bfx::Sine;

// At this rate, 4800 frames are 0.1 s and 9600 frames 0.2 s.
constexpr int32_t kRate = 48000;

// Each test builds its DSP here, so Recalculate with kRate has run before any Process.
std::unique_ptr<TTriclampDsp> Made(const TMultibandCompParams& p) {
  auto dsp = std::make_unique<TTriclampDsp>();
  dsp->Recalculate(p, kRate);
  return dsp;
}

// Interleaved data in blocks of 256 frames; the meters of the last block.
std::vector<float> RunBlocks(TTriclampDsp& dsp, std::vector<float>& data, int channels) {
  // One meter buffer goes to every call, so it returns holding what the final Process left in it.
  std::vector<float> m(kMeterCount);
  const int frames = static_cast<int>(data.size()) / channels;
  // The last block is shorter when frames isn't a multiple of 256: 9600 frames give 37 full blocks
  // and one of 128.
  for (int done = 0; done < frames; done += 256)
    dsp.Process(data.data() + static_cast<size_t>(done) * channels, channels, std::min(256, frames - done), m.data());
  return m;
}

// Requires b to be at least as long as a.
std::vector<float> Interleave(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d;
  for (size_t i = 0; i < a.size(); ++i) {
    d.push_back(a[i]);
    d.push_back(b[i]);
  }
  return d;
}

TEST(TriclampDsp, TheBandsAddUpToTheInputBelowTheirThresholds) {
  for (int channels : {1, 2}) {
    auto dsp = Made(DefaultMultibandCompParams());
    std::vector<float> d = Noise(static_cast<size_t>(channels) * 9600, 1, 0.45f), in = d;
    RunBlocks(*dsp, d, channels);
    // This noise stays under the default thresholds, so the three bands sum back to the input
    // within 2e-6.
    for (size_t i = 0; i < d.size(); ++i) ASSERT_NEAR(d[i], in[i], 2e-6f) << i;
  }
}

TEST(TriclampDsp, ASoloSilencesTheOtherBandsAndAllMutedIsSilence) {
  struct Case {
    int32_t modes[3];
    int heard;  // the band that sounds, -1 none
  };
  // Mode 3 on one band leaves only that band heard, whatever the others hold. Mode 2 on all three
  // gives silence.
  const Case cases[] = {{{3, 0, 1}, 0}, {{2, 3, 0}, 1}, {{1, 2, 3}, 2}, {{2, 2, 2}, -1}};
  const std::vector<float> x = Noise(4800, 2, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    TMultibandCompParams p = DefaultMultibandCompParams();
    for (int n = 0; n < 3; ++n) p.Mode[n] = c.modes[n];
    auto dsp = Made(p);
    std::vector<float> d = x;
    RunBlocks(*dsp, d, 1);
    // The band alone, by the same crossovers, with nothing else heard.
    TMultibandCompParams q = DefaultMultibandCompParams();
    // The reference hears the same band with mode 1 and mutes the other two with 2.
    for (int n = 0; n < 3; ++n) q.Mode[n] = n == c.heard ? 1 : 2;
    auto alone = Made(q);
    std::vector<float> want = x;
    RunBlocks(*alone, want, 1);
    if (c.heard < 0) {
      for (float v : d) ASSERT_EQ(v, 0.0f);
    } else {
      for (size_t i = 0; i < d.size(); ++i) ASSERT_NEAR(d[i], want[i], 1e-6f) << i;
      double energy = 0.0;
      for (float v : d) energy += v * v;
      // The energy floor means a silent output can't pass by matching a silent reference.
      EXPECT_GT(energy, 1.0);
    }
  }
}

TEST(TriclampDsp, AnInfiniteRatioWithNoAttackPullsABandToItsThresholdWithinAFewSamples) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  // 20000 Hz is the top of the crossover travel.
  p.Crossover[0] = 20000;  // the low band takes everything ...
  p.Crossover[1] = 20000;
  p.Mode[1] = p.Mode[2] = 2;  // ... and is heard alone
  // 128 is the infinite ratio (RatioSlope(128) is 1, and the text reads "oo"). Thresholds are in
  // tenths of a dB.
  p.Ratio[0] = 128;
  p.Attack = 0;
  p.Threshold[0] = -200;  // -20 dB
  auto dsp = Made(p);
  std::vector<float> d(256, 0.5f);  // -6 dB
  RunBlocks(*dsp, d, 1);
  // 6·log2 approximates dB at about 6.02 dB per halving. After 8 samples, 0.5 has to come down to
  // about 0.1, where 6·log2(0.1) ≈ -19.9.
  for (int i = 8; i < 256; ++i) EXPECT_NEAR(6.0 * std::log2(d[static_cast<size_t>(i)]), -20.0, 0.5) << i;
}

TEST(TriclampDsp, LinkOneGivesBothChannelsOneGainPerBand) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  // -30 dB thresholds let this noise drive every band into compression.
  for (int n = 0; n < 3; ++n) p.Threshold[n] = -300;
  p.Attack = 5;
  const std::vector<float> loud = Noise(9600, 3, 0.8f);
  std::vector<float> quiet(loud.size());
  // The right channel is the left one at -18 dB. With one shared gain per band, the output right
  // stays exactly 0.125 × the output left.
  for (size_t i = 0; i < loud.size(); ++i) quiet[i] = loud[i] * 0.125f;
  struct Case {
    int32_t link;
    bool oneGain;
  };
  for (const Case c : {Case{100, true}, Case{0, false}}) {
    SCOPED_TRACE(c.link);
    p.Link = c.link;
    auto dsp = Made(p);
    std::vector<float> d = Interleave(loud, quiet);
    RunBlocks(*dsp, d, 2);
    int apart = 0;
    // Only frames after the first 4800 are checked, once the gains have moved. Unlinked, more than
    // 1000 of the remaining 4800 must differ.
    for (size_t i = 4800; i < loud.size(); ++i) {
      if (std::fabs(d[2 * i + 1] - 0.125f * d[2 * i]) > 1e-5f) ++apart;
    }
    if (c.oneGain) {
      EXPECT_EQ(apart, 0);
    } else {
      EXPECT_GT(apart, 1000);
    }
    // The states themselves stay unlinked.
    EXPECT_NE(dsp->Gain(0, 0), dsp->Gain(1, 0));
  }
}

TEST(TriclampDsp, MonoMetersAreMirroredAndOtherCountsReadZero) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  // The +6 dB output gain is applied after metering, so a meter reading of at most 0.5 for input
  // peaking at 0.5 still holds.
  p.Output = 60;  // +6 dB, after the meters
  auto dsp = Made(p);
  std::vector<float> d = Noise(256, 4, 0.5f);
  std::vector<float> m = RunBlocks(*dsp, d, 1);
  // The meters come in groups of four. For mono, entries 2 and 3 of each group copy entries 0 and
  // 1.
  for (int e = 0; e < 4; ++e) {
    EXPECT_GT(m[static_cast<size_t>(4 * e)], 0.0f) << e;
    EXPECT_EQ(m[static_cast<size_t>(4 * e + 2)], m[static_cast<size_t>(4 * e)]) << e;
    EXPECT_EQ(m[static_cast<size_t>(4 * e + 3)], m[static_cast<size_t>(4 * e + 1)]) << e;
  }
  EXPECT_LE(m[12], 0.5f);
  EXPECT_NEAR(m[13], m[12], 1e-5f);
  std::vector<float> three = Noise(3 * 256, 5), in = three;
  // With three channels, the data passes through bit for bit and every meter reads zero.
  m = RunBlocks(*dsp, three, 3);
  EXPECT_TRUE(SameBits(three, in));
  for (float v : m) EXPECT_EQ(v, 0.0f);
}

TEST(TriclampDsp, ClearZeroesStatesAndGainsButKeepsTheGainSpeeds) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  for (int n = 0; n < 3; ++n) p.Threshold[n] = -300;
  auto dsp = Made(p);
  std::vector<float> d = Noise(2 * 4800, 6, 0.9f);
  RunBlocks(*dsp, d, 2);
  // Speed is read before Clear, and Clear has to leave it unchanged while it zeroes the crossover
  // states, gains and envelopes.
  const float speed = dsp->Speed(0, 0);
  ASSERT_NE(speed, 0.0f);
  ASSERT_NE(dsp->Gain(0, 0), 0.0f);
  dsp->Clear();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(dsp->CrossLow(c), 0.0f);
    EXPECT_EQ(dsp->CrossHigh(c), 0.0f);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(dsp->Gain(c, n), 0.0f);
      EXPECT_EQ(dsp->Envelope(c, n), 0.0f);
    }
  }
  EXPECT_EQ(dsp->Speed(0, 0), speed);
}

TEST(TriclampDsp, ANaNSampleDoesNotStickPastItsBlock) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    TMultibandCompParams p = DefaultMultibandCompParams();
    for (int n = 0; n < 3; ++n) p.Threshold[n] = -300;
    p.Detector = 50;
    auto dsp = Made(p);
    std::vector<float> d(static_cast<size_t>(channels) * 256, 0.1f);
    // The NaN sits in the first block only; the following sine must come out finite.
    d[20] = std::numeric_limits<float>::quiet_NaN();
    RunBlocks(*dsp, d, channels);
    const std::vector<float> s = Sine(9600, 1000.0, -20.0);
    std::vector<float> next = channels == 1 ? s : Interleave(s, s);
    RunBlocks(*dsp, next, channels);
    EXPECT_TRUE(AllFinite(next));
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(std::isfinite(dsp->Gain(0, n)) && std::isfinite(dsp->Speed(0, n)));
  }
}

// With no attack and no release time the gain speed swings from sample to
// sample; the gain stays within -192 .. 0 dB and the output a number.
TEST(TriclampDsp, NoAttackAndNoReleaseKeepTheGainBetweenMinus192And0Db) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  p.Attack = p.Release = 0;
  p.Threshold[0] = -300;
  p.Threshold[1] = -200;
  p.Threshold[2] = -100;
  p.Ratio[0] = 128;
  p.Ratio[1] = 64;
  // 180 is the top of the output range, as the check below shows.
  p.Output = 180;
  for (int32_t& m : p.Mode) m = kSolo;
  auto dsp = Made(p);
  std::vector<float> d = Noise(2 * 48000, 7, 1.0f);
  // Zeroing every fifth sample keeps the detector swinging between signal and silence.
  for (size_t i = 0; i < d.size(); i += 5) d[i] = 0.0f;  // bursts of silence
  RunBlocks(*dsp, d, 2);
  EXPECT_TRUE(AllFinite(d));
  for (int c = 0; c < 2; ++c)
    for (int n = 0; n < 3; ++n) {
      EXPECT_LE(dsp->Gain(c, n), 0.0f);
      EXPECT_GE(dsp->Gain(c, n), -192.0f);
    }
}

TEST(TriclampParams, TheCheckHoldsEveryField) {
  TMultibandCompParams p = DefaultMultibandCompParams();
  p.Crossover[0] = 0;
  p.Crossover[1] = -7;
  p.Threshold[0] = 5;
  p.Threshold[2] = -100000;
  p.Ratio[1] = 500;
  p.Attack = -1;
  p.Release = 1 << 30;
  p.Response = 0;
  p.Detector = -5;
  p.Link = 101;
  p.Output = 999;
  p.Mode[0] = -1;
  p.Mode[2] = 4;
  // Every out-of-range field is clamped to the nearest end of its range. For example, thresholds
  // run from -480 to 0, ratios from 0 to 128, modes from 0 to 3 and the output up to 180.
  CheckMultibandCompParams(p);
  EXPECT_EQ(p.Crossover[0], 20);
  EXPECT_EQ(p.Crossover[1], 20);
  EXPECT_EQ(p.Threshold[0], 0);
  EXPECT_EQ(p.Threshold[2], -480);
  EXPECT_EQ(p.Ratio[1], 128);
  EXPECT_EQ(p.Attack, 0);
  EXPECT_EQ(p.Release, 10000);
  EXPECT_EQ(p.Response, 1);
  EXPECT_EQ(p.Detector, 0);
  EXPECT_EQ(p.Link, 100);
  EXPECT_EQ(p.Output, 180);
  EXPECT_EQ(p.Mode[0], 0);
  EXPECT_EQ(p.Mode[2], 3);
  // The applied ratio is 2^(v/32): 32 gives 2.
  EXPECT_DOUBLE_EQ(AppliedRatio(32), 2.0);
  EXPECT_DOUBLE_EQ(RatioSlope(128), 1.0);
  EXPECT_DOUBLE_EQ(RatioSlope(0), 0.0);
}

}  // namespace
}  // namespace tw::triclamp
