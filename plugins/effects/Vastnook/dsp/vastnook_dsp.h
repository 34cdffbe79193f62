#pragma once
// Vastnook, the light 5.1 (or 6.1) surround reverb: four virtual stereo pairs
// (front, rear, left side, right side), each with Ambermote's group of three
// late cores and its own pre-delay and filters, no early reflections. The
// centre enters the front and side pairs at half level and, like the LFE and
// the back centre, carries no reverb itself. Six or seven channels.

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/reverb_groups.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TVastnook final : public TReverbDsp {
 public:
  TVastnook() : TReverbDsp(TReverbKind::Vastnook) {}

  void Clear() override;
  void FreeLines() override;
  bool Accepts(int channels) const override { return channels == 6 || channels == 7; }
  void Process(float* const* chans, int channels, int frames) override;

  // Group j (pair j): cores 3j, 3j + 1, 3j + 2.
  TStereoReverb32_Diff Cores[12];
  // One per virtual signal w0 … w7.
  TZDelay PreDelays[8];
  TFilter HighCuts[8];
  TFilter LowCuts[8];

  bool LowCut() const { return lowCut_; }
  bool HighCut() const { return highCut_; }

 protected:
  void Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  void ReserveLines(int rate, const TPrimeTable& table) override;
  int ScratchBuffers() const override;

 private:
  void ProcessChunk(float* const* chans, int channels, int n);

  bool lowCut_ = true;
  bool highCut_ = true;
};

}  // namespace tw::reverb
