// The shell's two hooks for a DSP laid out for one channel count: a count
// met in PostWaveData that the DSP is not laid out for rebuilds it as a new
// sample rate does (allocating only off the audio side; on the audio side
// the blocks pass unchanged until the window's timer has rebuilt it), and a
// count the library does not process is reported inside the pass.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plugins/common/shell/plug_shell.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::plug {
namespace {

#pragma pack(push, 1)
struct TLayoutParams {
  float Gain;
  uint8_t Power;
  uint8_t Reserved[3];
};
#pragma pack(pop)

class TLayoutModule : public TPlugModuleOf<TLayoutParams> {
 public:
  static constexpr TPlugDescription kDescription{.Name = "Layout",
                                                 .PlugName = "Layout|Layout",
                                                 .Version = 100,
                                                 .Exports = 14,
                                                 .PostWaveChannels = kNoChannels,
                                                 .PostWaveDataChannels = ChannelRange(1, 4),
                                                 .BlockType = "TLayoutParams",
                                                 .BlockSize = 8,
                                                 .PowerByte = 4,
                                                 .RegistrySection = ""};
  TLayoutModule() : TPlugModuleOf(kDescription) {}

  std::atomic<int> Wanted{0};
  std::atomic<int> Built{0};  // the count the DSP is laid out for
  std::atomic<int> Rebuilds{0};
  std::atomic<int> Passed{0};
  std::atomic<int> Processed{0};

 protected:
  void InitDefaults() override { State = {0.5f, 1, {}}; }
  void CheckState(TLayoutParams&) override {}
  bool ChannelsChanged(int n) noexcept override {
    if (n < 1 || n > 4) return false;
    Wanted.store(n);
    return n != Built.load();
  }
  bool Rebuild(int32_t, bool mayAllocate) override {
    ++Rebuilds;
    const int n = Wanted.load();
    if (n > Built.load() && !mayAllocate) return false;  // would need memory
    Built.store(n);
    return true;
  }
  void ProcessInterleaved(float* data, int n, int frames) override {
    ++Processed;
    for (int i = 0; i < n * frames; ++i) data[i] *= 0.5f;
  }
  void PassedUnchanged(int) noexcept override { ++Passed; }
};

class PluginShellLayout : public ::testing::Test {
 protected:
  PluginShellLayout() : config(home) {}
  test::TempHome home;
  test::TempConfig config;
  test::bfx::InProcess<TLayoutModule> live;
};

TEST_F(PluginShellLayout, TheLoadingThreadsZeroFrameCallLaysTheDspOut) {
  TLayoutModule& m = live.module;
  const int changed = m.PlugChanged();
  m.EntryPostWaveData(nullptr, 48000, 3, 0);
  EXPECT_EQ(m.Built.load(), 3);
  EXPECT_EQ(m.PlugChanged(), changed + 1);
  std::vector<float> d(3 * 8, 1.0f);
  m.EntryPostWaveData(d.data(), 48000, 3, 8);
  EXPECT_EQ(d[0], 0.5f);
  // The same count again rebuilds nothing.
  const int rebuilds = m.Rebuilds.load();
  m.EntryPostWaveData(d.data(), 48000, 3, 8);
  EXPECT_EQ(m.Rebuilds.load(), rebuilds);
}

TEST_F(PluginShellLayout, ALargerCountFirstMetOnTheAudioSidePassesUntilTheTimerRebuilds) {
  TLayoutModule& m = live.module;
  m.EntryPostWaveData(nullptr, 48000, 1, 0);
  ASSERT_EQ(m.Built.load(), 1);
  std::vector<float> d(4 * 8, 1.0f);
  std::thread audio([&] { m.EntryPostWaveData(d.data(), 48000, 4, 8); });
  audio.join();
  EXPECT_EQ(d[0], 1.0f);  // passed unchanged
  EXPECT_EQ(m.Built.load(), 1);
  EXPECT_TRUE(m.PlugHold());
  m.RebuildIfStale();  // the window's timer
  EXPECT_EQ(m.Built.load(), 4);
  EXPECT_FALSE(m.PlugHold());
  std::thread again([&] { m.EntryPostWaveData(d.data(), 48000, 4, 8); });
  again.join();
  EXPECT_EQ(d[0], 0.5f);
  // A smaller count is laid out on the audio side at once.
  std::thread smaller([&] { m.EntryPostWaveData(d.data(), 48000, 2, 8); });
  smaller.join();
  EXPECT_EQ(m.Built.load(), 2);
  EXPECT_EQ(d[0], 0.25f);
}

TEST_F(PluginShellLayout, ACountTheLibraryDoesNotProcessIsReportedAndLeftAlone) {
  TLayoutModule& m = live.module;
  std::vector<float> d(5 * 8, 1.0f);
  m.EntryPostWaveData(d.data(), 48000, 5, 8);
  EXPECT_EQ(m.Passed.load(), 1);
  EXPECT_EQ(m.Processed.load(), 0);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(m.Built.load(), 0);  // and not laid out for
  m.EntryPostWaveData(d.data(), 48000, 2, 8);
  EXPECT_EQ(m.Passed.load(), 1);
  EXPECT_EQ(m.Processed.load(), 1);
}

}  // namespace
}  // namespace tw::plug
