// The filters: Filter (a one-pole low-pass minus a second one-pole low-pass,
// each with a "Thru" value), C.Filter (eight taps on the last eight samples,
// the engine Analog runs too), Wah (a one-pole low-pass swept by a triangle)
// and the rows of Res.Filt (no arms).
//
// Cells (integers where marked; a system effect's channel B after A's):
//   Filter    0 R lp (-1: "Thru"), 1 R hp (-1: "Thru"), 8 lp, 9 hp (B: 10,
//             11), 32 1 / R lp, 33 1 / R hp
//   C.Filter  0 line length 8, 8 write position W (integers), 16..23 taps
//             t0..t7, 32 first and 33 last tap (integers); a line per
//             channel in Buffer (B: Buffer2), kept twice over
//   Wah       0 SR / 4, 1 span D, 2 half period H (integer), 3 step S; one
//             channel: 8 y, 9 f, 10 K (integer), 15 ratio r; a pair: 4 and 5
//             y, 8 and 9 f, 10 and 11 K, 14 and 15 r of A and B
//
// The Wah's f runs in single precision and drifts over long sweeps; a ratio
// r := (SR / 4) / f would be infinite at f = 0 and turn y into NaN for good,
// so r := 1 (the low-pass open) whenever f is not above 0.

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {

// ------------------------------------------------------- the FIR engine

void ToneFirRun(float* x, int32_t count, float* line, int32_t& wAt, const float* taps, int32_t first,
                int32_t last) {
  int32_t w = wAt;
  for (int32_t i = 0; i < count; ++i) {
    line[w] = x[i];
    line[w + 8] = x[i];
    w = (w + 1) & 7;
    if (first > last) {
      x[i] = 0.0f;
      continue;
    }
    const float* at = line + w;
    float acc = at[first] * taps[first];
    for (int32_t k = first + 1; k <= last; ++k) acc = acc + at[k] * taps[k];
    x[i] = acc;
  }
  wAt = w;
}

namespace {
namespace fir {

void Cells(EffectCells& s, const float (&taps)[8], int32_t first, int32_t last) {
  s.SetCoefI(0, 8);
  s.SetCoefI(8, 0);
  for (int i = 0; i < 8; ++i) s.SetCoefF(16 + i, taps[i]);
  s.SetCoefI(32, first);
  s.SetCoefI(33, last);
}

struct Taps {
  float t[8];
  int32_t first, last;
};

Taps TapsOf(const EffectCells& s) {
  Taps c;
  for (int i = 0; i < 8; ++i) c.t[i] = s.CoefF(16 + i);
  c.first = s.CoefI(32);
  c.last = s.CoefI(33);
  // Only taps within the eight are read.
  if (c.first < 0 || c.last > 7) c.first = 8, c.last = 0;
  return c;
}

}  // namespace fir
}  // namespace

void ToneFirSetupIE(TIEState& s, const float (&taps)[8], int32_t first, int32_t last) {
  fir::Cells(s, taps, first, last);
  AllocateWork<float>(s, kToneFirLine);
}

void ToneFirSetupSE(TSEState& s, const float (&taps)[8], int32_t first, int32_t last) {
  fir::Cells(s, taps, first, last);
  AllocateWork<float>(s, kToneFirLine);
  AllocateWork2<float>(s, kToneFirLine);
}

void ToneFirProcessIE(float* x, int32_t count, TIEState& s) {
  const fir::Taps c = fir::TapsOf(s);
  int32_t w = s.CoefI(8) & 7;
  ToneFirRun(x, count, static_cast<float*>(s.Buffer), w, c.t, c.first, c.last);
  s.SetCoefI(8, w);
}

void ToneFirProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  const fir::Taps c = fir::TapsOf(s);
  const int32_t w0 = s.CoefI(8) & 7;
  int32_t w = w0;
  ToneFirRun(a, count, static_cast<float*>(s.Buffer), w, c.t, c.first, c.last);
  w = w0;  // both channels share the write position
  ToneFirRun(b, count, static_cast<float*>(s.Buffer2), w, c.t, c.first, c.last);
  s.SetCoefI(8, w);
}

