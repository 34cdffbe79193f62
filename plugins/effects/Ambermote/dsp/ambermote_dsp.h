#pragma once
// Ambermote, the light stereo reverb: one group of three late cores, each with
// an all-pass in its lines' feedback path, the early-reflection core, the
// pre-delay, a low-cut and a high-cut filter and the dry/wet mix. One or two
// channels, as Amberhall.

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/reverb_groups.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TAmbermote final : public TReverbDsp {
 public:
  TAmbermote() : TReverbDsp(TReverbKind::Ambermote) {}

  void Clear() override;
  bool Accepts(int channels) const override { return channels == 1 || channels == 2; }
  void Process(float* const* chans, int channels, int frames) override;

  // Cores 0, 1, 2 late, core 9 early reflections; 3 … 8 stay unused.
  TStereoReverb32_Diff Cores[10];
  // 0, 1: high-cut (low-pass); 2, 3: low-cut (high-pass).
  TFilter Filters[4];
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
