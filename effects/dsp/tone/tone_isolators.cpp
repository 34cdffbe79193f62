// The isolators and band splitters: a delay line per channel with centred box
// means held as exact fixed-point running sums, so that the bands add up to
// the input delayed by half the line (h). 3GIsolat and 3PIsolat weigh the
// high, middle and low band; Spliter passes the one band its P0 chooses,
// SplitHi, SplitMid and SplitLo the band above, between or below their
// corners. A window of N samples (N := WarpRatio of its crossover, rounded)
// has half width n := N div 2; its sum holds the samples scaled by 2^20 and
// rounded, in 64 bits, so a long window on a loud bus (1200 samples of a
// level past 1.7) cannot overflow; where 32 bits hold the sum the result is
// the same. A sample beyond +-2048 (its scaled value past the 32-bit range)
// enters the sum saturated, and NaN as 0.
//
// The line is 512, 1024 or 2048 samples by the rate band; at a rate outside
// the bands the samples pass (and no line is made).
//
// Cells (integers where marked): 0 L, 1 N short, 2 n long, 3 n short,
// 4 N long (integers), 5 Hi, 6 Mid, 7 Lo (levels), 13 W (integer), 16 and 17
// the long and short mean of the last sample (a system effect: 16, 17 of
// channel A, 18, 19 of B; the Spliter keeps its band in 16), 20 the output
// (integer: 0 pass, 1 three bands, 2 high, 3 middle, 4 low), 33 q short,
// 36 q long (1 / N / 2^20 in single precision), 48 h (integer). Each
// channel's work memory (Buffer; B's in Buffer2) holds the two sums, the
// reciprocals 1 / (N x 2^20) in double, with which the means are taken (so a
// constant's mean is the constant exactly, whatever N), then the line.