namespace {
namespace flt {

constexpr int32_t kFilter = 0x3800, kResFilt = 0x3900, kCFilter = 0x3A00, kWah = 0x3C00;
constexpr int32_t kLpfThru = 221, kHpfThru = 9;

// ---------------------------------------------------------------- Filter

struct Band {
  bool lpOn, hpOn;
  float alp, clp, ahp, chp;  // lp := (a lp + x) c
};

bool BandOf(const EffectCells& s, Band& c) {
  const float rlp = s.CoefF(0), rhp = s.CoefF(1);
  c.lpOn = !(rlp < 0.0f);
  c.hpOn = rhp >= 0.0f;
  c.alp = rlp - 1.0f;
  c.clp = s.CoefF(32);
  c.ahp = rhp - 1.0f;
  c.chp = s.CoefF(33);
  return c.lpOn || c.hpOn;  // both "Thru": out = x - 0
}

void BandRun(float* x, int32_t count, const Band& c, float& lpMem, float& hpMem) {
  float lp = lpMem, hp = hpMem;
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i];
    lp = c.lpOn ? (c.alp * lp + v) * c.clp : v;
    if (c.hpOn) hp = (c.ahp * hp + v) * c.chp;
    x[i] = lp - hp;
    lp = ToneFlush(lp);
    hp = ToneFlush(hp);
  }
  lpMem = lp;
  hpMem = hp;
}

void BandCells(const EffectSetting& p, EffectCells& s, const EffectContext& cx, int channels) {
  const float rlp = p.Params[0] == kLpfThru ? -1.0f : WarpRatio(static_cast<float>(p.Params[0]) * 100.0f, cx.SampleRate);
  const float rhp = p.Params[1] == kHpfThru ? -1.0f : WarpRatio(static_cast<float>(p.Params[1]), cx.SampleRate);
  s.SetCoefF(0, rlp);
  s.SetCoefF(1, rhp);
  s.SetCoefF(32, 1.0f / rlp);
  s.SetCoefF(33, 1.0f / rhp);
  for (int i = 8; i < 8 + 2 * channels; ++i) s.SetCoefF(i, 0.0f);
}

void FilterSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) { BandCells(p, s, cx, 1); }
void FilterSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) { BandCells(p, s, cx, 2); }
constexpr IEProcessArm FilterProcessIE = ToneTwoMemoriesIE<Band, BandOf, BandRun>;
constexpr SEProcessArm FilterProcessSE = ToneTwoMemoriesSE<Band, BandOf, BandRun>;

// -------------------------------------------------------------- C.Filter

// t_i := P_i / 100; first and last: the lowest and highest tap that is not
// 0 (first 8 and last 0 when all are).
void CFilterTaps(const EffectSetting& p, float (&taps)[8], int32_t& first, int32_t& last) {
  first = 8;
  last = 0;
  for (int i = 0; i < 8; ++i) {
    taps[i] = static_cast<float>(p.Params[i]) / 100.0f;
    if (taps[i] != 0.0f) {
      if (first == 8) first = i;
      last = i;
    }
  }
}

void CFilterSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) {
  float taps[8];
  int32_t first, last;
  CFilterTaps(p, taps, first, last);
  ToneFirSetupIE(s, taps, first, last);
}

void CFilterSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) {
  float taps[8];
  int32_t first, last;
  CFilterTaps(p, taps, first, last);
  ToneFirSetupSE(s, taps, first, last);
}

// ------------------------------------------------------------------- Wah

struct Sweep {
  float quarterRate, step;
  int32_t half;
};

Sweep SweepOf(const EffectCells& s) { return Sweep{s.CoefF(0), s.CoefF(3), s.CoefI(2)}; }

