/*
 * Implements the cores. Setup or SetupStereo fits the lines to lengths derived from rate and size,
 * draws the taps in a fixed order from the shared generator, then sets the feedback and damping
 * coefficients. Process2, ProcessAdd2 or ProcessAdd then run the lines sample by sample: each
 * sample writes damped feedback plus input at the line's position and sums the taps around it.
 * Refitting a line empties the tap lists, so taps must come after the lines. Scale must be set
 * before the taps, as each tap recomputes Norm from it.
 */
#include "plugins/common/reverb/stereo_reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw::reverb {

namespace {

// The offset of a tap: the next prime above x, held to 0 … len − 1.
inline int TapOffset(const TPrimeTable& table, int64_t x, int len) {
  // Callers check Len > 0 first, so the clamp range is never empty. Example: with len 101 and x
  // 100, any prime above 100 clamps to 100, a tap reading one sample back (101 − 100).
  return std::clamp(table.NextPrime(x), 0, len - 1);
}

// 2/√(Σ|gains|)·scale; 0 when the gains sum to 0, so that a core whose every
// tap gain underflowed falls silent.
inline float NormOf(const float* gains, int count, float scale) {
  double sum = 0.0;
  for (int j = 0; j < count; ++j) sum += std::fabs(gains[j]);
  // The negated test also catches NaN. Example: gains {1, −0.5, 0.5} sum to 2, so the result is
  // 2/√2 ≈ 1.414·scale.
  if (!(sum > 0.0)) return 0.0f;
  return static_cast<float>(2.0 / std::sqrt(sum) * scale);
}

// Makes a line n zeroed samples long in the memory it has; false (nothing
// changed) when that is too small and no memory may be made.
inline bool FitVector(std::vector<float>& line, int n, bool mayAllocate) {
  if (n < 0) n = 0;
  // Only a line longer than the capacity needs new memory, so only that case is refused when
  // mayAllocate is false.
  if (static_cast<size_t>(n) > line.capacity() && !mayAllocate) return false;
  line.assign(static_cast<size_t>(n), 0.0f);
  return true;
}

inline void FreeVector(std::vector<float>& line) {
  line.clear();
  line.shrink_to_fit();
}

// One subtraction suffices because callers pass i below 2·len: a position below len plus an offset
// below len.
inline int Wrap(int i, int len) { return i >= len ? i - len : i; }

// The tap sum of one line: Σ gain_j·line[(pos + offset_j) mod len].
inline float TapSum(const float* line, int len, int pos, const int* offsets, const float* gains, int count) {
  float sum = 0.0f;
  for (int j = 0; j < count; ++j) sum += gains[j] * line[Wrap(pos + offsets[j], len)];
  return sum;
}

// The decay factor per sample that reaches −60 dB after v seconds; 0 for a
// decay of no time.
inline double DecayFactor(float rate, float v) {
  const double rv = static_cast<double>(rate) * v;
  // The negated test also returns 0 for a negative or NaN product. Example: rate 48000 and v 1
  // give exp(ln 0.001/48000) ≈ 0.999856, and that factor to the power 48000 is 0.001.
  if (!(rv > 0.0)) return 0.0;
  return std::exp(std::log(0.001) / rv);
}

// One tap's draws: a := Random(65537), s := Random(2), b := Random(65537),
// d := Random(range); the gain N^d, negated when s = 0. a takes part in the
// order only; b places a stereo tap.
struct TDrawnTap {
  int d;
  float gain;
  uint32_t b;
};

TDrawnTap DrawTap(TReverbRandom& rng, double N, int range) {
  // The value is discarded, but each tap still takes four draws; dropping this one would shift
  // every later tap's draws.
  rng.Random(65537);
  const uint32_t sign = rng.Random(2);
  const uint32_t b = rng.Random(65537);
  const int d = static_cast<int>(rng.Random(static_cast<uint32_t>(range)));
  // Example: N ≈ 0.999856 at 48000 Hz and d 4800 give 0.001^0.1 ≈ 0.501, so taps with larger d are
  // quieter.
  double gain = IntPower(N, d);
  if (sign == 0) gain = -gain;
  return {d, static_cast<float>(gain), b};
}

// The damping coefficient of the plain cores (Amberhall, Vastbase):
// (rate − π·F·(rate − π·F/2)/rate)·0.5/(π·F).
float PlainDampA(float rate, float F) {
  const double pf = std::numbers::pi * F;
  const double r = rate;
  // Callers set DampB = 1/(DampA + 1), so the low-pass weights DampA·DampB and DampB add to 1.
  // Example: rate 48000 and F 1000 give DampA ≈ 7.16 and DampB ≈ 0.123.
  return static_cast<float>((r - pf * (r - pf / 2.0) / r) * 0.5 / pf);
}

}  // namespace

