// The simulations: P.U.Sim and P.U.Sim2 (the dry input plus the first
// difference of the scaled input, or of its scaled magnitude; insertion
// only), Analog (a symmetric kernel around the sample three samples old, run
// on C.Filter's eight-tap engine) and S.Lo-Fi (resolution cut by a mask,
// each value held for N samples).
//
// Cells (integers where marked):
//   P.U.Sim, P.U.Sim2  0 g, 1 dry, 8 previous value (P.U.Sim2: -1 marks the
//                      first sample, whose output is 0)
//   Analog             as C.Filter: 0 line length 8, 8 W, 16..23 taps,
//                      32 first, 33 last (integers); a line per channel
//   S.Lo-Fi            0 mask, 1 hold length N, 2 counter c (integers),
//                      3 held value (a pair: 3 A, 4 B; one counter)
//
// Analog's colour c takes taps 4 - c .. 4 + c of the eight, so it is clamped
// to 0..3 (0: the sample three samples old alone); its Lo-Fi row is guarded,
// since a stored value below 0 can make the kernel's sum, its divisor, 0.
// Taps that are 0 at either end of the kernel add nothing and are left out
// of the sum.

#include <cmath>

#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {
namespace {
namespace sim {

constexpr int32_t kPUSim = 0x6000, kPUSim2 = 0x6010, kAnalog = 0x6100, kSLoFi = 0x7000;

// --------------------------------------------------------------- pick-ups

void PickupCells(const EffectSetting& p, TIEState& s, float previous) {
  s.SetCoefF(0, static_cast<float>(p.Params[0]) / 100.0f);
  s.SetCoefF(1, static_cast<float>(p.Params[1]) / 100.0f);
  s.SetCoefF(8, previous);
}

void PUSimSetup(const EffectSetting& p, TIEState& s, const EffectContext&) { PickupCells(p, s, 0.0f); }
void PUSim2Setup(const EffectSetting& p, TIEState& s, const EffectContext&) { PickupCells(p, s, -1.0f); }

// v := x g; out := x dry + (v - previous); previous := v.
void PUSimProcess(float* x, int32_t count, TIEState& s) {
  const float g = s.CoefF(0), dry = s.CoefF(1);
  float previous = s.CoefF(8);
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i] * g;
    x[i] = x[i] * dry + (v - previous);
    previous = v;
  }
  s.SetCoefF(8, previous);
}

// v := |x| g; the first sample after set-up (previous = -1) gives 0.
void PUSim2Process(float* x, int32_t count, TIEState& s) {
  const float g = s.CoefF(0), dry = s.CoefF(1);
  float previous = s.CoefF(8);
  for (int32_t i = 0; i < count; ++i) {
    const float v = std::fabs(x[i]) * g;
    x[i] = previous == -1.0f ? 0.0f : x[i] * dry + (v - previous);
    previous = v;
  }
  s.SetCoefF(8, previous);
}

// ----------------------------------------------------------------- Analog

// The kernel of colour c and decay P1 %: w4 = 256, w(4 - i) = w(4 + i) =
// P1 x w(5 - i) / 100 for i = 1..c (in double), taps t_k = w_k / sum.
void AnalogTaps(const EffectSetting& p, float (&taps)[8], int32_t& first, int32_t& last) {
  const int32_t c = p.Params[0] < 0 ? 0 : p.Params[0] > 3 ? 3 : p.Params[0];
  double w[8] = {};
  w[4] = 256.0;
  double sum = 256.0;
  for (int i = 1; i <= c; ++i) {
    w[4 - i] = static_cast<double>(p.Params[1]) * w[5 - i] / 100.0;
    w[4 + i] = w[4 - i];
    sum += 2.0 * w[4 - i];
  }
  sum = 1.0 / sum;
  for (int k = 0; k < 8; ++k) taps[k] = static_cast<float>(w[k] * sum);
  first = 4 - c;
  last = 4 + c;
  while (first < last && taps[first] == 0.0f) ++first;
  while (last > first && taps[last] == 0.0f) --last;
}

void AnalogSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) {
  float taps[8];
  int32_t first, last;
  AnalogTaps(p, taps, first, last);
  ToneFirSetupIE(s, taps, first, last);
}

void AnalogSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) {
  float taps[8];
  int32_t first, last;
  AnalogTaps(p, taps, first, last);
  ToneFirSetupSE(s, taps, first, last);
}

// ---------------------------------------------------------------- S.Lo-Fi

