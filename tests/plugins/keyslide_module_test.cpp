// Keyslide's module on the library shell, run in-process without its window:
// the recalculation and what it keeps, PostWaveData's channel counts, the
// power switch, Clear and Destroy, rates the stores were not made for, and
// the audio entry's allocations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "plugins/effects/Keyslide/library/keyslide_module.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/modulation_test_support.h"

namespace tw::keyslide {
namespace {

using modtest::Noise;

// The module with no window: started with no host pointers, destroyed through its entry, and its
// editor is never made.
class Headless : public TKeyslideModule {
 public:
  Headless() { StartUp(nullptr, nullptr); }
  ~Headless() override { EntryDestroy(); }

  // Hands a block of the params' size to the module as a host would, through EntrySetData.
  void Set(const TPitchShiftParams& p) { EntrySetData(const_cast<TPitchShiftParams*>(&p), sizeof p); }
  // Interleaved frames through PostWaveData.
  void Post(std::vector<float>& data, int channels, int rate = 44100) {
    // The frame count is the sample count divided by the channel count.
    EntryPostWaveData(data.data(), rate, channels, static_cast<int32_t>(data.size()) / channels);
  }
  // A copy of the Len samples of one shifter's input or output ring.
  std::vector<float> Ring(int c, bool out) const {
    const TPitchShift& s = Shifter(c);
    const float* r = out ? s.OutRing() : s.InRing();
    return std::vector<float>(r, r + s.Len());
  }