double IntPower(double base, int exponent) {
  if (exponent < 0) return 1.0 / IntPower(base, -exponent);
  double result = 1.0;
  double b = base;
  unsigned e = static_cast<unsigned>(exponent);
  while (e != 0) {
    if (e & 1u) result *= b;
    e >>= 1;
    // The last squaring is skipped since its value would go unused. Example: exponent 5 (binary
    // 101) multiplies the result by b and by b^4.
    if (e != 0) b *= b;
  }
  return result;
}

// ---- TStereoReverb32

bool TStereoReverb32::FitLine(int ch, int n, bool mayAllocate) {
  if (!FitVector(line_[ch], n, mayAllocate)) return false;
  Len[ch] = static_cast<int>(line_[ch].size());
  Pos[ch] = 0;
  // Tap offsets depend on the line lengths, so any refit empties both tap lists; Norm keeps its
  // old value until a tap is added.
  TapCount[0] = TapCount[1] = 0;
  return true;
}

void TStereoReverb32::ReserveLines(int n) {
  for (auto& line : line_) line.reserve(static_cast<size_t>(std::max(n, 0)));
}

void TStereoReverb32::FreeLine(int ch) {
  FreeVector(line_[ch]);
  Len[ch] = 0;
  Pos[ch] = 0;
}

void TStereoReverb32::Clear() {
  for (int ch = 0; ch < 2; ++ch) {
    std::fill(line_[ch].begin(), line_[ch].end(), 0.0f);
    Pos[ch] = 0;
    // Only signal state is reset; lengths, taps and coefficients stay, so the cleared core sounds
    // as before, starting from silence.
    Lp[ch] = 0.0f;
  }
}

void TStereoReverb32::UpdateNorm(int ch) { Norm[ch] = NormOf(TapGain[ch], TapCount[ch], Scale); }

void TStereoReverb32::AddTap(int ch, int d, float gain, const TPrimeTable& table) {
  // Taps beyond kMaxTaps, or on a channel with no line, are dropped without notice.
  if (TapCount[ch] >= kMaxTaps || Len[ch] <= 0) return;
  const int j = TapCount[ch]++;
  TapGain[ch][j] = gain;
  TapPos[ch][j] = TapOffset(table, static_cast<int64_t>(Len[ch]) - 1 - d, Len[ch]);
  // Recomputed after every tap so that Norm always matches the current list.
  UpdateNorm(ch);
}

void TStereoReverb32::AddStereoTap(int d, int w, float pan, float gain, const TPrimeTable& table) {
  if (TapCount[0] >= kMaxTaps || TapCount[1] >= kMaxTaps || Len[0] <= 0 || Len[1] <= 0) return;
  const int j0 = TapCount[0]++;
  const int j1 = TapCount[1]++;
  // Panning only attenuates: pan ≥ 0 scales the left by 1 − pan, pan < 0 scales the right by 1 +
  // pan, and the other side keeps the full gain. Example: pan 0.25 and gain 0.8 give left 0.6 and
  // right 0.8.
  TapGain[0][j0] = pan >= 0.0f ? (1.0f - pan) * gain : gain;
  TapGain[1][j1] = pan > 0.0f ? gain : gain * (1.0f + pan);
  // w moves the two offsets in opposite directions, so a panned tap also reads slightly different
  // delays on the two channels.
  TapPos[0][j0] = TapOffset(table, static_cast<int64_t>(Len[0]) + w - d - 1, Len[0]);
  TapPos[1][j1] = TapOffset(table, static_cast<int64_t>(Len[1]) - d - w - 1, Len[1]);
  // Stereo taps normalise with scale 1, not with Scale.
  Norm[0] = NormOf(TapGain[0], TapCount[0], 1.0f);
  Norm[1] = NormOf(TapGain[1], TapCount[1], 1.0f);
}

