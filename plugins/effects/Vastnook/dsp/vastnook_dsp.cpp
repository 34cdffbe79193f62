/*
 * Splits 5.1 or 6.1 input into eight virtual signals, pre-delays each one, and runs them as four
 * stereo pairs. Each pair goes through a group of three late cores, then through optional high and
 * low cuts. The pairs are then mixed back onto L, R, Ls and Rs. Rebuild sets the delays, filters
 * and cores from the parameters. Process cuts a block into pieces of at most kReverbChunk frames,
 * which ProcessChunk handles with the scratch buffers. C, LFE and Cs only receive the dry gain.
 */
#include "plugins/effects/Vastnook/dsp/vastnook_dsp.h"

#include <algorithm>

namespace tw::reverb {

namespace {

// Scratch: the eight virtual signals, then the input copies of one pair.
constexpr int kVirtual = 0;
// Scratch buffers 8 and 9 keep a pair's input, because the first core of a group writes over a and
// b before the other two cores read the input.
constexpr int kInL = 8;
constexpr int kInR = 9;
constexpr int kScratchCount = 10;

enum Channel : int { kL = 0, kR = 1, kC = 2, kLfe = 3, kLs = 4, kRs = 5, kCs = 6 };

}  // namespace

int TVastnook::ScratchBuffers() const { return kScratchCount; }

void TVastnook::ReserveLines(int rate, const TPrimeTable& table) {
  for (auto& d : PreDelays) d.Reserve(MaxPreDelayLength(rate));
  for (auto& c : Cores) c.ReserveLines(table.Largest(), MaxLightAllPassLength(rate, table));
}

void TVastnook::FreeLines() {
  for (auto& d : PreDelays) d.FreeLine();
  for (auto& c : Cores)
    for (int ch = 0; ch < 4; ++ch) c.FreeLine(ch);
}

void TVastnook::Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const float r = static_cast<float>(rate);

  const int preDelay = PreDelayLength(p, rate);
  for (auto& d : PreDelays) SetDelayIfChanged(d, preDelay, build);

  // A cut runs only when it is off its neutral value: an HPF of 0 or an LPF of 1 skips that
  // filter.
  lowCut_ = p.HPF != 0.0f;
  highCut_ = p.LPF != 1.0f;
  const float lpfHz = CutoffHz(p.LPF, 19900);
  const float hpfHz = CutoffHz(p.HPF, 19900);
  for (int w = 0; w < 8; ++w) {
    HighCuts[w].SetFilter(TFilter::kLowPass, r, lpfHz);
    LowCuts[w].SetFilter(TFilter::kHighPass, r, hpfHz);
  }

  for (int g = 0; g < 4; ++g) SetupLightGroup(Cores + 3 * g, p, rate, table, rng_, build);
}

void TVastnook::Clear() {
  for (auto& c : Cores) c.Clear();
  for (auto& d : PreDelays) d.Clear();
  for (auto& f : HighCuts) f.Clear();
  for (auto& f : LowCuts) f.Clear();
}

void TVastnook::Process(float* const* chans, int channels, int frames) {
  for (int off = 0; off < frames; off += kReverbChunk) {
    const int n = std::min(kReverbChunk, frames - off);
    // Seven entries cover the largest channel count that Accepts allows.
    float* part[7];
    for (int c = 0; c < channels; ++c) part[c] = chans[c] + off;
    ProcessChunk(part, channels, n);
  }
}

void TVastnook::ProcessChunk(float* const* chans, int channels, int n) {
  float* w[8];
  for (int v = 0; v < 8; ++v) w[v] = Scratch(kVirtual + v);
  const float* L = chans[kL];
  const float* R = chans[kR];
  const float* C = chans[kC];
  for (int i = 0; i < n; ++i) {
    // w0 and w1 form the front pair, w2 and w3 the rear pair, w4 and w5 the left side pair and w6
    // and w7 the right side pair, so the centre feeds every front and side signal at half level.
    const float front = 0.5f * C[i];
    w[0][i] = L[i] + front;
    w[1][i] = R[i] + front;
    w[4][i] = L[i] + front;
    w[6][i] = R[i] + front;
  }
  CopyRun(chans[kLs], w[2], n);
  CopyRun(chans[kRs], w[3], n);
  CopyRun(chans[kLs], w[5], n);
  CopyRun(chans[kRs], w[7], n);
  // With seven channels, the back centre joins each rear and side surround signal at half level.
  if (channels == 7) {
    const float* Cs = chans[kCs];
    for (int v : {2, 3, 5, 7})
      for (int i = 0; i < n; ++i) w[v][i] += 0.5f * Cs[i];
  }
  for (int v = 0; v < 8; ++v) PreDelays[v].Process(w[v], n);

  float* inL = Scratch(kInL);
  float* inR = Scratch(kInR);
  for (int j = 0; j < 4; ++j) {
    float* a = w[2 * j];
    float* b = w[2 * j + 1];
    CopyRun(a, inL, n);
    CopyRun(b, inR, n);
    // Process2 replaces a and b with the first core's output, and the other two cores add theirs
    // on top from the saved copies.
    Cores[3 * j].Process2(a, b, n);
    Cores[3 * j + 1].ProcessAdd2(inL, inR, a, b, n);
    Cores[3 * j + 2].ProcessAdd2(inL, inR, a, b, n);
    if (highCut_) {
      HighCuts[2 * j].Process(a, n);
      HighCuts[2 * j + 1].Process(b, n);
    }
    if (lowCut_) {
      LowCuts[2 * j].Process(a, n);
      LowCuts[2 * j + 1].Process(b, n);
    }
  }

  // Each output sums two wet signals from different pairs, so the wet gain is quartered; for
  // example, a WetGain of 1 gives 0.25 per signal.
  const float wet = static_cast<float>(static_cast<double>(WetGain()) * 0.25);
  const float dry = DryGain();
  const struct {
    int channel, a, b;
  } outputs[4] = {{kL, 0, 4}, {kR, 1, 6}, {kLs, 2, 5}, {kRs, 3, 7}};
  for (const auto& o : outputs) {
    float* ch = chans[o.channel];
    for (int i = 0; i < n; ++i) ch[i] = ch[i] * dry + (w[o.a][i] + w[o.b][i]) * wet;
  }
  // C and LFE carry no reverb, so they are only scaled by the dry gain.
  for (int c : {static_cast<int>(kC), static_cast<int>(kLfe)}) ScaleRun(chans[c], dry, n);
  if (channels == 7) ScaleRun(chans[kCs], dry, n);
}

}  // namespace tw::reverb
