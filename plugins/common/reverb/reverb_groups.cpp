/*
 * Fills a TCoreSetup from the parameters and the generator for the late-core group and the
 * early-reflection core that the light libraries share, and folds each core's fit result into
 * build. It also bounds the all-pass lengths that reservation must allow for, and gives the
 * surround reverbs their speaker distances.
 */
#include "plugins/common/reverb/reverb_groups.h"

#include <cmath>

namespace tw::reverb {

namespace {

// Positions of L, R, C, Ls and Rs in kMainChannels order, with x to the right and y to the back;
// the centre sits furthest forward.
constexpr double kSpeakerX[kMainChannels] = {-0.86, 0.86, 0.0, -0.86, 0.86};
constexpr double kSpeakerY[kMainChannels] = {-0.5, -0.5, -1.0, 0.5, 0.5};

}  // namespace

void SetupLightGroup(TStereoReverb32_Diff* cores, const TReverbParams& p, int rate, const TPrimeTable& table,
                     TReverbRandom& rng, TBuild& build) {
  const double T = DecayTime(p);
  TCoreSetup s;
  s.rate = static_cast<float>(rate);
  s.unitTap = false;
  s.diffGain = static_cast<float>(p.Diffusion * 0.5);
  s.F = CutoffHz(p.HiFreq, 19900);
  s.k = p.HiRatio;
  s.t = 0.0f;
  s.r = 1.0f;
  s.m = static_cast<float>(p.Density * 16.0 + 2.0);
  s.mayAllocate = build.mayAllocate;
  const double c1x = p.Curb1X, c1y = p.Curb1Y, c2x = p.Curb2X, c2y = p.Curb2Y;
  // Scales and decays are offset by one core. Core 0 takes scale 2 with Curb1's decay, core 1
  // takes Curb1's scale with Curb2's decay, and core 2 takes Curb2's scale with the full T.
  // Defaults give 0.4/0.8 = 0.5 and 0.15/0.5 = 0.3, so with T at 4.02 s the scales are 2, 1.0 and
  // 0.6, and the decays 2.01, 1.206 and 4.02.
  const float scales[3] = {2.0f, static_cast<float>(2.0 * c1y / (1.0 - c1x)),
                           static_cast<float>(2.0 * c2y / (1.0 - c2x))};
  const float decays[3] = {static_cast<float>(T * c1y / (1.0 - c1x)), static_cast<float>(T * c2y / (1.0 - c2x)),
                           static_cast<float>(T)};
  // Each core takes its own size and spread draws, in that order, just before its set-up; a core
  // that fails to fit clears build.ok, but the loop still sets up the rest.
  for (int i = 0; i < 3; ++i) {
    s.u = DrawSize(rng, p);
    s.o = DrawStereoSpread(rng, p);
    s.scale = scales[i];
    s.v = decays[i];
    build.Need(cores[i].Setup(s, table, rng));
  }
}

void SetupLightEarly(TStereoReverb32_Diff& core, const TReverbParams& p, int rate, const TPrimeTable& table,
                     TReverbRandom& rng, TBuild& build) {
  TCoreSetup er;
  er.rate = static_cast<float>(rate);
  er.unitTap = true;
  er.F = 9900.0f;
  er.k = 1.0f;
  er.o = 0.0f;
  er.u = DrawSize(rng, p);
  er.v = DecayTime(p);
  er.t = 0.0f;
  er.r = 0.0f;
  er.m = static_cast<float>(p.ERDensity * 4.0 + 6.0);
  er.h = 0.0f;
  er.g = static_cast<float>(p.Spread * 2.0);
  er.mayAllocate = build.mayAllocate;
  build.Need(core.SetupStereo(er, table, rng));
}

int MaxLightAllPassLength(int rate, const TPrimeTable& table) {
  // At 48000 Hz: 48000·11/360 = 1466.67, rounded to 1467, and the next listed prime above it is
  // 1471.
  return table.NextPrime(Nearest(rate * 110.0 * 0.1 / 360.0));
}

int MaxLightEarlyAllPassLength(int rate, const TPrimeTable& table) {
  return table.NextPrime(Nearest(rate * 110.0 * 0.5 / 360.0));
}

int MaxRoomAllPassLength(int rate, const TPrimeTable& table) {
  return table.NextPrime(Nearest(rate * 110.0 * std::sqrt(2.0) * 0.1 / 360.0));
}

double RoomDistanceFactor(int a, int b, float spread) {
  double d = 0.5;
  if (a != b) {
    const double dx = kSpeakerX[a] - kSpeakerX[b];
    const double dy = kSpeakerY[a] - kSpeakerY[b];
    d = std::sqrt(dx * dx + dy * dy);
  }
  // Spread 0 gives 1 for every pair; at Spread 0.5, L to R (d = 1.72) gives about 1.31, and a
  // channel to itself about 0.71.
  return std::pow(d, static_cast<double>(spread));
}

}  // namespace tw::reverb