void LoFiCells(const EffectSetting& p, EffectCells& s, int channels) {
  int64_t b = int64_t{p.Params[0]} - 8;
  if (b > 31) b = 31;
  uint32_t mask = 0xFFFFFFFFu;
  if (b > 0) mask &= ~((uint32_t{1} << b) - 1u);
  s.SetCoefI(0, static_cast<int32_t>(mask));
  s.SetCoefI(1, p.Params[1]);
  s.SetCoefI(2, 0);
  for (int ch = 0; ch < channels; ++ch) s.SetCoefF(3 + ch, 0.0f);
}

void LoFiSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { LoFiCells(p, s, 1); }
void LoFiSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) { LoFiCells(p, s, 2); }

// x x 2^23 to the nearest integer (64 bits, saturated, NaN as 0), the low
// bits cleared by the mask sign-extended (so a negative value moves towards
// minus infinity), back over 2^23.
inline float LoFiHold(float x, int64_t mask) {
  const int64_t q = ToneRoundInt64(static_cast<double>(x) * 8388608.0) & mask;
  return static_cast<float>(static_cast<double>(q) / 8388608.0);
}

// The counter: c := c - 1; below 1 a new value is taken and c := N.
template <int Channels>
void LoFiRun(float* const* x, int32_t count, EffectCells& s) {
  const int64_t mask = s.CoefI(0);
  const int32_t n = s.CoefI(1);
  int32_t c = s.CoefI(2);
  float held[2] = {s.CoefF(3), Channels == 2 ? s.CoefF(4) : 0.0f};
  for (int32_t i = 0; i < count; ++i) {
    if (int64_t{c} - 1 < 1) {
      for (int ch = 0; ch < Channels; ++ch) held[ch] = LoFiHold(x[ch][i], mask);
      c = n;
    } else {
      --c;
    }
    for (int ch = 0; ch < Channels; ++ch) x[ch][i] = held[ch];
  }
  s.SetCoefI(2, c);
  for (int ch = 0; ch < Channels; ++ch) s.SetCoefF(3 + ch, held[ch]);
}

void LoFiProcessIE(float* x, int32_t count, TIEState& s) {
  float* chans[1] = {x};
  LoFiRun<1>(chans, count, s);
}

void LoFiProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  float* chans[2] = {a, b};
  LoFiRun<2>(chans, count, s);
}

// ---------------------------------------------------------------- rows

constexpr EffectRow kPickupRows[] = {
    {.Param = 0, .LabelId = 0x40180F10, .Unit = "%", .Min = 0, .Max = 1000},
    {.Param = 1, .LabelId = kDrylevelText, .Unit = "%", .Min = 0, .Max = 1000},
};
constexpr int32_t kPickupDefaults[] = {200, 0};

constexpr EffectRow kAnalogRows[] = {
    {.Param = 0, .LabelId = 0x40180F2E, .Unit = "", .Min = 1, .Max = 3},
    {.Param = 1, .LabelId = 0x40180F2F, .Unit = "%", .Min = 0, .Max = 100, .Guarded = true},
};
constexpr int32_t kAnalogDefaults[] = {2, 15};

constexpr EffectRow kLoFiRows[] = {
    {.Param = 0, .LabelId = 0x40180F30, .Unit = "bit", .Min = 0, .Max = 31},
    {.Param = 1, .LabelId = 0x40180F0A, .Unit = "(1/X)", .Min = 1, .Max = 8},
};
constexpr int32_t kLoFiDefaults[] = {8, 2};

}  // namespace sim
}  // namespace

void AddSimulationTypes(EffectTypeTable& t) {
  using namespace sim;
  t.Add(IEType{kPUSim, PUSimSetup, PUSimProcess, kPickupRows, kPickupDefaults});
  t.Add(IEType{kPUSim2, PUSim2Setup, PUSim2Process, kPickupRows, kPickupDefaults});
  t.Add(IEType{kAnalog, AnalogSetupIE, ToneFirProcessIE, kAnalogRows, kAnalogDefaults});
  t.Add(SEType{kAnalog, AnalogSetupSE, ToneFirProcessSE, kAnalogRows, kAnalogDefaults});
  t.Add(IEType{kSLoFi, LoFiSetupIE, LoFiProcessIE, kLoFiRows, kLoFiDefaults});
  t.Add(SEType{kSLoFi, LoFiSetupSE, LoFiProcessSE, kLoFiRows, kLoFiDefaults});
}

}  // namespace tw
