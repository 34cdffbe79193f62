/*
 * Tests the float and double sample kernels: ranged mixing, scaling, copying, zeroing, conversion
 * between float and double, peaks, clipping, interleaving, PCM decoding, fades and the gain-ramp
 * mixers. Most range calls take inclusive [from, to] indices, while CopyFloats, AddFloats and
 * PeakFloats take a count from index 0. Expected values are exact in binary, so floats are
 * compared with EXPECT_EQ. The ramp tests run MixRampFloat, MixRampDouble and AdvanceGainRamp on
 * copies of the same MixerRamp and hold each result against ReferenceRamp, a plain frame-by-frame
 * version of the rule.
 */
#include "audio/samplefiles/buffer_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tw {
namespace {

// The mixer's ramp record has these fields; the ramp mixers take it as it is.
struct MixerRamp {
  // Per ReferenceRamp, Gain is multiplied by Step once per frame while StepsLeft is above 0, and
  // is set to Target on the frame where StepsLeft reaches 0.
  float Gain = 0;
  float Target = 0;
  float Step = 0;
  int32_t StepsLeft = 0;
  // The eight per-channel gains follow the same rule, all driven by the one counter ChanStepsLeft.
  float ChanGain[8] = {};
  float ChanTarget[8] = {};
  float ChanStep[8] = {};
  int32_t ChanStepsLeft = 0;
  // Starts at 7 so the tests can see that ramp calls leave the rest of the record alone.
  int32_t SomethingElse = 7;
};

// Element i is start + step * i, so Ramp(16, 0, 1) gives 0 through 15.
std::vector<float> Ramp(int n, float start, float step) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = start + step * i;
  return v;
}

struct MixRangeCase {
  bool replace;
  float gain;
  // Worked row: adding with gain 0.5 makes index 2 equal to 1 + 0.5 * 30 = 16. Replacing with gain
  // 0 writes zeros, but adding with gain 0 leaves dst unchanged.
  std::vector<float> want;  // dst over indices 0..4 after mixing src into [1, 3]
};

TEST(BufferKernels, MixFloatRangeGainsAndModes) {
  const std::vector<float> src = {10, 20, 30, 40, 50};
  const MixRangeCase cases[] = {
      {false, 0.0f, {1, 1, 1, 1, 1}},
      {false, 1.0f, {1, 21, 31, 41, 1}},
      {false, 0.5f, {1, 11, 16, 21, 1}},
      {true, 0.0f, {1, 0, 0, 0, 1}},
      {true, 1.0f, {1, 20, 30, 40, 1}},
      {true, 0.5f, {1, 10, 15, 20, 1}},
  };
  for (const MixRangeCase& c : cases) {
    std::vector<float> dst(5, 1.0f);
    MixFloatRange(src.data(), dst.data(), 1, c.replace, c.gain, 3);
    EXPECT_EQ(dst, c.want) << c.replace << " " << c.gain;
    std::vector<double> ddst(5, 1.0);
    // The double version must give exactly the same numbers as the float version for each case.
    MixFloatToDoubleRange(src.data(), ddst.data(), 1, c.replace, c.gain, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ddst[i], c.want[i]) << c.replace << " " << c.gain << " " << i;
  }
  std::vector<float> dst(5, 1.0f);
  MixFloatRange(src.data(), dst.data(), 3, true, 0.0f, 2);
  EXPECT_EQ(dst, std::vector<float>(5, 1.0f)) << "to < from does nothing";
}

TEST(BufferKernels, ScaleCopyZeroAndConversions) {
  std::vector<float> b = {1, 2, 3, 4};
  // Gain 1 over indices 1..2 leaves the values as they were. Gain -2 then doubles and negates
  // them, and gain 0 zeroes indices 2..3.
  ScaleFloats(b.data(), 1, 2, 1.0f);
  EXPECT_EQ(b, (std::vector<float>{1, 2, 3, 4}));
  ScaleFloats(b.data(), 1, 2, -2.0f);
  EXPECT_EQ(b, (std::vector<float>{1, -4, -6, 4}));
  ScaleFloats(b.data(), 2, 3, 0.0f);
  EXPECT_EQ(b, (std::vector<float>{1, -4, 0, 0}));
  // With from 3 and to 0 the range is empty, so nothing is written.
  ScaleFloats(b.data(), 3, 0, 0.0f);
  EXPECT_EQ(b[0], 1);

  std::vector<float> c(4, 9);
  CopyFloatRange(b.data(), c.data(), 1, 2);
  EXPECT_EQ(c, (std::vector<float>{9, -4, 0, 9}));
  CopyFloats(b.data(), c.data(), 4);
  EXPECT_EQ(c, b);
  // Count 0 adds nothing. Count 2 adds b[0..1] into c, doubling 1 and -4 because c already equals
  // b.
  AddFloats(b.data(), c.data(), 0);
  AddFloats(b.data(), c.data(), 2);
  EXPECT_EQ(c, (std::vector<float>{2, -8, 0, 0}));
  ZeroFloats(c.data(), 0, 0);
  EXPECT_EQ(c[0], 0);

  std::vector<double> d(4, 5.0);
  FloatsToDoubles(b.data(), d.data(), 1, 1);
  EXPECT_EQ(d, (std::vector<double>{5, -4, 5, 5}));
  d[2] = 0.1;
  // Indices 2..3 are narrowed to float: 0.1 becomes the nearest float, 0.1f.
  DoublesToFloats(d.data(), c.data(), 2, 3);
  EXPECT_EQ(c[2], 0.1f);
  EXPECT_EQ(c[3], 5.0f);
  ZeroDoubles(d.data(), 0, 3);
  EXPECT_EQ(d, std::vector<double>(4, 0.0));
}

