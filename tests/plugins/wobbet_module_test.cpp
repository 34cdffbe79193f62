// Wobbet's module on the library shell, run in-process without its window:
// the channel counts of both audio entries, Clear, the power switch, hostile
// blocks, the seeds, rates the lines were not made for, and the audio
// entries' allocations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "plugins/effects/Wobbet/library/wobbet_module.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/modulation_test_support.h"

namespace tw::wobbet {
namespace {

using modtest::Noise;

// Hands out consecutive seeds from the counter behind context, so every setup of the module's DSP
// is repeatable.
uint32_t FixedSeeds(void* context) { return (*static_cast<uint32_t*>(context))++; }

// A TWobbetModule without an editor. Its fixed seed source is installed before StartUp, and its
// destructor calls EntryDestroy.
class Headless : public TWobbetModule {
 public:
  explicit Headless(uint32_t firstSeed = 1) : seed_(firstSeed) {
    Dsp().SetSeedSource(FixedSeeds, &seed_);
    StartUp(nullptr, nullptr);
  }
  ~Headless() override { EntryDestroy(); }

  // Passes the block as raw bytes of its exact size.
  void Set(const TTremoloVibratoParams& p) { EntrySetData(const_cast<TTremoloVibratoParams*>(&p), sizeof p); }
  void Post(std::vector<std::vector<float>>& ch, int rate = 44100) {
    // Up to 16 channel pointers are gathered. ch must hold at least one channel, since the first
    // channel's length sets the frame count.
    float* ptr[16];
    for (size_t c = 0; c < ch.size() && c < 16; ++c) ptr[c] = ch[c].data();
    EntryPostWave(ptr, rate, static_cast<int32_t>(ch.size()), static_cast<int32_t>(ch[0].size()));
  }
  void PostData(std::vector<float>& data, int channels, int rate = 44100) {
    // The data is interleaved, so frames = size / channels: 2 * 5000 floats as 2 channels gives
    // 5000 frames.
    EntryPostWaveData(data.data(), rate, channels, static_cast<int32_t>(data.size()) / channels);
  }

 protected:
  plug::TPlugEditor* CreateEditor() override { return nullptr; }

