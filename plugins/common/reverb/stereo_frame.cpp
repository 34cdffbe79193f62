/*
 * Runs the stereo frame. A block is cut into chunks of at most kReverbChunk frames, and each chunk
 * goes through ProcessPair. ProcessPair keeps the undelayed dry signal, pre-delays both channels,
 * calls Early on copies and then Late in place, adds the reflections, calls Cut and mixes.
 * RebuildFrame, ReserveFrame and FreeFrame handle only the frame's own pre-delays and switches.
 */
#include "plugins/common/reverb/stereo_frame.h"

#include <algorithm>

namespace tw::reverb {

namespace {

// Five slots, matching kFrameScratch, from which the library's own slots are numbered.
enum Scratch : int { kDryL, kDryR, kMonoR, kErL, kErR };

}  // namespace

void TStereoReverbFrame::RebuildFrame(const TReverbParams& p, int rate, TBuild& build) {
  const int preDelay = PreDelayLength(p, rate);
  for (auto& d : PreDelays) SetDelayIfChanged(d, preDelay, build);
  lowCut_ = p.HPF != 0.0f;
  highCut_ = p.LPF != 1.0f;
  erGain_ = p.ERLevel;
}

void TStereoReverbFrame::ReserveFrame(int rate) {
  for (auto& d : PreDelays) d.Reserve(MaxPreDelayLength(rate));
}

void TStereoReverbFrame::FreeFrame() {
  for (auto& d : PreDelays) d.FreeLine();
}

void TStereoReverbFrame::Process(float* const* chans, int channels, int frames) {
  for (int off = 0; off < frames; off += kReverbChunk) {
    const int n = std::min(kReverbChunk, frames - off);
    float* L = chans[0] + off;
    if (channels == 1) {
      float* R = Scratch(kMonoR);
      CopyRun(L, R, n);
      ProcessPair(L, R, n);
      for (int i = 0; i < n; ++i) L[i] = 0.5f * L[i] + 0.5f * R[i];
    } else {
      ProcessPair(L, chans[1] + off, n);
    }
  }
}

void TStereoReverbFrame::ProcessPair(float* L, float* R, int n) {
  float* dryL = Scratch(kDryL);
  float* dryR = Scratch(kDryR);
  // Dry copies are taken before the pre-delay, so here the dry sound is not delayed, unlike in the
  // room frame.
  CopyRun(L, dryL, n);
  CopyRun(R, dryR, n);
  PreDelays[0].Process(L, n);
  PreDelays[1].Process(R, n);

  float* erL = Scratch(kErL);
  float* erR = Scratch(kErR);
  CopyRun(L, erL, n);
  CopyRun(R, erR, n);
  Early(erL, erR, n);

  Late(L, R, n);
  // The reflections were made from the pre-delayed signal before Late changed it, which is why
  // Early works on copies.
  AddScaledRun(erL, erGain_, L, n);
  AddScaledRun(erR, erGain_, R, n);
  Cut(L, R, n);

  const float wet = static_cast<float>(static_cast<double>(WetGain()) * 0.33);
  const float dry = DryGain();
  MixRun(L, wet, dryL, dry, n);
  MixRun(R, wet, dryR, dry, n);
}

}  // namespace tw::reverb