TEST(BufferKernels, PeakAndClip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> b = {0.5f, -0.75f, nan, 0.25f};
  float peak = 99;
  // PeakFloatRange ignores the 99 already in peak and starts over. Across 0..3 it skips the NaN
  // and gives |-0.75|.
  PeakFloatRange(b.data(), 0, 3, peak);
  EXPECT_EQ(peak, 0.75f);
  PeakFloatRange(b.data(), 3, 2, peak);
  EXPECT_EQ(peak, 0.0f) << "an empty range peaks at 0";
  peak = 0.6f;
  // PeakFloats keeps a running peak. Count 0 leaves 0.6, and the first three values raise it to
  // 0.75.
  PeakFloats(b.data(), 0, peak);
  EXPECT_EQ(peak, 0.6f);
  PeakFloats(b.data(), 3, peak);
  EXPECT_EQ(peak, 0.75f);

  std::vector<float> c = {1.0f, -1.5f, -1.0f, nan, 0.999f, 7.0f};
  ClipFloatRange(c.data(), 0, 4);
  // 1.0 is clipped to the largest float below 1. Both -1.5 and NaN become -1.
  EXPECT_EQ(c[0], 0.99999994f);
  EXPECT_EQ(c[1], -1.0f);
  EXPECT_EQ(c[2], -1.0f);
  EXPECT_EQ(c[3], -1.0f);
  EXPECT_EQ(c[4], 0.999f);
  EXPECT_EQ(c[5], 7.0f) << "outside the range";
}

TEST(BufferKernels, InterleaveTakesTheRangeFromTheStartOfDst) {
  std::vector<float> l = Ramp(16, 0, 1);
  std::vector<float> r = Ramp(16, 100, 1);
  const float* chans[] = {l.data(), r.data()};
  std::vector<float> dst(10, -1.0f);
  // Indices 10..12 of each channel fill the first six slots of dst, frame by frame (L, R). The
  // rest stays -1.
  InterleaveFloats(chans, dst.data(), 10, 2, 12);
  EXPECT_EQ(dst, (std::vector<float>{10, 110, 11, 111, 12, 112, -1, -1, -1, -1}));

  std::vector<float> l2(16, 0), r2(16, 0);
  float* out[] = {l2.data(), r2.data()};
  // The reverse call reads from the start of dst and writes to indices 10..12 of each channel,
  // leaving 9 and 13 at 0.
  DeinterleaveFloats(dst.data(), out, 10, 2, 12);
  EXPECT_EQ(l2[9], 0);
  EXPECT_EQ(l2[10], 10);
  EXPECT_EQ(r2[12], 112);
  EXPECT_EQ(r2[13], 0);
}

TEST(BufferKernels, DecodePcm) {
  const uint8_t pcm16[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40};  // -32768, 32767, 16384
  float f[3];
  // 16-bit little-endian samples are divided by 32768, so 0x4000 = 16384 gives 0.5.
  DecodePcmToFloat(16, f, pcm16, 3);
  EXPECT_EQ(f[0], -1.0f);
  EXPECT_EQ(f[1], 32767.0f / 32768);
  EXPECT_EQ(f[2], 0.5f);
  DecodePcmToFloat(0, f, pcm16, 1);  // any width but 24 is 16-bit
  EXPECT_EQ(f[0], -1.0f);
  const uint8_t pcm24[] = {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xFF};  // 0x400000, -1
  // A 24-bit sample lands in the top three bytes of an int32 and is divided by 2^31. So 0x400000
  // gives 0.5, and -1 becomes -256 / 2^31.
  DecodePcmToFloat(24, f, pcm24, 2);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], -256.0f / 2147483648.0f);

  // Stereo 16-bit frames (L, R): (16384, -16384), (0, 32767).
  const uint8_t st16[] = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x00, 0xFF, 0x7F};
  // Takes side 1 (right) of two frames: -16384 / 32768 = -0.5, then 32767 / 32768.
  DecodeStereoSideToFloat(16, f, st16, 1, 2);
  EXPECT_EQ(f[0], -0.5f);
  EXPECT_EQ(f[1], 32767.0f / 32768);
  const uint8_t st24[] = {0, 0, 0x40, 0, 0, 0xC0, 0, 0, 0x20, 0, 0, 0};
  // Side 0 of two 24-bit frames: 0x400000 gives 0.5 and 0x200000 gives 0.25.
  DecodeStereoSideToFloat(24, f, st24, 0, 2);
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], 0.25f);
}