bool TStereoReverb32::SetupLines(const TCoreSetup& s, const TPrimeTable& table, int& E, double& N) {
  const double rate = s.rate;
  // Example: rate 48000 and u 10 give E = Nearest(1333.3) = 1333. With o 1 the left length starts
  // near 0.9·1333.3 = 1200 and the right near 1.1·1333.3 ≈ 1467, each raised by NextPrime; o 0.5
  // makes both equal.
  E = Nearest(rate * s.u / 360.0);
  N = DecayFactor(s.rate, s.v);
  // The && stops at a failed left line; a failure on the right comes after the left line was
  // already refitted and the taps emptied.
  return FitLine(0, table.NextPrime(Nearest(rate * s.u * (1.0 - (s.o - 0.5) * 0.2) / 360.0)), s.mayAllocate) &&
         FitLine(1, table.NextPrime(Nearest(rate * s.u * (1.0 - (0.5 - s.o) * 0.2) / 360.0)), s.mayAllocate);
}

void TStereoReverb32::SetupFeedback(const TCoreSetup& s, double N, int E) {
  const double w = std::fabs(static_cast<double>(s.t)) + std::fabs(static_cast<double>(s.r));
  // M scales the weights so that |t| + |r| becomes 1; with both 0 the feeds are 0 whatever M is.
  const double M = w > 0.0 ? 1.0 / w : 1.0;
  // N^E is the decay over one nominal length. Example: v 1 and E 1333 at 48000 give
  // 0.001^(1333/48000) ≈ 0.825, so t 0 and r 1 yield FeedCross ≈ 0.825 and FeedSelf 0.
  const double P = IntPower(N, E) * M;
  FeedSelf = static_cast<float>(s.t * P);
  FeedCross = static_cast<float>(s.r * P);
}

void TStereoReverb32::SetupTaps(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng, double N) {
  const int taps = Nearest(s.m);
  // All left taps are drawn before any right tap, and each channel's distances range over its own
  // length; swapping the loops changes which draws each channel gets.
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < taps; ++i) {
      // The unit tap takes none of a tap's four draws, so turning unitTap on shifts every later
      // draw.
      if (s.unitTap && i == 0) {
        AddTap(ch, 0, 1.0f, table);
        continue;
      }
      const TDrawnTap tap = DrawTap(rng, N, Len[ch]);
      AddTap(ch, tap.d, tap.gain, table);
    }
  }
}

void TStereoReverb32::SetupPlainDamping(const TCoreSetup& s) {
  DampA = PlainDampA(s.rate, s.F);
  DampB = 1.0f / (DampA + 1.0f);
  // Damp yields x − (x − lp)·(1 − k): k 1 leaves the sample undamped, k 0 gives the low-pass
  // alone, and k 0.25 gives 0.25·x + 0.75·lp.
  DampMix = 1.0f - s.k;
}

bool TStereoReverb32::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  // Set before the taps because each AddTap recomputes Norm from it.
  Scale = s.scale;
  int E = 0;
  double N = 0.0;
  if (!SetupLines(s, table, E, N)) return false;
  SetupTaps(s, table, rng, N);
  SetupFeedback(s, N, E);
  SetupPlainDamping(s);
  return true;
}

void TStereoReverb32::SetupStereoTaps(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng,
                                      double N, int E) {
  const int taps = Nearest(s.m);
  for (int i = 0; i < taps; ++i) {
    if (s.unitTap && i == 0) {
      AddStereoTap(0, 0, 0.0f, 1.0f, table);
      continue;
    }
    // Stereo distances range over 0 … E − 1, the nominal length, not over either line's length; a
    // negative E becomes 0, for which Random answers 0.
    const TDrawnTap tap = DrawTap(rng, N, std::max(E, 0));
    // b lies in 0 … 65536, so pan runs from −h to h. Example: h 0.5 and b 49152 give 0.5·0.75·2 −
    // 0.5 = 0.25.
    const float pan = static_cast<float>(s.h * (tap.b / 65536.0) * 2.0 - s.h);
    // Example: g 1, pan 0.25 and rate 48000 give Nearest(6.67) = 7 samples.
    const int w = Nearest(static_cast<double>(s.g) * pan * s.rate * 0.2 / 360.0);
    AddStereoTap(tap.d, w, pan, tap.gain, table);
  }
}

bool TStereoReverb32::SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = 1.0f;
  int E = 0;
  double N = 0.0;
  if (!SetupLines(s, table, E, N)) return false;
  SetupStereoTaps(s, table, rng, N, E);
  SetupFeedback(s, N, E);
  SetupPlainDamping(s);
  return true;
}

