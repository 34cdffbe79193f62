// Noramb as the program sees it: the built library loaded through its plug-in
// host, given state blocks with samples, played with MIDI, rendered block by
// block; its audio entries allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/plugin_host.h"
#include "core/playback/plug_rec.h"
#include "platform/os/dynlib.h"
#include "plugins/common/shell/plug_description.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/synth_host_support.h"
#include "tests/plugins/counting_allocator.h"
#include "tests/plugins/sampleplayer/sampler_test_support.h"

namespace tw::sampler::test {
namespace {

std::vector<uint8_t> LiveBlock(TSynthHarness& h) {
  std::vector<uint8_t> block;
  EXPECT_TRUE(GetPluginData(h.Rec(), block));
  return block;
}

void SetBlock(TSynthHarness& h, const std::vector<uint8_t>& block) {
  ASSERT_TRUE(SetPluginData(h.Rec(), block.data(), block.size()));
}

// One sample of 0.5 throughout on every key, and one of a rising ramp.
std::vector<uint8_t> Loaded() {
  TSamplePlayerState s;
  s.Samples[0] = MakeSample(std::vector<int32_t>(44100, 16384), 16, 1, 44100);
  std::vector<int32_t> ramp;
  for (int i = 0; i < 2000; ++i) ramp.insert(ramp.end(), {i * 10, -i * 10});
  s.Samples[1] = MakeSample(ramp, 16, 2, 44100);
  s.Keys[62].Wave = 1;
  return SavedBlock(s);
}

TEST(NorambHost, LoadsWithItsNamesAndNineteenEntries) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  EXPECT_EQ(h.Rec().Name.Str(), "Noramb|Noramb");
  EXPECT_EQ(h.Rec().IsSSynth, 2);
  EXPECT_EQ(h.Rec().GetPlugVersion(), 200);
  EXPECT_TRUE(h.Rec().GetActivePlug());
  int exported = 0;
  for (const char* entry : plug::kLibraryEntryNames) exported += LibrarySymbol(h.Rec().Handle, entry) != nullptr;
  EXPECT_EQ(exported, 19);
  auto getPlugChanged = reinterpret_cast<int32_t (*)()>(LibrarySymbol(h.Rec().Handle, "GetPlugChanged"));
  ASSERT_NE(getPlugChanged, nullptr);
  EXPECT_EQ(getPlugChanged(), 0);
}

// GetData gives the size to a call without a block and fills a block that
// holds it; a block said to be too small is left alone.
TEST(NorambHost, GetDataAnswersInTwoPhases) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  void* block = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&block, &size);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 3596);
  EXPECT_EQ(LiveBlock(h), SavedBlock(TSamplePlayerState()));

  const std::vector<uint8_t> loaded = Loaded();
  SetBlock(h, loaded);
  std::vector<uint8_t> small(100, 0xAB);
  block = small.data();
  size = 100;
  h.Rec().GetData(&block, &size);
  EXPECT_EQ(size, static_cast<int32_t>(loaded.size()));
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0xAB));
  EXPECT_EQ(LiveBlock(h), loaded);
}

// A block with samples plays them: the constant sample at its root key at
// the level of velocity 127, the ramp's two channels left and right.
TEST(NorambHost, PlaysTheSamplesOfItsBlock) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  SetBlock(h, Loaded());
  h.SetRate(44100);
  h.Midi(0x90, 60, 127);
  auto out = h.Render(1024);
  for (int c = 0; c < 2; ++c) {
    for (float v : out[static_cast<size_t>(c)]) ASSERT_EQ(v, 0.5f);
  }
  h.Midi(0xB0, 123, 0);
  h.Midi(0x90, 62, 127);  // the ramp, two semitones up
  out = h.Render(1024);
  const double step = std::exp2(2.0 / 12);
  for (int k : {10, 500}) {
    const double pos = step * k;
    EXPECT_NEAR(out[0][static_cast<size_t>(k)], pos * 10 / 32768, 1e-4) << k;
    EXPECT_NEAR(out[1][static_cast<size_t>(k)], -pos * 10 / 32768, 1e-4) << k;
  }
}