TEST(BufferKernels, FadeEndsOneStepShortOfTheTarget) {
  std::vector<float> b(4, 1.0f);
  // The gain moves from 1 toward 0 by 1/4 per sample. The first sample keeps gain 1 and the last
  // gets 0.25.
  FadeFloats(b.data(), 4, 0.0f, 1.0f);
  EXPECT_EQ(b, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
  FadeFloats(b.data(), 0, 0.0f, 1.0f);  // nothing, and no division by zero
  EXPECT_EQ(b[0], 1.0f);
}

TEST(BufferKernels, GainRampActive) {
  MixerRamp r;
  // With all fields zero the ramp is inactive. Either steps left or a nonzero gain makes it
  // active.
  EXPECT_FALSE(GainRampActive(r));
  r.StepsLeft = 1;
  EXPECT_TRUE(GainRampActive(r));
  r.StepsLeft = 0;
  r.Gain = 0.1f;
  EXPECT_TRUE(GainRampActive(r));
}

TEST(BufferKernels, RampStepsBeforeEachFrameAndLandsOnTarget) {
  MixerRamp r;
  r.Gain = 1.0f;
  r.Target = 0.0625f;
  r.Step = 0.5f;
  r.StepsLeft = 4;
  r.ChanGain[0] = 1.0f;
  std::vector<float> src(8, 1.0f), dst(8, 0.0f);
  const float* s[] = {src.data()};
  float* d[] = {dst.data()};
  // Frames 0..7 inclusive. Gain 1 is halved before each of the first four frames: 0.5, 0.25,
  // 0.125, then it snaps to Target 0.0625 and holds there.
  MixRampFloat(s, d, 0, r, 1, 7);
  EXPECT_EQ(dst, (std::vector<float>{0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}));
  EXPECT_EQ(r.StepsLeft, 0);
  EXPECT_EQ(r.Gain, 0.0625f);
  EXPECT_EQ(r.SomethingElse, 7);
}

// The ramp as written down plainly: one frame at a time, gains advanced
// before the frame is mixed.
void ReferenceRamp(const float* const* src, double* const* dst, int from, MixerRamp& r, int channels, int to) {
  // Both gains are stepped before the frame is mixed, so frame `from` already hears one step. All
  // eight channel gains advance even when fewer channels are mixed.
  for (int i = from; i <= to; ++i) {
    if (r.ChanStepsLeft > 0) {
      for (int c = 0; c < 8; ++c) r.ChanGain[c] *= r.ChanStep[c];
      if (--r.ChanStepsLeft == 0) {
        for (int c = 0; c < 8; ++c) r.ChanGain[c] = r.ChanTarget[c];
      }
    }
    if (r.StepsLeft > 0) {
      r.Gain *= r.Step;
      if (--r.StepsLeft == 0) r.Gain = r.Target;
    }
    // Each channel's output is the main gain times that channel's gain times the source sample,
    // added onto dst.
    for (int c = 0; c < channels; ++c) dst[c][i] += r.Gain * (r.ChanGain[c] * src[c][i]);
  }
}

// Advancing a ramp without mixing leaves it where mixing would.
TEST(BufferKernels, RampMixMatchesTheFrameByFrameRule) {
  struct Case {
    int channels, from, to, steps, chanSteps;
  };
  const Case cases[] = {
      {2, 0, 255, 100, 0}, {2, 3, 300, 0, 150}, {6, 0, 511, 300, 64}, {8, 17, 200, 1, 1}, {1, 0, 63, 64, 0},
  };
  for (const Case& k : cases) {
    MixerRamp a;
    a.Gain = 0.9f;
    a.Target = 0.25f;
    // Step is the steps-th root of target/gain, so `steps` multiplications land near 0.25, and the
    // final snap makes it exact. std::max keeps the exponent finite when steps is 0.
    a.Step = std::pow(0.25f / 0.9f, 1.0f / std::max(k.steps, 1));
    a.StepsLeft = k.steps;
    for (int c = 0; c < 8; ++c) {
      a.ChanGain[c] = 0.5f + 0.05f * c;
      a.ChanTarget[c] = 1.0f - 0.1f * c;
      a.ChanStep[c] = std::pow(a.ChanTarget[c] / a.ChanGain[c], 1.0f / std::max(k.chanSteps, 1));
    }
    a.ChanStepsLeft = k.chanSteps;
    // a, b, c and unheard start as the same record: float mix, reference, double mix and
    // advance-only. Their end states are compared exactly.
    MixerRamp b = a;
    std::vector<std::vector<float>> src(8), got(8), dstF(8);
    std::vector<std::vector<double>> want(8), gotD(8);
    const float* sp[8];
    float* dp[8];
    double* wp[8];
    double* gp[8];
    for (int c = 0; c < 8; ++c) {
      src[c] = Ramp(k.to + 1, -0.5f + 0.01f * c, 0.003f);
      // Every destination starts at 0.125. The check covers indices 0..to, so frames before `from`
      // must stay untouched.
      dstF[c].assign(k.to + 1, 0.125f);
      want[c].assign(k.to + 1, 0.125);
      gotD[c].assign(k.to + 1, 0.125);
      sp[c] = src[c].data();
      dp[c] = dstF[c].data();
      wp[c] = want[c].data();
      gp[c] = gotD[c].data();
    }
    MixerRamp c = a;
    MixerRamp unheard = a;
    // AdvanceGainRamp steps the gains over the range without mixing. It must end in the same state
    // as the reference.
    AdvanceGainRamp(unheard, k.from, k.to);
    MixRampFloat(sp, dp, k.from, a, k.channels, k.to);
    ReferenceRamp(sp, wp, k.from, b, k.channels, k.to);
    MixRampDouble(sp, gp, k.from, c, k.channels, k.to);
    for (int ch = 0; ch < k.channels; ++ch) {
      for (int i = 0; i <= k.to; ++i) {
        // The float mix rounds each product to float; the reference sums in
        // double: they agree to float precision.
        ASSERT_NEAR(dstF[ch][i], want[ch][i], 1e-6) << ch << " " << i;
        ASSERT_NEAR(gotD[ch][i], want[ch][i], 1e-6) << ch << " " << i;
      }
    }
    EXPECT_EQ(a.Gain, b.Gain);
    EXPECT_EQ(a.StepsLeft, b.StepsLeft);
    EXPECT_EQ(a.ChanStepsLeft, b.ChanStepsLeft);
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(a.ChanGain[ch], b.ChanGain[ch]);
    EXPECT_EQ(unheard.Gain, b.Gain);
    EXPECT_EQ(unheard.StepsLeft, b.StepsLeft);
    EXPECT_EQ(unheard.ChanStepsLeft, b.ChanStepsLeft);
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(unheard.ChanGain[ch], b.ChanGain[ch]);
    EXPECT_EQ(unheard.SomethingElse, 7);
  }
}

TEST(BufferKernels, StationaryRampMixesMonoIntoAPairOnce) {
  MixerRamp r;
  r.Gain = 0.5f;
  r.ChanGain[0] = r.ChanGain[1] = 0.5f;
  std::vector<float> mono = {1, 2, 3, 4}, l(4, 1), rr(4, 2);
  const float* s[] = {mono.data(), mono.data()};
  float* d[] = {l.data(), rr.data()};
  // Without steps the factor is 0.5 * 0.5 = 0.25. Index 1 becomes 1 + 0.25 * 2 = 1.5 and index 2
  // becomes 1 + 0.75 = 1.75, each added once.
  MixRampFloat(s, d, 1, r, 2, 2);
  EXPECT_EQ(l, (std::vector<float>{1, 1.5f, 1.75f, 1}));
  EXPECT_EQ(rr, (std::vector<float>{2, 2.5f, 2.75f, 2}));

  // Different pan gains: each side its own gain; main gain 0 adds nothing.
  r.ChanGain[1] = 0.25f;
  MixRampFloat(s, d, 0, r, 2, 0);
  // Left: 1 + 0.5 * 0.5 * 1 = 1.25. Right: 2 + 0.5 * 0.25 * 1 = 2.125.
  EXPECT_EQ(l[0], 1.25f);
  EXPECT_EQ(rr[0], 2.125f);
  r.Gain = 0;
  r.ChanGain[1] = 0.5f;
  MixRampFloat(s, d, 0, r, 2, 3);
  EXPECT_EQ(l[0], 1.25f);

  std::vector<double> dl(4, 0), dr(4, 0);
  // Indices 2 and 3 get 0.1f times the sample in both outputs, and index 1 stays 0.
  MixFloatToDoublePair(mono.data(), dl.data(), dr.data(), 0.1f, 3, 2);
  EXPECT_EQ(dl[2], static_cast<double>(0.1f * 3.0f)) << "the product is rounded to float first";
  EXPECT_EQ(dr[3], static_cast<double>(0.1f * 4.0f));
  EXPECT_EQ(dl[1], 0.0);
}

}  // namespace
}  // namespace tw
