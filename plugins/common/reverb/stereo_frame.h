#pragma once
// The frame of the stereo reverbs (Amberhall, Ambermote): one or two
// channels worked in pieces of kReverbChunk frames; the dry signal kept, both
// channels pre-delayed, the early reflections made of a copy, the late reverb
// in place, the early reflections added at their level, the low-cut and
// high-cut filters, and the output mixed as reverb·wet·0.33 + dry·dry gain. A
// mono call runs the reverb on a copy of its channel as the right one and
// returns the mean of both outputs.

#include "plugins/common/reverb/reverb_dsp.h"

namespace tw::reverb {

class TStereoReverbFrame : public TReverbDsp {
 public:
  using TReverbDsp::TReverbDsp;

  bool Accepts(int channels) const override { return channels == 1 || channels == 2; }
  void Process(float* const* chans, int channels, int frames) final;

  TZDelay PreDelays[2];

  bool LowCut() const { return lowCut_; }
  bool HighCut() const { return highCut_; }

 protected:
  // The frame's share of the recalculation: pre-delay lengths, filter
  // switches, early-reflection gain.
  void RebuildFrame(const TReverbParams& p, int rate, TBuild& build);
  void ReserveFrame(int rate);
  void FreeFrame();
  // The frame's working buffers come first; the library's own are numbered
  // from kFrameScratch.
  // The early-reflection core on a copy of the pre-delayed pair.
  virtual void Early(float* erL, float* erR, int n) = 0;
  // The late reverb of the pre-delayed pair, in place.
  virtual void Late(float* L, float* R, int n) = 0;
  // The high-cut, then the low-cut, each where it is on.
  virtual void Cut(float* L, float* R, int n) = 0;

  static constexpr int kFrameScratch = 5;
  bool lowCut_ = true;
  bool highCut_ = true;
  float erGain_ = 0.3f;

 private:
  void ProcessPair(float* L, float* R, int n);
};

}  // namespace tw::reverb
