// Noramb's module in-process without a window: the routines the window
// calls to load WAV files into the table and to free every sample, the
// state block they leave, and blocks replaced while the audio side plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/shell/plug_description.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::sampler::test {
namespace {

class Headless final : public TSamplerModule {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Noramb");
  Headless() : TSamplerModule(kDescription) {}

 protected:
  plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

// The block read back through GetData: its size first, then the bytes.
std::vector<uint8_t> BlockOf(Headless& m) {
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  std::vector<uint8_t> b(static_cast<size_t>(size));
  block = b.data();
  m.EntryGetData(&block, &size);
  EXPECT_EQ(size, static_cast<int32_t>(b.size()));
  return b;
}

class SamplerModule : public ::testing::Test {
 protected:
  SamplerModule() { m.StartUp(nullptr, nullptr); }
  ~SamplerModule() override { m.EntryDestroy(); }

  std::vector<uint8_t> Block() { return BlockOf(m); }
  std::vector<float> Play(int key, int frames) {
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    float* ch[1] = {out.data()};
    m.EntryPostMIDIMessage(0x90u | static_cast<uint32_t>(key) << 8 | 127u << 16);
    m.EntryPostWave(ch, 44100, 1, frames);
    return out;
  }

  tw::test::TempHome home;
  Headless m;
};

TEST_F(SamplerModule, LoadSampleAppendsWavFilesToTheTable) {
  WriteWav(home.File("one.wav"), {1000, 2000, 3000, 4000}, 16, 1, 44100);
  WriteWav(home.File("two.wav"), {5, -5, 6, -6, 7, -7}, 24, 2, 48000);
  m.EntryPostWave(nullptr, 44100, 1, 0);  // the rate
  ASSERT_TRUE(m.LoadSample(home.File("one.wav")));
  ASSERT_TRUE(m.LoadSample(home.File("two.wav")));
  // A file that is no WAV leaves the table as it was.
  EXPECT_FALSE(m.LoadSample(home.File("missing.wav")));
  const std::vector<uint8_t> b = Block();
  ASSERT_EQ(b.size(), 3596u + 44 + 8 + 44 + 18);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 3596)), "one.wav");
  EXPECT_EQ(PeekI32(b, 3596 + kRootKey), 60);
  EXPECT_EQ(PeekI32(b, 3596 + 52 + kChannels), 2);
  EXPECT_EQ(PeekI32(b, 3596 + 52 + kBits), 24);
  // Every key plays entry 0 at first: at its root key, frame by frame.
  const std::vector<float> out = Play(60, 8);
  EXPECT_EQ(out[0], 1000.0f / 32768);
  EXPECT_EQ(out[1], 2000.0f / 32768);
  EXPECT_EQ(out[2], 0.0f);  // the last two frames are never heard
}

TEST_F(SamplerModule, FreeSamplesRestoresEveryDefault) {
  TSamplePlayerState s;
  s.Samples[0] = MakeSample(std::vector<int32_t>(1000, 9000), 16, 1, 44100);
  s.MasterTune = 0.0f;
  s.Keys[3].Level = 0.25f;
  std::vector<uint8_t> block = SavedBlock(s);
  m.EntrySetData(block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(Block(), block);
  m.EntryPostWave(nullptr, 44100, 1, 0);
  m.EntryPostMIDIMessage(0x90u | 60u << 8 | 127u << 16);
  EXPECT_EQ(m.Player().VoiceCount(), 1);
  m.FreeSamples();
  EXPECT_EQ(m.Player().VoiceCount(), 0);
  EXPECT_EQ(Block(), SavedBlock(TSamplePlayerState()));
  for (float v : Play(60, 64)) ASSERT_EQ(v, 0.0f);
}

// The user-interface side replaces the block, samples and all, and frees
// every sample while the audio side plays notes on it: the audio side never
// reads a sample that is being freed, every block read back is the one set.
TEST(NorambThreads, BlocksChangeWhileTheAudioSidePlays) {
  Headless m;
  m.StartUp(nullptr, nullptr);
  TSamplePlayerState two, one;
  two.Samples[0] = MakeSample(Sine(3000, 1, 40, 20000), 16, 1, 44100);
  two.Samples[1] = MakeSample(Sine(2000, 2, 30, 4000000), 24, 2, 48000);
  for (int k = 0; k < kKeys; ++k) two.Keys[static_cast<size_t>(k)].Wave = k % 2;
  one.Samples[0] = MakeSample(Sine(5000, 1, 70, 100), 8, 1, 22050);
  const std::vector<std::vector<uint8_t>> blocks = {SavedBlock(two), SavedBlock(one), SavedBlock(TSamplePlayerState())};
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    std::vector<float> l(128), r(128);
    float* ch[2] = {l.data(), r.data()};
    for (uint32_t i = 0; !stop.load(); ++i) {
      const uint32_t key = 40 + i % 40;
      m.EntryPostMIDIMessage(0x90u | key << 8 | 100u << 16);
      m.EntryPostWave(ch, 44100, 1 + static_cast<int32_t>(i % 2), 128);
      m.EntryPostMIDIMessage(0x80u | (key - 3) << 8);
      for (float v : l) finite = finite && std::isfinite(v);
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
    }
  });
  for (int i = 0; i < 150; ++i) {
    const std::vector<uint8_t>& b = blocks[static_cast<size_t>(i % 3)];
    m.EntrySetData(const_cast<uint8_t*>(b.data()), static_cast<int32_t>(b.size()));
    EXPECT_EQ(BlockOf(m), b) << i;
    if (i % 10 == 9) m.FreeSamples();
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(finite.load());
  m.EntryDestroy();
}

}  // namespace
}  // namespace tw::sampler::test
