// The room types: the reverb (one damped feedback loop behind a predelay,
// read at several fixed taps; on the system side one loop per channel, their
// sizes set by the channel pair) and the early echo (a damped feedback echo
// behind a predelay, with its cross-coupled system form). The insertion forms
// add their output to the dry signal; the system forms scale the dry signal.
//
// Cells (Coef) and work memory, per type:
//   Reverb IE   0 D predelay (int), 11 S loop length (int), 4 g loop gain per
//               pass, 5 n taps (int), 3 (n/4 + 1)/n, 6 high, 7 level x (n/4 +
//               1)/n, 8 predelay index (int), 9 loop index (int), 10 lp, 12 W,
//               13 0, 15 bytes of the line (int), 34 1/W, 16.. the n taps (int,
//               16 = S); Buffer: D + S floats, the predelay, then the loop.
//   Reverb SE   0 D, 1 SA, 2 SB, 3 gA, 4 gB, 5 n, 6 high, 7 level x (n/4 + 1)/n,
//               63 dry, 8 predelay index, 9 and 10 loop indexes, 11 and 14 lp,
//               12 W, 13 0, 15 bytes, 62 1/W, taps of A from 16 (16 = SA), of B
//               from 32 (32 = SB); Buffer (A) and Buffer2 (B), cell 15's bytes.
//   E.Echos IE  0 D, 1 E echo length (int), 2 feedback, 3 high, 4 level, 8
//               predelay index, 10 lp, 12 W, 13 echo index (int), 15 bytes,
//               44 1/W; Buffer: D + E floats. SE: also 7 dry, 11 lp of B,
//               Buffer2 for B.
//   C.E.Echo SE 0 D, 1 E, 2 feedback, 3 high, 4 level, 5 cross feedback, 6
//               cross level (0 on pairs 1 and 3), 7 dry, 8 and 13 indexes, 10
//               and 11 lp, 12 W, 15 bytes, 44 1/W; Buffer and Buffer2; 2 and
//               5 held to a loop gain of 0.99 (CrossFeedback).
//
// The reverb's taps come from a generator of its own, seeded 0 at every
// set-up, so they depend on the loop length alone.

#include <cmath>
#include <cstdint>

#include "effects/dsp/effect_types.h"
#include "effects/dsp/space/space_common.h"

namespace tw::space {

namespace room {
namespace {

constexpr int kMaxTaps = 16;

// The reverb's tap generator: seed := seed x 134775813 + 1 (mod 2^32), a
// draw in 0..range-1 the high half of the 64-bit product seed x range.
class TapDraws {
 public:
  int32_t Next(int32_t range) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<int32_t>((uint64_t{seed_} * static_cast<uint32_t>(range)) >> 32);
  }

 private:
  uint32_t seed_ = 0;
};

// The loop gain per pass of sizeMs: the level falls by 60 dB (2^-10) in
// time/10 s.
float LoopGain(int64_t sizeMs, int32_t time) {
  return static_cast<float>(std::exp2(-static_cast<double>(sizeMs) / (10.0 * static_cast<double>(time))));
}

// The tap-sum share (n/4 + 1)/n of n taps.
double TapShare(int32_t n) { return (n / 4.0 + 1.0) / n; }

// ------------------------------------------------------------------- reverb

// One loop as the processing runs it over a block.
struct Loop {
  float* line = nullptr;  // S floats (after the predelay)
  int32_t length = 1;
  float gain = 0.0f;
  int32_t taps[kMaxTaps] = {};
  int32_t n = 1;
  int32_t at = 0;
  float lp = 0.0f;

  void Load(const EffectCells& s, float* lineStart, int lengthCell, int gainCell, int nCell, int tapCell,
            int atCell, int lpCell) {
    line = lineStart;
    length = std::max(s.CoefI(lengthCell), 1);
    gain = s.CoefF(gainCell);
    n = std::clamp(s.CoefI(nCell), 1, kMaxTaps);
    for (int k = 0; k < n; ++k) taps[k] = std::clamp(s.CoefI(tapCell + k), 0, length);
    at = Position(s.CoefI(atCell), length);
    lp = s.CoefF(lpCell);
  }
  void Store(EffectCells& s, int atCell, int lpCell) {
    s.SetCoefI(atCell, at);
    s.SetCoefF(lpCell, lp);
  }
  // One sample: the predelayed input pd enters the loop; the tap sum.
  float Run(float pd, const Damper& damp) {
    float v = line[at] * gain + pd;
    v = Floored(damp.Run(v, lp));
    line[at] = v;
    float acc = 0.0f;
    for (int k = 0; k < n; ++k) {
      int32_t i = taps[k] + at;
      if (i >= length) i -= length;
      acc += line[i];
    }
    if (++at >= length) at = 0;
    return acc;
  }
};

// The taps of a loop of length S: S itself, then n - 1 draws.
void SetTaps(EffectCells& s, int firstCell, int32_t length, int32_t k, TapDraws& draws) {
  if (k == 0)
    s.SetCoefI(firstCell, length);
  else
    s.SetCoefI(firstCell + k, draws.Next(length));
}

void ReverbSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t d = MsLine(cx, p.Params[0]);
  const int32_t len = MsLine(cx, p.Params[2]);
  const int32_t n = std::clamp(p.Params[3], 1, kMaxTaps);
  s.SetCoefI(0, d);
  s.SetCoefI(11, len);
  s.SetCoefF(4, LoopGain(p.Params[2], p.Params[1]));
  s.SetCoefI(5, n);
  s.SetCoefF(3, static_cast<float>(TapShare(n)));
  s.SetCoefF(6, Percent(p.Params[4]));
  s.SetCoefF(7, static_cast<float>(p.Params[5] / 100.0 * TapShare(n)));
  s.SetCoefI(8, 0);
  s.SetCoefI(9, 0);
  s.SetCoefF(10, 0.0f);
  SetDampCells(s, cx, 12, 34);
  s.SetCoefI(13, 0);
  s.SetCoefI(15, LineBytes(int64_t{d} + len));
  TapDraws draws;
  for (int32_t k = 0; k < n; ++k) SetTaps(s, 16, len, k, draws);
  AllocateWork<float>(s, int64_t{d} + len);
}

void ReverbProcessIE(float* x, int32_t count, TIEState& s) {
  float* buf = static_cast<float*>(s.Buffer);
  const int32_t d = std::max(s.CoefI(0), 1);
  const int32_t len = std::max(s.CoefI(11), 1);
  if (buf == nullptr || s.BufferBytes < 4 * (int64_t{d} + len)) return;
  Loop loop;
  loop.Load(s, buf + d, 11, 4, 5, 16, 9, 10);
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(34), s.CoefF(6));
  const float level = s.CoefF(7);
  int32_t p = Position(s.CoefI(8), d);
  for (int32_t i = 0; i < count; ++i) {
    const float in = x[i];
    const float pd = buf[p];
    buf[p] = in;
    x[i] = in + loop.Run(pd, damp) * level;
    if (++p >= d) p = 0;
  }
  s.SetCoefI(8, p);
  loop.Store(s, 9, 10);
}

// The loop sizes in ms of channels A and B on a pair, from "Size L" and
// "Size R".
void PairSizes(int32_t pair, int64_t sizeL, int64_t sizeR, int64_t& a, int64_t& b) {
  switch (pair) {
    case 1:
      a = (sizeL + sizeR) / 2;
      b = (sizeL + sizeR) / 3;
      break;
    case 2:
      a = sizeL / 3 + sizeR;
      b = sizeR / 3 + sizeL;
      break;
    case 3:
      a = static_cast<int64_t>(std::nearbyint(static_cast<double>((sizeL + sizeR) / 2) * 1.3));
      b = sizeR / 3 + sizeL;
      break;
    default:
      a = sizeL;
      b = sizeR;
  }
}

void ReverbSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  int64_t sizeA = 0, sizeB = 0;
  PairSizes(pair, p.Params[2], p.Params[3], sizeA, sizeB);
  const int32_t d = MsLine(cx, p.Params[0]);
  const int32_t lenA = MsLine(cx, sizeA), lenB = MsLine(cx, sizeB);
  const int32_t n = std::clamp(p.Params[4], 1, kMaxTaps);
  s.SetCoefI(0, d);
  s.SetCoefI(1, lenA);
  s.SetCoefI(2, lenB);
  s.SetCoefF(3, LoopGain(sizeA, p.Params[1]));
  s.SetCoefF(4, LoopGain(sizeB, p.Params[1]));
  s.SetCoefI(5, n);
  s.SetCoefF(6, Percent(p.Params[5]));
  s.SetCoefF(7, static_cast<float>(p.Params[6] * TapShare(n) / 100.0));
  s.SetCoefF(63, Percent(p.Params[7]));
  for (int cell : {8, 9, 10}) s.SetCoefI(cell, 0);
  s.SetCoefF(11, 0.0f);
  s.SetCoefF(14, 0.0f);
  SetDampCells(s, cx, 12, 62);
  s.SetCoefI(13, 0);
  const int64_t floats = int64_t{d} + std::max(lenA, lenB);
  s.SetCoefI(15, LineBytes(floats));
  TapDraws draws;  // A's k-th tap, then B's
  for (int32_t k = 0; k < n; ++k) {
    SetTaps(s, 16, lenA, k, draws);
    SetTaps(s, 32, lenB, k, draws);
  }
  AllocateWork<float>(s, floats);
  AllocateWork2<float>(s, floats);
}

void ReverbProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  float* bufA = static_cast<float*>(s.Buffer);
  float* bufB = static_cast<float*>(s.Buffer2);
  const int32_t d = std::max(s.CoefI(0), 1);
  const int64_t need = 4 * (int64_t{d} + std::max({s.CoefI(1), s.CoefI(2), 1}));
  if (bufA == nullptr || bufB == nullptr || s.BufferBytes < need || s.Buffer2Bytes < need) return;
  Loop loopA, loopB;
  loopA.Load(s, bufA + d, 1, 3, 5, 16, 9, 11);
  loopB.Load(s, bufB + d, 2, 4, 5, 32, 10, 14);
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(62), s.CoefF(6));
  const float level = s.CoefF(7), dry = s.CoefF(63);
  int32_t p = Position(s.CoefI(8), d);
  for (int32_t i = 0; i < count; ++i) {
    const float inA = a[i], inB = b[i];
    const float pdA = bufA[p], pdB = bufB[p];
    bufA[p] = inA;
    bufB[p] = inB;
    a[i] = inA * dry + loopA.Run(pdA, damp) * level;
    b[i] = inB * dry + loopB.Run(pdB, damp) * level;
    if (++p >= d) p = 0;
  }
  s.SetCoefI(8, p);
  loopA.Store(s, 9, 11);
  loopB.Store(s, 10, 14);
}

// -------------------------------------------------------------- early echo

// The cells the early echoes share on both sides (levels by the caller).
void EchoCells(EffectCells& s, const EffectContext& cx, int32_t d, int32_t e) {
  s.SetCoefI(0, d);
  s.SetCoefI(1, e);
  s.SetCoefI(8, 0);
  s.SetCoefF(10, 0.0f);
  SetDampCells(s, cx, 12, 44);
  s.SetCoefI(13, 0);
  s.SetCoefI(15, LineBytes(int64_t{d} + e));
}

// One echo line over a block: its predelay part, then the echo part.
struct EchoLine {
  float* pre;
  float* echo;
  float lp;
  // The predelayed input, with x put in its place.
  float Predelayed(int32_t p, float x) {
    const float pd = pre[p];
    pre[p] = x;
    return pd;
  }
};

// The block's lengths and indexes, checked against the buffers.
struct EchoRun {
  int32_t d, e, p, q;
  bool Load(const EffectCells& s, int64_t bytes) {
    d = std::max(s.CoefI(0), 1);
    e = std::max(s.CoefI(1), 1);
    if (bytes < 4 * (int64_t{d} + e)) return false;
    p = Position(s.CoefI(8), d);
    q = Position(s.CoefI(13), e);
    return true;
  }
  void Step() {
    if (++p >= d) p = 0;
    if (++q >= e) q = 0;
  }
  void Store(EffectCells& s) const {
    s.SetCoefI(8, p);
    s.SetCoefI(13, q);
  }
};

void EchoSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t d = MsLine(cx, p.Params[0]), e = MsLine(cx, p.Params[1]);
  EchoCells(s, cx, d, e);
  s.SetCoefF(2, Percent(p.Params[2]));
  s.SetCoefF(3, Percent(p.Params[3]));
  s.SetCoefF(4, Percent(p.Params[4]));
  AllocateWork<float>(s, int64_t{d} + e);
}

void EchoProcessIE(float* x, int32_t count, TIEState& s) {
  EchoRun r;
  if (s.Buffer == nullptr || !r.Load(s, s.BufferBytes)) return;
  float* buf = static_cast<float*>(s.Buffer);
  EchoLine line{buf, buf + r.d, s.CoefF(10)};
  const float fb = s.CoefF(2), level = s.CoefF(4);
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(44), s.CoefF(3));
  for (int32_t i = 0; i < count; ++i) {
    const float in = x[i];
    const float pd = line.Predelayed(r.p, in);
    const float e = Floored(damp.Run(line.echo[r.q], line.lp) * fb + pd);
    line.echo[r.q] = e;
    x[i] = in + e * level;
    r.Step();
  }
  r.Store(s);
  s.SetCoefF(10, line.lp);
}

void EchoSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  const int32_t d = MsLine(cx, p.Params[0]), e = MsLine(cx, p.Params[1]);
  EchoCells(s, cx, d, e);
  s.SetCoefF(2, Percent(p.Params[2]));
  s.SetCoefF(3, Percent(p.Params[3]));
  s.SetCoefF(4, Percent(p.Params[4]));
  s.SetCoefF(7, Percent(p.Params[5]));
  s.SetCoefF(11, 0.0f);
  AllocateWork<float>(s, int64_t{d} + e);
  AllocateWork2<float>(s, int64_t{d} + e);
}

// Runs a system early echo: cross false the plain form (each channel its own
// echo), true the cross form.
template <bool kCross>
void EchoProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  EchoRun r;
  if (s.Buffer == nullptr || s.Buffer2 == nullptr || !r.Load(s, std::min(s.BufferBytes, s.Buffer2Bytes))) return;
  float* bufA = static_cast<float*>(s.Buffer);
  float* bufB = static_cast<float*>(s.Buffer2);
  EchoLine lineA{bufA, bufA + r.d, s.CoefF(10)}, lineB{bufB, bufB + r.d, s.CoefF(11)};
  const float fb = s.CoefF(2), level = s.CoefF(4), dry = s.CoefF(7);
  const float crossFb = kCross ? s.CoefF(5) : 0.0f, cross = kCross ? s.CoefF(6) : 0.0f;
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(44), s.CoefF(3));
  for (int32_t i = 0; i < count; ++i) {
    const float inA = a[i], inB = b[i];
    const float pdA = lineA.Predelayed(r.p, inA), pdB = lineB.Predelayed(r.p, inB);
    const float eA = damp.Run(lineA.echo[r.q], lineA.lp);
    const float eB = damp.Run(lineB.echo[r.q], lineB.lp);
    float nextA, nextB;
    if constexpr (kCross) {
      nextA = Floored(eA * fb + pdA + eB * crossFb);
      nextB = Floored(eB * fb + pdB + eA * crossFb);
    } else {
      nextA = Floored(eA * fb + pdA);
      nextB = Floored(eB * fb + pdB);
    }
    lineA.echo[r.q] = nextA;
    lineB.echo[r.q] = nextB;
    if constexpr (kCross) {
      a[i] = inA * dry + nextA * level + nextB * cross;
      b[i] = inB * dry + nextB * level + nextA * cross;
    } else {
      a[i] = inA * dry + nextA * level;
      b[i] = inB * dry + nextB * level;
    }
    r.Step();
  }
  r.Store(s);
  s.SetCoefF(10, lineA.lp);
  s.SetCoefF(11, lineB.lp);
}

void CrossEchoSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const int32_t d = MsLine(cx, p.Params[0]), e = MsLine(cx, p.Params[1]);
  EchoCells(s, cx, d, e);
  const CrossGains loop = CrossFeedback(p.Params[2], p.Params[3]);
  s.SetCoefF(2, loop.Feedback);
  s.SetCoefF(3, Percent(p.Params[4]));
  s.SetCoefF(4, Percent(p.Params[5]));
  s.SetCoefF(5, loop.Cross);
  s.SetCoefF(6, pair == 0 || pair == 2 ? Percent(p.Params[6]) : 0.0f);
  s.SetCoefF(7, Percent(p.Params[7]));
  s.SetCoefF(11, 0.0f);
  AllocateWork<float>(s, int64_t{d} + e);
  AllocateWork2<float>(s, int64_t{d} + e);
}

// --------------------------------------------------------------------- rows

using namespace label;
constexpr int32_t kSizeL = 0x40180F3B;
constexpr int32_t kSizeR = 0x40180F3C;
constexpr int32_t kEarlyDelay = 0x40180F19;
constexpr int32_t kEarlyLevel = 0x40180F1A;

constexpr EffectRow PredelayRow(int32_t param) { return GuardedRow(param, kPredelay, "ms", 1, 200); }
constexpr EffectRow TimeRow(int32_t param) { return GuardedRow(param, kTime, "s", 1, 100, 10); }
constexpr EffectRow FinenessRow(int32_t param) { return GuardedRow(param, kFineness, "", 1, 16); }

constexpr EffectRow kReverbRowsIE[] = {PredelayRow(0), TimeRow(1), GuardedRow(2, kSize, "ms", 50, 400),
                                       FinenessRow(3), HighRow(4),  LevelRow(5)};
constexpr int32_t kReverbDefaultsIE[] = {10, 20, 130, 12, 0, 30};
constexpr EffectRow kReverbRowsSE[] = {PredelayRow(0),
                                       TimeRow(1),
                                       GuardedRow(2, kSizeL, "ms", 50, 400),
                                       GuardedRow(3, kSizeR, "ms", 50, 400),
                                       FinenessRow(4),
                                       HighRow(5),
                                       LevelRow(6),
                                       DryRow(7)};
constexpr int32_t kReverbDefaultsSE[] = {10, 20, 130, 140, 8, 0, 30, kDry};

constexpr EffectRow kEchoRowsIE[] = {PredelayRow(0), GuardedRow(1, kDelay, "ms", 1, 200), FeedbackRow(2, kFeedback),
                                     HighRow(3), LevelRow(4)};
constexpr int32_t kEchoDefaultsIE[] = {100, 50, 50, 20, 30};
constexpr EffectRow kEchoRowsSE[] = {PredelayRow(0), GuardedRow(1, kDelay, "ms", 1, 200), FeedbackRow(2, kRatio),
                                     HighRow(3),     LevelRow(4),                          DryRow(5)};
constexpr int32_t kEchoDefaultsSE[] = {100, 50, 50, 20, 30, kDry};
constexpr EffectRow kCrossEchoRows[] = {PredelayRow(0),
                                        GuardedRow(1, kDelay, "ms", 1, 200),
                                        FeedbackRow(2, kRatio),
                                        FeedbackRow(3, kCrossFb),
                                        HighRow(4),
                                        LevelRow(5),
                                        Row(6, kCrossLevel, "%", -100, 100),
                                        DryRow(7)};
constexpr int32_t kCrossEchoDefaults[] = {100, 50, 0, 50, 20, 0, 30, kDry};

// 0x1100: rows and defaults only.
constexpr EffectRow kEarlyReverbRows[] = {PredelayRow(0),
                                          GuardedRow(1, kEarlyDelay, "ms", 1, 200),
                                          FeedbackRow(2, kFeedback),
                                          Row(3, kEarlyLevel, "%", -100, 100),
                                          TimeRow(4),
                                          GuardedRow(5, kSize, "ms", 50, 300),
                                          FinenessRow(6),
                                          HighRow(7),
                                          LevelRow(8)};
constexpr int32_t kEarlyReverbDefaults[] = {100, 30, 70, 20, 60, 300, 8, 30, 30};

}  // namespace
}  // namespace room

void AddRoomTypes(EffectTypeTable& t) {
  using namespace room;
  t.Add(IEType{0x1000, ReverbSetupIE, ReverbProcessIE, kReverbRowsIE, kReverbDefaultsIE});
  t.Add(SEType{0x1000, ReverbSetupSE, ReverbProcessSE, kReverbRowsSE, kReverbDefaultsSE});
  t.Add(IEType{0x1010, nullptr, nullptr, kReverbRowsIE, kReverbDefaultsIE});
  t.Add(IEType{0x1100, nullptr, nullptr, kEarlyReverbRows, kEarlyReverbDefaults});
  t.Add(IEType{0x1500, EchoSetupIE, EchoProcessIE, kEchoRowsIE, kEchoDefaultsIE});
  t.Add(SEType{0x1500, EchoSetupSE, EchoProcessSE<false>, kEchoRowsSE, kEchoDefaultsSE});
  t.Add(SEType{0x1510, CrossEchoSetupSE, EchoProcessSE<true>, kCrossEchoRows, kCrossEchoDefaults});
}

}  // namespace tw::space
