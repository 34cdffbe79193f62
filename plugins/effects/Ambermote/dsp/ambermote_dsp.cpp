#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"

namespace tw::reverb {

namespace {

enum Scratch : int { kInL, kInR, kScratchCount };

}  // namespace

void TAmbermote::Rebuild(const TReverbParams& p, int rate) {
  const TPrimeTable table(Nearest(110.0 * rate / 360.0));
  const float r = static_cast<float>(rate);
  RebuildFrame(p, rate, kScratchCount);
  for (int k = 0; k < 2; ++k) {
    Filters[k].SetFilter(TFilter::kLowPass, r, CutoffHz(p.LPF, 19900));
    Filters[k + 2].SetFilter(TFilter::kHighPass, r, CutoffHz(p.HPF, 19900));
  }
  SetupLightGroup(Cores, p, rate, table, rng_);
  SetupLightEarly(Cores[9], p, rate, table, rng_);
}

void TAmbermote::Clear() {
  for (auto& c : Cores) c.Clear();
  for (auto& f : Filters) f.Clear();
  for (auto& d : PreDelays) d.Clear();
}

void TAmbermote::Late(float* L, float* R, int n) {
  float* inL = Scratch(kFrameScratch + kInL);
  float* inR = Scratch(kFrameScratch + kInR);
  CopyRun(L, inL, n);
  CopyRun(R, inR, n);
  Cores[0].Process2(L, R, n);
  Cores[1].ProcessAdd2(inL, inR, L, R, n);
  Cores[2].ProcessAdd2(inL, inR, L, R, n);
}

void TAmbermote::Cut(float* L, float* R, int n) {
  if (highCut_) {
    Filters[0].Process(L, n);
    Filters[1].Process(R, n);
  }
  if (lowCut_) {
    Filters[2].Process(L, n);
    Filters[3].Process(R, n);
  }
}

}  // namespace tw::reverb
