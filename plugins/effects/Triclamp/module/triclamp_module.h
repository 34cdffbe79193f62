#pragma once
// Triclamp's module: the state block TMultibandCompParams with its check,
// the three-band DSP on interleaved data, and the sixteen meter values with
// the flag that has the window repaint. Clear takes the shell's guard (the
// DSP's states are not atomics); Stop, a count the DSP does not process and
// switching the power off leave the meters at zero.

#include "plugins/common/bitmapface/meter_store.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"

namespace tw::triclamp {

class TTriclampModule : public plug::TPlugModuleOf<TMultibandCompParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Triclamp");

  TTriclampModule();

  TTriclampDsp& Dsp() { return dsp_; }
  plug::TMeterStore& Meters() { return meters_; }

 protected:
  void InitDefaults() override { State = DefaultMultibandCompParams(); }
  void CheckState(TMultibandCompParams& block) override { CheckMultibandCompParams(block); }
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void ProcessInterleaved(float* data, int channelCount, int frames) override;
  void PassedUnchanged(int channelCount) noexcept override;
  void ClearDsp() override { dsp_.Clear(); }
  void PowerToggled() override;
  void Stopped() override { meters_.Reset(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TTriclampDsp dsp_;
  plug::TMeterStore meters_{kMeterCount};
};

}  // namespace tw::triclamp
