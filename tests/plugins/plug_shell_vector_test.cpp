// The audio entries hand the DSP clean vector registers: code that ran
// before on the host's thread may leave the upper halves of the AVX
// registers in use, and every call of the maths library's AVX routines from
// the DSP's SSE code would then pay a change of register state.

#include <gtest/gtest.h>

#include <atomic>
#include <cpuid.h>

#include "platform/os/cpu_features.h"
#include "plugins/common/shell/plug_shell.h"
#include "tests/plugins/bitmap_fx_support.h"
#include "tests/plugins/plugin_fixture.h"

namespace tw::plug {
namespace {

// Whether the processor says which register states are in use (XGETBV with
// ECX = 1), and whether the AVX upper halves are.
bool CanAskInUse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!CpuHasAvx()) return false;
  if (__get_cpuid_count(0x0D, 1, &a, &b, &c, &d) == 0) return false;
  return (a & 4u) != 0;
}
bool UpperInUse() {
  unsigned eax = 0, edx = 0;
  asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(1));
  return (eax & 4u) != 0;
}
void DirtyUpper() { asm volatile("vcmpeqps %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }

#pragma pack(push, 1)
struct TVectorParams {
  float Gain;
  uint8_t Power;
  uint8_t Reserved[3];
};
#pragma pack(pop)

class TVectorModule : public TPlugModuleOf<TVectorParams> {
 public:
  static constexpr TPlugDescription kDescription{.Name = "Vector",
                                                 .PlugName = "Vector|Vector",
                                                 .Version = 100,
                                                 .Exports = 15,
                                                 .PostWaveChannels = ChannelCounts({1, 2}),
                                                 .PostWaveDataChannels = ChannelCounts({1, 2}),
                                                 .BlockType = "TVectorParams",
                                                 .BlockSize = 8,
                                                 .PowerByte = 4,
                                                 .RegistrySection = ""};
  TVectorModule() : TPlugModuleOf(kDescription) {}
  std::atomic<int> Dirty{0};
  std::atomic<int> Calls{0};

 protected:
  void InitDefaults() override { State = {1.0f, 1, {}}; }
  void CheckState(TVectorParams&) override {}
  bool Rebuild(int32_t, bool) override { return true; }
  void Process(TWavBuffer*, int) override {
    ++Calls;
    if (UpperInUse()) ++Dirty;
  }
};

TEST(PluginShellVectors, TheAudioEntriesStartTheDspWithTheUpperHalvesClear) {
  if (!CanAskInUse()) GTEST_SKIP() << "the processor does not say which register states are in use";
  test::TempHome home;
  test::TempConfig config(home);
  test::bfx::InProcess<TVectorModule> live;
  float left[4] = {}, right[4] = {};
  float* chans[2] = {left, right};
  float data[8] = {};
  live.module.EntryPostWaveData(data, 48000, 2, 4);
  DirtyUpper();
  ASSERT_TRUE(UpperInUse());
  live.module.EntryPostWave(chans, 48000, 2, 4);
  DirtyUpper();
  live.module.EntryPostWaveData(data, 48000, 2, 4);
  DirtyUpper();
  live.module.EntryPostWaveData(data, 48000, 1, 4);
  EXPECT_EQ(live.module.Calls.load(), 4);
  EXPECT_EQ(live.module.Dirty.load(), 0);
}

}  // namespace
}  // namespace tw::plug
