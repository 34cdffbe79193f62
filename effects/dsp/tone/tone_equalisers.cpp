// The equalisers: a three-band and an eight-band graphic equaliser built from
// running averages, a three-band parametric equaliser built from two one-pole
// low-passes, and the rows of the two automatic equalisers (no arms).
//
// Gains are in 0.1 dB; a band keeps its factor minus 1 (ToneGainDelta), so a
// band at 0 dB adds nothing, and a state whose gains are all 0 passes its
// samples bit for bit without running the bands.
//
// Cells (a system effect counts them alike; channel B's memories follow A's):
//   3BandGEQ  0 Ghi, 1 Gmid, 2 Glo, 3 rate band (integer, 0: pass),
//             8 l, 9 m (B: 10 l, 11 m)
//   8BandGEQ  0 line length, 1 write position, 2 last read position
//             (integers), 8..15 G0..G7, 16..23 sums S0..S7 (B: 24..31),
//             32..39 1 / Nb, 48..55 window lengths Nb (integers); one line
//             per channel in Buffer (B: Buffer2). A line length of 0 (a rate
//             outside the bands) passes.
//   3BandPEQ  0 Ghi, 1 Gmid, 2 Glo, 4 R1, 5 R2, 8 lp1, 9 lp2 (B: 10, 11),
//             36 1 / R1, 37 1 / R2
//
// The eight-band sums run in single precision, sample by sample; each time
// the write position wraps to 0 every sum is computed afresh from the line
// (in double, then rounded), so their rounding drift never outlives one line
// and silence longer than the longest window gives exact zeros.

#include <algorithm>
#include <cmath>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {

float ToneGainDelta(int32_t tenthsDb) {
  // An integer power by squaring, as 10^(1/200) raised to |g|, inverted for
  // a cut. Every gain row lies within +-18 dB; the gain is held to +-120 dB
  // (HeldSetupDb), so the factor stays finite.
  constexpr double kStep = 1.0115794542598986;
  int64_t e = HeldSetupDb(tenthsDb);
  const bool cut = e < 0;
  if (cut) e = -e;
  double power = 1.0, base = kStep;
  while (e > 0) {
    if (e & 1) power *= base;
    base *= base;
    e >>= 1;
  }
  if (cut) power = 1.0 / power;
  return static_cast<float>(power - 1.0);
}

namespace {
namespace eq {

constexpr int32_t kGEQ3 = 0x3000, kGEQ8 = 0x3010, kAEQ3 = 0x3100, kAEQ8 = 0x3110, kPEQ3 = 0x3200;

// ------------------------------------------------------------ 3BandGEQ

struct Geq3 {
  float hi, mid, lo;
  float kl, cl, km, cm;  // l := (kl l + x) cl; m := (km m + x) cm
};

bool Geq3Of(const EffectCells& s, Geq3& c) {
  const int band = s.CoefI(3);
  c.hi = s.CoefF(0);
  c.mid = s.CoefF(1);
  c.lo = s.CoefF(2);
  if (band < 1 || band > 3 || (c.hi == 0.0f && c.mid == 0.0f && c.lo == 0.0f)) return false;
  // Band 1: (l + x) / 2, (15 m + x) / 16; each band halves both weights.
  c.kl = static_cast<float>((1 << band) - 1);
  c.cl = std::ldexp(1.0f, -band);
  c.km = static_cast<float>((1 << (band + 3)) - 1);
  c.cm = std::ldexp(1.0f, -(band + 3));
  return true;
}

void Geq3Run(float* x, int32_t count, const Geq3& c, float& lMem, float& mMem) {
  float l = lMem, m = mMem;
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i];
    l = (c.kl * l + v) * c.cl;
    m = (c.km * m + v) * c.cm;
    x[i] = v + (v - l) * c.hi + (l - m) * c.mid + m * c.lo;
    l = ToneFlush(l);
    m = ToneFlush(m);
  }
  lMem = l;
  mMem = m;
}

// The cells of a state of 1 (insertion) or 2 (system) channels.
void Geq3Cells(const EffectSetting& p, EffectCells& s, const EffectContext& cx, int channels) {
  s.SetCoefF(0, ToneGainDelta(p.Params[0]));
  s.SetCoefF(1, ToneGainDelta(p.Params[1]));
  s.SetCoefF(2, ToneGainDelta(p.Params[2]));
  s.SetCoefI(3, ToneRateBand(cx.SampleRate));
  for (int i = 8; i < 8 + 2 * channels; ++i) s.SetCoefF(i, 0.0f);
}

void Geq3SetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) { Geq3Cells(p, s, cx, 1); }
void Geq3SetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) { Geq3Cells(p, s, cx, 2); }

constexpr IEProcessArm Geq3ProcessIE = ToneTwoMemoriesIE<Geq3, Geq3Of, Geq3Run>;
constexpr SEProcessArm Geq3ProcessSE = ToneTwoMemoriesSE<Geq3, Geq3Of, Geq3Run>;

// ------------------------------------------------------------ 8BandGEQ

