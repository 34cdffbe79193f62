/*
 * Runs Ambermote on the stereo frame. Rebuild sets a low-pass and a high-pass filter for each
 * channel, then lets SetupLightGroup and SetupLightEarly draw cores 0 to 2 and core 9 from rng_.
 * Late runs the three late cores in parallel on the same input and sums their outputs into L and
 * R. Cut applies the filters directly, in place.
 */
#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"

namespace tw::reverb {

namespace {

enum Scratch : int { kInL, kInR, kScratchCount };

}  // namespace

int TAmbermote::ScratchBuffers() const { return kFrameScratch + kScratchCount; }

void TAmbermote::ReserveLines(int rate, const TPrimeTable& table) {
  ReserveFrame(rate);
  // Only the cores that run get lines: cores 0 to 2 are sized for late all-passes, and core 9 for
  // early ones.
  for (int c = 0; c < 3; ++c) Cores[c].ReserveLines(table.Largest(), MaxLightAllPassLength(rate, table));
  Cores[9].ReserveLines(table.Largest(), MaxLightEarlyAllPassLength(rate, table));
}

void TAmbermote::FreeLines() {
  FreeFrame();
  // Every core frees all four of its lines, including the unused cores 3 to 8.
  for (auto& c : Cores)
    for (int ch = 0; ch < 4; ++ch) c.FreeLine(ch);
}

void TAmbermote::Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const float r = static_cast<float>(rate);
  RebuildFrame(p, rate, build);
  for (int k = 0; k < 2; ++k) {
    Filters[k].SetFilter(TFilter::kLowPass, r, CutoffHz(p.LPF, 19900));
    Filters[k + 2].SetFilter(TFilter::kHighPass, r, CutoffHz(p.HPF, 19900));
  }
  SetupLightGroup(Cores, p, rate, table, rng_, build);
  SetupLightEarly(Cores[9], p, rate, table, rng_, build);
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
  // Core 0 overwrites L and R. Cores 1 and 2 therefore read the saved input and add their output
  // into L and R.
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
