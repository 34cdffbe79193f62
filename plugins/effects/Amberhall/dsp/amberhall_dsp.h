#pragma once
// Amberhall, the stereo reverb: nine recirculating cores in three groups that
// build the late reverberation with a three-slope decay, one core without
// feedback for the early reflections, a pre-delay in front, Schroeder
// all-passes between and behind the groups, a low-cut and a high-cut filter
// and the dry/wet mix. One or two channels.

#include "plugins/common/reverb/stereo_frame.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TAmberhall final : public TStereoReverbFrame {
 public:
  TAmberhall() : TStereoReverbFrame(TReverbKind::Amberhall) {}

  void Clear() override;
  void FreeLines() override;

  // Cores 0 … 8 late (group g: 3g, 3g + 1, 3g + 2), core 9 early reflections.
  TStereoReverb32 Cores[10];
  // 0, 4, 8: final diffusers left; 2, 6, 10: right; 1, 5, 9: group diffusers
  // left of groups 0, 1, 2; 3, 7, 11: right.
  TDelay2 AllPasses[12];
  // 0, 1: high-cut left/right; 2, 3: low-cut left/right.
  TLPF Filters[4];

 protected:
  void Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  void ReserveLines(int rate, const TPrimeTable& table) override;
  int ScratchBuffers() const override;
  void Early(float* erL, float* erR, int n) override { Cores[9].Process2(erL, erR, n); }
  void Late(float* L, float* R, int n) override;
  void Cut(float* L, float* R, int n) override;
};

}  // namespace tw::reverb
