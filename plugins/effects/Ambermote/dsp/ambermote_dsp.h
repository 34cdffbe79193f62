#pragma once
// Ambermote, the light stereo reverb: one group of three late cores, each with
// an all-pass in its lines' feedback path, the early-reflection core, the
// pre-delay, a low-cut and a high-cut filter and the dry/wet mix. One or two
// channels, as Amberhall.

#include "plugins/common/reverb/reverb_groups.h"
#include "plugins/common/reverb/stereo_frame.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TAmbermote final : public TStereoReverbFrame {
 public:
  TAmbermote() : TStereoReverbFrame(TReverbKind::Ambermote) {}

  void Clear() override;
  void FreeLines() override;

  // Cores 0, 1, 2 late, core 9 early reflections; 3 … 8 stay unused.
  TStereoReverb32_Diff Cores[10];
  // 0, 1: high-cut (low-pass); 2, 3: low-cut (high-pass).
  TFilter Filters[4];

 protected:
  void Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  void ReserveLines(int rate, const TPrimeTable& table) override;
  int ScratchBuffers() const override;
  void Early(float* erL, float* erR, int n) override { Cores[9].Process2(erL, erR, n); }
  void Late(float* L, float* R, int n) override;
  void Cut(float* L, float* R, int n) override;
};

}  // namespace tw::reverb
