#pragma once
// Specsieve on the library shell: the state block TSpectrumFilterParams with
// its check, and the filter behind PostWaveData for one or two channels.
//
// The block's own power switch sits at its start; the library has no power
// byte for the shell (GetActivePlug always answers true), so the DSP follows
// the switch itself: it runs while the switch is on. Every recalculation
// designs the kernel anew and starts a silent ring; Clear does the same, and
// so does the power button, which flips the switch and recalculates.
//
// A channel count other than the one the ring is planned for is met inside
// the audio side's pass: the ring is planned again there (no allocation, no
// wait) and the count stored. While the user-interface side holds the DSP the
// block passes unchanged and the count stays, so the next block re-plans.
//
// During a drag in the window the kernel is left as it is (KeepKernel):
// the recalculations of the moves only follow the output gain and the switch;
// the window recalculates when the drag ends.

#include <atomic>
#include <cstddef>

#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Specsieve/dsp/specsieve_params.h"
#include "plugins/effects/Specsieve/dsp/spectrum_filter.h"

namespace tw::specsieve {

class TSpecsieveModule : public plug::TPlugModuleOf<TSpectrumFilterParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Specsieve");
  TSpecsieveModule() : TPlugModuleOf(kDescription) {}

  // The filter and the channel count its ring is planned for (tests).
  const TSpectrumFilter& Filter() const { return filter_; }
  int PlannedChannels() const { return planned_; }
  // The recalculations leave the kernel alone while this is set.
  void KeepKernel(bool keep) { keepKernel_.store(keep); }

 protected:
  void CreateDsp() override { filter_.Reserve(); }
  void InitDefaults() override { State = DefaultSpectrumFilterParams(); }
  void CheckState(TSpectrumFilterParams& block) override { CheckSpectrumFilterParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void ProcessInterleaved(float* data, int channelCount, int frames) override;
  void ClearDsp() override;
  void FreeDsp() override { filter_.Free(); }
  int32_t SwitchByte() const override { return offsetof(TSpectrumFilterParams, Power); }
  plug::TPowerWork PowerWork() const override { return plug::TPowerWork::kRecalculate; }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TSpectrumFilter filter_;
  int planned_ = 2;
  bool power_ = true;
  std::atomic<bool> keepKernel_{false};
};

}  // namespace tw::specsieve