inline float TStereoReverb32::Damp(float x, float& lp) const {
  // lp is a one-pole low-pass updated in place; the result blends the input with lp by DampMix.
  lp = (lp * DampA + x) * DampB;
  return Flushed(x - (x - lp) * DampMix);
}

void TStereoReverb32::Process2(float* bufL, float* bufR, int n) {
  if (Len[0] <= 0 || Len[1] <= 0) return;
  float* lineL = line_[0].data();
  float* lineR = line_[1].data();
  const int lenL = Len[0], lenR = Len[1];
  int posL = Pos[0], posR = Pos[1];
  float lpL = Lp[0], lpR = Lp[1];
  for (int i = 0; i < n; ++i) {
    // The old left sample is kept because the right line's cross-feed needs it after the left has
    // been overwritten; the right line's own old sample is read in the same expression, before its
    // write.
    const float old = lineL[posL];
    lineL[posL] = Damp(old * FeedSelf + lineR[posR] * FeedCross + bufL[i], lpL);
    lineR[posR] = Damp(lineR[posR] * FeedSelf + old * FeedCross + bufR[i], lpR);
    // The sample at the position was written one full length ago, so each line feeds back after
    // Len samples; taps are read after the write, so an offset-0 tap hears the new sample.
    bufL[i] = Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]);
    bufR[i] = Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]);
    if (++posL == lenL) posL = 0;
    if (++posR == lenR) posR = 0;
  }
  // Positions and filter states are stored back, so consecutive calls continue one signal.
  Pos[0] = posL;
  Pos[1] = posR;
  Lp[0] = Flushed(lpL);
  Lp[1] = Flushed(lpR);
}

// ---- TStereoReverb32_Diff

bool TStereoReverb32_Diff::FitLine(int ch, int n, bool mayAllocate) {
  if (ch < 2) return TStereoReverb32::FitLine(ch, n, mayAllocate);
  if (!FitVector(ch == 2 ? lineA_ : lineB_, n, mayAllocate)) return false;
  // LenA is the shorter of the two all-pass lines, so the shared PosA stays inside both even while
  // only one has been refitted.
  LenA = static_cast<int>(std::min(lineA_.size(), lineB_.size()));
  PosA = 0;
  TapCount[0] = TapCount[1] = 0;
  return true;
}

void TStereoReverb32_Diff::ReserveLines(int n, int allPass) {
  TStereoReverb32::ReserveLines(n);
  lineA_.reserve(static_cast<size_t>(std::max(allPass, 0)));
  lineB_.reserve(static_cast<size_t>(std::max(allPass, 0)));
}

void TStereoReverb32_Diff::FreeLine(int ch) {
  if (ch < 2) {
    TStereoReverb32::FreeLine(ch);
    return;
  }
  FreeVector(ch == 2 ? lineA_ : lineB_);
  // Freeing either all-pass line makes LenA 0, so Complete() fails and processing does nothing.
  LenA = 0;
  PosA = 0;
}

void TStereoReverb32_Diff::Clear() {
  TStereoReverb32::Clear();
  std::fill(lineA_.begin(), lineA_.end(), 0.0f);
  std::fill(lineB_.begin(), lineB_.end(), 0.0f);
  PosA = 0;
}

void TStereoReverb32_Diff::SetupDamping(const TCoreSetup& s) {
  DampA = OnePoleCoef(s.rate, s.F);
  DampB = 1.0f / (DampA + 1.0f);
  DampMix = 1.0f - s.k;
}

bool TStereoReverb32_Diff::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = s.scale;
  int E = 0;
  double N = 0.0;
  // Example: rate 48000 and u 10 give Nearest(133.3) = 133 before NextPrime, a tenth of the
  // nominal length.
  const int lenA = table.NextPrime(Nearest(static_cast<double>(s.rate) * s.u * 0.1 / 360.0));
  if (!SetupLines(s, table, E, N) || !FitLine(2, lenA, s.mayAllocate) || !FitLine(3, lenA, s.mayAllocate))
    return false;
  DiffGain = s.diffGain;
  SetupTaps(s, table, rng, N);
  SetupFeedback(s, N, E);
  SetupDamping(s);
  return true;
}

