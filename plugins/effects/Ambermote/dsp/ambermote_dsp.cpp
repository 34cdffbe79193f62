#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"

#include <algorithm>

namespace tw::reverb {

namespace {

enum Scratch : int { kDryL, kDryR, kErL, kErR, kInL, kInR, kMonoR, kScratchCount };

}  // namespace

void TAmbermote::Rebuild(const TReverbParams& p, int rate) {
  const TPrimeTable table(Nearest(110.0 * rate / 360.0));
  const float r = static_cast<float>(rate);

  const int preDelay = PreDelayLength(p, rate);
  for (auto& d : PreDelays) SetDelayIfChanged(d, preDelay);

  lowCut_ = p.HPF != 0.0f;
  highCut_ = p.LPF != 1.0f;
  const double lpf = p.LPF, hpf = p.HPF;
  const float lpfHz = static_cast<float>(lpf * lpf * 19900.0 + 100.0);
  const float hpfHz = static_cast<float>(hpf * hpf * 19900.0 + 100.0);
  Filters[0].SetFilter(TFilter::kLowPass, r, lpfHz);
  Filters[1].SetFilter(TFilter::kLowPass, r, lpfHz);
  Filters[2].SetFilter(TFilter::kHighPass, r, hpfHz);
  Filters[3].SetFilter(TFilter::kHighPass, r, hpfHz);

  SetupLightGroup(Cores, p, rate, table, rng_);
  SetupLightEarly(Cores[9], p, rate, table, rng_);
  erGain_ = p.ERLevel;

  EnsureScratch(kScratchCount);
}

void TAmbermote::Clear() {
  for (auto& c : Cores) c.Clear();
  for (auto& f : Filters) f.Clear();
  for (auto& d : PreDelays) d.Clear();
}

void TAmbermote::Process(float* const* chans, int channels, int frames) {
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

void TAmbermote::ProcessPair(float* L, float* R, int n) {
  float* dryL = Scratch(kDryL);
  float* dryR = Scratch(kDryR);
  float* erL = Scratch(kErL);
  float* erR = Scratch(kErR);
  float* inL = Scratch(kInL);
  float* inR = Scratch(kInR);

  CopyRun(L, dryL, n);
  CopyRun(R, dryR, n);
  PreDelays[0].Process(L, n);
  PreDelays[1].Process(R, n);

  CopyRun(L, erL, n);
  CopyRun(R, erR, n);
  Cores[9].Process2(erL, erR, n);

  CopyRun(L, inL, n);
  CopyRun(R, inR, n);
  Cores[0].Process2(L, R, n);
  Cores[1].ProcessAdd2(inL, inR, L, R, n);
  Cores[2].ProcessAdd2(inL, inR, L, R, n);

  AddScaledRun(erL, erGain_, L, n);
  AddScaledRun(erR, erGain_, R, n);

  if (highCut_) {
    Filters[0].Process(L, n);
    Filters[1].Process(R, n);
  }
  if (lowCut_) {
    Filters[2].Process(L, n);
    Filters[3].Process(R, n);
  }

  const float wet = static_cast<float>(static_cast<double>(WetGain()) * 0.33);
  const float dry = DryGain();
  MixRun(L, wet, dryL, dry, n);
  MixRun(R, wet, dryR, dry, n);
}

}  // namespace tw::reverb
