// The delays: the damped feedback delay and its cross-coupled system form,
// the three-tap delay on one feedback line (on the system side the left,
// right and centre taps), and the channel delay, which only shifts a channel
// in time. The damping is the room types' one-pole (space_common.h).
//
// Cells (Coef) and work memory, per type:
//   Delay IE     0 L line (int), 1 feedback, 2 high, 3 level, 8 index (int),
//                9 lp, 10 W, 42 1/W; Buffer: L floats.
//   Delay SE     0 L, 1 feedback, 2 high, 3 level, 7 dry, 8 index, 10 and 11
//                lp of A and B, 12 W, 44 1/W; Buffer (A), Buffer2 (B).
//   C.Delay SE   as Delay SE, with 5 cross feedback and 6 cross level (0 on
//                pairs 1 and 3); 1 and 5 held to a loop gain of 0.99
//                (CrossFeedback).
//   3T.Delay IE  1, 2, 3 the tap times L1..L3 (int), 0 L the longest, 4
//                feedback, 5 high, 6, 7, 8 the tap levels, 10 lp, 12 W, 13
//                index (int), 44 1/W; Buffer: L floats.
//   DelayLCR SE  1, 2, 3 the times L, R, C; 0 L the longest, 4 feedback, 5
//                high, 6, 7, 8 the levels L, R, C (all 0 on pairs 1 and 3), 9
//                dry, 10 and 11 lp, 12 W, 13 index, 44 1/W; Buffer, Buffer2.
//   Ch.Delay IE  0 L (int, 0: the channel passes), 8 index; Buffer: L floats.
//   Ch.Delay SE  0 LA, 1 LB, 8 and 9 their indexes; Buffer LA, Buffer2 LB
//                floats.

#include <algorithm>
#include <cstdint>

#include "effects/dsp/effect_types.h"
#include "effects/dsp/space/space_common.h"

namespace tw::space {

namespace delay {
namespace {

bool CrossPair(int32_t pair) { return pair == 0 || pair == 2; }

// A line of `length` floats over a block, with its damping memory.
struct Line {
  float* at = nullptr;
  float lp = 0.0f;
};

// The shared line length and index, checked against the buffers' bytes.
struct Run {
  int32_t length = 1;
  int32_t i = 0;
  bool Load(const EffectCells& s, int lengthCell, int indexCell, int64_t bytes) {
    length = std::max(s.CoefI(lengthCell), 1);
    i = Position(s.CoefI(indexCell), length);
    return bytes >= 4 * int64_t{length};
  }
  void Step() {
    if (++i >= length) i = 0;
  }
};

// ------------------------------------------------------------ feedback delay

void DelaySetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t len = MsLine(cx, p.Params[0]);
  s.SetCoefI(0, len);
  s.SetCoefF(1, Percent(p.Params[1]));
  s.SetCoefF(2, Percent(p.Params[2]));
  s.SetCoefF(3, Percent(p.Params[3]));
  s.SetCoefI(8, 0);
  s.SetCoefF(9, 0.0f);
  SetDampCells(s, cx, 10, 42);
  AllocateWork<float>(s, len);
}

void DelayProcessIE(float* x, int32_t count, TIEState& s) {
  Run r;
  if (s.Buffer == nullptr || !r.Load(s, 0, 8, s.BufferBytes)) return;
  float* line = static_cast<float*>(s.Buffer);
  const float fb = s.CoefF(1), level = s.CoefF(3);
  const Damper damp = MakeDamper(s.CoefF(10), s.CoefF(42), s.CoefF(2));
  float lp = s.CoefF(9);
  for (int32_t k = 0; k < count; ++k) {
    const float in = x[k];
    const float d = damp.Run(line[r.i], lp);
    line[r.i] = Floored(d * fb + in);
    x[k] = in + d * level;
    r.Step();
  }
  s.SetCoefI(8, r.i);
  s.SetCoefF(9, lp);
}

// The system forms: the cells they share (the caller sets the levels).
void DelayCellsSE(TSEState& s, const EffectContext& cx, int32_t len) {
  s.SetCoefI(0, len);
  s.SetCoefI(8, 0);
  s.SetCoefF(10, 0.0f);
  s.SetCoefF(11, 0.0f);
  SetDampCells(s, cx, 12, 44);
  AllocateWork<float>(s, len);
  AllocateWork2<float>(s, len);
}

void DelaySetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  s.SetCoefF(1, Percent(p.Params[1]));
  s.SetCoefF(2, Percent(p.Params[2]));
  s.SetCoefF(3, Percent(p.Params[3]));
  s.SetCoefF(7, Percent(p.Params[4]));
  DelayCellsSE(s, cx, MsLine(cx, p.Params[0]));
}

void CrossDelaySetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const CrossGains loop = CrossFeedback(p.Params[1], p.Params[2]);
  s.SetCoefF(1, loop.Feedback);
  s.SetCoefF(2, Percent(p.Params[3]));
  s.SetCoefF(3, Percent(p.Params[4]));
  s.SetCoefF(5, loop.Cross);
  s.SetCoefF(6, CrossPair(pair) ? Percent(p.Params[5]) : 0.0f);
  s.SetCoefF(7, Percent(p.Params[6]));
  DelayCellsSE(s, cx, MsLine(cx, p.Params[0]));
}

