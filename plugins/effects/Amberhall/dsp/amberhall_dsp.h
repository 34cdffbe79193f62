#pragma once
// Amberhall, the stereo reverb: nine recirculating cores in three groups that
// build the late reverberation with a three-slope decay, one core without
// feedback for the early reflections, a pre-delay in front, Schroeder
// all-passes between and behind the groups, a low-cut and a high-cut filter
// and the dry/wet mix. One or two channels; a mono call runs the stereo
// reverb on (x, x) and returns the mean of its two outputs.

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TAmberhall final : public TReverbDsp {
 public:
  TAmberhall() : TReverbDsp(TReverbKind::Amberhall) {}

  void Clear() override;
  bool Accepts(int channels) const override { return channels == 1 || channels == 2; }
  void Process(float* const* chans, int channels, int frames) override;

  // Cores 0 … 8 late (group g: 3g, 3g + 1, 3g + 2), core 9 early reflections.
  TStereoReverb32 Cores[10];
  // 0, 4, 8: final diffusers left; 2, 6, 10: right; 1, 5, 9: group diffusers
  // left of groups 0, 1, 2; 3, 7, 11: right.
  TDelay2 AllPasses[12];
  // 0, 1: high-cut left/right; 2, 3: low-cut left/right.
  TLPF Filters[4];
  TZDelay PreDelays[2];

  bool LowCut() const { return lowCut_; }
  bool HighCut() const { return highCut_; }

 protected:
  void Rebuild(const TReverbParams& p, int rate) override;

 private:
  void ProcessPair(float* L, float* R, int n);

  bool lowCut_ = true;
  bool highCut_ = true;
  float erGain_ = 0.3f;
};

}  // namespace tw::reverb
