// The enhancer and the stereo types: Enhanser (the input plus its high-pass
// part from a short line, on both sides though no menu offers it), Surround
// (the side signal added to A and taken from B), Suround2 (the same with the
// side signal delayed) and St.Ctrl (a crossfade between the mid signal and
// each channel). The stereo types act on channel pairs 0 and 2 only; on
// pairs 1 and 3, and at settings that change nothing (Depth 0, Stereo 100),
// the samples pass bit for bit.
//
// Cells (integers where marked):
//   Enhanser  0 L (integer), 1 R, 2 low-pass memory (a pair: 2 A, 3 B),
//             3 depth (a pair: 4), 8 W (integer), 33 1 / R; a line of L
//             floats per channel in Buffer (B: Buffer2), none when L < 1
//             (the samples then pass)
//   Surround  0 k
//   Suround2  0 L (integer, at least 1), 1 k, 8 W (integer); one line of L
//             floats for the pair in Buffer
//   St.Ctrl   0 w, 1 1 - w

#include <algorithm>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {
namespace {
namespace st {

constexpr int32_t kEnhanser = 0x3E00, kSurround = 0x4000, kSuround2 = 0x4010, kStCtrl = 0x4100;

// ------------------------------------------------------------- Enhanser

struct Enhance {
  int32_t len;
  float a, c, depth;  // lp := (a lp + x) c, a = R - 1, c = 1 / R
};

// Per sample: out := line[W] x depth + x; lp := ((R - 1) lp + x) / R;
// line[W] := x - lp; W steps on.
void EnhanceRun(float* x, int32_t count, const Enhance& e, float* line, int32_t& wAt, float& lpMem) {
  int32_t w = wAt;
  float lp = lpMem;
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i];
    x[i] = line[w] * e.depth + v;
    lp = (e.a * lp + v) * e.c;
    line[w] = v - lp;
    lp = ToneFlush(lp);
    if (++w >= e.len) w = 0;
  }
  wAt = w;
  lpMem = lp;
}

// The cells but the memories and depth; the line length (0 or less: none).
int32_t EnhanceCells(const EffectSetting& p, EffectCells& s, const EffectContext& cx) {
  const int64_t len = int64_t{cx.SampleRate} * p.Params[1] / 10000;
  const int32_t kept = len > 0x7FFFFFFF ? 0x7FFFFFFF : len < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int32_t>(len);
  const float r = WarpRatio(static_cast<float>(p.Params[0]), cx.SampleRate);
  s.SetCoefI(0, kept);
  s.SetCoefF(1, r);
  s.SetCoefI(8, 0);
  s.SetCoefF(33, 1.0f / r);
  return kept;
}

Enhance EnhanceOf(const EffectCells& s, int depthCell) {
  return Enhance{s.CoefI(0), s.CoefF(1) - 1.0f, s.CoefF(33), s.CoefF(depthCell)};
}

void EnhanserSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t len = EnhanceCells(p, s, cx);
  s.SetCoefF(2, 0.0f);
  s.SetCoefF(3, static_cast<float>(p.Params[2]) / 100.0f);
  if (len >= 1) AllocateWork<float>(s, len);
}

void EnhanserSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  const int32_t len = EnhanceCells(p, s, cx);
  s.SetCoefF(2, 0.0f);
  s.SetCoefF(3, 0.0f);
  s.SetCoefF(4, static_cast<float>(p.Params[2]) / 100.0f);
  if (len >= 1) {
    AllocateWork<float>(s, len);
    AllocateWork2<float>(s, len);
  }
}

void EnhanserProcessIE(float* x, int32_t count, TIEState& s) {
  const Enhance e = EnhanceOf(s, 3);
  if (e.len < 1 || e.depth == 0.0f || s.Buffer == nullptr) return;
  int32_t w = s.CoefI(8);
  float lp = s.CoefF(2);
  EnhanceRun(x, count, e, static_cast<float*>(s.Buffer), w, lp);
  s.SetCoefI(8, w);
  s.SetCoefF(2, lp);
}

void EnhanserProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  const Enhance e = EnhanceOf(s, 4);
  if (e.len < 1 || e.depth == 0.0f || s.Buffer == nullptr || s.Buffer2 == nullptr) return;
  const int32_t w0 = s.CoefI(8);
  int32_t w = w0;
  float lpA = s.CoefF(2), lpB = s.CoefF(3);
  EnhanceRun(a, count, e, static_cast<float*>(s.Buffer), w, lpA);
  w = w0;  // both channels share the write position
  EnhanceRun(b, count, e, static_cast<float*>(s.Buffer2), w, lpB);
  s.SetCoefI(8, w);
  s.SetCoefF(2, lpA);
  s.SetCoefF(3, lpB);
}