// One channel: K counts -H .. H - 1; f falls by S while K < 0 and rises by S
// after; y := ((r - 1) y + x) / r with r := (SR / 4) / f, at least 1.
void WahRun(float* x, int32_t count, const Sweep& c, float& yMem, float& fMem, int32_t& kMem, float& rMem) {
  float y = yMem, f = fMem, r = rMem;
  int32_t k = kMem;
  for (int32_t i = 0; i < count; ++i) {
    if (++k >= c.half) k = -c.half;
    f = k < 0 ? f - c.step : f + c.step;
    r = f > 0.0f ? c.quarterRate / f : 1.0f;
    if (r < 1.0f) r = 1.0f;
    y = ((r - 1.0f) * y + x[i]) / r;
    x[i] = y;
    y = ToneFlush(y);
  }
  yMem = y;
  fMem = f;
  kMem = k;
  rMem = r;
}

// The shared cells; returns H.
int32_t WahCells(const EffectSetting& p, EffectCells& s, const EffectContext& cx) {
  const int32_t* P = p.Params;
  const float span = static_cast<float>(static_cast<double>(P[1]) * P[2] / 10.0);
  const int32_t half = static_cast<int32_t>(int64_t{cx.SampleRate} * 100 / P[0] / 2);
  s.SetCoefF(0, static_cast<float>(cx.SampleRate) * 0.25f);
  s.SetCoefF(1, span);
  s.SetCoefI(2, half);
  s.SetCoefF(3, static_cast<float>(static_cast<double>(span) / half));
  return half;
}

// A channel's start at phase phi (degrees): K and f.
void WahStart(const EffectSetting& p, EffectCells& s, int32_t phi, int fCell, int kCell) {
  const int64_t half = s.CoefI(2);
  const int64_t k = ((int64_t{phi} + 270) % 360) * half * 2 / 360 - half;
  const double step = s.CoefF(3);
  const double f = static_cast<double>(p.Params[1]) * 10.0 - static_cast<double>(s.CoefF(1)) / 2.0 +
                   static_cast<double>(k < 0 ? -k : k) * step;
  s.SetCoefI(kCell, static_cast<int32_t>(k));
  s.SetCoefF(fCell, static_cast<float>(f));
}

void WahSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  WahCells(p, s, cx);
  WahStart(p, s, p.Params[3], 9, 10);
  s.SetCoefF(8, 0.0f);
  s.SetCoefF(15, 0.0f);
}

// Pair 0: A "Aspect L", B "Aspect R"; pair 2 the other way round; pairs 1
// and 3 both (L + R) div 2.
void WahSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  WahCells(p, s, cx);
  const int32_t l = p.Params[3], r = p.Params[4];
  const int32_t mid = static_cast<int32_t>((int64_t{l} + r) / 2);
  const int32_t phiA = pair == 0 ? l : pair == 2 ? r : mid;
  const int32_t phiB = pair == 0 ? r : pair == 2 ? l : mid;
  WahStart(p, s, phiA, 8, 10);
  WahStart(p, s, phiB, 9, 11);
  for (int i : {4, 5, 14, 15}) s.SetCoefF(i, 0.0f);
}

void WahProcessIE(float* x, int32_t count, TIEState& s) {
  const Sweep c = SweepOf(s);
  if (c.half <= 0) return;
  float y = s.CoefF(8), f = s.CoefF(9), r = s.CoefF(15);
  int32_t k = s.CoefI(10);
  WahRun(x, count, c, y, f, k, r);
  s.SetCoefF(8, y);
  s.SetCoefF(9, f);
  s.SetCoefI(10, k);
  s.SetCoefF(15, r);
}

void WahProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  const Sweep c = SweepOf(s);
  if (c.half <= 0) return;
  for (int ch = 0; ch < 2; ++ch) {
    float y = s.CoefF(4 + ch), f = s.CoefF(8 + ch), r = s.CoefF(14 + ch);
    int32_t k = s.CoefI(10 + ch);
    WahRun(ch == 0 ? a : b, count, c, y, f, k, r);
    s.SetCoefF(4 + ch, y);
    s.SetCoefF(8 + ch, f);
    s.SetCoefI(10 + ch, k);
    s.SetCoefF(14 + ch, r);
  }
}