// PostWaveData renders one or two interleaved channels as PostWave does;
// other counts leave the data as it was.
TEST(NorambHost, PostWaveDataMatchesPostWave) {
  TSynthHarness a("Noramb"), b("Noramb");
  ASSERT_TRUE(a.Loaded() && b.Loaded()) << a.Failure() << b.Failure();
  for (TSynthHarness* h : {&a, &b}) {
    SetBlock(*h, Loaded());
    h->SetRate(44100);
    h->Midi(0x90, 62, 100);
  }
  const auto want = a.Render(1024, 2, 1024);
  ASSERT_NO_FATAL_FAILURE(tw::test::CheckPostWaveData(b, 44100, want[0], want[1], 0.25f));
}

// SetData takes a whole block or nothing: a damaged one (cut short, a
// sample's count past the end, a negative size) changes nothing, and the
// voices sound on; a good one replaces everything and ends the voices.
TEST(NorambHost, SetDataRefusesDamagedBlocksAndKeepsTheState) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  const std::vector<uint8_t> loaded = Loaded();
  SetBlock(h, loaded);
  h.SetRate(44100);
  h.Midi(0x90, 60, 127);
  std::vector<uint8_t> past = loaded;
  PokeI32(past, 3596 + kFrames, 44101);
  std::vector<uint8_t> negative = loaded;
  PokeI32(negative, 3596 + kChannels, -1);
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(loaded.begin(), loaded.begin() + 100),
      std::vector<uint8_t>(loaded.begin(), loaded.end() - 1), past, negative};
  for (const auto& block : bad) {
    SetBlock(h, block);
    EXPECT_EQ(LiveBlock(h), loaded) << block.size();
  }
  h.Rec().SetData(nullptr, 5000);
  h.Rec().SetData(const_cast<uint8_t*>(loaded.data()), -4);
  EXPECT_EQ(LiveBlock(h), loaded);
  const auto block1 = h.Render(256);
  for (float v : block1[0]) ASSERT_EQ(v, 0.5f);

  const std::vector<uint8_t> empty = SavedBlock(TSamplePlayerState());
  SetBlock(h, empty);
  EXPECT_EQ(LiveBlock(h), empty);
  const auto block2 = h.Render(256);
  for (float v : block2[0]) ASSERT_EQ(v, 0.0f);
}

// Controllers 7 and 10 change the master values the block carries.
TEST(NorambHost, ControllersSevenAndTenReachTheBlock) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  const struct {
    uint32_t controller, value;
    size_t at;
    float want;
  } cases[] = {{7, 0, 0, 0.0f}, {7, 127, 0, 1.0f}, {10, 0, 4, 0.0f}, {10, 1, 4, 0.0f}, {10, 127, 4, 1.0f}};
  for (const auto& c : cases) {
    h.Midi(0xB0, c.controller, c.value);
    EXPECT_EQ(PeekF32(LiveBlock(h), c.at), c.want) << c.controller << " " << c.value;
  }
}

TEST(NorambHost, AudioEntriesAllocateNothingOnceTheyHaveTheRate) {
  TSynthHarness h("Noramb");
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  SetBlock(h, Loaded());
  uint64_t allocations = ~0ull;
  std::thread audio([&] {
    std::vector<float> l(512), r(512), data(1024);
    float* ch[2] = {l.data(), r.data()};
    CallPlug(h.Rec().PostWave, ch, 44100, 2, 512);
    const uint64_t before = tw::test::ThreadAllocations();
    for (int i = 0; i < 100; ++i) {
      const int32_t rate = i < 50 ? 44100 : 48000;
      CallPlug(h.Rec().PostMIDIMessage, 0x90u | static_cast<uint32_t>(60 + i % 4) << 8 | 100u << 16);
      CallPlug(h.Rec().PostMIDIMessage, 0xB0u | 64u << 8 | static_cast<uint32_t>(i % 2 * 127) << 16);
      CallPlug(h.Rec().PostWave, ch, rate, 2, 512);
      CallPlug(h.Rec().PostWave, ch, rate, 1, 512);
      CallPlug(h.Rec().PostWaveData, data.data(), rate, 2, 512);
      CallPlug(h.Rec().PostMIDIMessage, 0x80u | static_cast<uint32_t>(60 + i % 4) << 8);
      if (i % 10 == 9) CallPlug(h.Rec().PostMIDIMessage, 0xB0u | 120u << 8);
    }
    allocations = tw::test::ThreadAllocations() - before;
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace tw::sampler::test
