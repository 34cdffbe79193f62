#include "plugins/common/reverb/stereo_reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw::reverb {

namespace {

inline float Flushed(float v) { return std::fabs(v) < kReverbThreshold ? 0.0f : v; }

// The offset of a tap: the next prime above x, held to 0 … len − 1.
inline int TapOffset(const TPrimeTable& table, int64_t x, int len) {
  return std::clamp(table.NextPrime(x), 0, len - 1);
}

// 2/√(Σ|gains|)·scale; 0 when the gains sum to 0, so that a core whose every
// tap gain underflowed falls silent.
inline float NormOf(const float* gains, int count, float scale) {
  double sum = 0.0;
  for (int j = 0; j < count; ++j) sum += std::fabs(gains[j]);
  if (!(sum > 0.0)) return 0.0f;
  return static_cast<float>(2.0 / std::sqrt(sum) * scale);
}

// Resizes a line to n zeroed samples; its memory stays when the length does.
inline void MakeLine(std::vector<float>& line, int n) {
  if (n <= 0) {
    line.clear();
    line.shrink_to_fit();
    return;
  }
  if (static_cast<int>(line.size()) == n) {
    std::fill(line.begin(), line.end(), 0.0f);
  } else {
    line.assign(static_cast<size_t>(n), 0.0f);
    line.shrink_to_fit();
  }
}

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
  if (!(rv > 0.0)) return 0.0;
  return std::exp(std::log(0.001) / rv);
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
    if (e != 0) b *= b;
  }
  return result;
}

// ---- TStereoReverb32

void TStereoReverb32::SetLine(int ch, int n) {
  MakeLine(line_[ch], n);
  Len[ch] = static_cast<int>(line_[ch].size());
  Pos[ch] = 0;
  TapCount[0] = TapCount[1] = 0;
}

void TStereoReverb32::FreeLine(int ch) {
  line_[ch].clear();
  line_[ch].shrink_to_fit();
  Len[ch] = 0;
  Pos[ch] = 0;
}

void TStereoReverb32::Clear() {
  for (int ch = 0; ch < 2; ++ch) {
    std::fill(line_[ch].begin(), line_[ch].end(), 0.0f);
    Pos[ch] = 0;
    Lp[ch] = 0.0f;
  }
}

void TStereoReverb32::UpdateNorm(int ch) { Norm[ch] = NormOf(TapGain[ch], TapCount[ch], Scale); }

void TStereoReverb32::AddTap(int ch, int d, float gain, const TPrimeTable& table) {
  if (TapCount[ch] >= kMaxTaps || Len[ch] <= 0) return;
  const int j = TapCount[ch]++;
  TapGain[ch][j] = gain;
  TapPos[ch][j] = TapOffset(table, static_cast<int64_t>(Len[ch]) - 1 - d, Len[ch]);
  UpdateNorm(ch);
}

void TStereoReverb32::AddStereoTap(int d, int w, float pan, float gain, const TPrimeTable& table) {
  if (TapCount[0] >= kMaxTaps || TapCount[1] >= kMaxTaps || Len[0] <= 0 || Len[1] <= 0) return;
  const int j0 = TapCount[0]++;
  const int j1 = TapCount[1]++;
  TapGain[0][j0] = pan >= 0.0f ? (1.0f - pan) * gain : gain;
  TapGain[1][j1] = pan > 0.0f ? gain : gain * (1.0f + pan);
  TapPos[0][j0] = TapOffset(table, static_cast<int64_t>(Len[0]) + w - d - 1, Len[0]);
  TapPos[1][j1] = TapOffset(table, static_cast<int64_t>(Len[1]) - d - w - 1, Len[1]);
  Norm[0] = NormOf(TapGain[0], TapCount[0], 1.0f);
  Norm[1] = NormOf(TapGain[1], TapCount[1], 1.0f);
}