#include <span>
#include <type_traits>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {
namespace {
namespace iso {

constexpr int32_t kGIsolat = 0x3400, kPIsolat = 0x3480, kSpliter = 0x3500, kSplitHi = 0x3510, kSplitMid = 0x3520,
                  kSplitLo = 0x3530;

enum Output : int32_t { kPass = 0, kThreeBands = 1, kHigh = 2, kMiddle = 3, kLow = 4 };

// The head of a channel's work memory; the line follows it.
struct Head {
  int64_t sumLong, sumShort;
  double qLong, qShort;
};
constexpr int64_t kHeadFloats = sizeof(Head) / sizeof(float);
static_assert(sizeof(Head) % sizeof(float) == 0 && alignof(Head) <= 16);

struct Iso {
  int32_t len, half;            // L, h
  int32_t nLong, nShort;        // window lengths N
  int32_t halfLong, halfShort;  // n
  float hi, mid, lo;
};

Iso IsoOf(const EffectCells& s) {
  return Iso{s.CoefI(0), s.CoefI(48), s.CoefI(4), s.CoefI(1), s.CoefI(2), s.CoefI(3),
             s.CoefF(5), s.CoefF(6), s.CoefF(7)};
}

// A sample as the sums hold it: scaled by 2^20, rounded, saturated.
inline int64_t Fixed(float v) { return ToneRoundInt32(static_cast<double>(v) * 1048576.0); }

// One step of a window: out goes the sample at W + h - n, in the one N
// later (both wrapped once), so the window holds the N samples around the one
// written h samples ago.
inline void Slide(const float* line, int32_t w, const Iso& c, int32_t n, int32_t half, int64_t& sum) {
  int32_t p = w + c.half - half;
  if (p >= c.len) p -= c.len;
  sum -= Fixed(line[p]);
  p += n;
  if (p >= c.len) p -= c.len;
  sum += Fixed(line[p]);
}

template <int Out>
void IsoRun(float* x, int32_t count, const Iso& c, Head& head, float* line, int32_t& wAt, float& aLong,
            float& aShort) {
  constexpr bool kLong = Out != kHigh, kShort = Out != kLow;
  int32_t w = wAt;
  int64_t sl = head.sumLong, ss = head.sumShort;
  float al = aLong, as = aShort;
  for (int32_t i = 0; i < count; ++i) {
    line[w] = x[i];
    if (kLong) {
      Slide(line, w, c, c.nLong, c.halfLong, sl);
      al = static_cast<float>(static_cast<double>(sl) * head.qLong);
    }
    if (kShort) {
      Slide(line, w, c, c.nShort, c.halfShort, ss);
      as = static_cast<float>(static_cast<double>(ss) * head.qShort);
    }
    int32_t dp = w + c.half;
    if (dp >= c.len) dp -= c.len;
    const float d = line[dp];
    if (Out == kThreeBands) x[i] = (d - as) * c.hi + (as - al) * c.mid + al * c.lo;
    if (Out == kHigh) x[i] = d - as;
    if (Out == kMiddle) x[i] = as - al;
    if (Out == kLow) x[i] = al;
    if (++w >= c.len) w = 0;
  }
  wAt = w;
  head.sumLong = sl;
  head.sumShort = ss;
  aLong = al;
  aShort = as;
}

void Channel(float* x, int32_t count, const Iso& c, int32_t out, void* work, int32_t& w, float& aLong,
             float& aShort) {
  Head& head = *static_cast<Head*>(work);
  float* line = static_cast<float*>(work) + kHeadFloats;
  switch (out) {
    case kThreeBands:
      IsoRun<kThreeBands>(x, count, c, head, line, w, aLong, aShort);
      break;
    case kHigh:
      IsoRun<kHigh>(x, count, c, head, line, w, aLong, aShort);
      break;
    case kMiddle:
      IsoRun<kMiddle>(x, count, c, head, line, w, aLong, aShort);
      break;
    case kLow:
      IsoRun<kLow>(x, count, c, head, line, w, aLong, aShort);
      break;
    default:
      break;
  }
}

void IsoProcessIE(float* x, int32_t count, TIEState& s) {
  const int32_t out = s.CoefI(20);
  if (out == kPass || s.Buffer == nullptr) return;
  const Iso c = IsoOf(s);
  int32_t w = s.CoefI(13);
  float al = s.CoefF(16), as = s.CoefF(17);
  Channel(x, count, c, out, s.Buffer, w, al, as);
  s.SetCoefI(13, w);
  if (out == kThreeBands) {
    s.SetCoefF(16, al);
    s.SetCoefF(17, as);
  }
}

void IsoProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  const int32_t out = s.CoefI(20);
  if (out == kPass || s.Buffer == nullptr || s.Buffer2 == nullptr) return;
  const Iso c = IsoOf(s);
  const int32_t w0 = s.CoefI(13);
  int32_t w = w0;
  float al = s.CoefF(16), as = s.CoefF(17), bl = s.CoefF(18), bs = s.CoefF(19);
  Channel(a, count, c, out, s.Buffer, w, al, as);
  w = w0;  // both channels share the write position
  Channel(b, count, c, out, s.Buffer2, w, bl, bs);
  s.SetCoefI(13, w);
  if (out == kThreeBands) {
    s.SetCoefF(16, al);
    s.SetCoefF(17, as);
    s.SetCoefF(18, bl);
    s.SetCoefF(19, bs);
  }
}

// ---------------------------------------------------------------- set-up

// A window for a crossover: N := WarpRatio(F) rounded (ties to even),
// clamped to 2..SR div 160 where the type clamps.
int32_t WindowOf(int32_t freq, int32_t rate, bool clamp) {
  int32_t n = ToneRoundInt32(static_cast<double>(WarpRatio(static_cast<float>(freq), rate)));
  if (clamp) {
    if (n < 2) n = 2;
    if (n > rate / 160) n = rate / 160;
  }
  return n;
}

// Cells and work memory of a type whose long window has the crossover
// longFreq and short window shortFreq, with the given levels (percent) and
// output; the high band needs no long window, the low band no short one.
template <class State>
void IsoCells(State& s, const EffectContext& cx, int32_t out, int32_t longFreq, int32_t shortFreq, bool clamp,
              const int32_t (&levels)[3], int channels) {
  const int band = ToneRateBand(cx.SampleRate);
  const int32_t len = band == 0 ? 0 : 256 << band;
  const int32_t nLong = out != kHigh ? WindowOf(longFreq, cx.SampleRate, clamp) : 0;
  const int32_t nShort = out != kLow ? WindowOf(shortFreq, cx.SampleRate, clamp) : 0;
  s.SetCoefI(0, len);
  s.SetCoefI(1, nShort);
  s.SetCoefI(2, nLong / 2);
  s.SetCoefI(3, nShort / 2);
  s.SetCoefI(4, nLong);
  for (int i = 0; i < 3; ++i) s.SetCoefF(5 + i, static_cast<float>(levels[i]) / 100.0f);
  s.SetCoefI(13, 0);
  for (int i = 16; i < 16 + 2 * channels; ++i) s.SetCoefF(i, 0.0f);
  s.SetCoefI(20, len == 0 ? kPass : out);
  auto q = [](int32_t n) { return n > 0 ? 1.0 / n / 1048576.0 : 0.0; };
  s.SetCoefF(33, static_cast<float>(q(nShort)));
  s.SetCoefF(36, static_cast<float>(q(nLong)));
  s.SetCoefI(48, len / 2);
  if (len == 0) return;
  auto make = [&](float* work) {
    if (work == nullptr) return;
    Head& head = *reinterpret_cast<Head*>(work);
    head.qLong = nLong > 0 ? 1.0 / (static_cast<double>(nLong) * 1048576.0) : 0.0;
    head.qShort = nShort > 0 ? 1.0 / (static_cast<double>(nShort) * 1048576.0) : 0.0;
  };
  make(AllocateWork<float>(s, kHeadFloats + len));
  if constexpr (std::is_same_v<State, TSEState>) make(AllocateWork2<float>(s, kHeadFloats + len));
}

// The three levels of a splitter (unused).
constexpr int32_t kNoLevels[3] = {100, 100, 100};

template <class State>
void Setup(int32_t code, const EffectSetting& p, State& s, const EffectContext& cx, int channels) {
  const int32_t* P = p.Params;
  switch (code) {
    case kGIsolat:
      IsoCells(s, cx, kThreeBands, 1018, 9771, false, {P[0], P[1], P[2]}, channels);
      break;
    case kPIsolat:
      IsoCells(s, cx, kThreeBands, P[3], P[1], true, {P[0], P[2], P[4]}, channels);
      break;
    case kSpliter: {
      const int32_t band = P[0];
      const int32_t out = band == 0 ? kHigh : band == 1 ? kMiddle : band == 2 ? kLow : kPass;
      IsoCells(s, cx, out, 1018, 9771, false, kNoLevels, channels);
      s.SetCoefI(16, band);
      break;
    }
    case kSplitHi:
      IsoCells(s, cx, kHigh, 0, P[0], true, kNoLevels, channels);
      break;
    case kSplitMid:
      IsoCells(s, cx, kMiddle, P[1], P[0], true, kNoLevels, channels);
      break;
    case kSplitLo:
      IsoCells(s, cx, kLow, P[0], 0, true, kNoLevels, channels);
      break;
    default:
      break;
  }
}

template <int32_t Code>
void SetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  Setup(Code, p, s, cx, 1);
}
template <int32_t Code>
void SetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  Setup(Code, p, s, cx, 2);
}