bool TStereoReverb32_Diff::SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = 1.0f;
  int E = 0;
  double N = 0.0;
  // Example: DiffGain 0.5, rate 48000 and u 10 give Nearest(666.7) = 667 before NextPrime. With
  // DiffGain then 0, the all-pass in Run becomes a plain delay of LenA samples.
  const int lenA = table.NextPrime(Nearest(static_cast<double>(s.rate) * s.u * DiffGain / 360.0));
  if (!SetupLines(s, table, E, N) || !FitLine(2, lenA, s.mayAllocate) || !FitLine(3, lenA, s.mayAllocate))
    return false;
  DiffGain = 0.0f;
  SetupStereoTaps(s, table, rng, N, E);
  SetupFeedback(s, N, E);
  SetupDamping(s);
  return true;
}

namespace {

// The value a line feeds into its all-pass: the sample at its position.
struct DirectRead {
  void Step() {}
  // The sample at pos is the oldest in the line; Run overwrites it only after this read.
  float operator()(const float* line, int /*len*/, int pos) const { return line[pos]; }
};

// Vastroom's read: a few samples after the position, by an offset that
// wanders with the core's own generator, with linear interpolation.
struct WanderingRead {
  TStereoReverb32_Diff_f1& core;
  float mod, modMin, modMax;
  int ip = 0;
  float fr = 0.0f;

  // The state is copied in here and written back by the destructor, so the wander carries over
  // from one call to the next.
  explicit WanderingRead(TStereoReverb32_Diff_f1& c)
      : core(c), mod(c.ModValue), modMin(c.ModMin), modMax(c.ModMax) {}
  ~WanderingRead() {
    core.ModValue = mod;
    core.ModMin = modMin;
    core.ModMax = modMax;
  }
  void Step() {
    // Each step adds a draw of at most 9999·1e-10 and shrinks mod by a millionth of itself; the
    // mean draw balances the shrink near mod 0.5, so mod drifts slowly around there.
    mod = static_cast<float>(core.Rng.Random(10000) * 1e-10 + mod * 0.999999);
    modMin = std::min(modMin, mod);
    modMax = std::max(modMax, mod);
    // From the defaults 0.5 and 0.501, min and max only widen, so the divisor stays above 0 and
    // offset stays in 0 … ModDepth. Example: ModDepth 8 and mod 0.50031 within 0.5 … 0.501 give
    // offset 2.48, so ip 2 and fr 0.48.
    const double offset =
        core.ModDepth * (static_cast<double>(mod) - modMin) / (static_cast<double>(modMax) - modMin);
    ip = static_cast<int>(offset);
    fr = static_cast<float>(offset - ip);
  }
  float operator()(const float* line, int len, int pos) const {
    int i0 = pos + ip;
    while (i0 >= len) i0 -= len;
    const int i1 = Wrap(i0 + 1, len);
    return (1.0f - fr) * line[i0] + fr * line[i1];
  }
};

}  // namespace

// Per sample: each line's output passes its all-pass (A left, B right), the
// two results feed the lines back (self and cross), the damped and flushed
// sum with the input is written, and the taps are summed into the output.
// in may be out (Assign): in[i] is read before out[i] is written.
template <class Out, class Read>
void TStereoReverb32_Diff::Run(const float* inL, const float* inR, float* outL, float* outR, int n, Read& read) {
  // A missing main or all-pass line makes the call do nothing, leaving the outputs untouched.
  if (!Complete()) return;
  float* lineL = line_[0].data();
  float* lineR = line_[1].data();
  float* lineA = lineA_.data();
  float* lineB = lineB_.data();
  const int lenL = Len[0], lenR = Len[1], lenA = LenA;
  int posL = Pos[0], posR = Pos[1], posA = PosA;
  float lpL = Lp[0], lpR = Lp[1];
  const float dg = DiffGain;
  for (int i = 0; i < n; ++i) {
    // One step per sample, shared by both channels, so the left and right reads use the same
    // offset and a wandering read draws once per sample.
    read.Step();
    const float eA = lineA[posA];
    // The all-pass stores f = e·g + x and passes on y = e − g·f, with e the value stored LenA
    // samples earlier; A and B share PosA because both lines have LenA samples.
    const float fA = eA * dg + read(lineL, lenL, posL);
    lineA[posA] = Flushed(fA);
    const float gL = eA - dg * fA;
    const float eB = lineB[posA];
    const float fB = eB * dg + read(lineR, lenR, posR);
    lineB[posA] = Flushed(fB);
    const float gR = eB - dg * fB;
    // Each line takes its own all-pass output as self-feed and the other line's as cross-feed,
    // weighted by FeedSelf and FeedCross.
    lineL[posL] = Damp(FeedSelf * gL + FeedCross * gR + inL[i], lpL);
    lineR[posR] = Damp(FeedSelf * gR + FeedCross * gL + inR[i], lpR);
    Out::Put(outL[i], Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]));
    Out::Put(outR[i], Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]));
    if (++posL == lenL) posL = 0;
    if (++posR == lenR) posR = 0;
    if (++posA == lenA) posA = 0;
  }
  Pos[0] = posL;
  Pos[1] = posR;
  PosA = posA;
  Lp[0] = Flushed(lpL);
  Lp[1] = Flushed(lpR);
}

