/*
 * Sets up, clears, frees and runs the 25 mono cores of a five-by-five grid of main channels. Core
 * 5·i + j reads main channel i and adds into main channel j. Each core's size, decay and level
 * follow the room distance factor of its channel pair.
 */
#include "plugins/effects/Vastbase/dsp/vastbase_dsp.h"

#include <cmath>

namespace tw::reverb {

void TVastbase::ReserveCores(int /*rate*/, const TPrimeTable& table) {
  for (auto& c : Cores) c.ReserveLine(table.Largest());
}

void TVastbase::FreeCores() {
  for (auto& c : Cores) c.FreeLine();
}

void TVastbase::BuildCores(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const double T = DecayTime(p);
  TCoreSetup s;
  s.rate = static_cast<float>(rate);
  s.F = CutoffHz(p.HiFreq, 9800);
  s.k = p.HiRatio;
  s.m = static_cast<float>(p.Density * 12.0 + 8.0);
  s.mayAllocate = build.mayAllocate;
  for (int i = 0; i < kMainChannels; ++i) {
    for (int j = 0; j < kMainChannels; ++j) {
      const double e = RoomDistanceFactor(i, j, p.Spread);
      const double u = DrawSize(rng_, p);
      // Each core draws from rng_ in row order, so one seed always builds the same cores.
      DrawRoomSpread(rng_);  // drawn for the order only: a mono core has no spread
      s.unitTap = i == j;
      // Size grows with the square root of the distance factor and decay grows in step with it,
      // while the level scale falls as its inverse.
      s.u = static_cast<float>(std::sqrt(e) * u);
      s.v = static_cast<float>(T * e);
      s.scale = static_cast<float>(0.125 / e);
      build.Need(Cores[5 * i + j].Setup(s, table, rng_));
    }
  }
}

void TVastbase::ClearCores() {
  for (auto& c : Cores) c.Clear();
}

void TVastbase::RunCores(float* const* in, float* const* out, int n) {
  for (int i = 0; i < kMainChannels; ++i)
    for (int j = 0; j < kMainChannels; ++j)
      Cores[5 * i + j].ProcessAdd(in[kMainChannelIndex[i]], out[kMainChannelIndex[j]], n);
}

}  // namespace tw::reverb
