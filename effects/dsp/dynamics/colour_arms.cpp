// The quality change (a chasing one-pole follower bent by a symmetric level curve), the digital
// distortion (gain and hard clipping) with its insertion-only twin "Fuzz", which sets up and passes its
// audio, and the tremolo (a triangle gain whose starting phase is set in degrees, per channel on the
// system side).
//
// Cells (ints marked):
//   Quality    0 chase c, 1 output level, 2 decay d, 3 threshold T, 4 curve ratio r; the follower
//              (IE 8, SE 8 and 9)
//   D.Dist     0 gain, 1 drive level (the clip)
//   Tremolo    1 depth, 2 int H (half a period), 3 gain step; the gain (IE 9, SE 8 and 9) and the int
//              position (IE 10, SE 10 and 11)

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "effects/dsp/dynamics/dynamics_arms.h"
#include "effects/dsp/dynamics/dynamics_common.h"
#include "effects/dsp/effect_types.h"

namespace tw::dynamics {

namespace {

// ------------------------------------------------------------- Quality

template <class State>
void DynQualityCells(const EffectSetting& p, State& s) {
  const int64_t decay = std::max<int64_t>(p.Params[1], 0);  // a negative decay counts as none
  s.SetCoefF(0, static_cast<float>(p.Params[0] / 100.0));
  s.SetCoefF(1, DbGain(p.Params[4]));
  s.SetCoefF(2, static_cast<float>(static_cast<double>(100 - decay) / 100.0));
  s.SetCoefF(3, DbGain(p.Params[2]));
  // Negated as a double: the lowest int32_t has no negative.
  s.SetCoefF(4, p.Params[3] < 127 ? ToSingle(std::exp2(-static_cast<double>(p.Params[3]) / 32.0)) : 0.0f);
  s.SetCoefF(8, 0.0f);
}
void DynQualitySetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { DynQualityCells(p, s); }
void DynQualitySetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) {
  DynQualityCells(p, s);
  s.SetCoefF(9, 0.0f);
}

struct DynQuality {
  double chase, threshold, r, level;
  float decay;
  template <class State>
  explicit DynQuality(const State& s)
      : chase(s.CoefF(0)), threshold(s.CoefF(3)), r(s.CoefF(4)), level(s.CoefF(1)), decay(s.CoefF(2)) {}

  // One sample: the follower y chases x and is bent by the curve, x becomes y x level. The follower
  // runs in doubles; a follower or an output that is not finite or lies beyond the single range is a
  // fault (an overflowing follower, or a sample that was not finite): then y and x stay as they were,
  // the decay shrinks by a tenth and false is returned.
  bool Step(float& y, float& x) {
    double f = static_cast<double>(y) * decay + (static_cast<double>(x) - y) * chase;
    if (f > threshold)
      f = (f - threshold) * r + threshold;
    else if (f < -threshold)
      f = (f + threshold) * r - threshold;
    if (std::fabs(f) <= FLT_MAX) {
      const float kept = static_cast<float>(f);
      const double out = static_cast<double>(kept) * level;
      if (std::fabs(out) <= FLT_MAX) {
        y = kept;
        x = static_cast<float>(out);
        return true;
      }
    }
    decay = static_cast<float>(static_cast<double>(decay) * 0.9);
    return false;
  }
};

void DynQualityProcessIE(float* x, int32_t n, TIEState& s) {
  DynQuality k(s);
  float y = s.CoefF(8);
  for (int32_t i = 0; i < n; ++i) k.Step(y, x[i]);
  s.SetCoefF(8, y);
  s.SetCoefF(2, k.decay);
}
void DynQualityProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  DynQuality k(s);
  float ya = s.CoefF(8), yb = s.CoefF(9);
  for (int32_t i = 0; i < n; ++i)
    if (k.Step(ya, a[i])) k.Step(yb, b[i]);  // a fault on A leaves the rest of the pair as it was
  s.SetCoefF(8, ya);
  s.SetCoefF(9, yb);
  s.SetCoefF(2, k.decay);
}

// -------------------------------------------------------------- D.Dist