// The system delay, plain (kCross false) or cross-coupled.
template <bool kCross>
void DelayProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  Run r;
  if (s.Buffer == nullptr || s.Buffer2 == nullptr || !r.Load(s, 0, 8, std::min(s.BufferBytes, s.Buffer2Bytes)))
    return;
  Line la{static_cast<float*>(s.Buffer), s.CoefF(10)}, lb{static_cast<float*>(s.Buffer2), s.CoefF(11)};
  const float fb = s.CoefF(1), level = s.CoefF(3), dry = s.CoefF(7);
  const float crossFb = kCross ? s.CoefF(5) : 0.0f, cross = kCross ? s.CoefF(6) : 0.0f;
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(44), s.CoefF(2));
  for (int32_t k = 0; k < count; ++k) {
    const float inA = a[k], inB = b[k];
    const float dA = damp.Run(la.at[r.i], la.lp);
    const float dB = damp.Run(lb.at[r.i], lb.lp);
    if constexpr (kCross) {
      la.at[r.i] = Floored(dA * fb + inA + dB * crossFb);
      lb.at[r.i] = Floored(dB * fb + inB + dA * crossFb);
      a[k] = inA * dry + dA * level + dB * cross;
      b[k] = inB * dry + dB * level + dA * cross;
    } else {
      la.at[r.i] = Floored(dA * fb + inA);
      lb.at[r.i] = Floored(dB * fb + inB);
      a[k] = inA * dry + dA * level;
      b[k] = inB * dry + dB * level;
    }
    r.Step();
  }
  s.SetCoefI(8, r.i);
  s.SetCoefF(10, la.lp);
  s.SetCoefF(11, lb.lp);
}

// --------------------------------------------------------- three-tap delays

// The three tap times in samples into cells 1..3 and the longest into cell 0.
int32_t TapCells(EffectCells& s, const EffectContext& cx, const EffectSetting& p) {
  int32_t longest = 1;
  for (int k = 0; k < 3; ++k) {
    const int32_t t = MsLine(cx, p.Params[k]);
    s.SetCoefI(1 + k, t);
    longest = std::max(longest, t);
  }
  s.SetCoefI(0, longest);
  return longest;
}

// The tap times over a block: each 1..L, read at i - t (plus L below 0).
struct Taps {
  int32_t t[3];
  void Load(const EffectCells& s, int32_t length) {
    for (int k = 0; k < 3; ++k) t[k] = std::clamp(s.CoefI(1 + k), 1, length);
  }
  static float Read(const float* line, int32_t length, int32_t i, int32_t back) {
    const int32_t at = i - back;
    return line[at < 0 ? at + length : at];
  }
};

// The feedback write of a three-tap line: v = line[i] x feedback + x,
// damped; written (floored) after the taps have been read.
float TapFeed(const float* line, int32_t i, float fb, float in, const Damper& damp, float& lp) {
  return damp.Run(line[i] * fb + in, lp);
}

void ThreeTapSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t len = TapCells(s, cx, p);
  s.SetCoefF(4, Percent(p.Params[3]));
  s.SetCoefF(5, Percent(p.Params[4]));
  for (int k = 0; k < 3; ++k) s.SetCoefF(6 + k, Percent(p.Params[5 + k]));
  s.SetCoefF(10, 0.0f);
  SetDampCells(s, cx, 12, 44);
  s.SetCoefI(13, 0);
  AllocateWork<float>(s, len);
}

void ThreeTapProcessIE(float* x, int32_t count, TIEState& s) {
  Run r;
  if (s.Buffer == nullptr || !r.Load(s, 0, 13, s.BufferBytes)) return;
  float* line = static_cast<float*>(s.Buffer);
  Taps taps;
  taps.Load(s, r.length);
  const float fb = s.CoefF(4), l1 = s.CoefF(6), l2 = s.CoefF(7), l3 = s.CoefF(8);
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(44), s.CoefF(5));
  float lp = s.CoefF(10);
  for (int32_t k = 0; k < count; ++k) {
    const float in = x[k];
    const float v = TapFeed(line, r.i, fb, in, damp, lp);
    const float t1 = Taps::Read(line, r.length, r.i, taps.t[0]);
    const float t2 = Taps::Read(line, r.length, r.i, taps.t[1]);
    const float t3 = Taps::Read(line, r.length, r.i, taps.t[2]);
    line[r.i] = Floored(v);
    x[k] = in + t1 * l1 + t2 * l2 + t3 * l3;
    r.Step();
  }
  s.SetCoefI(13, r.i);
  s.SetCoefF(10, lp);
}

void LcrSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const int32_t len = TapCells(s, cx, p);
  s.SetCoefF(4, Percent(p.Params[3]));
  s.SetCoefF(5, Percent(p.Params[4]));
  for (int k = 0; k < 3; ++k) s.SetCoefF(6 + k, CrossPair(pair) ? Percent(p.Params[5 + k]) : 0.0f);
  s.SetCoefF(9, Percent(p.Params[8]));
  s.SetCoefF(10, 0.0f);
  s.SetCoefF(11, 0.0f);
  SetDampCells(s, cx, 12, 44);
  s.SetCoefI(13, 0);
  AllocateWork<float>(s, len);
  AllocateWork2<float>(s, len);
}

void LcrProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  Run r;
  if (s.Buffer == nullptr || s.Buffer2 == nullptr || !r.Load(s, 0, 13, std::min(s.BufferBytes, s.Buffer2Bytes)))
    return;
  Line la{static_cast<float*>(s.Buffer), s.CoefF(10)}, lb{static_cast<float*>(s.Buffer2), s.CoefF(11)};
  Taps taps;
  taps.Load(s, r.length);
  const float fb = s.CoefF(4), levelL = s.CoefF(6), levelR = s.CoefF(7), levelC = s.CoefF(8), dry = s.CoefF(9);
  const Damper damp = MakeDamper(s.CoefF(12), s.CoefF(44), s.CoefF(5));
  for (int32_t k = 0; k < count; ++k) {
    const float inA = a[k], inB = b[k];
    const float vA = TapFeed(la.at, r.i, fb, inA, damp, la.lp);
    const float vB = TapFeed(lb.at, r.i, fb, inB, damp, lb.lp);
    const float left = Taps::Read(la.at, r.length, r.i, taps.t[0]);
    const float centreA = Taps::Read(la.at, r.length, r.i, taps.t[2]);
    const float right = Taps::Read(lb.at, r.length, r.i, taps.t[1]);
    const float centreB = Taps::Read(lb.at, r.length, r.i, taps.t[2]);
    la.at[r.i] = Floored(vA);
    lb.at[r.i] = Floored(vB);
    a[k] = inA * dry + left * levelL + centreA * levelC;
    b[k] = inB * dry + right * levelR + centreB * levelC;
    r.Step();
  }
  s.SetCoefI(13, r.i);
  s.SetCoefF(10, la.lp);
  s.SetCoefF(11, lb.lp);
}

// ------------------------------------------------------------ channel delay

// A channel delay's line in samples: time in 0.01 ms, 0 for none.
int32_t ChannelLine(const EffectContext& cx, int64_t hundredths) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{cx.SampleRate} * hundredths / 100000, 0, INT32_MAX));
}

// One channel through its line: each sample comes out `length` samples late.
void Shift(float* x, int32_t count, float* line, int64_t bytes, int32_t length, int32_t& at) {
  if (length <= 0 || line == nullptr || bytes < 4 * int64_t{length}) return;
  at = Position(at, length);
  for (int32_t k = 0; k < count; ++k) {
    const float out = line[at];
    line[at] = x[k];
    x[k] = out;
    if (++at >= length) at = 0;
  }
}

void ChannelSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t len = ChannelLine(cx, p.Params[0]);
  s.SetCoefI(0, len);
  s.SetCoefI(8, 0);
  AllocateWork<float>(s, len);
}

void ChannelProcessIE(float* x, int32_t count, TIEState& s) {
  int32_t at = s.CoefI(8);
  Shift(x, count, static_cast<float*>(s.Buffer), s.BufferBytes, s.CoefI(0), at);
  s.SetCoefI(8, at);
}

void ChannelSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  int32_t la = 0, lb = 0;
  if (pair == 0 || pair == 2) {
    la = ChannelLine(cx, p.Params[pair == 0 ? 0 : 1]);
    lb = ChannelLine(cx, p.Params[pair == 0 ? 1 : 0]);
  } else {
    la = lb = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{cx.SampleRate} * (int64_t{p.Params[0]} + p.Params[1]) / 2 / 100000, 0, INT32_MAX));
  }
  s.SetCoefI(0, la);
  s.SetCoefI(1, lb);
  s.SetCoefI(8, 0);
  s.SetCoefI(9, 0);
  AllocateWork<float>(s, la);
  AllocateWork2<float>(s, lb);
}

void ChannelProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  int32_t atA = s.CoefI(8), atB = s.CoefI(9);
  Shift(a, count, static_cast<float*>(s.Buffer), s.BufferBytes, s.CoefI(0), atA);
  Shift(b, count, static_cast<float*>(s.Buffer2), s.Buffer2Bytes, s.CoefI(1), atB);
  s.SetCoefI(8, atA);
  s.SetCoefI(9, atB);
}

// --------------------------------------------------------------------- rows

using namespace label;

constexpr EffectRow TimeRow(int32_t param, int32_t label) { return GuardedRow(param, label, "ms", 1, 1000); }
constexpr EffectRow TapLevelRow(int32_t param, int32_t label) { return Row(param, label, "%", -100, 100); }

constexpr EffectRow kDelayRowsIE[] = {TimeRow(0, kTime), FeedbackRow(1, kFeedback), HighRow(2), LevelRow(3)};
constexpr int32_t kDelayDefaultsIE[] = {250, 40, 50, 30};
constexpr EffectRow kDelayRowsSE[] = {TimeRow(0, kTime), FeedbackRow(1, kRatio), HighRow(2), LevelRow(3), DryRow(4)};
constexpr int32_t kDelayDefaultsSE[] = {250, 40, 50, 30, kDry};
constexpr EffectRow kCrossDelayRows[] = {TimeRow(0, kTime), FeedbackRow(1, kRatio), FeedbackRow(2, kCrossFb),
                                         HighRow(3),        LevelRow(4),             TapLevelRow(5, kCrossLevel),
                                         DryRow(6)};
constexpr int32_t kCrossDelayDefaults[] = {250, 0, 40, 50, 0, 30, kDry};
constexpr EffectRow kThreeTapRows[] = {TimeRow(0, 0x40180F1B),         TimeRow(1, 0x40180F1C),
                                       TimeRow(2, 0x40180F1D),         FeedbackRow(3, kFeedback),
                                       HighRow(4),                     TapLevelRow(5, 0x40180F1E),
                                       TapLevelRow(6, 0x40180F1F),     TapLevelRow(7, 0x40180F20)};
constexpr int32_t kThreeTapDefaults[] = {400, 200, 100, 40, 50, 10, 20, 30};
constexpr EffectRow kLcrRows[] = {TimeRow(0, kTimeL),         TimeRow(1, kTimeR),         TimeRow(2, kTimeC),
                                  FeedbackRow(3, kRatio),     HighRow(4),                 TapLevelRow(5, 0x40180F42),
                                  TapLevelRow(6, 0x40180F43), TapLevelRow(7, 0x40180F44), DryRow(8)};
constexpr int32_t kLcrDefaults[] = {400, 200, 100, 40, 50, 20, 20, 30, kDry};
constexpr EffectRow kChannelRowsIE[] = {GuardedRow(0, kTime, "ms", 0, 5000, 100)};
constexpr int32_t kChannelDefaultsIE[] = {0};
constexpr EffectRow kChannelRowsSE[] = {GuardedRow(0, kTimeL, "ms", 0, 5000, 100),
                                        GuardedRow(1, kTimeR, "ms", 0, 5000, 100)};
constexpr int32_t kChannelDefaultsSE[] = {0, 0};

}  // namespace
}  // namespace delay

void AddDelayTypes(EffectTypeTable& t) {
  using namespace delay;
  t.Add(IEType{0x1800, DelaySetupIE, DelayProcessIE, kDelayRowsIE, kDelayDefaultsIE});
  t.Add(SEType{0x1800, DelaySetupSE, DelayProcessSE<false>, kDelayRowsSE, kDelayDefaultsSE});
  t.Add(SEType{0x1810, CrossDelaySetupSE, DelayProcessSE<true>, kCrossDelayRows, kCrossDelayDefaults});
  t.Add(IEType{0x1B00, ThreeTapSetupIE, ThreeTapProcessIE, kThreeTapRows, kThreeTapDefaults});
  t.Add(SEType{0x1B00, LcrSetupSE, LcrProcessSE, kLcrRows, kLcrDefaults});
  t.Add(IEType{0x1D00, ChannelSetupIE, ChannelProcessIE, kChannelRowsIE, kChannelDefaultsIE});
  t.Add(SEType{0x1D00, ChannelSetupSE, ChannelProcessSE, kChannelRowsSE, kChannelDefaultsSE});
}

}  // namespace tw::space
