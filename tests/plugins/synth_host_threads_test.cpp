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

// A 32-bit field of the block that the audio side's thread flips between two
// values with no byte alike, while the host copies the block (a song being
// saved) and hands the library its own block back (SetData): every copy, and
// the block after SetData, holds one of the two, never a mix of their bytes.
struct WholeFieldCase {
  const char* Synth;
  size_t Offset;        // of the field in the block
  uint32_t Values[2];   // as stored, no byte alike
  // The writes of the two values: a controller message, or (0) a relaxed
  // store into the live block, as the synth's effect editor writes a record.
  uint32_t Writes[2];
};

class PluginHostWholeFieldThreads : public ::testing::TestWithParam<WholeFieldCase> {};

constexpr uint32_t kDefaults = 0xB0 | 121u << 8;  // the effect records off with no type (-1)
constexpr uint32_t kLevel0 = 0xB0 | 7u << 8;                // Master Level 0.0f
constexpr uint32_t kLevel1 = 0xB0 | 7u << 8 | 1u << 16;     // Master Level 1/127: 0x3C010204
constexpr uint32_t kLevelBits1 = 0x3C010204;

TEST_P(PluginHostWholeFieldThreads, CopiesTakeEveryFieldWhole) {
  const WholeFieldCase& c = GetParam();
  TSynthHarness h(c.Synth);
  ASSERT_TRUE(h.Loaded()) << h.Failure();
  h.SetRate(48000);
  const void* live = nullptr;
  const size_t size = LiveBytes(h, &live).size();
  uint8_t* field = live != nullptr ? static_cast<uint8_t*>(const_cast<void*>(live)) + c.Offset : nullptr;
  const auto whole = [&](uint32_t v) { return v == c.Values[0] || v == c.Values[1]; };

  std::atomic<bool> stop{false};
  std::atomic<uint32_t> passes{0};  // relaxed, as above
  // Where one value comes from the window's kind of store, the field flips
  // with such stores between the controllers, which recalculate and so come
  // seldom: the more often it changes, the more often a copy meets a change.
  // Those stores are not held off while SetData replaces the block (the
  // window makes them on the thread that calls SetData), so SetData is only
  // given where controllers alone write the field.
  const bool stores = c.Writes[0] == 0 || c.Writes[1] == 0;
  std::thread audio([&] {
    for (uint32_t i = 0; !stop.load(); ++i) {
      if (c.Writes[i % 2] != 0 && (!stores || i % 64 < 2)) {
        h.Midi(c.Writes[i % 2]);
      } else {
        std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(field))
            .store(static_cast<int32_t>(c.Values[i % 2]), std::memory_order_relaxed);
      }
      passes.store(i + 1, std::memory_order_relaxed);
    }
  });
  while (passes.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
  int mixed = 0;
  uint32_t seen = 0;
  std::vector<uint8_t> copy;
  for (int round = 0; round < 1000 || passes.load(std::memory_order_relaxed) < 1000; ++round) {
    ASSERT_TRUE(GetPluginData(h.Rec(), copy));
    ASSERT_GE(copy.size(), c.Offset + 4);
    std::memcpy(&seen, copy.data() + c.Offset, 4);
    if (!whole(seen)) ++mixed;
    if (field != nullptr && !stores && round % 8 == 0) {
      h.Rec().SetData(const_cast<void*>(live), static_cast<int32_t>(size));
      seen = static_cast<uint32_t>(
          std::atomic_ref<int32_t>(*reinterpret_cast<int32_t*>(field)).load(std::memory_order_relaxed));
      if (!whole(seen)) ++mixed;
    }
  }
  stop = true;
  audio.join();
  EXPECT_EQ(mixed, 0) << std::hex << "last seen " << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Synths, PluginHostWholeFieldThreads,
    ::testing::Values(WholeFieldCase{"Kalvex", 1176 + 4, {2, 0xFFFFFFFF}, {0, kDefaults}},   // Effect1.EffectType
                      WholeFieldCase{"Dorine", 1244 + 4, {2, 0xFFFFFFFF}, {0, kDefaults}},   // Effect1.EffectType
                      WholeFieldCase{"Pelmor", 75 * 4, {0, kLevelBits1}, {kLevel0, kLevel1}},  // Master Level
                      WholeFieldCase{"Quillet", 75 * 4, {0, kLevelBits1}, {kLevel0, kLevel1}},
                      WholeFieldCase{"Noramb", 0, {0, kLevelBits1}, {kLevel0, kLevel1}}),  // a block written on request
    [](const ::testing::TestParamInfo<WholeFieldCase>& info) { return std::string(info.param.Synth); });

INSTANTIATE_TEST_SUITE_P(Synths, PluginHostThreads, ::testing::Values("Kalvex", "Dorine", "Pelmor", "Quillet"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw
