#pragma once
// The null effect: the smallest library built on the plug-in shell, for the
// tests only. Its block holds a gain and a power byte (and a time its DSP
// lingers, so that tests can catch a call inside it); its DSP scales every
// channel by the gain; its editor has a power and a library button. Its
// power button recalculates besides flipping the byte, unless a test asks
// for another kind of work.

#include <atomic>
#include <cstdint>

#include "plugins/common/shell/plug_shell.h"

namespace twtest {

#pragma pack(push, 1)
struct TNullState {
  float Gain;            // 0 .. 4, linear
  int32_t LingerMicros;  // the DSP waits this long on every call, 0 .. 200000
  uint8_t Power;         // offset 8: 1 on, 0 off
  uint8_t Reserved[3];   // Reserved[0] = 0xEE: the rebuild throws (tests)
};
#pragma pack(pop)
static_assert(sizeof(TNullState) == 12);

class NullModule : public tw::plug::TPlugModuleOf<TNullState> {
 public:
  static constexpr tw::plug::TPlugDescription kDescription{
      .Name = "Null",
      .PlugName = "Null|Null Effect",
      .Version = 100,
      .IsSSynth = 0,
      .Exports = 15,
      .PostWaveChannels = tw::plug::ChannelCounts({1, 2}),
      .PostWaveDataChannels = tw::plug::ChannelCounts({1, 2}),
      .BlockType = "TNullState",
      .BlockSize = 12,
      .PowerByte = 8,
      .RegistrySection = "Null",
      .HoldAtLoad = true,
      .StartRate = 0,
      .Kind = "test gain",
  };

  NullModule() : TPlugModuleOf(kDescription) {}

  // What the tests look at (any thread).
  std::atomic<int32_t> DspInside{0};  // 1 while a call is inside the DSP
  std::atomic<int32_t> DspRuns{0};    // calls that ran the DSP
  std::atomic<int32_t> Rebuilds{0};   // rebuilds of the DSP settings
  std::atomic<int32_t> AudioRebuildsRefused{0};
  // Tests: Rebuild on the audio side answers "cannot" (as a library whose
  // objects would need memory), so the window's timer rebuilds.
  std::atomic<bool> RefuseAudioRebuild{false};
  // Tests: what the power button does besides flipping the byte.
  std::atomic<tw::plug::TPowerWork> PowerWorkAsked{tw::plug::TPowerWork::kRecalculate};
  std::atomic<int32_t> Clears{0};            // ClearDsp calls
  std::atomic<int32_t> HeldPowerToggles{0};  // PowerToggled calls that found the DSP held

 protected:
  void InitDefaults() override;
  void CheckState(TNullState& block) override;
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(tw::plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override {
    blocksSinceClear_ = 0;
    Clears.fetch_add(1);
  }
  tw::plug::TPowerWork PowerWork() const override { return PowerWorkAsked.load(); }
  void PowerToggled() override {
    if (PlugHold()) HeldPowerToggles.fetch_add(1);
  }
  tw::plug::TPlugEditor* CreateEditor() override;

 private:
  // The derived settings (written by the rebuild, read by the DSP).
  float gain_ = 1.0f;
  int32_t lingerMicros_ = 0;
  // The DSP's own state, which Clear empties (a plain value: the guard keeps
  // the two sides apart).
  int64_t blocksSinceClear_ = 0;
};

}  // namespace twtest