// ---------------------------------------------------------------- rows

constexpr EffectRow kFilterRows[] = {
    {.Param = 0, .Label = "LPF", .Unit = "Hz", .Min = 1, .Max = 221, .Scale = 1002, .Guarded = true},
    {.Param = 1, .Label = "HPF", .Unit = "Hz", .Min = 9, .Max = 10000, .Scale = 1000, .Guarded = true},
};
constexpr int32_t kFilterDefaults[] = {221, 9};

constexpr EffectRow kResFiltRows[] = {
    {.Param = 0, .Label = "LPF", .Unit = "Hz", .Min = 10, .Max = 2200, .Scale = 1},
    {.Param = 1, .LabelId = 0x40180F22, .Unit = "%", .Min = 0, .Max = 100},
};
constexpr int32_t kResFiltDefaults[] = {800, 80};

constexpr EffectRow kCFilterRows[] = {
    {.Param = 0, .Label = "-7", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 1, .Label = "-6", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 2, .Label = "-5", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 3, .Label = "-4", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 4, .Label = "-3", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 5, .Label = "-2", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 6, .Label = "-1", .Unit = "%", .Min = -1000, .Max = 1000},
    {.Param = 7, .Label = " 0", .Unit = "%", .Min = -1000, .Max = 1000},
};
constexpr int32_t kCFilterDefaults[] = {0, 0, 0, 0, 0, 0, 0, 100};

// Frequency (a divisor of the half period), Centerfreq and Depth (the swept
// f stays above 0) are guarded.
constexpr EffectRow kWahRowsIE[] = {
    {.Param = 0, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 1, .Max = 1000, .Scale = 100, .Guarded = true},
    {.Param = 1, .LabelId = 0x40180F23, .Unit = "Hz", .Min = 2, .Max = 2000, .Scale = 1, .Guarded = true},
    {.Param = 2, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100, .Guarded = true},
    {.Param = 3, .LabelId = 0x40180F13, .Unit = "Deg", .Min = 0, .Max = 360},
};
constexpr int32_t kWahDefaultsIE[] = {300, 1000, 80, 0};
constexpr EffectRow kWahRowsSE[] = {
    {.Param = 0, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 1, .Max = 1000, .Scale = 100, .Guarded = true},
    {.Param = 1, .LabelId = 0x40180F23, .Unit = "Hz", .Min = 2, .Max = 2000, .Scale = 1, .Guarded = true},
    {.Param = 2, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100, .Guarded = true},
    {.Param = 3, .LabelId = 0x40180F39, .Unit = "Deg", .Min = 0, .Max = 360},
    {.Param = 4, .LabelId = 0x40180F3A, .Unit = "Deg", .Min = 0, .Max = 360},
};
constexpr int32_t kWahDefaultsSE[] = {300, 1000, 80, 0, 0};

}  // namespace flt
}  // namespace

void AddFilterTypes(EffectTypeTable& t) {
  using namespace flt;
  t.Add(IEType{kFilter, FilterSetupIE, FilterProcessIE, kFilterRows, kFilterDefaults});
  t.Add(SEType{kFilter, FilterSetupSE, FilterProcessSE, kFilterRows, kFilterDefaults});
  t.Add(IEType{kResFilt, nullptr, nullptr, kResFiltRows, kResFiltDefaults});
  t.Add(SEType{kResFilt, nullptr, nullptr, kResFiltRows, kResFiltDefaults});
  t.Add(IEType{kCFilter, CFilterSetupIE, ToneFirProcessIE, kCFilterRows, kCFilterDefaults});
  t.Add(SEType{kCFilter, CFilterSetupSE, ToneFirProcessSE, kCFilterRows, kCFilterDefaults});
  t.Add(IEType{kWah, WahSetupIE, WahProcessIE, kWahRowsIE, kWahDefaultsIE});
  t.Add(SEType{kWah, WahSetupSE, WahProcessSE, kWahRowsSE, kWahDefaultsSE});
}

}  // namespace tw