double TStereoReverb32::SetupLines(const TCoreSetup& s, const TPrimeTable& table, int& E) {
  const double rate = s.rate;
  E = Nearest(rate * s.u / 360.0);
  SetLine(0, table.NextPrime(Nearest(rate * s.u * (1.0 - (s.o - 0.5) * 0.2) / 360.0)));
  SetLine(1, table.NextPrime(Nearest(rate * s.u * (1.0 - (0.5 - s.o) * 0.2) / 360.0)));
  return DecayFactor(s.rate, s.v);
}

void TStereoReverb32::SetupFeedback(const TCoreSetup& s, double N, int E) {
  const double w = std::fabs(static_cast<double>(s.t)) + std::fabs(static_cast<double>(s.r));
  const double M = w > 0.0 ? 1.0 / w : 1.0;
  const double P = IntPower(N, E) * M;
  FeedSelf = static_cast<float>(s.t * P);
  FeedCross = static_cast<float>(s.r * P);
}

void TStereoReverb32::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = s.scale;
  int E = 0;
  const double N = SetupLines(s, table, E);
  const int taps = Nearest(s.m);
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < taps; ++i) {
      if (s.unitTap && i == 0) {
        AddTap(ch, 0, 1.0f, table);
        continue;
      }
      rng.Random(65537);
      const uint32_t sign = rng.Random(2);
      rng.Random(65537);
      const int d = static_cast<int>(rng.Random(static_cast<uint32_t>(Len[ch])));
      double gain = IntPower(N, d);
      if (sign == 0) gain = -gain;
      AddTap(ch, d, static_cast<float>(gain), table);
    }
  }
  SetupFeedback(s, N, E);
  const double pf = std::numbers::pi * s.F;
  const double rate = s.rate;
  DampA = static_cast<float>((rate - pf * (rate - pf / 2.0) / rate) * 0.5 / pf);
  DampB = 1.0f / (DampA + 1.0f);
  DampMix = 1.0f - s.k;
}

void TStereoReverb32::SetupStereoTaps(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng,
                                      double N, int E) {
  const int taps = Nearest(s.m);
  for (int i = 0; i < taps; ++i) {
    if (s.unitTap && i == 0) {
      AddStereoTap(0, 0, 0.0f, 1.0f, table);
      continue;
    }
    rng.Random(65537);
    const uint32_t sign = rng.Random(2);
    const uint32_t b = rng.Random(65537);
    const int d = static_cast<int>(rng.Random(static_cast<uint32_t>(std::max(E, 0))));
    const float pan = static_cast<float>(s.h * (b / 65536.0) * 2.0 - s.h);
    const int w = Nearest(static_cast<double>(s.g) * pan * s.rate * 0.2 / 360.0);
    double gain = IntPower(N, d);
    if (sign == 0) gain = -gain;
    AddStereoTap(d, w, pan, static_cast<float>(gain), table);
  }
}

void TStereoReverb32::SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = 1.0f;
  int E = 0;
  const double N = SetupLines(s, table, E);
  SetupStereoTaps(s, table, rng, N, E);
  SetupFeedback(s, N, E);
  const double pf = std::numbers::pi * s.F;
  const double rate = s.rate;
  DampA = static_cast<float>((rate - pf * (rate - pf / 2.0) / rate) * 0.5 / pf);
  DampB = 1.0f / (DampA + 1.0f);
  DampMix = 1.0f - s.k;
}

inline float TStereoReverb32::Damp(float x, float& lp) const {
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
    const float old = lineL[posL];
    lineL[posL] = Damp(old * FeedSelf + lineR[posR] * FeedCross + bufL[i], lpL);
    lineR[posR] = Damp(lineR[posR] * FeedSelf + old * FeedCross + bufR[i], lpR);
    bufL[i] = Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]);
    bufR[i] = Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]);
    if (++posL == lenL) posL = 0;
    if (++posR == lenR) posR = 0;
  }
  Pos[0] = posL;
  Pos[1] = posR;
  Lp[0] = Flushed(lpL);
  Lp[1] = Flushed(lpR);
}

// ---- TStereoReverb32_Diff