 protected:
  plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

TEST(KeyslideModule, StartsWithItsDefaultsAndTheHoldClear) {
  Headless m;
  EXPECT_FALSE(m.PlugHold());
  EXPECT_EQ(m.PlugRate(), 0);
  EXPECT_EQ(m.EntryGetPlugChanged(), 1);
  EXPECT_STREQ(m.EntryGetPlugName(), "Keyslide|Keyslide");
  EXPECT_EQ(m.EntryGetPlugVersion(), 100);
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  EXPECT_EQ(size, 20);
  // The block handed out is the live State itself, not a copy.
  EXPECT_EQ(block, &m.State);
  EXPECT_EQ(m.State.Quality, 0.6f);
  EXPECT_TRUE(m.EntryGetActivePlug());
  // The first call brings the rate: rings of half a second, the defaults' window.
  std::vector<float> x = Noise(512, 1);
  m.Post(x, 1);
  EXPECT_EQ(m.PlugRate(), 44100);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(m.Shifter(c).Len(), 22050);
    // 5468 is the 124 ms default window at 44100, 110 its 2.5 ms fade, and ratio 1 comes from Key
    // and Fine at 0.5.
    EXPECT_EQ(m.Shifter(c).Window(), 5468);
    EXPECT_EQ(m.Shifter(c).Fade(), 110);
    EXPECT_EQ(m.Shifter(c).Ratio(), 1.0f);
  }
}

TEST(KeyslideModule, KeyAloneKeepsTheRingsWhileQualityOrXFadeClearBothShifters) {
  Headless m;
  std::vector<float> x = Noise(2 * 9000, 2);
  m.Post(x, 2);
  const std::vector<float> in0 = m.Ring(0, false), out1 = m.Ring(1, true);
  const int pos = m.Shifter(0).Pos(), grain = m.Shifter(1).GrainLen(), countdown = m.Shifter(1).Countdown();
  TPitchShiftParams p = m.State;
  p.Key = 0.75f;
  m.Set(p);
  // Key 0.75 is 6 semitones up, 600 cents; the rings and counters below must stay as they were.
  EXPECT_FLOAT_EQ(m.Shifter(0).Ratio(), ShiftRatio(600));
  EXPECT_EQ(m.Ring(0, false), in0);
  EXPECT_EQ(m.Ring(1, true), out1);
  EXPECT_EQ(m.Shifter(0).Pos(), pos);
  EXPECT_EQ(m.Shifter(1).GrainLen(), grain);
  EXPECT_EQ(m.Shifter(1).Countdown(), countdown);
  struct Change {
    float TPitchShiftParams::*field;
    float value;
  };
  for (const Change c : {Change{&TPitchShiftParams::Quality, 0.3f}, Change{&TPitchShiftParams::XFade, 0.2f}}) {
    // Posts again first, so the rings hold samples that the change must clear.
    m.Post(x, 2);
    p = m.State;
    p.*c.field = c.value;
    m.Set(p);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(m.Shifter(ch).Pos(), 0);
      EXPECT_EQ(m.Shifter(ch).GrainLen(), 0);
      EXPECT_EQ(m.Ring(ch, false), std::vector<float>(22050, 0.0f));
      EXPECT_EQ(m.Ring(ch, true), std::vector<float>(22050, 0.0f));
    }
  }
}

TEST(KeyslideModule, QualityZeroAt44100GivesA441SampleWindowAndHoldsTheFade) {
  Headless m;
  TPitchShiftParams p = m.State;
  p.Quality = 0.0f;
  p.XFade = 1.0f;
  // Set before any rate: the window and fade come with the first Post.
  m.Set(p);
  std::vector<float> x(64, 0.0f);
  m.Post(x, 1);
  EXPECT_EQ(m.Shifter(0).Window(), 441);
  // XFade 1 asks for 50 ms, 2205 samples, but the 441-sample window holds it to a quarter, 110.
  EXPECT_EQ(m.Shifter(0).Fade(), 110);
}

TEST(KeyslideModule, OneAndTwoChannelsAreShiftedEachByItsOwnShifterAndThreePass) {
  Headless stereo, mono;
  TPitchShiftParams p = stereo.State;
  // Key 0.5 + 5/24 is 5 semitones up.
  p.Key = 0.5f + 5.0f / 24.0f;
  stereo.Set(p);
  mono.Set(p);
  const std::vector<float> l = Noise(6000, 3), r = Noise(6000, 4);
  std::vector<float> both = modtest::Interleaved({l, r});
  stereo.Post(both, 2);
  std::vector<float> left = l;
  mono.Post(left, 1);
  // Each stereo channel must come out as one fresh mono module would shift it, so the channels
  // share no state.
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(both[2 * i], left[i]) << i;
  std::vector<float> right = r;
  Headless other;
  other.Set(p);
  other.Post(right, 1);
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(both[2 * i + 1], right[i]) << i;
  std::vector<float> three = Noise(3 * 500, 5);
  const std::vector<float> before = three;
  stereo.Post(three, 3);
  // Three channels are passed through as they are.
  EXPECT_EQ(three, before);
  // A call longer than the working buffers runs in pieces, as one call would.
  Headless longOne, pieces;
  std::vector<float> a = modtest::Interleaved({Noise(20000, 6), Noise(20000, 7)}), b = a;
  longOne.Post(a, 2);
  // The same 20000 stereo frames posted 1000 frames at a time must give the same output as one
  // call.
  for (size_t at = 0; at < b.size(); at += 2 * 1000) {
    std::vector<float> part(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 2000);
    pieces.Post(part, 2);
    std::copy(part.begin(), part.end(), b.begin() + static_cast<long>(at));
  }
  EXPECT_EQ(a, b);
}

TEST(KeyslideModule, PowerOffPassesAndOnAgainPlaysWhatWasLeftInTheOutputRing) {
  Headless m;
  std::vector<float> x = Noise(7000, 8);
  m.Post(x, 1);
  const TPitchShift& s = m.Shifter(0);
  const int pos = s.Pos();
  // The next 100 samples of the output ring, which power on must play.
  std::vector<float> left(s.OutRing() + pos, s.OutRing() + pos + 100);
  TPitchShiftParams p = m.State;
  p.Power = 0;
  m.Set(p);
  EXPECT_FALSE(m.EntryGetActivePlug());
  std::vector<float> y = Noise(300, 9);
  const std::vector<float> in = y;
  m.Post(y, 1);
  EXPECT_EQ(y, in);
  // Off, the input passes unchanged and the shifter's position does not move.
  EXPECT_EQ(s.Pos(), pos) << "off: the shifter does not move";
  p.Power = 1;
  m.Set(p);
  std::vector<float> silence(100, 0.0f);
  m.Post(silence, 1);
  // The 100 zeros add nothing within the first window, so the output is exactly what the ring
  // held.
  EXPECT_EQ(silence, left);
  EXPECT_NE(left, std::vector<float>(100, 0.0f));
}

TEST(KeyslideModule, ClearAndDestroyEmptyBothShifters) {
  Headless m;
  std::vector<float> x = Noise(2 * 7000, 10);
  m.Post(x, 2);
  m.EntryClear();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(m.Shifter(c).Pos(), 0);
    EXPECT_EQ(m.Shifter(c).GrainLen(), 0);
    EXPECT_EQ(m.Ring(c, true), std::vector<float>(22050, 0.0f));
  }
  std::vector<float> silence(2 * 8000, 0.0f);
  m.Post(silence, 2);
  // After Clear, 8000 frames of silence stay silent: nothing earlier comes out.
  EXPECT_EQ(silence, std::vector<float>(2 * 8000, 0.0f)) << "no tail";
  m.Post(x, 2);
  m.EntryDestroy();
  for (int c = 0; c < 2; ++c) {
    // Destroy zeroes the rings but keeps their length.
    EXPECT_EQ(m.Shifter(c).Len(), 22050) << "cleared, not freed";
    EXPECT_EQ(m.Ring(c, false), std::vector<float>(22050, 0.0f));
  }
  std::vector<float> after = Noise(200, 11);
  const std::vector<float> before = after;
  m.Post(after, 1);
  // After Destroy the input passes as it was.
  EXPECT_EQ(after, before) << "nothing runs after Destroy";
}

