#pragma once
// The frame that Vastroom and Vastbase share around their cores: six channels
// (L, R, C, LFE, Ls, Rs), each pre-delayed in place (the dry sound too), the
// cores adding from the pre-delayed main channels into six outputs, three
// all-pass diffusers, a high-cut and a low-cut filter per main output, the
// centre output scaled by Center Level (ERDensity), and every channel mixed as
// channel·dry + output·wet·1.5. The LFE output stays silent, so the LFE keeps
// its delayed dry signal times the dry gain.

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/common/reverb/reverb_groups.h"
#include "plugins/common/reverb/stereo_reverb.h"

namespace tw::reverb {

class TRoomReverb : public TReverbDsp {
 public:
  using TReverbDsp::TReverbDsp;

  void Clear() override;
  void FreeLines() override;
  bool Accepts(int channels) const override { return channels == 6; }
  void Process(float* const* chans, int channels, int frames) override;

  TZDelay PreDelays[6];
  // k: high-cut of main channel k; k + 5: its low-cut.
  TLPF Filters[10];
  // k, k + 5, k + 10: the diffusers of main channel k.
  TDelay2 AllPasses[15];

  bool LowCut() const { return lowCut_; }
  bool HighCut() const { return highCut_; }

 protected:
  void Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) override;
  int PrimeBound(int rate) const override { return Nearest(200.0 * rate / 360.0); }
  void ReserveLines(int rate, const TPrimeTable& table) override;
  int ScratchBuffers() const override;
  // The cores, set up between the filters and the diffusers (their draws come
  // in that place). table holds the primes up to Nearest(200·rate/360).
  virtual void BuildCores(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) = 0;
  virtual void ReserveCores(int rate, const TPrimeTable& table) = 0;
  virtual void ClearCores() = 0;
  virtual void FreeCores() = 0;
  // Adds the reverb of the six pre-delayed channels into the six outputs.
  virtual void RunCores(float* const* in, float* const* out, int n) = 0;

 private:
  void ProcessChunk(float* const* chans, int n);

  bool lowCut_ = true;
  bool highCut_ = true;
  float centreGain_ = 0.5f;
};

}  // namespace tw::reverb
