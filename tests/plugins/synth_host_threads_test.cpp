// The host copies a synth's live block (a song being saved, a region's plug-in
// cloned) while the synth's audio side writes fields of it: Master Level
// (controller 7) and the defaults (controller 121). The synths are the built
// libraries, loaded through the program's host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/plugin_host.h"
#include "plugins/common/synthground/harness/synth_harness.h"

namespace tw {
namespace {

class PluginHostThreads : public ::testing::TestWithParam<const char*> {};

// The library's own block as GetData hands it over; no other thread runs.
std::vector<uint8_t> LiveBytes(TSynthHarness& h, const void** at) {
  void* block = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&block, &size);
  *at = block;
  if (block == nullptr || size <= 0) return {};
  const auto* b = static_cast<const uint8_t*>(block);
  return {b, b + size};
}

TEST_P(PluginHostThreads, CopiesTheLiveBlockWhileControllersWriteIt) {
  TSynthHarness h(GetParam());
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  const void* live = nullptr;
  const size_t size = LiveBytes(h, &live).size();
  ASSERT_NE(live, nullptr);
  ASSERT_GT(size, 0u);

  std::atomic<bool> stop{false};
  // Counted relaxed: no reading of it may order the two sides' accesses.
  std::atomic<uint32_t> passes{0};
  std::thread audio([&] {
    std::vector<float> left(256), right(256);
    float* chans[2] = {left.data(), right.data()};
    for (uint32_t i = 0; !stop.load(); ++i) {
      h.Midi(0xB0, 7, i % 128);                  // Master Level, in the block
      if (i % 4 == 0) h.Midi(0xB0, 121, 0);      // the defaults, in the block
      h.Midi(0x90, 36 + i % 48, 100);
      h.PostWave(chans, 2, 256);
      h.Midi(0x80, 36 + i % 48, 0);
      passes.store(i + 1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  while (passes.load(std::memory_order_relaxed) < 4) std::this_thread::yield();
  std::vector<uint8_t> copy;
  for (int round = 0; round < 300 || passes.load(std::memory_order_relaxed) < 200; ++round) {
    bool used = false;
    ASSERT_TRUE(VisitPluginData(h.Rec(), [&](const uint8_t* data, size_t n) {
      used = true;
      EXPECT_NE(static_cast<const void*>(data), live);  // a copy, never the block being written
      EXPECT_EQ(n, size);
    }));
    EXPECT_TRUE(used);
    ASSERT_TRUE(GetPluginData(h.Rec(), copy));
    ASSERT_EQ(copy.size(), size);
  }
  stop = true;
  audio.join();

  // With the audio side still, what the host takes is the block byte for byte.
  h.Midi(0xB0, 7, 99);
  ASSERT_TRUE(GetPluginData(h.Rec(), copy));
  EXPECT_EQ(copy, LiveBytes(h, &live));
  std::vector<uint8_t> visited;
  ASSERT_TRUE(VisitPluginData(h.Rec(), [&](const uint8_t* data, size_t n) { visited.assign(data, data + n); }));
  EXPECT_EQ(visited, copy);
}

INSTANTIATE_TEST_SUITE_P(Synths, PluginHostThreads, ::testing::Values("Kalvex", "Dorine", "Pelmor", "Quillet"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw
