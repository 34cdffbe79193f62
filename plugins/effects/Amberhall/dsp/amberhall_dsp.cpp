/*
 * Builds and runs the late and early stages of Amberhall on top of the stereo frame, which
 * supplies the pre-delay, the scratch buffers and the order of calls. ReserveLines sizes every
 * line up front. Rebuild then draws each core's and diffuser's shape from rng_ in a fixed order,
 * so one seed always gives the same room. Late sends the input through three core groups with
 * their diffusers, sums the groups, and diffuses the sum once more. Cut applies the optional
 * high-cut and low-cut.
 */
#include "plugins/effects/Amberhall/dsp/amberhall_dsp.h"

namespace tw::reverb {

namespace {

// Six buffers used by Late and Cut, numbered after the frame's own kFrameScratch.
enum Scratch : int { kInL, kInR, kTmpL, kTmpR, kAccL, kAccR, kScratchCount };

// The order in which diffusers draw from rng_: final left, final right, group left, group right.
// Reordering it gives each all-pass a different length for the same seed.
constexpr int kDiffuserOrder[12] = {0, 4, 8, 2, 6, 10, 1, 5, 9, 3, 7, 11};

}  // namespace

int TAmberhall::ScratchBuffers() const { return kFrameScratch + kScratchCount; }

void TAmberhall::ReserveLines(int rate, const TPrimeTable& table) {
  ReserveFrame(rate);
  // Each core's lines must hold the longest delay the prime table can give.
  for (auto& c : Cores) c.ReserveLines(table.Largest());
  for (auto& a : AllPasses) a.Reserve(MaxDiffuserLength(rate));
}

void TAmberhall::FreeLines() {
  FreeFrame();
  for (auto& c : Cores) {
    c.FreeLine(0);
    c.FreeLine(1);
  }
  for (auto& a : AllPasses) a.FreeLine();
}

void TAmberhall::Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) {
  const float r = static_cast<float>(rate);
  RebuildFrame(p, rate, build);
  for (int k = 0; k < 2; ++k) {
    Filters[k].SetCutoff(r, CutoffHz(p.LPF, 9800));
    Filters[k + 2].SetCutoff(r, CutoffHz(p.HPF, 9800));
  }

  const double T = DecayTime(p);
  TCoreSetup s;
  s.rate = r;
  s.unitTap = false;
  s.F = CutoffHz(p.HiFreq, 9800);
  s.k = p.HiRatio;
  s.t = 0.0f;
  s.r = 1.0f;
  s.m = static_cast<float>(p.Density * 8.0 + 2.0);
  s.mayAllocate = build.mayAllocate;
  const double c1x = p.Curb1X, c1y = p.Curb1Y, c2y = p.Curb2Y;
  // Core i of every group gets scales[i] and decays[i]. For example, with Curb1X 0.5, Curb1Y 0.25,
  // Curb2Y 0.125 and T 2, the scales are 1, 0.5 and about 0.167, and the decays are 1, about 0.333
  // and 2.
  const float scales[3] = {1.0f, static_cast<float>(c1y / (1.0 - c1x)), static_cast<float>(c2y / (1.0 - c1y))};
  const float decays[3] = {static_cast<float>(T * c1y / (1.0 - c1x)), static_cast<float>(T * c2y / (1.0 - c1y)),
                           static_cast<float>(T)};
  // The draws run core 0 to core 8, each taking a size, then a spread, then whatever Setup draws,
  // so rng_ reaches core 9 and the diffusers in the same state each time.
  for (int g = 0; g < 3; ++g) {
    for (int i = 0; i < 3; ++i) {
      s.u = DrawSize(rng_, p);
      s.o = DrawStereoSpread(rng_, p);
      s.scale = scales[i];
      s.v = decays[i];
      build.Need(Cores[3 * g + i].Setup(s, table, rng_));
    }
  }

  // The early reflections: no feedback, no damping, a unit first tap.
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
  // ERDensity 0.5 gives 8.
  er.m = static_cast<float>(p.ERDensity * 4.0 + 6.0);
  er.h = 0.0f;
  er.g = static_cast<float>(p.Spread * 2.0);
  er.mayAllocate = build.mayAllocate;
  build.Need(Cores[9].SetupStereo(er, table, rng_));

  const double H = DiffuserBase(p, rate);
  for (int k : kDiffuserOrder) DrawDiffuser(rng_, AllPasses[k], H, p, build);
}

void TAmberhall::Clear() {
  for (auto& c : Cores) c.Clear();
  for (auto& a : AllPasses) a.Clear();
  for (auto& f : Filters) f.Clear();
  for (auto& d : PreDelays) d.Clear();
}

void TAmberhall::Late(float* L, float* R, int n) {
  float* inL = Scratch(kFrameScratch + kInL);
  float* inR = Scratch(kFrameScratch + kInR);
  float* tmpL = Scratch(kFrameScratch + kTmpL);
  float* tmpR = Scratch(kFrameScratch + kTmpR);
  float* accL = Scratch(kFrameScratch + kAccL);
  float* accR = Scratch(kFrameScratch + kAccR);

  // Group 0 overwrites L and R in place, so the input is kept in inL and inR for the other eight
  // cores.
  CopyRun(L, inL, n);
  CopyRun(R, inR, n);

  // Core c of a group on a fresh copy of the input, added into (outL, outR).
  auto addCore = [&](int c, float* outL, float* outR) {
    CopyRun(inL, tmpL, n);
    CopyRun(inR, tmpR, n);
    Cores[c].Process2(tmpL, tmpR, n);
    AddRun(tmpL, outL, n);
    AddRun(tmpR, outR, n);
  };

  // Group 0 works in place on L, R.
  Cores[0].Process2(L, R, n);
  addCore(1, L, R);
  addCore(2, L, R);
  AllPasses[1].Process(L, n);
  AllPasses[3].Process(R, n);

  // Groups 1 and 2 through an accumulator each.
  for (int g = 1; g <= 2; ++g) {
    CopyRun(inL, accL, n);
    CopyRun(inR, accR, n);
    Cores[3 * g].Process2(accL, accR, n);
    addCore(3 * g + 1, accL, accR);
    addCore(3 * g + 2, accL, accR);
    AllPasses[1 + 4 * g].Process(accL, n);
    AllPasses[3 + 4 * g].Process(accR, n);
    AddRun(accL, L, n);
    AddRun(accR, R, n);
  }

  // Each channel's three final diffusers run in series on the summed groups.
  for (int k : {0, 4, 8}) AllPasses[k].Process(L, n);
  for (int k : {2, 6, 10}) AllPasses[k].Process(R, n);
}

void TAmberhall::Cut(float* L, float* R, int n) {
  if (highCut_) {
    Filters[0].Process(L, n);
    Filters[1].Process(R, n);
  }
  if (lowCut_) {
    float* tmpL = Scratch(kFrameScratch + kTmpL);
    float* tmpR = Scratch(kFrameScratch + kTmpR);
    // A low-pass at the HPF cutoff feeds tmpL and tmpR. Subtracting it from the signal leaves only
    // the part above that cutoff.
    Filters[2].ProcessTo(L, tmpL, n);
    Filters[3].ProcessTo(R, tmpR, n);
    for (int i = 0; i < n; ++i) L[i] -= tmpL[i];
    for (int i = 0; i < n; ++i) R[i] -= tmpR[i];
  }
}

}  // namespace tw::reverb
