#pragma once
// Crestgrit's module: the state block TPeakLimiterParams with its check, the
// peak driver on interleaved data of 1 to 16 channels, and the block meter M
// with the flag that has the window repaint. Clear takes the shell's guard
// (the error stores are not atomics); Stop, more than 16 channels and
// switching the power off leave the meter at zero. The power switch leaves
// the error stores alone: the excess carried when it went off lands on the
// first samples after it is on again.

#include "plugins/common/bitmapface/meter_store.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

namespace tw::crestgrit {

class TCrestgritModule : public plug::TPlugModuleOf<TPeakLimiterParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Crestgrit");

  TCrestgritModule();

  TCrestgritDsp& Dsp() { return dsp_; }
  plug::TMeterStore& Meters() { return meters_; }

 protected:
  void InitDefaults() override { State = DefaultPeakLimiterParams(); }
  void CheckState(TPeakLimiterParams& block) override { CheckPeakLimiterParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void ProcessInterleaved(float* data, int channelCount, int frames) override;
  void PassedUnchanged(int channelCount) noexcept override;
  void ClearDsp() override { dsp_.Clear(); }
  void PowerToggled() override;
  void Stopped() override { meters_.Reset(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TCrestgritDsp dsp_;
  plug::TMeterStore meters_{1};
};

}  // namespace tw::crestgrit
