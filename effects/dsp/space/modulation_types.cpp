// Pitch shift, ring and frequency modulation: the ring modulator (the signal
// times a sine of a whole number of samples a period; on the system side one
// modulator value for both channels of the pair) and the frequency modulator
// (the signal, scaled, drives the phase of a sine or LFO shape). P.Shift and
// RingMod2 have rows or defaults only and pass their samples.
//
// Cells (Coef):
//   RingMod  0 T period in samples (int, at least 1), 1 level, 8 t phase
//            counter (int), 32 w = 2 pi / T; SE also 16 the modulator value.
//   FreqMod  0 g1, 1 shape (int; outside 0..3 the samples pass), 2 k = P1 /
//            10 x 2 pi, 3 g2, 4 g3, 5 g4, 6 1 - g2.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/space/space_common.h"

namespace tw::space {

namespace modulation {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ---------------------------------------------------------------- ring mod

// T := SR div frequency, at least one sample (a stored frequency above the
// rate would give none).
template <class State>
void RingCells(const EffectSetting& p, State& s, const EffectContext& cx) {
  const int32_t period = LineLength(int64_t{cx.SampleRate} / std::max(p.Params[0], 1));
  s.SetCoefI(0, period);
  s.SetCoefF(1, Percent(p.Params[1]));
  s.SetCoefI(8, 0);
  s.SetCoefF(32, static_cast<float>(kTwoPi / period));
}

// The modulator over a block: m = sin(t w) x level, t wrapping at T.
struct Ring {
  int32_t period, t;
  double omega, level;
  explicit Ring(const EffectCells& s)
      : period(std::max(s.CoefI(0), 1)), t(Position(s.CoefI(8), period)), omega(s.CoefF(32)), level(s.CoefF(1)) {}
  float Next() {
    const float m = static_cast<float>(std::sin(static_cast<double>(t) * omega) * level);
    if (++t >= period) t = 0;
    return m;
  }
};

void RingSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) { RingCells(p, s, cx); }

void RingProcessIE(float* x, int32_t count, TIEState& s) {
  Ring ring(s);
  for (int32_t i = 0; i < count; ++i) x[i] = ring.Next() * x[i];
  s.SetCoefI(8, ring.t);
}

void RingSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  RingCells(p, s, cx);
  s.SetCoefF(16, 0.0f);
}

void RingProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  Ring ring(s);
  float m = s.CoefF(16);
  for (int32_t i = 0; i < count; ++i) {
    m = ring.Next();
    a[i] = m * a[i];
    b[i] = m * b[i];
  }
  s.SetCoefI(8, ring.t);
  s.SetCoefF(16, m);
}

// ---------------------------------------------------------------- freq mod

template <class State>
void FreqCells(const EffectSetting& p, State& s) {
  const double g2 = p.Params[3] / 100.0;
  s.SetCoefF(0, Percent(p.Params[2]));
  s.SetCoefI(1, p.Params[0]);
  s.SetCoefF(2, static_cast<float>(p.Params[1] / 10.0 * kTwoPi));
  s.SetCoefF(3, static_cast<float>(g2));
  s.SetCoefF(4, Percent(p.Params[4]));
  s.SetCoefF(5, Percent(p.Params[5]));
  s.SetCoefF(6, static_cast<float>(1.0 - g2));
}

void FreqSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { FreqCells(p, s); }
void FreqSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) { FreqCells(p, s); }

// One channel through the shape: v := x g1, w := f(v k) g4, out := (v (1 -
// g2) + g2) w + v g3.
template <double (*Shape)(double)>
void FreqRun(float* x, int32_t count, const EffectCells& s) {
  const float g1 = s.CoefF(0), g2 = s.CoefF(3), g3 = s.CoefF(4), rest = s.CoefF(6);
  const double k = s.CoefF(2), g4 = s.CoefF(5);
  for (int32_t i = 0; i < count; ++i) {
    const float v = x[i] * g1;
    const float w = static_cast<float>(Shape(static_cast<double>(v) * k) * g4);
    x[i] = (v * rest + g2) * w + v * g3;
  }
}

double Sine(double phase) { return std::sin(phase); }

// The shape's channel runner, null for a shape outside 0..3.
using FreqRunner = void (*)(float*, int32_t, const EffectCells&);
FreqRunner RunnerOf(int32_t shape) {
  switch (shape) {
    case 0:
      return FreqRun<Sine>;
    case 1:
      return FreqRun<LFOTriangle>;
    case 2:
      return FreqRun<LFOSaw>;
    case 3:
      return FreqRun<LFOSquare>;
    default:
      return nullptr;
  }
}

void FreqProcessIE(float* x, int32_t count, TIEState& s) {
  if (const FreqRunner run = RunnerOf(s.CoefI(1))) run(x, count, s);
}

void FreqProcessSE(float* a, float* b, int32_t count, TSEState& s) {
  if (const FreqRunner run = RunnerOf(s.CoefI(1))) {
    run(a, count, s);
    run(b, count, s);
  }
}

// --------------------------------------------------------------------- rows

using namespace label;

constexpr EffectRow kShiftRows[] = {Row(0, 0x40180F24, "", -24, 24), Row(1, 0x40180F25, "", -100, 100)};
constexpr int32_t kShiftDefaults[] = {0, 0};
constexpr EffectRow kRingRows[] = {GuardedRow(0, kFrequency, "Hz", 5, 3200), LevelRow(1)};
constexpr int32_t kRingDefaults[] = {400, 50};
constexpr EffectRow kFreqRows[] = {Row(0, 0x40180F26, "", 0, 3),          Row(1, kFrequency, "Hz", 1, 100, 10),
                                   Row(2, 0x40180F27, "%", -100, 100),    Row(3, 0x40180F28, "%", -100, 100),
                                   Row(4, 0x40180F29, "%", -100, 100),    Row(5, 0x40180F36, "%", -100, 100)};
constexpr int32_t kFreqDefaults[] = {0, 20, 100, 50, 50, 50};

}  // namespace
}  // namespace modulation

void AddModulationTypes(EffectTypeTable& t) {
  using namespace modulation;
  t.Add(IEType{0x2800, nullptr, nullptr, kShiftRows, kShiftDefaults});
  t.Add(SEType{0x2800, nullptr, nullptr, kShiftRows, kShiftDefaults});
  t.Add(IEType{0x2E00, RingSetupIE, RingProcessIE, kRingRows, kRingDefaults});
  t.Add(SEType{0x2E00, RingSetupSE, RingProcessSE, kRingRows, kRingDefaults});
  t.Add(IEType{0x2E10, nullptr, nullptr, {}, kRingDefaults});
  t.Add(IEType{0x2E80, FreqSetupIE, FreqProcessIE, kFreqRows, kFreqDefaults});
  t.Add(SEType{0x2E80, FreqSetupSE, FreqProcessSE, kFreqRows, kFreqDefaults});
}

}  // namespace tw::space
