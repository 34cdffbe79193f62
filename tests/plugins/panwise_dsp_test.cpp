// Panwise's DSP headless: the frame processor's delay and overlap-add, the
// spectral gains by phase difference, the width stage, the frame sizes and
// frame rate of "Quality", the block's check, and no allocation on the
// audio side.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugins/effects/Panwise/dsp/panwise_params.h"
#include "plugins/effects/Panwise/dsp/stereo_image.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/spectral_test_support.h"

namespace tw::panwise {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs a stage over two channels in blocks of 256.
template <class S>
void RunBlocks(S& stage, std::vector<float>& l, std::vector<float>& r) {
  // The last block may be short. For example, 4*1024+300 = 4396 samples give 17 blocks of 256 and
  // one of 44.
  for (size_t i = 0; i < l.size(); i += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, l.size() - i));
    stage.ProcessStereo(l.data() + i, r.data() + i, n);
  }
}

// With both gains at 1 the processor must act as a pure delay of n samples: the first n output
// samples are zero, and after that each sample equals the input n earlier, within 1e-5. The 300
// extra samples also leave a short final block.
TEST(PanwiseFrames, UnitGainsReturnTheInputDelayedByExactlyN) {
  TStereoControl2 split;
  split.Reserve(kMaxFrame);
  // Five sizes are tried, 1024 to 16384, all within the room reserved once above.
  for (int n = 1024; n <= 16384; n *= 2) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(split.SetSize(n));
    // Unequal thresholds, both gains 1: every bin passes.
    split.SetGains(0.3 * kPi, 0.1, 1.0, 1.0);
    const size_t total = 4 * static_cast<size_t>(n) + 300;
    const std::vector<float> inL = test::SeededNoise(total, 1 + n), inR = test::SeededNoise(total, 2 + n);
    std::vector<float> l = inL, r = inR;
    RunBlocks(split, l, r);
    double worst = 0.0;
    for (size_t i = 0; i < total; ++i) {
      const float wantL = i >= static_cast<size_t>(n) ? inL[i - n] : 0.0f;
      const float wantR = i >= static_cast<size_t>(n) ? inR[i - n] : 0.0f;
      worst = std::max({worst, std::fabs(double(l[i]) - wantL), std::fabs(double(r[i]) - wantR)});
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(PanwiseFrames, QualityGivesTheFrameSizeAndAFrameEveryHalfOfIt) {
  struct Case {
    float quality;
    int size;
  };
  // Quality 0 and 0.125 both give 1024, and each further quarter doubles the size. NaN gives 4096,
  // the same as 0.5.
  for (const Case& c : {Case{0.0f, 1024}, Case{0.125f, 1024}, Case{0.25f, 2048}, Case{0.5f, 4096},
                        Case{0.75f, 8192}, Case{1.0f, 16384}, Case{std::numeric_limits<float>::quiet_NaN(), 4096}}) {
    EXPECT_EQ(FrameSize(c.quality), c.size) << c.quality;
  }
  TStereoControl2 split;
  split.Reserve(kMaxFrame);
  for (const float quality : {0.0f, 1.0f}) {
    const int n = FrameSize(quality);
    ASSERT_TRUE(split.SetSize(n));
    std::vector<float> l(static_cast<size_t>(n) * 3, 0.1f), r = l;
    // The first frame comes with the first sample, then one every N/2.
    split.ProcessStereo(l.data(), r.data(), 1);
    EXPECT_EQ(split.Frames(), 1);
    split.ProcessStereo(l.data(), r.data(), n / 2 - 1);
    EXPECT_EQ(split.Frames(), 1);
    split.ProcessStereo(l.data(), r.data(), 1);
    EXPECT_EQ(split.Frames(), 2);
    split.ProcessStereo(l.data(), r.data(), 2 * n);
    EXPECT_EQ(split.Frames(), 6) << "every " << n / 2;
  }
}

// 1500 Hz at 48 kHz: 32 samples a cycle.
std::vector<float> Sine(size_t n, float sign = 1.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = sign * 0.5f * static_cast<float>(std::sin(2.0 * kPi * i / 32.0));
  return v;
}

TEST(PanwiseFrames, CentreAtZeroTakesOutWhatIsInPhaseAndPassesWhatIsOpposed) {
  TStereoControl2 split;
  split.Reserve(kMaxFrame);
  ASSERT_TRUE(split.SetSize(4096));
  const TStereoImageParams d = DefaultStereoImageParams();
  // Threshold and fade are turned into radians. Bins whose phase difference lies below the
  // threshold get gain 0, and those above it get gain 1.
  split.SetGains(d.Value[kThreshold] * kPi, d.Value[kFade] * kPi / 2.0, 0.0, 1.0);
  const size_t total = 48000;
  // Measuring starts after 12288 samples, past the delay of 4096. It spans 25600 samples, which is
  // 800 whole cycles, and ends at 37888, within the 48000 samples run.
  const size_t from = 3 * 4096, length = 32 * 800;  // after the delay and the first frames
  std::vector<float> l = Sine(total), r = Sine(total);
  RunBlocks(split, l, r);
  // This is the input sine's level, about -6.02 dB.
  const double in = 20.0 * std::log10(0.5);
  EXPECT_LT(test::SineLevelDb(l.data() + from, length, 1.0 / 32.0) - in, -60.0);
  EXPECT_LT(test::SineLevelDb(r.data() + from, length, 1.0 / 32.0) - in, -60.0);
  // Clearing empties the rings, so nothing of the in-phase run reaches the opposed run.
  split.Clear();
  l = Sine(total);
  r = Sine(total, -1.0f);
  RunBlocks(split, l, r);
  EXPECT_NEAR(test::SineLevelDb(l.data() + from, length, 1.0 / 32.0) - in, 0.0, 0.1);
  EXPECT_NEAR(test::SineLevelDb(r.data() + from, length, 1.0 / 32.0) - in, 0.0, 0.1);
}

TEST(PanwiseFrames, GainByPhaseDifferenceAndAHardSwitchWithoutFade) {
  TStereoControl2 s;
  s.SetGains(1.0, 0.0, 0.2, 1.8);
  // With no fade the switch is hard: below the threshold the first gain applies, and at or above
  // it the second.
  EXPECT_EQ(s.Gain(0.999), 0.2);
  EXPECT_EQ(s.Gain(1.0), 1.8);
  EXPECT_EQ(s.Gain(3.0), 1.8);
  s.SetGains(1.0, 0.1, 0.2, 1.8);
  EXPECT_EQ(s.Gain(0.899), 0.2);
  // With fade 0.1 the gain ramps linearly from 0.2 at 0.9 to 1.8 at 1.1. At 0.95 that gives 0.2 +
  // 1.6*0.25 = 0.6, and at the threshold it is the midpoint, 1.0.
  EXPECT_NEAR(s.Gain(1.0), 1.0, 1e-12);
  EXPECT_NEAR(s.Gain(0.95), 0.6, 1e-12);
  EXPECT_EQ(s.Gain(1.1), 1.8);
  // The difference of two bins' phases, brought into 0 .. pi.
  using plug::TSComplex;
  EXPECT_NEAR(PhaseDifference({1, 0}, {1, 0}), 0.0, 1e-12);
  EXPECT_NEAR(PhaseDifference({1, 0}, {-1, 0}), kPi, 1e-12);
  EXPECT_NEAR(PhaseDifference({1, 0}, {0, 1}), kPi / 2, 1e-12);
  // The two angles are near -pi+0.01 and pi-0.01. Their raw difference of nearly 2pi must fold
  // back to 0.02.
  EXPECT_NEAR(PhaseDifference({-1, -0.01f}, {-1, 0.01f}), 0.02, 1e-6) << "across the cut of the angles";
  // A zero bin is expected to give a difference of 0, not the pi/2 that its partner's angle alone
  // would suggest.
  EXPECT_NEAR(PhaseDifference({0, 0}, {0, 2}), 0.0, 1e-12);
}

TEST(PanwiseWidth, HalfIsMonoAQuarterSwapsAndOneLeavesTheImage) {
  const std::vector<float> inL = test::SeededNoise(1000, 5), inR = test::SeededNoise(1000, 6);
  TStereoControl width;
  std::vector<float> l = inL, r = inR;
  // A width value w is passed as 4w-2. So 0.5 gives 0 and makes both channels equal, while 0.25
  // gives -1 and swaps them.
  width.SetWidth(4.0 * 0.5 - 2.0);
  width.ProcessStereo(l.data(), r.data(), 1000);
  EXPECT_EQ(l, r);
  l = inL;
  r = inR;
  width.SetWidth(4.0 * 0.25 - 2.0);
  width.ProcessStereo(l.data(), r.data(), 1000);
  EXPECT_EQ(l, inR);
  EXPECT_EQ(r, inL);
  l = inL;
  r = inR;
  width.SetWidth(1.0);
  width.ProcessStereo(l.data(), r.data(), 1000);
  EXPECT_EQ(l, inL);
  EXPECT_EQ(r, inR);
}

// After Reserve, processing, resizing within the reserved room, and Clear must all leave the
// thread's allocation count where it was.
TEST(PanwiseFrames, ClearEmptiesTheRingsAndSizesStayWithinTheRoomWithoutAllocating) {
  TStereoControl2 split;
  split.Reserve(kMaxFrame);
  ASSERT_TRUE(split.SetSize(2048));
  std::vector<float> l = test::SeededNoise(3000, 1), r = test::SeededNoise(3000, 2);
  const uint64_t before = test::ThreadAllocations();
  split.ProcessStereo(l.data(), r.data(), 3000);
  EXPECT_TRUE(split.SetSize(16384));
  EXPECT_TRUE(split.SetSize(1024));
  split.ProcessStereo(l.data(), r.data(), 3000);
  split.Clear();
  EXPECT_EQ(test::ThreadAllocations(), before);
  EXPECT_EQ(split.Position(), 0);
  EXPECT_EQ(split.Countdown(), 0);
  EXPECT_EQ(split.Size(), 1024);
  // Only 1024 of the 4096 zeros are processed. Silence must come out as silence, which shows that
  // Clear left nothing in the rings.
  std::vector<float> z(4096, 0.0f), z2 = z;
  split.ProcessStereo(z.data(), z2.data(), 1024);
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(z[i], 0.0f) << "a silent ring";
  // Both sizes are refused, and the size stays at 1024.
  EXPECT_FALSE(split.SetSize(32768));
  EXPECT_FALSE(split.SetSize(3000));
  EXPECT_EQ(split.Size(), 1024);
  // With no size set nothing is processed.
  TStereoControl2 idle;
  std::vector<float> a = test::SeededNoise(100, 3), b = a;
  idle.ProcessStereo(a.data(), b.data(), 100);
  EXPECT_EQ(a, b);
}

TEST(PanwiseParams, TheCheckHoldsEveryValueAndFadeFollowsTheThreshold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The expectations take NaN threshold and fade back to their defaults, values below 0 to 0, and
  // values above 1 to 1. They keep 0.3 and leave the integer fields Stereo and Padding untouched.
  TStereoImageParams p = {{nan, -1.0f, 2.0f, 40.0f, nan, 0.3f}, 1, 0, 7, 9};
  CheckStereoImageParams(p);
  const TStereoImageParams d = DefaultStereoImageParams();
  EXPECT_EQ(p.Value[kThreshold], d.Value[kThreshold]);
  EXPECT_EQ(p.Value[kCenter], 0.0f);
  EXPECT_EQ(p.Value[kSide], 1.0f);
  EXPECT_EQ(p.Value[kQuality], 1.0f);
  EXPECT_EQ(p.Value[kFade], d.Value[kFade]);
  EXPECT_EQ(p.Value[kImageWidth], 0.3f);
  EXPECT_EQ(p.Stereo, 7);
  EXPECT_EQ(p.Padding, 9);
  TStereoImageParams q = d;
  q.Value[kThreshold] = 0.1f;
  q.Value[kFade] = 0.9f;
  // Both cases fit a fade capped at twice the threshold's distance to the nearer of 0 and 1. A
  // threshold of 0.1 gives 0.2, and 0.95 gives 0.1. Since fade*pi/2 is the ramp's half-width
  // around threshold*pi, this keeps the ramp inside 0..pi.
  LimitFade(q);
  EXPECT_FLOAT_EQ(q.Value[kFade], 0.2f);
  q.Value[kThreshold] = 0.95f;
  q.Value[kFade] = 0.9f;
  LimitFade(q);
  EXPECT_NEAR(q.Value[kFade], 0.1f, 1e-6);
}

}  // namespace
}  // namespace tw::panwise