// ------------------------------------------------------- stereo types

// A stereo type's amount on its pair: the setting on pairs 0 and 2, the
// neutral value on pairs 1 and 3.
float OnPair(int32_t percent, int32_t pair, float neutral) {
  return pair == 0 || pair == 2 ? static_cast<float>(percent) / 100.0f : neutral;
}

void SurroundSetup(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext&) {
  s.SetCoefF(0, OnPair(p.Params[0], pair, 0.0f));
}

// d := a - b; A := a + d k; B := b - d k.
void SurroundProcess(float* a, float* b, int32_t count, TSEState& s) {
  const float k = s.CoefF(0);
  if (k == 0.0f) return;
  for (int32_t i = 0; i < count; ++i) {
    const float d = a[i] - b[i];
    a[i] = a[i] + d * k;
    b[i] = b[i] - d * k;
  }
}

void Suround2Setup(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const int64_t len = std::max<int64_t>(1, int64_t{cx.SampleRate} * p.Params[1] / 10000);
  s.SetCoefI(0, static_cast<int32_t>(len));
  s.SetCoefF(1, OnPair(p.Params[0], pair, 0.0f));
  s.SetCoefI(8, 0);
  AllocateWork<float>(s, len);
}

// The side signal a - b goes through the line, so it is added L samples late.
void Suround2Process(float* a, float* b, int32_t count, TSEState& s) {
  const int32_t len = s.CoefI(0);
  const float k = s.CoefF(1);
  if (k == 0.0f || len < 1 || s.Buffer == nullptr) return;
  float* line = static_cast<float*>(s.Buffer);
  int32_t w = s.CoefI(8);
  for (int32_t i = 0; i < count; ++i) {
    const float side = line[w];
    line[w] = a[i] - b[i];
    a[i] = a[i] + side * k;
    b[i] = b[i] - side * k;
    if (++w >= len) w = 0;
  }
  s.SetCoefI(8, w);
}

void StCtrlSetup(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext&) {
  const float w = OnPair(p.Params[0], pair, 1.0f);
  s.SetCoefF(0, w);
  s.SetCoefF(1, 1.0f - w);
}

// m := (a + b) / 2; A := m (1 - w) + a w; B := m (1 - w) + b w.
void StCtrlProcess(float* a, float* b, int32_t count, TSEState& s) {
  const float w = s.CoefF(0), rest = s.CoefF(1);
  if (w == 1.0f) return;
  for (int32_t i = 0; i < count; ++i) {
    const float m = (a[i] + b[i]) * 0.5f;
    a[i] = m * rest + a[i] * w;
    b[i] = m * rest + b[i] * w;
  }
}

// ---------------------------------------------------------------- rows

constexpr EffectRow kEnhanserRows[] = {
    {.Param = 0, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 2000, .Max = 10000, .Guarded = true},
    {.Param = 1, .LabelId = 0x40180F37, .Unit = "ms", .Min = 10, .Max = 200, .Scale = 10},
    {.Param = 2, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100},
};
constexpr int32_t kEnhanserDefaults[] = {10000, 100, 50};

constexpr EffectRow kSurroundRows[] = {{.Param = 0, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100}};
constexpr int32_t kSurroundDefaults[] = {25};

constexpr EffectRow kSuround2Rows[] = {
    {.Param = 0, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100},
    {.Param = 1, .LabelId = 0x40180F37, .Unit = "ms", .Min = 1, .Max = 100, .Scale = 10, .Guarded = true},
};
constexpr int32_t kSuround2Defaults[] = {25, 10};

constexpr EffectRow kStCtrlRows[] = {{.Param = 0, .LabelId = 0x40180F45, .Unit = "%", .Min = -200, .Max = 200}};
constexpr int32_t kStCtrlDefaults[] = {50};

}  // namespace st
}  // namespace

void AddStereoTypes(EffectTypeTable& t) {
  using namespace st;
  t.Add(IEType{kEnhanser, EnhanserSetupIE, EnhanserProcessIE, kEnhanserRows, kEnhanserDefaults});
  t.Add(SEType{kEnhanser, EnhanserSetupSE, EnhanserProcessSE, kEnhanserRows, kEnhanserDefaults});
  t.Add(SEType{kSurround, SurroundSetup, SurroundProcess, kSurroundRows, kSurroundDefaults});
  t.Add(SEType{kSuround2, Suround2Setup, Suround2Process, kSuround2Rows, kSuround2Defaults});
  t.Add(SEType{kStCtrl, StCtrlSetup, StCtrlProcess, kStCtrlRows, kStCtrlDefaults});
}

}  // namespace tw
