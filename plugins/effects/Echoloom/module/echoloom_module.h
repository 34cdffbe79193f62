#pragma once
// Echoloom's module: the state block TTapDelayParams with its check and the
// loop, laid out for the sample rate and the channel count PostWaveData
// brings. The slot's priming call (on the user-interface thread) lays it
// out; a rate or count first met on the audio side is laid out there only
// within the memory the loop has, else the blocks pass unchanged until the
// window's timer has laid it out. Clear and every change recalculate, which
// empties the loop; the power switch only flips its byte, so the echoes in
// the loop go on when the power is on again.

#include <atomic>

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"

namespace tw::echoloom {

class TEcholoomModule : public plug::TPlugModuleOf<TTapDelayParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Echoloom");

  TEcholoomModule();

  // Tests and the benchmark look at the DSP (user-interface thread, or with
  // the audio side idle).
  TEcholoomDsp& Dsp() { return dsp_; }

 protected:
  void InitDefaults() override { State = DefaultTapDelayParams(); }
  void CheckState(TTapDelayParams& block) override { CheckTapDelayParams(block); }
  bool ChannelsChanged(int channelCount) noexcept override;
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void ProcessInterleaved(float* data, int channelCount, int frames) override;
  void ClearDsp() override { Recalculate(); }
  void FreeDsp() override { dsp_.Free(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TEcholoomDsp dsp_;
  std::atomic<int> wanted_{0};  // the count PostWaveData brought last
  std::atomic<int> laidOut_{0}; // the count the loop is laid out for
};

}  // namespace tw::echoloom