TEST(KeyslideModule, HostileBlocksAreHeldAndSoundFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Headless m;
  // -3 holds at 0, a NaN Fine takes 0.5, 5 and 1e9 hold at 1.
  m.Set(TPitchShiftParams{-3.0f, nan, 5.0f, 1e9f, 1, {0, 0, 0}});
  EXPECT_EQ(m.State.Key, 0.0f);
  EXPECT_EQ(m.State.Fine, 0.5f);
  EXPECT_EQ(m.State.Quality, 1.0f);
  EXPECT_EQ(m.State.XFade, 1.0f);
  m.Set(TPitchShiftParams{nan, nan, nan, nan, 1, {0, 0, 0}});
  const TPitchShiftParams defaults = DefaultPitchShiftParams();
  // An all-NaN block gives the defaults byte for byte over the 20 bytes.
  EXPECT_EQ(std::memcmp(&m.State, &defaults, 20), 0);
  // Key, Fine and Quality at their tops with the full fade: the longest window and grains.
  m.Set(TPitchShiftParams{1.0f, 1.0f, 5.0f, 1.0f, 1, {0, 0, 0}});
  std::vector<float> x = Noise(2 * 40000, 12);
  m.Post(x, 2, 48000);
  for (float v : x) ASSERT_TRUE(std::isfinite(v));
  // The held window never outgrows the ring.
  EXPECT_LE(m.Shifter(0).Window(), m.Shifter(0).Len());
  // A block of another size changes nothing.
  const TPitchShiftParams held = m.State;
  std::vector<uint8_t> other(21, 0xFF);
  m.EntrySetData(other.data(), 21);
  // Blocks of 21 and 19 bytes are refused whole.
  m.EntrySetData(other.data(), 19);
  EXPECT_EQ(std::memcmp(&m.State, &held, 20), 0);
}

TEST(KeyslideModule, ARateAboveTheStoresWaitsForTheWindowSideToMakeLargerOnes) {
  Headless m;
  std::vector<float> x = Noise(1000, 13);
  m.Post(x, 1, 48000);
  std::vector<float> y = Noise(1000, 14);
  const std::vector<float> in = y;
  std::thread audio([&] { m.Post(y, 1, 384000); });
  audio.join();
  // A rate past the stores sets the hold and leaves the audio untouched instead of making stores
  // on the audio thread.
  EXPECT_EQ(y, in) << "the audio side did not allocate: the DSP waits";
  EXPECT_TRUE(m.PlugHold());
  // Rebuilding on this thread clears the hold and makes rings of half a second at 384000.
  m.RebuildIfStale();  // what the window's timer does
  EXPECT_FALSE(m.PlugHold());
  EXPECT_EQ(m.Shifter(0).Len(), 192000);
  m.Post(y, 1, 384000);
  EXPECT_NE(y, in);
}

TEST(KeyslideModule, TheAudioEntryAllocatesNothingOnceItHasTheRate) {
  Headless m;
  TPitchShiftParams p = m.State;
  // Key 1 with Quality 1: the longest grains at the longest window.
  p.Key = 1.0f;  // the longest grains
  p.Quality = 1.0f;
  m.Set(p);
  // Starts at the largest value so that a thread that never reaches its count fails the test.
  uint64_t allocations = ~0ull;
  std::thread audio([&] {
    std::vector<float> stereo = Noise(2 * 256, 15), mono = Noise(20000, 16), big = Noise(2 * 20000, 17);
    m.Post(stereo, 2, 44100);
    // Counts from after the first Post, so only calls that already have a rate are measured.
    const uint64_t before = test::ThreadAllocations();
    for (int i = 0; i < 300; ++i) {
      const int rate = i < 150 ? 44100 : 96000;  // and a rate change
      m.Post(stereo, 2, rate);
      m.Post(mono, 1, rate);  // several grains a call
      if (i % 50 == 0) m.Post(big, 2, rate);
    }
    allocations = test::ThreadAllocations() - before;
  });
  audio.join();
  // No allocation on the audio thread, not even across the change to 96000, where the ring becomes
  // half of it, 48000.
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(m.PlugRate(), 96000);
  EXPECT_EQ(m.Shifter(1).Len(), 48000);
}

}  // namespace
}  // namespace tw::keyslide