template <class State>
void DynDistCells(const EffectSetting& p, State& s) {
  s.SetCoefF(0, static_cast<float>(p.Params[0] / 10.0));
  s.SetCoefF(1, DbGain(p.Params[1]));
}
void DynDistSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { DynDistCells(p, s); }
void DynDistSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) { DynDistCells(p, s); }

void DynDistProcessIE(float* x, int32_t n, TIEState& s) {
  const float gain = s.CoefF(0), drive = s.CoefF(1);
  for (int32_t i = 0; i < n; ++i) x[i] = std::clamp(x[i] * gain, -drive, drive);
}
void DynDistProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const float gain = s.CoefF(0), drive = s.CoefF(1);
  for (int32_t i = 0; i < n; ++i) {
    a[i] = std::clamp(a[i] * gain, -drive, drive);
    b[i] = std::clamp(b[i] * gain, -drive, drive);
  }
}

// ------------------------------------------------------------- Tremolo

struct DynTremoloStart {
  float depth, step;
  int32_t half;
  // The starting position of an aspect in degrees, in -H .. H for 0 .. 360 (64-bit, truncating).
  int32_t Position(int64_t aspect) const {
    const int64_t h = half;
    return static_cast<int32_t>((aspect + 270) % 360 * 2 * h / 360 - h);
  }
  float Gain(int32_t position) const {
    return (1.0f - depth) + static_cast<float>(std::llabs(position)) * step;
  }
};

template <class State>
DynTremoloStart DynTremoloCells(const EffectSetting& p, State& s, int32_t rate) {
  DynTremoloStart t;
  t.depth = static_cast<float>(p.Params[1] / 100.0);
  // Half a period in samples; the frequency (0.01 Hz) is guarded to 1 .. 1000.
  const int64_t period = static_cast<int64_t>(rate) * 100 / std::max(p.Params[0], 1);
  t.half = static_cast<int32_t>(std::clamp<int64_t>(period / 2, 1, INT32_MAX / 4));
  t.step = static_cast<float>(static_cast<double>(t.depth) / t.half);
  s.SetCoefF(1, t.depth);
  s.SetCoefI(2, t.half);
  s.SetCoefF(3, t.step);
  return t;
}
void DynTremoloSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const DynTremoloStart t = DynTremoloCells(p, s, cx.SampleRate);
  const int32_t at = t.Position(p.Params[2]);
  s.SetCoefI(10, at);
  s.SetCoefF(9, t.Gain(at));
}
// Pair 0 starts A at "Aspect L" and B at "Aspect R", pair 2 the other way round, pairs 1 and 3 both
// at their mean.
void DynTremoloSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const DynTremoloStart t = DynTremoloCells(p, s, cx.SampleRate);
  const int64_t left = p.Params[2], right = p.Params[3], mean = (left + right) / 2;
  int64_t aspectA = mean, aspectB = mean;
  if (pair == 0) {
    aspectA = left;
    aspectB = right;
  } else if (pair == 2) {
    aspectA = right;
    aspectB = left;
  }
  const int32_t atA = t.Position(aspectA), atB = t.Position(aspectB);
  s.SetCoefI(10, atA);
  s.SetCoefI(11, atB);
  s.SetCoefF(8, t.Gain(atA));
  s.SetCoefF(9, t.Gain(atB));
}

// The gain falls by the step while the position runs up to 0 and rises after it; the position runs
// from -H to H and starts again.
inline void DynTremoloStep(int32_t half, float step, int32_t& position, float& gain) {
  if (++position >= half) position = -half;
  gain = position >= 0 ? gain + step : gain - step;
}