struct Geq8 {
  int32_t len;
  float g[8];
  float inv[8];
  int32_t n[8];
};

bool Geq8Of(const EffectCells& s, Geq8& c) {
  c.len = s.CoefI(0);
  bool any = false;
  for (int b = 0; b < 8; ++b) {
    c.g[b] = s.CoefF(8 + b);
    c.inv[b] = s.CoefF(32 + b);
    c.n[b] = s.CoefI(48 + b);
    any = any || c.g[b] != 0.0f;
  }
  return c.len > 0 && any;
}

// Every sum afresh from the line, whose newest sample stands at len - 1:
// Sb := the sum of the last Nb samples (the windows nest, so one pass).
void Geq8Refresh(const float* line, float* sums, const Geq8& c) {
  double sum = 0.0;
  int32_t taken = 0;
  for (int b = 1; b < 8; ++b) {
    for (; taken < c.n[b]; ++taken) sum += line[c.len - 1 - taken];
    sums[b] = ToneFlush(static_cast<float>(sum));
  }
}

void Geq8Run(float* x, int32_t count, const Geq8& c, float* line, float* sums, int32_t& wAt, int32_t& pAt) {
  int32_t w = wAt, p = pAt;
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i];
    line[w] = v;
    float acc = v, prev = 0.0f;
    for (int b = 7; b >= 1; --b) {
      p = w - c.n[b];
      if (p < 0) p += c.len;
      sums[b] = sums[b] + v - line[p];
      const float a = sums[b] * c.inv[b];
      acc = acc + (a - prev) * c.g[b];
      prev = a;
    }
    x[i] = acc + (v - prev) * c.g[0];
    if (++w >= c.len) {
      w = 0;
      Geq8Refresh(line, sums, c);
    }
  }
  wAt = w;
  pAt = p;
}

void Geq8Cells(const EffectSetting& p, EffectCells& s, const EffectContext& cx, int channels) {
  const int band = ToneRateBand(cx.SampleRate);
  const int32_t len = band == 0 ? 0 : 256 << band;
  const int32_t k = band == 0 ? 0 : 1 << (band - 1);
  s.SetCoefI(0, len);
  s.SetCoefI(1, 0);
  s.SetCoefI(2, 0);
  for (int b = 0; b < 8; ++b) {
    s.SetCoefF(8 + b, ToneGainDelta(p.Params[b]));
    for (int ch = 0; ch < channels; ++ch) s.SetCoefF(16 + 8 * ch + b, 0.0f);
    if (len == 0) continue;
    s.SetCoefI(48 + b, k << b);
    if (b >= 1) s.SetCoefF(32 + b, 1.0f / static_cast<float>(k << b));
  }
}

void Geq8SetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  Geq8Cells(p, s, cx, 1);
  if (s.CoefI(0) > 0) AllocateWork<float>(s, s.CoefI(0));
}

void Geq8SetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  Geq8Cells(p, s, cx, 2);
  if (s.CoefI(0) > 0) {
    AllocateWork<float>(s, s.CoefI(0));
    AllocateWork2<float>(s, s.CoefI(0));
  }
}

template <class State>
void Geq8Channel(float* x, int32_t count, State& s, const Geq8& c, float* line, int firstSum, int32_t& w,
                 int32_t& p) {
  float sums[8];
  for (int b = 0; b < 8; ++b) sums[b] = s.CoefF(firstSum + b);
  Geq8Run(x, count, c, line, sums, w, p);
  for (int b = 0; b < 8; ++b) s.SetCoefF(firstSum + b, sums[b]);
}

void Geq8ProcessIE(float* x, int32_t count, TIEState& s) {
  Geq8 c;
  if (!Geq8Of(s, c)) return;
  int32_t w = s.CoefI(1), p = s.CoefI(2);
  Geq8Channel(x, count, s, c, static_cast<float*>(s.Buffer), 16, w, p);
  s.SetCoefI(1, w);
  s.SetCoefI(2, p);
}

void Geq8ProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  Geq8 c;
  if (!Geq8Of(s, c)) return;
  const int32_t w0 = s.CoefI(1);
  int32_t w = w0, p = s.CoefI(2);
  Geq8Channel(a, count, s, c, static_cast<float*>(s.Buffer), 16, w, p);
  w = w0;  // both channels share the write position
  Geq8Channel(b, count, s, c, static_cast<float*>(s.Buffer2), 24, w, p);
  s.SetCoefI(1, w);
  s.SetCoefI(2, p);
}

// ------------------------------------------------------------ 3BandPEQ

struct Peq3 {
  float hi, mid, lo;
  float a1, c1, a2, c2;  // lp := (a lp + x) c, a = R - 1, c = 1 / R
};

bool Peq3Of(const EffectCells& s, Peq3& c) {
  c.hi = s.CoefF(0);
  c.mid = s.CoefF(1);
  c.lo = s.CoefF(2);
  c.a1 = s.CoefF(4) - 1.0f;
  c.a2 = s.CoefF(5) - 1.0f;
  c.c1 = s.CoefF(36);
  c.c2 = s.CoefF(37);
  return c.hi != 0.0f || c.mid != 0.0f || c.lo != 0.0f;
}