void TStereoReverb32_Diff::SetLine(int ch, int n) {
  if (ch < 2) {
    TStereoReverb32::SetLine(ch, n);
    return;
  }
  MakeLine(ch == 2 ? lineA_ : lineB_, n);
  LenA = static_cast<int>(std::min(lineA_.size(), lineB_.size()));
  PosA = 0;
  TapCount[0] = TapCount[1] = 0;
}

void TStereoReverb32_Diff::FreeLine(int ch) {
  if (ch < 2) {
    TStereoReverb32::FreeLine(ch);
    return;
  }
  auto& line = ch == 2 ? lineA_ : lineB_;
  line.clear();
  line.shrink_to_fit();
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

void TStereoReverb32_Diff::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = s.scale;
  int E = 0;
  const double N = SetupLines(s, table, E);
  const int lenA = table.NextPrime(Nearest(static_cast<double>(s.rate) * s.u * 0.1 / 360.0));
  SetLine(2, lenA);
  SetLine(3, lenA);
  DiffGain = s.diffGain;
  const int taps = Nearest(s.m);
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < taps; ++i) {
      if (s.unitTap && i == 0) {
        AddTap(ch, 0, 1.0f, table);
        continue;
      }
      rng.Random(65537);
      const uint32_t sign = rng.Random(2);
      rng.Random(65537);
      const int d = static_cast<int>(rng.Random(static_cast<uint32_t>(Len[ch])));
      double gain = IntPower(N, d);
      if (sign == 0) gain = -gain;
      AddTap(ch, d, static_cast<float>(gain), table);
    }
  }
  SetupFeedback(s, N, E);
  SetupDamping(s);
}

void TStereoReverb32_Diff::SetupStereo(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  Scale = 1.0f;
  int E = 0;
  const double N = SetupLines(s, table, E);
  const int lenA = table.NextPrime(Nearest(static_cast<double>(s.rate) * s.u * DiffGain / 360.0));
  SetLine(2, lenA);
  SetLine(3, lenA);
  DiffGain = 0.0f;
  SetupStereoTaps(s, table, rng, N, E);
  SetupFeedback(s, N, E);
  SetupDamping(s);
}

void TStereoReverb32_Diff::Process2(float* bufL, float* bufR, int n) {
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
    const float eA = lineA[posA];
    const float fA = eA * dg + lineL[posL];
    lineA[posA] = Flushed(fA);
    const float gL = eA - dg * fA;
    const float eB = lineB[posA];
    const float fB = eB * dg + lineR[posR];
    lineB[posA] = Flushed(fB);
    const float gR = eB - dg * fB;
    lineL[posL] = Damp(FeedSelf * gL + FeedCross * gR + bufL[i], lpL);
    lineR[posR] = Damp(FeedSelf * gR + FeedCross * gL + bufR[i], lpR);
    bufL[i] = Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]);
    bufR[i] = Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]);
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

void TStereoReverb32_Diff::ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR, int n) {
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
    const float eA = lineA[posA];
    const float fA = eA * dg + lineL[posL];
    lineA[posA] = Flushed(fA);
    const float gL = eA - dg * fA;
    const float eB = lineB[posA];
    const float fB = eB * dg + lineR[posR];
    lineB[posA] = Flushed(fB);
    const float gR = eB - dg * fB;
    lineL[posL] = Damp(FeedSelf * gL + FeedCross * gR + inL[i], lpL);
    lineR[posR] = Damp(FeedSelf * gR + FeedCross * gL + inR[i], lpR);
    outL[i] += Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]);
    outR[i] += Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]);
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

// ---- TStereoReverb32_Diff_f1

namespace {

// The line read ip + fr samples after pos, by linear interpolation.
inline float ReadAt(const float* line, int len, int pos, int ip, float fr) {
  int i0 = pos + ip;
  while (i0 >= len) i0 -= len;
  const int i1 = Wrap(i0 + 1, len);
  return (1.0f - fr) * line[i0] + fr * line[i1];
}

}  // namespace

void TStereoReverb32_Diff_f1::ProcessAdd2(const float* inL, const float* inR, float* outL, float* outR,
                                          int n) {
  if (!Complete()) return;
  float* lineL = line_[0].data();
  float* lineR = line_[1].data();
  float* lineA = lineA_.data();
  float* lineB = lineB_.data();
  const int lenL = Len[0], lenR = Len[1], lenA = LenA;
  int posL = Pos[0], posR = Pos[1], posA = PosA;
  float lpL = Lp[0], lpR = Lp[1];
  const float dg = DiffGain;
  float mod = ModValue, modMin = ModMin, modMax = ModMax;
  for (int i = 0; i < n; ++i) {
    mod = static_cast<float>(Rng.Random(10000) * 1e-10 + mod * 0.999999);
    modMin = std::min(modMin, mod);
    modMax = std::max(modMax, mod);
    const double offset = ModDepth * (static_cast<double>(mod) - modMin) / (static_cast<double>(modMax) - modMin);
    const int ip = static_cast<int>(offset);
    const float fr = static_cast<float>(offset - ip);

    const float eA = lineA[posA];
    const float fA = eA * dg + ReadAt(lineL, lenL, posL, ip, fr);
    lineA[posA] = Flushed(fA);
    const float gL = eA - dg * fA;
    const float eB = lineB[posA];
    const float fB = eB * dg + ReadAt(lineR, lenR, posR, ip, fr);
    lineB[posA] = Flushed(fB);
    const float gR = eB - dg * fB;
    lineL[posL] = Damp(FeedSelf * gL + FeedCross * gR + inL[i], lpL);
    lineR[posR] = Damp(FeedSelf * gR + FeedCross * gL + inR[i], lpR);
    outL[i] += Norm[0] * TapSum(lineL, lenL, posL, TapPos[0], TapGain[0], TapCount[0]);
    outR[i] += Norm[1] * TapSum(lineR, lenR, posR, TapPos[1], TapGain[1], TapCount[1]);
    if (++posL == lenL) posL = 0;
    if (++posR == lenR) posR = 0;
    if (++posA == lenA) posA = 0;
  }
  ModValue = mod;
  ModMin = modMin;
  ModMax = modMax;
  Pos[0] = posL;
  Pos[1] = posR;
  PosA = posA;
  Lp[0] = Flushed(lpL);
  Lp[1] = Flushed(lpR);
}

// ---- TStereoReverb32M

void TStereoReverb32M::SetLine(int n) {
  MakeLine(line_, n);
  Len = static_cast<int>(line_.size());
  Pos = 0;
  TapCount = 0;
}

void TStereoReverb32M::FreeLine() {
  line_.clear();
  line_.shrink_to_fit();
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

void TStereoReverb32M::Setup(const TCoreSetup& s, const TPrimeTable& table, TReverbRandom& rng) {
  const double rate = s.rate;
  const int E = Nearest(rate * s.u / 360.0);
  SetLine(table.NextPrime(E));
  Scale = s.scale;
  const double N = DecayFactor(s.rate, s.v);
  const int taps = Nearest(s.m);
  for (int i = 0; i < taps; ++i) {
    if (s.unitTap && i == 0) {
      AddTap(0, 1.0f, table);
      continue;
    }
    rng.Random(65537);
    const uint32_t sign = rng.Random(2);
    rng.Random(65537);
    const int d = static_cast<int>(rng.Random(static_cast<uint32_t>(Len)));
    double gain = IntPower(N, d);
    if (sign == 0) gain = -gain;
    AddTap(d, static_cast<float>(gain), table);
  }
  Feed = static_cast<float>(IntPower(N, E));
  const double pf = std::numbers::pi * s.F;
  DampA = static_cast<float>((rate - pf * (rate - pf / 2.0) / rate) * 0.5 / pf);
  DampB = 1.0f / (DampA + 1.0f);
  DampMix = 1.0f - s.k;
}

void TStereoReverb32M::ProcessAdd(const float* src, float* dst, int n) {
  if (Len <= 0) return;
  float* line = line_.data();
  const int len = Len;
  int pos = Pos;
  float lp = Lp;
  for (int i = 0; i < n; ++i) {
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