void TStereoReverb32_Diff::Process2(float* bufL, float* bufR, int n) {
  DirectRead read;
  Run<Assign>(bufL, bufR, bufL, bufR, n, read);
}

void TStereoReverb32_Diff::ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR, int n) {
  DirectRead read;
  Run<Accumulate>(inL, inR, outL, outR, n, read);
}

// ---- TStereoReverb32_Diff_f1

void TStereoReverb32_Diff_f1::ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR,
                                          int n) {
  if (!Complete()) return;
  WanderingRead read(*this);
  Run<Accumulate>(inL, inR, outL, outR, n, read);
}

// ---- TStereoReverb32M

bool TStereoReverb32M::FitLine(int n, bool mayAllocate) {
  if (!FitVector(line_, n, mayAllocate)) return false;
  Len = static_cast<int>(line_.size());
  Pos = 0;
  TapCount = 0;
  return true;
}

void TStereoReverb32M::ReserveLine(int n) { line_.reserve(static_cast<size_t>(std::max(n, 0))); }

void TStereoReverb32M::FreeLine() {
  FreeVector(line_);
  Len = 0;
  Pos = 0;
}

void TStereoReverb32M::Clear() {
  std::fill(line_.begin(), line_.end(), 0.0f);
  Pos = 0;
  Lp = 0.0f;
}

void TStereoReverb32M::AddTap(int d, float gain, const TPrimeTable& table) {
  if (TapCount >= kMaxTaps || Len <= 0) return;
  const int j = TapCount++;
  TapGain[j] = gain;
  TapPos[j] = TapOffset(table, static_cast<int64_t>(Len) - 1 - d, Len);
  Norm = NormOf(TapGain, TapCount, Scale);
}

bool TStereoReverb32M::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  const double rate = s.rate;
  const int E = Nearest(rate * s.u / 360.0);
  // The single line takes NextPrime(E) with no left/right spread; Scale follows the fit but comes
  // before the taps, which compute Norm from it.
  if (!FitLine(table.NextPrime(E), s.mayAllocate)) return false;
  Scale = s.scale;
  const double N = DecayFactor(s.rate, s.v);
  const int taps = Nearest(s.m);
  for (int i = 0; i < taps; ++i) {
    if (s.unitTap && i == 0) {
      AddTap(0, 1.0f, table);
      continue;
    }
    // Distances range over the whole line, with four draws per tap as in the stereo cores.
    const TDrawnTap tap = DrawTap(rng, N, Len);
    AddTap(tap.d, tap.gain, table);
  }
  // The feedback is N^E, the decay over the nominal length E, not over the prime length Len.
  Feed = static_cast<float>(IntPower(N, E));
  DampA = PlainDampA(s.rate, s.F);
  DampB = 1.0f / (DampA + 1.0f);
  DampMix = 1.0f - s.k;
  return true;
}

void TStereoReverb32M::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  // Only as many samples as both buffers hold are processed.
  ProcessAdd(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}

void TStereoReverb32M::ProcessAdd(const float* src, float* dst, int n) {
  if (Len <= 0) return;
  float* line = line_.data();
  const int len = Len;
  int pos = Pos;
  float lp = Lp;
  for (int i = 0; i < n; ++i) {
    // The oldest sample, one length back, is fed back, low-passed and blended as in Damp, then
    // written; the taps are summed after the write and added to dst.
    const float x = line[pos] * Feed + src[i];
    lp = (lp * DampA + x) * DampB;
    line[pos] = Flushed(x - (x - lp) * DampMix);
    dst[i] += Norm * TapSum(line, len, pos, TapPos, TapGain, TapCount);
    if (++pos == len) pos = 0;
  }
  Pos = pos;
  Lp = Flushed(lp);
}

}  // namespace tw::reverb