 private:
  uint32_t seed_;
};

std::vector<std::vector<float>> Channels(int n, int frames, uint32_t seed) {
  std::vector<std::vector<float>> ch;
  // Channel c uses Noise seed seed + 31c, so the channels of one call differ from each other.
  for (int c = 0; c < n; ++c) ch.push_back(Noise(frames, seed + 31u * static_cast<uint32_t>(c)));
  return ch;
}

TEST(WobbetModule, StartsWithItsDefaultsAndTheHoldClear) {
  Headless m;
  EXPECT_FALSE(m.PlugHold());
  EXPECT_STREQ(m.EntryGetPlugName(), "Wobbet|Wobbet");
  EXPECT_EQ(m.EntryGetPlugVersion(), 101);
  EXPECT_EQ(m.EntryGetPlugChanged(), 1);
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  // The block is 32 bytes: seven float knobs, then the power byte and three bytes of padding. The
  // module hands out a pointer to State itself.
  EXPECT_EQ(size, 32);
  EXPECT_EQ(block, &m.State);
  const TTremoloVibratoParams d = DefaultTremoloVibratoParams();
  EXPECT_EQ(std::memcmp(&m.State, &d, 32), 0);
  auto ch = Channels(2, 256, 1);
  m.Post(ch);
  // The first block sets the rate. Size 0.6 at 44100 gives the 71-sample line, Gain 0.6 gives its
  // output gain, and DryWet 0.7 gives the mix.
  EXPECT_EQ(m.PlugRate(), 44100);
  EXPECT_EQ(m.Dsp().Chorus(0).Length(), 71);
  EXPECT_FLOAT_EQ(m.Dsp().Gain(), OutputGain(0.6f));
  EXPECT_EQ(m.Dsp().Mix(), 0.7f);
}

TEST(WobbetModule, PostWaveTakesOneToSevenChannelsAndPassesEight) {
  for (int n = 1; n <= 8; ++n) {
    Headless m;
    auto ch = Channels(n, 700, 5u + static_cast<uint32_t>(n));
    const auto in = ch;
    m.Post(ch);
    for (int c = 0; c < n; ++c) {
      // With one to seven channels, every channel changes. With eight, every channel passes
      // untouched.
      if (n < 8) {
        EXPECT_NE(ch[c], in[c]) << n << " channels, " << c;
      } else {
        EXPECT_EQ(ch[c], in[c]) << c;
      }
    }
  }
}

TEST(WobbetModule, PostWaveDataRunsOneAndTwoChannelsAsPostWaveAndPassesThree) {
  for (const int n : {1, 2}) {
    // Two modules start from seed 77 and get the same input. The planar and interleaved entries
    // must then give the same samples for one and two channels, while three interleaved channels
    // pass unchanged.
    Headless a(77), b(77);
    auto ch = Channels(n, 3000, 40);
    std::vector<float> data = n == 1 ? ch[0] : modtest::Interleaved(ch);
    a.Post(ch);
    b.PostData(data, n);
    for (int i = 0; i < 3000; ++i)
      for (int c = 0; c < n; ++c) ASSERT_EQ(data[i * n + c], ch[c][i]) << n << " " << i;
  }
  Headless m;
  std::vector<float> three = Noise(3 * 400, 9);
  const std::vector<float> in = three;
  m.PostData(three, 3);
  EXPECT_EQ(three, in);
}

TEST(WobbetModule, ClearDoesNothingAndPowerOffPasses) {
  Headless a(5), b(5);
  auto x = Channels(2, 2000, 2), y = x;
  a.Post(x);
  b.Post(y);
  b.EntryClear();  // no tail is lost, no movement restarts
  auto more = Channels(2, 2000, 3), same = more;
  a.Post(more);
  b.Post(same);
  EXPECT_EQ(more, same);
  TTremoloVibratoParams p = b.State;
  p.Power = 0;
  // Power 0 makes the plug inactive. After that, both planar (three channels) and interleaved
  // blocks pass unchanged.
  b.Set(p);
  EXPECT_FALSE(b.EntryGetActivePlug());
  auto off = Channels(3, 500, 4);
  const auto in = off;
  b.Post(off);
  EXPECT_EQ(off, in);
  std::vector<float> data = Noise(2 * 500, 5);
  const std::vector<float> dataIn = data;
  b.PostData(data, 2);
  EXPECT_EQ(data, dataIn);
}

TEST(WobbetModule, DryWetZeroWithGainHalfPassesBitForBit) {
  Headless m;
  TTremoloVibratoParams p = m.State;
  // DryWet 0 with Gain 0.5 (1x) through seven channels gives the same bit-exact pass as the DSP
  // alone.
  p.DryWet = 0.0f;
  p.Gain = 0.5f;
  m.Set(p);
  auto ch = Channels(7, 4096, 6);
  const auto in = ch;
  m.Post(ch);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(std::memcmp(ch[c].data(), in[c].data(), 4096 * 4), 0) << c;
}

TEST(WobbetModule, HostileBlocksAreHeldAndSoundFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Headless m;
  // Out-of-range values are clamped: -2 becomes 0 for the three depths, and 3, 7 and 1e9 become 1.
  // The NaN Wow Freq takes its default of 1.0.
  m.Set(TTremoloVibratoParams{-2.0f, 3.0f, -2.0f, nan, -2.0f, 7.0f, 1e9f, 1, {0, 0, 0}});
  EXPECT_EQ(m.State.ChorusSize, 1.0f);
  EXPECT_EQ(m.State.TremoloDepth, 0.0f);
  EXPECT_EQ(m.State.ChorusDepth, 0.0f);
  EXPECT_EQ(m.State.WowDepth, 0.0f);
  EXPECT_EQ(m.State.WowFreq, 1.0f);
  EXPECT_EQ(m.State.DryWet, 1.0f);
  EXPECT_EQ(m.State.Gain, 1.0f);
  for (const int rate : {8000, 44100, 192000}) {
    auto ch = Channels(7, 30000, 7);
    m.Post(ch, rate);
    for (const auto& c : ch)
      for (float v : c) ASSERT_TRUE(std::isfinite(v)) << rate;
    // With the size held at 1, each rate's line is the longest that rate allows.
    EXPECT_EQ(m.Dsp().Chorus(6).Length(), MaxChorusLength(rate));
  }
  const TTremoloVibratoParams held = m.State;
  // Blocks of 33 and 31 bytes are refused, and State keeps every byte it had.
  std::vector<uint8_t> other(33, 0xFF);
  m.EntrySetData(other.data(), 33);
  m.EntrySetData(other.data(), 31);
  EXPECT_EQ(std::memcmp(&m.State, &held, 32), 0);
}

TEST(WobbetModule, OneSeedGivesOneOutputThroughTheEntries) {
  auto run = [](uint32_t seed) {
    Headless m(seed);
    auto ch = Channels(2, 5000, 8);
    m.Post(ch);
    return ch;
  };
  EXPECT_EQ(run(10), run(10));
  EXPECT_NE(run(10), run(11));
}

TEST(WobbetModule, ARateAboveTheLinesWaitsForTheWindowSideToMakeLongerOnes) {
  Headless m;
  auto ch = Channels(1, 1000, 9);
  m.Post(ch, 48000);
  auto y = Channels(1, 1000, 10);
  const auto in = y;
  // The post runs on its own thread, as audio would. At 384000 the lines made earlier do not fit,
  // so the block passes unchanged and the hold flag goes up.
  std::thread audio([&] { m.Post(y, 384000); });
  audio.join();
  EXPECT_EQ(y, in);
  EXPECT_TRUE(m.PlugHold());
  // RebuildIfStale makes lines for the new rate and lowers the hold. The next post then processes
  // the block.
  m.RebuildIfStale();
  EXPECT_FALSE(m.PlugHold());
  EXPECT_EQ(m.Dsp().Chorus(0).Length(), ChorusLength(0.6f, 384000));
  m.Post(y, 384000);
  EXPECT_NE(y, in);
}

TEST(WobbetModule, TheAudioEntriesAllocateNothingOnceTheyHaveTheRate) {
  Headless m;
  TTremoloVibratoParams p = m.State;
  p.ChorusSize = 1.0f;
  m.Set(p);
  // Starts at the largest value, so a thread that never records a count fails the zero check.
  uint64_t allocations = ~0ull;
  std::thread audio([&] {
    auto seven = Channels(7, 256, 11), long2 = Channels(2, 20000, 12);
    std::vector<float> data = Noise(2 * 5000, 13), mono = Noise(300, 14);
    // This post runs before the count starts.
    m.Post(seven);
    const uint64_t before = test::ThreadAllocations();
    for (int i = 0; i < 200; ++i) {
      // Half the rounds run at 44100 and half at 96000. Both entries are used, with a 20000-frame
      // block every 40 rounds, and nothing may allocate, even across the rate change.
      const int rate = i < 100 ? 44100 : 96000;  // and a change of rate
      m.Post(seven, rate);
      m.PostData(data, 2, rate);
      m.PostData(mono, 1, rate);
      if (i % 40 == 0) m.Post(long2, rate);
    }
    allocations = test::ThreadAllocations() - before;
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);
  // The last rate stuck, and with size 1 the line is the longest for 96000.
  EXPECT_EQ(m.PlugRate(), 96000);
  EXPECT_EQ(m.Dsp().Chorus(0).Length(), MaxChorusLength(96000));
}

}  // namespace
}  // namespace tw::wobbet
