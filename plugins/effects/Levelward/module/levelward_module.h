#pragma once
// Levelward's module: the state block TDynamicsParams with its check, the
// twelve dynamics stages, and the four level meters the editor shows (peaks
// measured only while the editor is shown; Stop, Clear and the power switch
// zero them).

#include "plugins/common/bitmapface/meter_store.h"
#include "plugins/common/shell/plug_shell.h"
#include "plugins/effects/Levelward/dsp/dynamics.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

namespace tw::levelward {

class TLevelwardModule : public plug::TPlugModuleOf<TDynamicsParams> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Levelward");

  TLevelwardModule();

  // Tests and the benchmark look at these.
  TLevelwardDsp& Dsp() { return dsp_; }
  plug::TMeterStore& Meters() { return meters_; }

 protected:
  void InitDefaults() override;
  void CheckState(TDynamicsParams& block) override;
  bool Rebuild(int32_t rate, bool mayAllocate) override;
  void Process(plug::TWavBuffer* channels, int channelCount) override;
  void ClearDsp() override { meters_.Reset(); }
  void PowerToggled() override { meters_.Reset(); }
  void Stopped() override { meters_.Reset(); }
  plug::TPlugEditor* CreateEditor() override;

 private:
  TLevelwardDsp dsp_;
  plug::TMeterStore meters_{TLevelwardDsp::kMeters};
};

}  // namespace tw::levelward
