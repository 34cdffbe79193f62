/*
 * Implements the six-channel room frame around abstract cores. Lines are reserved and freed
 * together with the cores' lines. Rebuild sets the pre-delays, the filter switches and their
 * cutoffs, then lets the cores draw from the generator, then draws the diffusers. Because of that
 * order, moving a step in Rebuild changes which draws the cores and the diffusers get, and so
 * changes the reverb a given seed makes. Process cuts a block into chunks, and each chunk runs
 * through pre-delay, cores, diffusers, filters, the centre scaling and the final mix.
 */
#include "plugins/common/reverb/room_reverb.h"

#include <algorithm>

namespace tw::reverb {

namespace {

// Scratch: six outputs and one copy for the low-cut.
constexpr int kOutputs = 0;
constexpr int kLowCutCopy = 6;
// Slots kOutputs + 0 … 5 and kLowCutCopy (6) give seven slots, the count ScratchBuffers reports.
constexpr int kScratchCount = 7;

}  // namespace

int TRoomReverb::ScratchBuffers() const { return kScratchCount; }

void TRoomReverb::ReserveLines(int rate, const TPrimeTable& table) {
  for (auto& d : PreDelays) d.Reserve(MaxPreDelayLength(rate));
  for (auto& a : AllPasses) a.Reserve(MaxDiffuserLength(rate));
  ReserveCores(rate, table);
}

void TRoomReverb::FreeLines() {
  for (auto& d : PreDelays) d.FreeLine();
  for (auto& a : AllPasses) a.FreeLine();
  FreeCores();
}

void TRoomReverb::Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const float r = static_cast<float>(rate);

  const int preDelay = PreDelayLength(p, rate);
  for (auto& d : PreDelays) SetDelayIfChanged(d, preDelay, build);

  // A cut is on unless its parameter sits at its neutral value: HPF 0 or LPF 1.
  lowCut_ = p.HPF != 0.0f;
  highCut_ = p.LPF != 1.0f;
  for (int k = 0; k < kMainChannels; ++k) {
    Filters[k].SetCutoff(r, CutoffHz(p.LPF, 9800));
    Filters[k + 5].SetCutoff(r, CutoffHz(p.HPF, 9800));
  }

  BuildCores(p, rate, table, build);

  const double H = DiffuserBase(p, rate);
  for (int k = 0; k < kMainChannels; ++k)
    for (int j = k; j < 15; j += 5) DrawDiffuser(rng_, AllPasses[j], H, p, build);

  centreGain_ = p.ERDensity;
}

void TRoomReverb::Clear() {
  ClearCores();
  for (auto& d : PreDelays) d.Clear();
  for (auto& f : Filters) f.Clear();
  for (auto& a : AllPasses) a.Clear();
}

void TRoomReverb::Process(float* const* chans, int /*channels*/, int frames) {
  for (int off = 0; off < frames; off += kReverbChunk) {
    const int n = std::min(kReverbChunk, frames - off);
    float* part[6];
    for (int c = 0; c < 6; ++c) part[c] = chans[c] + off;
    ProcessChunk(part, n);
  }
}

void TRoomReverb::ProcessChunk(float* const* chans, int n) {
  float* out[6];
  for (int c = 0; c < 6; ++c) {
    PreDelays[c].Process(chans[c], n);
    out[c] = Scratch(kOutputs + c);
    // Zeroed because RunCores adds into the outputs rather than writing them.
    std::fill(out[c], out[c] + n, 0.0f);
  }
  RunCores(chans, out, n);

  float* copy = Scratch(kLowCutCopy);
  for (int k = 0; k < kMainChannels; ++k) {
    float* o = out[kMainChannelIndex[k]];
    for (int j = k; j < 15; j += 5) AllPasses[j].Process(o, n);
    if (highCut_) Filters[k].Process(o, n);
    if (lowCut_) {
      // The low-cut is the signal minus its low-pass: the low-pass result goes to the copy and is
      // subtracted, leaving the part above the cutoff.
      Filters[k + 5].ProcessTo(o, copy, n);
      for (int i = 0; i < n; ++i) o[i] -= copy[i];
    }
  }
  // Centre Level scales only the wet centre output after its diffusers and filters; the dry centre
  // is mixed unscaled.
  ScaleRun(out[kMainChannelIndex[2]], centreGain_, n);

  const float wet = static_cast<float>(static_cast<double>(WetGain()) * 1.5);
  const float dry = DryGain();
  for (int c = 0; c < 6; ++c) MixRun(chans[c], dry, out[c], wet, n);
}

}  // namespace tw::reverb
