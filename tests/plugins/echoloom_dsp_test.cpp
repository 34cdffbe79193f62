// Echoloom's DSP, headless: dry and silence, the impulse response against a
// numpy model, feedback of -100, the loop's layout, the block check, and a
// loop laid out on the audio side only within the memory it has.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"
#include "tests/plugins/bitmap_fx_support.h"

namespace tw::echoloom {
namespace {

using test::bfx::Noise;
using test::bfx::SameBits;

// At this rate a 10 ms loop is 480 frames and a 1000 ms loop is 48000, the lengths the tests below
// assert.
constexpr int32_t kRate = 48000;

// Lays the loop out with allocating allowed (the last argument); a failed Recalculate is only
// recorded by EXPECT_TRUE, and the object is returned all the same.
std::unique_ptr<TEcholoomDsp> Made(const TTapDelayParams& p, int channels, int32_t rate = kRate) {
  auto dsp = std::make_unique<TEcholoomDsp>();
  EXPECT_TRUE(dsp->Recalculate(p, rate, channels, true));
  return dsp;
}

// Feeds interleaved samples in blocks of at most 256 frames, so state must carry across calls:
// 4800 frames go as 18 blocks of 256 and one of 192.
void RunBlocks(TEcholoomDsp& dsp, std::vector<float>& data, int channels) {
  const int frames = static_cast<int>(data.size()) / channels;
  for (int done = 0; done < frames; done += 256)
    dsp.Process(data.data() + static_cast<size_t>(done) * channels, channels, std::min(256, frames - done));
}

// The default parameters carry no taps, so even with feedback 90 the output must equal the input
// exactly.
TEST(EcholoomDsp, NoTapsPassTheDrySignalBitForBitAndDry0IsSilence) {
  TTapDelayParams p = DefaultTapDelayParams();
  p.Feedback = 90;
  auto dsp = Made(p, 2);
  std::vector<float> d = Noise(2 * 4800, 1), in = d;
  RunBlocks(*dsp, d, 2);
  EXPECT_TRUE(SameBits(d, in));
  // The second instance runs over the already processed samples; with Dry 0 and no taps every
  // sample must be exactly zero.
  p.Dry = 0;
  auto quiet = Made(p, 2);
  RunBlocks(*quiet, d, 2);
  for (float v : d) ASSERT_EQ(v, 0.0f);
}

TEST(EcholoomDsp, TheImpulseResponseMatchesTheNumpyModel) {
  struct Case {
    int32_t dry, wet, loop, fb, hpf, lpf;
    std::vector<TTapRecord> taps;
  };
  // The cases cover negative dry, wet and feedback, a duplicated tap time, and taps at both ends
  // of the 0 to 65536 range.
  const Case cases[] = {
      {100, 100, 10, 50, 20, 20000, {{0, 100}, {32768, -50}, {65536, 25}}},
      {-40, 70, 13, -80, 200, 3000, {{1000, 100}, {20000, 60}, {50000, -100}, {65535, 30}}},
      {0, -100, 25, 99, 20, 800, {{16384, 90}, {16384, 10}}},
  };
  const int frames = 4000;
  for (const Case& c : cases) {
    TTapDelayParams p = DefaultTapDelayParams();
    p.Dry = c.dry;
    p.Wet = c.wet;
    p.LoopTime = c.loop;
    p.Feedback = c.fb;
    p.Hpf = c.hpf;
    p.Lpf = c.lpf;
    p.TapCount = static_cast<int32_t>(c.taps.size());
    // The model's arguments in order: rate, frames, dry, wet, loop, feedback, hpf, lpf, then a
    // time and level pair for each tap; SCOPED_TRACE prints them on a failure.
    std::ostringstream args;
    args << kRate << " " << frames << " " << c.dry << " " << c.wet << " " << c.loop << " " << c.fb << " " << c.hpf << " "
         << c.lpf;
    for (size_t t = 0; t < c.taps.size(); ++t) {
      p.Taps[t] = c.taps[t];
      args << " " << c.taps[t].Time << " " << c.taps[t].Level;
    }
    SCOPED_TRACE(args.str());
    const std::vector<double> want = test::bfx::Numbers(test::bfx::RunModel("echoloom_model.py", args.str()));
    ASSERT_EQ(want.size(), static_cast<size_t>(frames)) << "python3 echoloom_model.py";
    auto dsp = Made(p, 1);
    std::vector<float> d(frames, 0.0f);
    // A unit impulse at frame 0 on one channel, so the output is the impulse response itself.
    d[0] = 1.0f;
    RunBlocks(*dsp, d, 1);
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(d[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-6) << i;
  }
}

// The 10 ms loop holds 480 frames, and each pass feeds exactly one loop length, so loop slot 5 is
// written once per pass: +1, then -1, then +1, each compared exactly.
TEST(EcholoomDsp, FeedbackOfMinus100InvertsEachPassWithoutDecay) {
  TTapDelayParams p = DefaultTapDelayParams();
  p.Feedback = -100;
  p.LoopTime = 10;
  auto dsp = Made(p, 1);
  ASSERT_EQ(dsp->Length(), 480);
  std::vector<float> d(480 * 9, 0.0f);
  d[5] = 1.0f;
  for (int pass = 0; pass < 9; ++pass) {
    std::vector<float> block(d.begin() + 480 * pass, d.begin() + 480 * (pass + 1));
    RunBlocks(*dsp, block, 1);
    EXPECT_EQ(dsp->Loop()[5], pass % 2 == 0 ? 1.0f : -1.0f) << pass;
  }
}

// A 1000 ms loop at 48000 is 48000 frames for each channel, 96000 floats for two, and tap time
// 65536 delays by the whole loop.
TEST(EcholoomDsp, TheLoopIsLaidOutPerChannelAndEmptiedByEveryRecalculation) {
  TTapDelayParams p = DefaultTapDelayParams();
  p.LoopTime = 1000;
  p.TapCount = 1;
  p.Taps[0] = {65536, 100};
  auto dsp = Made(p, 2);
  EXPECT_EQ(dsp->Length(), 48000);
  EXPECT_EQ(dsp->Capacity(), 96000u);
  EXPECT_EQ(dsp->Channels(), 2);
  EXPECT_EQ(dsp->TapDelay(0), 48000);
  std::vector<float> d = Noise(2 * 1000, 2);
  RunBlocks(*dsp, d, 2);
  // The write index counts frames, not samples: 1000 frames of stereo leave it at 1000.
  EXPECT_EQ(dsp->WriteIndex(), 1000);
  ASSERT_TRUE(dsp->Recalculate(p, kRate, 2, false));
  EXPECT_EQ(dsp->WriteIndex(), 0);
  for (size_t i = 0; i < dsp->Capacity(); ++i) ASSERT_EQ(dsp->Loop()[i], 0.0f);
  // Within the memory it has the loop is laid out without allocating;
  // beyond it, only where allocating is allowed.
  EXPECT_TRUE(dsp->Recalculate(p, 44100, 2, false));
  EXPECT_EQ(dsp->Capacity(), 96000u);
  // Three channels need 144000 floats. Without allocating the call fails and keeps the two-channel
  // layout; with allocating it grows.
  EXPECT_FALSE(dsp->Recalculate(p, kRate, 3, false));
  EXPECT_EQ(dsp->Channels(), 2);
  EXPECT_TRUE(dsp->Recalculate(p, kRate, 3, true));
  EXPECT_EQ(dsp->Capacity(), 144000u);
  // A count it is not laid out for is left alone.
  std::vector<float> two = Noise(2 * 64, 3), in = two;
  // Laid out for three channels, a two-channel block passes through bit for bit.
  dsp->Process(two.data(), 2, 64);
  EXPECT_TRUE(SameBits(two, in));
}

TEST(EcholoomDsp, SixteenChannelsEachEchoTheirOwnInput) {
  TTapDelayParams p = DefaultTapDelayParams();
  p.Dry = 0;
  p.LoopTime = 10;
  p.TapCount = 1;
  // 32768 is half of the 480-frame loop.
  p.Taps[0] = {32768, 100};  // 240 samples
  p.Lpf = 20000;
  auto dsp = Made(p, 16);
  std::vector<float> d(16 * 480, 0.0f);
  for (int c = 0; c < 16; ++c) d[static_cast<size_t>(c)] = static_cast<float>(c + 1);
  RunBlocks(*dsp, d, 16);
  for (int c = 0; c < 16; ++c) {
    // The echo's largest sample is its own channel's, near frame 240.
    float peak = 0.0f;
    int at = -1;
    for (int f = 0; f < 480; ++f) {
      const float v = std::fabs(d[static_cast<size_t>(16 * f + c)]);
      if (v > peak) {
        peak = v;
        at = f;
      }
    }
    EXPECT_EQ(at, 240) << c;
    // Each channel's peak divided by its own impulse height must match channel 0's sample at frame
    // 240.
    EXPECT_NEAR(peak / static_cast<float>(c + 1), std::fabs(d[16 * 240]), 1e-5f) << c;
  }
}

// The out-of-range fields are clamped: tap count to 32, loop time to 10, both filters to 20, Dry
// to 100, tap times into 0..65536, levels to -100.
TEST(EcholoomParams, TheCheckHoldsDivisorsLengthsAndTheTapIndex) {
  TTapDelayParams p = DefaultTapDelayParams();
  p.TapCount = 40;
  p.LoopTime = 0;
  p.Hpf = 0;
  p.Lpf = -3;
  p.Dry = 500;
  p.Taps[3].Time = 1000000;
  p.Taps[4].Time = -1;
  p.Taps[5].Level = -101;
  CheckTapDelayParams(p);
  EXPECT_EQ(p.TapCount, 32);
  EXPECT_EQ(p.LoopTime, 10);
  EXPECT_EQ(p.Hpf, 20);
  EXPECT_EQ(p.Lpf, 20);
  EXPECT_EQ(p.Dry, 100);
  EXPECT_EQ(p.Taps[3].Time, 65536);
  EXPECT_EQ(p.Taps[4].Time, 0);
  EXPECT_EQ(p.Taps[5].Level, -100);
  EXPECT_EQ(LoopLength(48000, 1000), 48000);
  // 1 × 10 / 1000 would truncate to 0, yet the length comes out as 1, so the loop is never empty
  // here.
  EXPECT_EQ(LoopLength(1, 10), 1);
}

}  // namespace
}  // namespace tw::echoloom
