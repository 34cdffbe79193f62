/*
 * Carries out the recalculation that every reverb library shares, plus the small formulas it draws
 * on. Recalculate stores the gains, makes sure memory is reserved for the rate, and seeds the
 * generator from Color, so the library's Rebuild draws the same values for the same settings. It
 * then re-seeds from the clock. Reserve grows the prime table, scratch buffers and lines only for
 * a larger rate. The run helpers work on plain sample arrays.
 */
#include "plugins/common/reverb/reverb_dsp.h"

#include <chrono>
#include <cmath>

namespace tw::reverb {

// Milliseconds of the steady clock truncated to 32 bits, so the value wraps around; it is the
// default re-seed clock.
uint32_t MillisecondClock() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The gains are stored before any check, so even a failed call leaves the hold path with the new
// dry gain. builtRate_ is zeroed first so that Built reads false while the lines are rebuilt.
bool TReverbDsp::Recalculate(const TReverbParams& p, int rate, bool mayAllocate) {
  // The gains need no rate: the hold path uses the block's dry gain from the
  // start.
  const TReverbGains gains = ReverbGains(p);
  wet_.store(gains.wet, std::memory_order_relaxed);
  dry_.store(gains.dry, std::memory_order_relaxed);
  builtRate_.store(0);
  if (!UsableReverbRate(rate)) return false;
  if (rate > reservedRate_) {
    if (!mayAllocate) return false;
    Reserve(rate);
  }
  // The table was made for the reserved rate; Limit narrows it to this rate's bound without
  // allocating.
  table_.Limit(PrimeBound(rate));
  // Seeding from Color makes every draw in Rebuild repeat for equal settings; the clock seed that
  // follows frees the draws after it.
  rng_.SetSeed(ColorSeed(p));
  TBuild build{mayAllocate, true};
  Rebuild(p, rate, table_, build);
  rng_.SetSeed(clock_());
  Reseeded();
  if (build.ok) builtRate_.store(rate);
  return build.ok;
}

void TReverbDsp::Reserve(int rate) {
  // Only a larger usable rate does anything, so memory only grows; reservedRate_ is set last,
  // after every line has been reserved.
  if (!UsableReverbRate(rate) || rate <= reservedRate_) return;
  table_ = TPrimeTable(PrimeBound(rate));
  const size_t scratch = static_cast<size_t>(ScratchBuffers()) * kReverbChunk;
  if (scratch_.size() < scratch) scratch_.assign(scratch, 0.0f);
  ReserveLines(rate, table_);
  reservedRate_ = rate;
}

void TReverbDsp::ApplyDryGain(float* const* chans, int channels, int frames) const {
  if (chans == nullptr || frames < 1) return;
  const float dry = DryGain();
  // The dry gain is read once, so every channel of one call gets the same value even if a
  // recalculation stores a new one meanwhile; null channels are skipped.
  for (int c = 0; c < channels; ++c)
    if (chans[c] != nullptr) ScaleRun(chans[c], dry, frames);
}

int PreDelayLength(const TReverbParams& p, int rate) {
  const double v = p.PreDelay;
  // Example: PreDelay 0.1 at 48000 Hz gives 2.99 ms, which is 143.52 and so 144 samples.
  return Nearest((v * v * 199.0 + 1.0) * rate / 1000.0);
}

uint32_t ColorSeed(const TReverbParams& p) {
  // Color 0.5 gives seed 0; below it the product is negative and the cast wraps it into the upper
  // half of the 32-bit range.
  return static_cast<uint32_t>(Nearest((static_cast<double>(p.Color) - 0.5) * 65535.0 * 65536.0));
}

float CutoffHz(float v, double span) {
  const double x = v;
  return static_cast<float>(x * x * span + 100.0);
}

float DecayTime(const TReverbParams& p) { return static_cast<float>(9.8 * p.RevTime + 0.1); }

float DrawSize(TReverbRandom& rng, const TReverbParams& p) {
  return static_cast<float>(rng.Random(20000) / 1000.0 + p.Size * 80.0 + 10.0);
}

float DrawStereoSpread(TReverbRandom& rng, const TReverbParams& p) {
  const double color = p.Color;
  return static_cast<float>((rng.Random(20001) / 10000.0 - 10000.0) * color * 0.000005 + (color - 0.5) * 0.1);
}

float DrawRoomSpread(TReverbRandom& rng) {
  // The draw is made signed before 50 is subtracted, so draws under 50 give a negative offset
  // instead of wrapping.
  return static_cast<float>((static_cast<int>(rng.Random(101)) - 50) / 300.0 + 0.5);
}

double DiffuserBase(const TReverbParams& p, int rate) {
  // Example: Size 0.4 and Diffusion 0.5 at 48000 Hz give 40.6·48000/360 = 5413.3, times 0.3 and
  // 0.5 = 812, plus 1 = 813.
  return (99.0 * p.Size + 1.0) * rate / 360.0 * 0.3 * p.Diffusion + 1.0;
}

void DrawDiffuser(TReverbRandom& rng, TDelay2& allPass, double H, const TReverbParams& p, TBuild& build) {
  // The length is drawn before the gain; swapping them would shift every later draw from the same
  // seed.
  const uint32_t lengthDraw = rng.Random(500);
  SetDelayIfChanged(allPass, Nearest(H + H * lengthDraw / 10000.0), build);
  const uint32_t gainDraw = rng.Random(5000);
  allPass.Gain = static_cast<float>(gainDraw * static_cast<double>(p.Diffusion) / 10000.0);
}

void SetDelayIfChanged(TDelayLine& d, int n, TBuild& build) {
  // An unchanged length skips Fit, so the line keeps its contents and needs no memory; a failed
  // Fit only clears build.ok.
  if (d.Length() != n) build.Need(d.Fit(n, build.mayAllocate));
}

int MaxPreDelayLength(int rate) {
  TReverbParams p;
  p.PreDelay = 1.0f;
  return PreDelayLength(p, rate);
}

int MaxDiffuserLength(int rate) {
  TReverbParams p;
  p.Size = 1.0f;
  p.Diffusion = 1.0f;
  const double H = DiffuserBase(p, rate);
  // With Size and Diffusion at 1 and a draw of 499 at 48000 Hz, H is 4001 and the length is
  // Nearest(4200.65) = 4201.
  return Nearest(H + H * 499 / 10000.0);
}

void CopyRun(const float* src, float* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void AddRun(const float* src, float* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] += src[i];
}

void AddScaledRun(const float* src, float x, float* dst, int n) {
  if (x == 0.0f) return;
  if (x == 1.0f) {
    AddRun(src, dst, n);
    return;
  }
  for (int i = 0; i < n; ++i) dst[i] += x * src[i];
}

void MixRun(float* dst, float selfGain, const float* src, float srcGain, int n) {
  for (int i = 0; i < n; ++i) dst[i] = dst[i] * selfGain + src[i] * srcGain;
}

void ScaleRun(float* dst, float x, int n) {
  for (int i = 0; i < n; ++i) dst[i] *= x;
}

}  // namespace tw::reverb
