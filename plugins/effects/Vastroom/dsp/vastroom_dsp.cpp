/*
 * Builds and runs ten modulated stereo cores, one for each pair of main channels. Each core reads
 * both of its channels and adds into both of them. A core's size, decay and level follow the room
 * distance factor of its pair. Reseeded gives every core a modulation generator of its own.
 */
#include "plugins/effects/Vastroom/dsp/vastroom_dsp.h"

#include <algorithm>
#include <cmath>

namespace tw::reverb {

void TVastroom::ReserveCores(int rate, const TPrimeTable& table) {
  for (auto& c : Cores) c.ReserveLines(table.Largest(), MaxRoomAllPassLength(rate, table));
}

void TVastroom::FreeCores() {
  for (auto& c : Cores)
    for (int ch = 0; ch < 4; ++ch) c.FreeLine(ch);
}

void TVastroom::BuildCores(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const double T = DecayTime(p);
  const int depth = Nearest(static_cast<double>(rate) * 2.0 * p.Spread / 360.0 * 0.25);
  TCoreSetup s;
  s.rate = static_cast<float>(rate);
  s.unitTap = false;
  s.diffGain = 1.0f;
  s.scale = 0.25f;
  s.F = CutoffHz(p.HiFreq, 9800);
  s.k = p.HiRatio;
  s.t = 0.0f;
  s.m = static_cast<float>(p.Density * 12.0 + 8.0);
  s.mayAllocate = build.mayAllocate;
  for (int c = 0; c < 10; ++c) {
    const double e = RoomDistanceFactor(kPairs[c][0], kPairs[c][1], p.Spread);
    const double u = DrawSize(rng_, p);
    s.o = DrawRoomSpread(rng_);
    s.u = static_cast<float>(std::sqrt(e) * u);
    s.v = static_cast<float>(T * e);
    s.r = static_cast<float>(0.125 / e);
    build.Need(Cores[c].Setup(s, table, rng_));
    Cores[c].ModDepth = std::min(depth, Cores[c].Len[0] / 2);
  }
}

void TVastroom::Reseeded() {
  // Each core modulates from a generator of its own, seeded from the clock's
  // value, so no generator is drawn from by two threads.
  const uint32_t seed = rng_.Seed();
  for (int c = 0; c < 10; ++c) Cores[c].Rng.SetSeed(seed + static_cast<uint32_t>(c) * 0x9E3779B9u);
}

void TVastroom::ClearCores() {
  for (auto& c : Cores) c.Clear();
}

void TVastroom::RunCores(float* const* in, float* const* out, int n) {
  for (int c = 0; c < 10; ++c) {
    const int a = kMainChannelIndex[kPairs[c][0]];
    const int b = kMainChannelIndex[kPairs[c][1]];
    Cores[c].ProcessAdd2(in[a], in[b], out[a], out[b], n);
  }
}

}  // namespace tw::reverb
