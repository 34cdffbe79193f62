#include "plugins/effects/Amberhall/dsp/amberhall_dsp.h"

#include <algorithm>

namespace tw::reverb {

namespace {

enum Scratch : int { kDryL, kDryR, kErL, kErR, kInL, kInR, kTmpL, kTmpR, kAccL, kAccR, kMonoR, kScratchCount };

constexpr int kDiffuserOrder[12] = {0, 4, 8, 2, 6, 10, 1, 5, 9, 3, 7, 11};

}  // namespace

void TAmberhall::Rebuild(const TReverbParams& p, int rate) {
  const TPrimeTable table(Nearest(110.0 * rate / 360.0));
  const float r = static_cast<float>(rate);

  const int preDelay = PreDelayLength(p, rate);
  for (auto& d : PreDelays) SetDelayIfChanged(d, preDelay);

  lowCut_ = p.HPF != 0.0f;
  highCut_ = p.LPF != 1.0f;
  const double lpf = p.LPF, hpf = p.HPF;
  Filters[0].SetCutoff(r, static_cast<float>(lpf * lpf * 9800.0 + 100.0));
  Filters[1].SetCutoff(r, static_cast<float>(lpf * lpf * 9800.0 + 100.0));
  Filters[2].SetCutoff(r, static_cast<float>(hpf * hpf * 9800.0 + 100.0));
  Filters[3].SetCutoff(r, static_cast<float>(hpf * hpf * 9800.0 + 100.0));

  const double T = DecayTime(p);
  const double hiFreq = p.HiFreq;
  TCoreSetup s;
  s.rate = r;
  s.unitTap = false;
  s.F = static_cast<float>(hiFreq * hiFreq * 9800.0 + 100.0);
  s.k = p.HiRatio;
  s.t = 0.0f;
  s.r = 1.0f;
  s.m = static_cast<float>(p.Density * 8.0 + 2.0);
  const double c1x = p.Curb1X, c1y = p.Curb1Y, c2y = p.Curb2Y;
  const float scales[3] = {1.0f, static_cast<float>(c1y / (1.0 - c1x)), static_cast<float>(c2y / (1.0 - c1y))};
  const float decays[3] = {static_cast<float>(T * c1y / (1.0 - c1x)), static_cast<float>(T * c2y / (1.0 - c1y)),
                           static_cast<float>(T)};
  for (int g = 0; g < 3; ++g) {
    for (int i = 0; i < 3; ++i) {
      s.u = DrawSize(rng_, p);
      s.o = DrawStereoSpread(rng_, p);
      s.scale = scales[i];
      s.v = decays[i];
      Cores[3 * g + i].Setup(s, table, rng_);
    }
  }

  TCoreSetup er;
  er.rate = r;
  er.unitTap = true;
  er.F = 9900.0f;
  er.k = 1.0f;
  er.o = 0.0f;
  er.u = DrawSize(rng_, p);
  er.v = static_cast<float>(T);
  er.t = 0.0f;
  er.r = 0.0f;
  er.m = static_cast<float>(p.ERDensity * 4.0 + 6.0);
  er.h = 0.0f;
  er.g = static_cast<float>(p.Spread * 2.0);
  Cores[9].SetupStereo(er, table, rng_);

  erGain_ = p.ERLevel;

  const double H = DiffuserBase(p, rate);
  for (int k : kDiffuserOrder) DrawDiffuser(rng_, AllPasses[k], H, p);

  EnsureScratch(kScratchCount);
}

void TAmberhall::Clear() {
  for (auto& c : Cores) c.Clear();
  for (auto& a : AllPasses) a.Clear();
  for (auto& f : Filters) f.Clear();
  for (auto& d : PreDelays) d.Clear();
}

void TAmberhall::Process(float* const* chans, int channels, int frames) {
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

void TAmberhall::ProcessPair(float* L, float* R, int n) {
  float* dryL = Scratch(kDryL);
  float* dryR = Scratch(kDryR);
  float* erL = Scratch(kErL);
  float* erR = Scratch(kErR);
  float* inL = Scratch(kInL);
  float* inR = Scratch(kInR);
  float* tmpL = Scratch(kTmpL);
  float* tmpR = Scratch(kTmpR);
  float* accL = Scratch(kAccL);
  float* accR = Scratch(kAccR);

  CopyRun(L, dryL, n);
  CopyRun(R, dryR, n);
  PreDelays[0].Process(L, n);
  PreDelays[1].Process(R, n);

  CopyRun(L, erL, n);
  CopyRun(R, erR, n);
  Cores[9].Process2(erL, erR, n);

  CopyRun(L, inL, n);
  CopyRun(R, inR, n);

  // Group 0 works in place on L, R.
  Cores[0].Process2(L, R, n);
  for (int c = 1; c <= 2; ++c) {
    CopyRun(inL, tmpL, n);
    CopyRun(inR, tmpR, n);
    Cores[c].Process2(tmpL, tmpR, n);
    AddRun(tmpL, L, n);
    AddRun(tmpR, R, n);
  }
  AllPasses[1].Process(L, n);
  AllPasses[3].Process(R, n);

  // Groups 1 and 2 through an accumulator each.
  for (int g = 1; g <= 2; ++g) {
    CopyRun(inL, accL, n);
    CopyRun(inR, accR, n);
    Cores[3 * g].Process2(accL, accR, n);
    for (int c = 3 * g + 1; c <= 3 * g + 2; ++c) {
      CopyRun(inL, tmpL, n);
      CopyRun(inR, tmpR, n);
      Cores[c].Process2(tmpL, tmpR, n);
      AddRun(tmpL, accL, n);
      AddRun(tmpR, accR, n);
    }
    AllPasses[1 + 4 * g].Process(accL, n);
    AllPasses[3 + 4 * g].Process(accR, n);
    AddRun(accL, L, n);
    AddRun(accR, R, n);
  }

  for (int k : {0, 4, 8}) AllPasses[k].Process(L, n);
  for (int k : {2, 6, 10}) AllPasses[k].Process(R, n);

  AddScaledRun(erL, erGain_, L, n);
  AddScaledRun(erR, erGain_, R, n);

  if (highCut_) {
    Filters[0].Process(L, n);
    Filters[1].Process(R, n);
  }
  if (lowCut_) {
    Filters[2].ProcessTo(L, tmpL, n);
    Filters[3].ProcessTo(R, tmpR, n);
    for (int i = 0; i < n; ++i) L[i] -= tmpL[i];
    for (int i = 0; i < n; ++i) R[i] -= tmpR[i];
  }

  const float wet = static_cast<float>(static_cast<double>(WetGain()) * 0.33);
  const float dry = DryGain();
  MixRun(L, wet, dryL, dry, n);
  MixRun(R, wet, dryR, dry, n);
}

}  // namespace tw::reverb