void Peq3Run(float* x, int32_t count, const Peq3& c, float& lp1Mem, float& lp2Mem) {
  float lp1 = lp1Mem, lp2 = lp2Mem;
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i];
    lp1 = (c.a1 * lp1 + v) * c.c1;
    lp2 = (c.a2 * lp2 + v) * c.c2;
    x[i] = v + lp2 * c.lo + (lp1 - lp2) * c.mid + (v - lp1) * c.hi;
    lp1 = ToneFlush(lp1);
    lp2 = ToneFlush(lp2);
  }
  lp1Mem = lp1;
  lp2Mem = lp2;
}

void Peq3Cells(const EffectSetting& p, EffectCells& s, const EffectContext& cx, int channels) {
  s.SetCoefF(0, ToneGainDelta(p.Params[0]));
  s.SetCoefF(1, ToneGainDelta(p.Params[2]));
  s.SetCoefF(2, ToneGainDelta(p.Params[4]));
  const float r1 = WarpRatio(static_cast<float>(p.Params[1]), cx.SampleRate);
  const float r2 = WarpRatio(static_cast<float>(p.Params[3]), cx.SampleRate);
  s.SetCoefF(4, r1);
  s.SetCoefF(5, r2);
  s.SetCoefF(36, 1.0f / r1);
  s.SetCoefF(37, 1.0f / r2);
  for (int i = 8; i < 8 + 2 * channels; ++i) s.SetCoefF(i, 0.0f);
}

void Peq3SetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) { Peq3Cells(p, s, cx, 1); }
void Peq3SetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) { Peq3Cells(p, s, cx, 2); }

constexpr IEProcessArm Peq3ProcessIE = ToneTwoMemoriesIE<Peq3, Peq3Of, Peq3Run>;
constexpr SEProcessArm Peq3ProcessSE = ToneTwoMemoriesSE<Peq3, Peq3Of, Peq3Run>;

// ---------------------------------------------------------------- rows

constexpr EffectRow kGeq3Rows[] = {
    {.Param = 0, .Label = "Hi", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 1, .Label = "Mid", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 2, .Label = "Lo", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
};
constexpr int32_t kGeq3Defaults[] = {0, 0, 0};

constexpr EffectRow kGeq8Rows[] = {
    {.Param = 0, .Label = "10kHz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 1, .Label = "5kHz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 2, .Label = "2.5kHz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 3, .Label = "1kHz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 4, .Label = "500Hz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 5, .Label = "250Hz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 6, .Label = "150Hz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 7, .Label = "80Hz", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
};
constexpr int32_t kGeq8Defaults[] = {0, 0, 0, 0, 0, 0, 0, 0};

constexpr EffectRow kPeq3Rows[] = {
    {.Param = 0, .Label = "Hi", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 1, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 20, .Max = 20000, .Scale = 0, .Guarded = true},
    {.Param = 2, .Label = "Mid", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 3, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 20, .Max = 20000, .Scale = 0, .Guarded = true},
    {.Param = 4, .Label = "Lo", .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
};
constexpr int32_t kPeq3Defaults[] = {0, 10000, 0, 1000, 0};

constexpr EffectRow kAeqRows[] = {
    {.Param = 0, .LabelId = 0x40180F2A, .Unit = "%", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 1, .LabelId = 0x40180F0C, .Unit = "ms", .Min = 1, .Max = 500, .Scale = 0},
    {.Param = 2, .LabelId = 0x40180F08, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
};
constexpr int32_t kAeqDefaults[] = {100, 100, 0};

}  // namespace eq
}  // namespace

void AddEqualiserTypes(EffectTypeTable& t) {
  using namespace eq;
  t.Add(IEType{kGEQ3, Geq3SetupIE, Geq3ProcessIE, kGeq3Rows, kGeq3Defaults});
  t.Add(SEType{kGEQ3, Geq3SetupSE, Geq3ProcessSE, kGeq3Rows, kGeq3Defaults});
  t.Add(IEType{kGEQ8, Geq8SetupIE, Geq8ProcessIE, kGeq8Rows, kGeq8Defaults});
  t.Add(SEType{kGEQ8, Geq8SetupSE, Geq8ProcessSE, kGeq8Rows, kGeq8Defaults});
  t.Add(IEType{kPEQ3, Peq3SetupIE, Peq3ProcessIE, kPeq3Rows, kPeq3Defaults});
  t.Add(SEType{kPEQ3, Peq3SetupSE, Peq3ProcessSE, kPeq3Rows, kPeq3Defaults});
  // The automatic equalisers: rows and defaults on the insertion side only.
  t.Add(IEType{kAEQ3, nullptr, nullptr, kAeqRows, kAeqDefaults});
  t.Add(IEType{kAEQ8, nullptr, nullptr, kAeqRows, kAeqDefaults});
}

}  // namespace tw