void DynTremoloProcessIE(float* x, int32_t n, TIEState& s) {
  const int32_t half = s.CoefI(2);
  const float step = s.CoefF(3);
  int32_t at = s.CoefI(10);
  float gain = s.CoefF(9);
  for (int32_t i = 0; i < n; ++i) {
    DynTremoloStep(half, step, at, gain);
    x[i] *= gain;
  }
  s.SetCoefI(10, at);
  s.SetCoefF(9, gain);
}
void DynTremoloProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const int32_t half = s.CoefI(2);
  const float step = s.CoefF(3);
  int32_t atA = s.CoefI(10), atB = s.CoefI(11);
  float gainA = s.CoefF(8), gainB = s.CoefF(9);
  for (int32_t i = 0; i < n; ++i) {
    DynTremoloStep(half, step, atA, gainA);
    DynTremoloStep(half, step, atB, gainB);
    a[i] *= gainA;
    b[i] *= gainB;
  }
  s.SetCoefI(10, atA);
  s.SetCoefI(11, atB);
  s.SetCoefF(8, gainA);
  s.SetCoefF(9, gainB);
}

// ------------------------------------------------------------ the rows

constexpr EffectRow kDynQualityRows[] = {
    {.Param = 0, .LabelId = 0x40180F0D, .Unit = "%", .Min = 1, .Max = 200, .Scale = 0},
    {.Param = 1, .LabelId = 0x40180F0E, .Unit = "%", .Min = -100, .Max = 100, .Scale = 0},
    {.Param = 2, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 3, .LabelId = kDynRatio, .Unit = ":1", .Min = -127, .Max = 127, .Scale = 20},
    {.Param = 4, .LabelId = 0x40180F0F, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
};
constexpr EffectRow kDynDistRows[] = {
    {.Param = 0, .LabelId = 0x40180F10, .Unit = "%", .Min = 10, .Max = 1000, .Scale = 1},
    {.Param = 1, .LabelId = 0x40180F11, .Unit = "db", .Min = -180, .Max = 0, .Scale = 10},
};
// The frequency divides the rate into half a period.
constexpr EffectRow kDynTremoloRowsIE[] = {
    {.Param = 0, .LabelId = kDynFrequency, .Unit = "Hz", .Min = 1, .Max = 1000, .Scale = 100, .Guarded = true},
    {.Param = 1, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0},
    {.Param = 2, .LabelId = 0x40180F13, .Unit = "Deg", .Min = 0, .Max = 360, .Scale = 0},
};
constexpr EffectRow kDynTremoloRowsSE[] = {
    {.Param = 0, .LabelId = kDynFrequency, .Unit = "Hz", .Min = 1, .Max = 1000, .Scale = 100, .Guarded = true},
    {.Param = 1, .LabelId = 0x40180F12, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0},
    {.Param = 2, .LabelId = 0x40180F39, .Unit = "Deg", .Min = 0, .Max = 360, .Scale = 0},
    {.Param = 3, .LabelId = 0x40180F3A, .Unit = "Deg", .Min = 0, .Max = 360, .Scale = 0},
};

constexpr int32_t kDynQualityDefaults[] = {90, 10, -60, 32, 10};
constexpr int32_t kDynDistDefaults[] = {100, 0};
constexpr int32_t kDynFuzzDefaults[] = {100, -120};
constexpr int32_t kDynTremoloDefaults[] = {500, 80, 0, 0};
constexpr std::span<const int32_t> kDynTremoloDefaultsIE{kDynTremoloDefaults, 3};

}  // namespace

void AddColourTypes(EffectTypeTable& table) {
  table.Add(IEType{0x0600, DynQualitySetupIE, DynQualityProcessIE, kDynQualityRows, kDynQualityDefaults});
  table.Add(SEType{0x0600, DynQualitySetupSE, DynQualityProcessSE, kDynQualityRows, kDynQualityDefaults});
  table.Add(IEType{0x0800, DynDistSetupIE, DynDistProcessIE, kDynDistRows, kDynDistDefaults});
  table.Add(SEType{0x0800, DynDistSetupSE, DynDistProcessSE, kDynDistRows, kDynDistDefaults});
  table.Add(IEType{0x0900, DynDistSetupIE, nullptr, kDynDistRows, kDynFuzzDefaults});
  table.Add(IEType{0x0C00, DynTremoloSetupIE, DynTremoloProcessIE, kDynTremoloRowsIE, kDynTremoloDefaultsIE});
  table.Add(SEType{0x0C00, DynTremoloSetupSE, DynTremoloProcessSE, kDynTremoloRowsSE, kDynTremoloDefaults});
}

}  // namespace tw::dynamics