// ---------------------------------------------------------------- rows

constexpr EffectRow kGIsolatRows[] = {
    {.Param = 0, .Label = "Hi", .Unit = "%", .Min = 0, .Max = 200},
    {.Param = 1, .Label = "Mid", .Unit = "%", .Min = 0, .Max = 200},
    {.Param = 2, .Label = "Lo", .Unit = "%", .Min = 0, .Max = 200},
};
constexpr int32_t kGIsolatDefaults[] = {100, 100, 100};

constexpr EffectRow kPIsolatRows[] = {
    {.Param = 0, .Label = "Hi", .Unit = "%", .Min = 0, .Max = 200},
    {.Param = 1, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 80, .Max = 16000},
    {.Param = 2, .Label = "Mid", .Unit = "%", .Min = 0, .Max = 200},
    {.Param = 3, .LabelId = 0x40180F0A, .Unit = "Hz", .Min = 80, .Max = 16000},
    {.Param = 4, .Label = "Lo", .Unit = "%", .Min = 0, .Max = 200},
};
constexpr int32_t kPIsolatDefaults[] = {100, 10000, 100, 1000, 100};

constexpr EffectRow kSpliterRows[] = {{.Param = 0, .Label = "Hi-Mid-Lo", .Unit = "", .Min = 0, .Max = 2}};
constexpr int32_t kSpliterDefaults[] = {0};

constexpr EffectRow kSplitHiRows[] = {{.Param = 0, .LabelId = 0x40180F2B, .Unit = "Hz", .Min = 80, .Max = 16000}};
constexpr int32_t kSplitHiDefaults[] = {10000};

constexpr EffectRow kSplitMidRows[] = {
    {.Param = 0, .LabelId = 0x40180F2C, .Unit = "Hz", .Min = 80, .Max = 16000},
    {.Param = 1, .LabelId = 0x40180F2B, .Unit = "Hz", .Min = 80, .Max = 16000},
};
constexpr int32_t kSplitMidDefaults[] = {10000, 1000};

constexpr EffectRow kSplitLoRows[] = {{.Param = 0, .LabelId = 0x40180F2C, .Unit = "Hz", .Min = 80, .Max = 16000}};
constexpr int32_t kSplitLoDefaults[] = {1000};

template <int32_t Code>
void AddBoth(EffectTypeTable& t, std::span<const EffectRow> rows, std::span<const int32_t> defaults) {
  t.Add(IEType{Code, SetupIE<Code>, IsoProcessIE, rows, defaults});
  t.Add(SEType{Code, SetupSE<Code>, IsoProcessSE, rows, defaults});
}

}  // namespace iso
}  // namespace

void AddIsolatorTypes(EffectTypeTable& t) {
  using namespace iso;
  AddBoth<kGIsolat>(t, kGIsolatRows, kGIsolatDefaults);
  AddBoth<kPIsolat>(t, kPIsolatRows, kPIsolatDefaults);
  AddBoth<kSpliter>(t, kSpliterRows, kSpliterDefaults);
  AddBoth<kSplitHi>(t, kSplitHiRows, kSplitHiDefaults);
  AddBoth<kSplitMid>(t, kSplitMidRows, kSplitMidDefaults);
  AddBoth<kSplitLo>(t, kSplitLoRows, kSplitLoDefaults);
}

}  // namespace tw
