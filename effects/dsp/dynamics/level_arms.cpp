// The amp, the gate and the expander and compressor pairs: a plain form with a peak detector and a
// "2" form with an averaging detector and a soft knee, each on the system side also linked (one
// detector and one gain for the pair) and LR (a gain per channel, pulled together by the stereo link).
// An expander runs its compressor's detector and gain computer and applies the reduction as a boost
// of the same size: (2 - g) instead of g.
//
// Cells (the same numbers on both sides unless noted):
//   AMP        0 gain
//   Gate       0 threshold, 1 attack step, 2 release step, 8 gain (0)
//   peak form  0 threshold, 1 1/ratio (-1 infinite), 2 attack, 3 release, 4 output gain, 8 gain (1);
//              LR 9 gain of B, 10 link, 11 the link's last pull
//   "2" form   as the peak form with 6 (int) averaging length N, 7 knee factor; the velocity of the
//              gain (IE 5, SE 12, LR B 13), the averaged level (IE 9, SE 16, LR B 17), 1/N (IE 32,
//              SE 38)

#include <algorithm>
#include <cmath>

#include "effects/dsp/dynamics/dynamics_arms.h"
#include "effects/dsp/dynamics/dynamics_common.h"
#include "effects/dsp/effect_types.h"

namespace tw::dynamics {

namespace {

// ------------------------------------------------------------------ AMP

template <class State>
void DynAmpSetup(const EffectSetting& p, State& s) {
  // A level in 0.1 dB becomes 2^(p/60): the default 60 gives a gain of 2, and -180 gives 1/8.
  s.SetCoefF(0, DbGain(p.Params[0]));
}
void DynAmpSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { DynAmpSetup(p, s); }
// The pair index and the context go unused, so every system-side pair gets the same gain from the
// same setting.
void DynAmpSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) { DynAmpSetup(p, s); }

// The gain cell is read once per block and processing never writes it, so nothing carries over
// between blocks.
void DynAmpProcessIE(float* x, int32_t n, TIEState& s) {
  const float g = s.CoefF(0);
  for (int32_t i = 0; i < n; ++i) x[i] *= g;
}
void DynAmpProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const float g = s.CoefF(0);
  for (int32_t i = 0; i < n; ++i) {
    a[i] *= g;
    b[i] *= g;
  }
}

// ------------------------------------------------------------------ Gate

// Closed at first.
void DynGateSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  // The gain cell starts at 0, so the output is silent until the level passes the threshold and
  // the attack steps raise the gain; the default threshold -600 is 2^(-10) = 1/1024.
  FollowerCells(p, s, cx.SampleRate, 0.0f);
}
void DynGateSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  // Both channels share the one gain in cell 8, so a system-side pair opens and closes together.
  FollowerCells(p, s, cx.SampleRate, 0.0f);
}

// The gate opens by the attack step while the level lies above the threshold
// and closes by the release step otherwise.
inline float DynGateStep(float g, bool open, float attack, float release) {
  // Each step is clamped to 0..1. At 48000 Hz the default attack of 10 gives a step of 1/480, so
  // the gate is fully open after 480 samples above the threshold; the default release of 30 gives
  // 1/14400.
  return open ? std::min(g + attack, 1.0f) : std::max(g - release, 0.0f);
}

void DynGateProcessIE(float* x, int32_t n, TIEState& s) {
  const float t = s.CoefF(0), attack = s.CoefF(1), release = s.CoefF(2);
  // The test is strict, so a sample exactly at the threshold counts as below it and closes the
  // gate.
  FollowBlock(x, n, s, [=](float v, float g) { return DynGateStep(g, std::fabs(v) > t, attack, release); });
}
void DynGateProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const float t = s.CoefF(0), attack = s.CoefF(1), release = s.CoefF(2);
  FollowBlock(a, b, n, s, [=](float va, float vb, float g) {
    // Either channel above the threshold is enough to open the shared gain.
    return DynGateStep(g, std::fabs(va) > t || std::fabs(vb) > t, attack, release);
  });
}

// ---------------------------------------------------- the gain computers

// What both detector forms read of the cells.
struct DynCurve {
  // threshold and output are linear gains from DbGain, r is 1/ratio (negative for an infinite
  // ratio), and attack and release are per-sample steps of the gain.
  float threshold, r, attack, release, output;
  template <class State>
  explicit DynCurve(const State& s)
      : threshold(s.CoefF(0)), r(s.CoefF(1)), attack(s.CoefF(2)), release(s.CoefF(3)), output(s.CoefF(4)) {}
};

// The peak detector's gain after a sample of level l.
inline float DynPeakGain(const DynCurve& c, float l, float g) {
  // Below the threshold the target is the level itself, and as the gain never exceeds 1 the test l
  // x g > l fails, so the gain always releases toward 1 there. Above it, with threshold 0.5 and r
  // 0.5, a level of 1 aims at 0.75.
  const float t = TargetLevel(l, c.threshold, c.r, l);
  // The level is tested through the current gain: at g 1 a level of 1 exceeds the target 0.75 and
  // the gain falls by the attack step; once l x g is 0.75 or less it rises again, so the gain
  // hovers around the target.
  return FollowGain(g, l * g > t, c.attack, c.release);
}

// The averaging detector: the averaged level e, the gain's velocity v and the gain g of one channel.
struct DynAverage {
  float e, v, g;
};
struct DynAverageCurve : DynCurve {
  float keep, inverseN, attackStep, releaseStep;  // N - 1, 1/N, attack x knee, release x knee
  template <class State>
  DynAverageCurve(const State& s, int inverseCell) : DynCurve(s) {
    // The length is held to at least 1, so keep is 0 or more; with N 1 keep is 0 and the averaged
    // level is just the current one.
    keep = static_cast<float>(std::max(s.CoefI(6), 1) - 1);
    inverseN = s.CoefF(inverseCell);
    // Both steps are scaled by the knee factor of cell 7, from 1/16 at "Soft-Hard" 0 to 1 at 100,
    // so a soft knee makes the velocity take up to 16 samples to reach its full attack or release.
    attackStep = attack * s.CoefF(7);
    releaseStep = release * s.CoefF(7);
  }
};
inline void DynAverageStep(const DynAverageCurve& c, float l, DynAverage& d) {
  // A running average over N samples: with N 4, e 0 and a level of 1, e becomes (3 x 0 + 1) / 4 =
  // 0.25. A decaying e is flushed to 0 below kFlushLevel.
  d.e = Flushed((c.keep * d.e + l) * c.inverseN);
  // The threshold is judged on the averaged level, but below it the target is the instantaneous
  // level, so the test in the next line fails there and the velocity heads toward release.
  const float t = TargetLevel(d.e, c.threshold, c.r, l);
  // The velocity falls by attackStep while over the target, down to -attack, and otherwise rises
  // by releaseStep, up to release, so the gain accelerates instead of moving by fixed steps.
  d.v = l * d.g > t ? std::max(d.v - c.attackStep, -c.attack) : std::min(d.v + c.releaseStep, c.release);
  // The velocity is not reset when the gain meets 0 or 1, so after a long release it must run back
  // through zero before the gain starts to fall.
  d.g = std::clamp(d.g + d.v, 0.0f, 1.0f);
}

// A sample through a gain: the compressor's x g, the expander's (2 - g) x.
template <bool Expand>
inline float DynApply(float x, float g, float output) {
  // The gain computers only lower g above the threshold, so the expander turns that reduction into
  // a boost of the same size: g 0.75 gives 1.25 x the sample, g 0 gives 2 x, before the output
  // gain.
  if constexpr (Expand)
    return (2.0f - g) * x * output;
  else
    return x * g * output;
}

// ------------------------------------------------------ the peak forms

template <class State>
void DynPeakCells(const EffectSetting& p, State& s, int32_t rate) {
  s.SetCoefF(0, DbGain(p.Params[0]));
  // A ratio p gives 2^(-p/32): the default 32 gives 0.5 (2:1), 64 gives 0.25 and 0 gives 1, which
  // leaves the level untouched; p of 128 or more gives -1, which TargetLevel reads as an infinite
  // ratio.
  s.SetCoefF(1, InverseRatio(p.Params[1], -1.0f));
  s.SetCoefF(2, AttackStep(p.Params[2], rate));
  // At 48000 Hz the compressor defaults, attack 10 and release 200, give steps of 1/480 and
  // 1/96000.
  s.SetCoefF(3, ReleaseStep(p.Params[3], rate));
  s.SetCoefF(4, DbGain(p.Params[4]));
  // The gain starts at unity, so nothing is reduced before the first sample above the threshold.
  s.SetCoefF(8, 1.0f);
}
void DynPeakSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) { DynPeakCells(p, s, cx.SampleRate); }
void DynPeakSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  DynPeakCells(p, s, cx.SampleRate);
}
void DynPeakSetupLR(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  DynPeakCells(p, s, cx.SampleRate);
  s.SetCoefF(9, 1.0f);
  // The link percentage becomes 0..1: 0 leaves the two gains apart, 1 sets both to their mean.
  s.SetCoefF(10, static_cast<float>(p.Params[5] / 100.0));
  s.SetCoefF(11, 0.0f);
}

template <bool Expand>
void DynPeakProcessIE(float* x, int32_t n, TIEState& s) {
  // The curve is read once per block; only the gain changes while it runs and it is written back
  // at the end, so a block cut anywhere gives the same output.
  const DynCurve c(s);
  float g = s.CoefF(8);
  for (int32_t i = 0; i < n; ++i) {
    g = DynPeakGain(c, std::fabs(x[i]), g);
    x[i] = DynApply<Expand>(x[i], g, c.output);
  }
  s.SetCoefF(8, g);
}

template <bool Expand>
void DynPeakProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynCurve c(s);
  float g = s.CoefF(8);
  for (int32_t i = 0; i < n; ++i) {
    // The detector takes the magnitude of the channel whose signed sample is larger: with a -0.9
    // and b 0.1 it reads 0.1, not 0.9.
    g = DynPeakGain(c, LinkedInput(a[i], b[i]), g);
    a[i] = DynApply<Expand>(a[i], g, c.output);
    b[i] = DynApply<Expand>(b[i], g, c.output);
  }
  s.SetCoefF(8, g);
}

template <bool Expand>
void DynPeakProcessLR(float* a, float* b, int32_t n, TSEState& s) {
  const DynCurve c(s);
  const float link = s.CoefF(10);
  // Every LinkGains call overwrites d, so the value read from cell 11 survives only an empty
  // block.
  float ga = s.CoefF(8), gb = s.CoefF(9), d = s.CoefF(11);
  for (int32_t i = 0; i < n; ++i) {
    ga = DynPeakGain(c, std::fabs(a[i]), ga);
    gb = DynPeakGain(c, std::fabs(b[i]), gb);
    // The link comes after both detector steps, so the pulled gains are what the next sample's
    // detectors start from. With ga 1, gb 0.5 and a link of 0.5 the pull is 0.125, giving 0.875
    // and 0.625.
    LinkGains(ga, gb, link, d);
    a[i] = DynApply<Expand>(a[i], ga, c.output);
    b[i] = DynApply<Expand>(b[i], gb, c.output);
  }
  s.SetCoefF(8, ga);
  s.SetCoefF(9, gb);
  s.SetCoefF(11, d);
}

// --------------------------------------------------- the averaging forms

constexpr int kDynVelocityIE = 5, kDynLevelIE = 9, kDynInverseIE = 32;
// The LR form keeps B's velocity and averaged level in the cells just after A's (13 and 17); its
// 1/N shares A's cell.
constexpr int kDynVelocitySE = 12, kDynLevelSE = 16, kDynInverseSE = 38;

template <class State>
void DynAverageCells(const EffectSetting& p, State& s, int32_t rate, int velocity, int level, int inverse) {
  s.SetCoefF(0, DbGain(p.Params[0]));
  s.SetCoefF(1, InverseRatio(p.Params[1], -1.0f));
  // Against the peak form the timing and output rows sit two further on, after the averaging
  // length and the knee.
  s.SetCoefF(2, AttackStep(p.Params[4], rate));
  s.SetCoefF(3, ReleaseStep(p.Params[5], rate));
  s.SetCoefF(4, DbGain(p.Params[6]));
  s.SetCoefI(6, p.Params[2]);  // guarded: 1 .. 256
  // The knee factor is (p x 2.4 + 16) / 256: 0 gives 1/16, 50 gives 0.53125 and 100 gives 1.
  s.SetCoefF(7, static_cast<float>((p.Params[3] * 240.0 / 100.0 + 16.0) / 256.0));
  s.SetCoefF(8, 1.0f);
  s.SetCoefF(velocity, 0.0f);
  s.SetCoefF(level, 0.0f);
  // 1/N is worked out once here, so the per-sample average only multiplies; the max keeps a length
  // of 0 from dividing by zero.
  s.SetCoefF(inverse, static_cast<float>(1.0 / std::max(p.Params[2], 1)));
}
void DynAverageSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  DynAverageCells(p, s, cx.SampleRate, kDynVelocityIE, kDynLevelIE, kDynInverseIE);
}
void DynAverageSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  DynAverageCells(p, s, cx.SampleRate, kDynVelocitySE, kDynLevelSE, kDynInverseSE);
}
void DynAverageSetupLR(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  DynAverageCells(p, s, cx.SampleRate, kDynVelocitySE, kDynLevelSE, kDynInverseSE);
  s.SetCoefF(9, 1.0f);
  s.SetCoefF(10, static_cast<float>(p.Params[7] / 100.0));
  s.SetCoefF(11, 0.0f);
  s.SetCoefF(kDynVelocitySE + 1, 0.0f);
  s.SetCoefF(kDynLevelSE + 1, 0.0f);
}

template <class State>
DynAverage DynLoadAverage(const State& s, int gain, int velocity, int level) {
  // The aggregate is filled as e, v, g, the order of DynAverage's fields, while the parameters
  // come as gain, velocity, level.
  return {s.CoefF(level), s.CoefF(velocity), s.CoefF(gain)};
}
template <class State>
void DynStoreAverage(State& s, const DynAverage& d, int gain, int velocity, int level) {
  s.SetCoefF(level, d.e);
  s.SetCoefF(velocity, d.v);
  s.SetCoefF(gain, d.g);
}

template <bool Expand>
void DynAverageProcessIE(float* x, int32_t n, TIEState& s) {
  const DynAverageCurve c(s, kDynInverseIE);
  DynAverage d = DynLoadAverage(s, 8, kDynVelocityIE, kDynLevelIE);
  for (int32_t i = 0; i < n; ++i) {
    DynAverageStep(c, std::fabs(x[i]), d);
    x[i] = DynApply<Expand>(x[i], d.g, c.output);
  }
  // Writing the average, velocity and gain back lets the next block resume in the middle of a
  // ramp.
  DynStoreAverage(s, d, 8, kDynVelocityIE, kDynLevelIE);
}

template <bool Expand>
void DynAverageProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynAverageCurve c(s, kDynInverseSE);
  DynAverage d = DynLoadAverage(s, 8, kDynVelocitySE, kDynLevelSE);
  for (int32_t i = 0; i < n; ++i) {
    DynAverageStep(c, LinkedInput(a[i], b[i]), d);
    a[i] = DynApply<Expand>(a[i], d.g, c.output);
    b[i] = DynApply<Expand>(b[i], d.g, c.output);
  }
  DynStoreAverage(s, d, 8, kDynVelocitySE, kDynLevelSE);
}

template <bool Expand>
void DynAverageProcessLR(float* a, float* b, int32_t n, TSEState& s) {
  const DynAverageCurve c(s, kDynInverseSE);
  const float link = s.CoefF(10);
  float pull = s.CoefF(11);
  DynAverage da = DynLoadAverage(s, 8, kDynVelocitySE, kDynLevelSE);
  DynAverage db = DynLoadAverage(s, 9, kDynVelocitySE + 1, kDynLevelSE + 1);
  for (int32_t i = 0; i < n; ++i) {
    DynAverageStep(c, std::fabs(a[i]), da);
    // The two channels average and accelerate independently; only their gains are pulled together,
    // and each channel steps from its linked gain on the next sample.
    DynAverageStep(c, std::fabs(b[i]), db);
    LinkGains(da.g, db.g, link, pull);
    a[i] = DynApply<Expand>(a[i], da.g, c.output);
    b[i] = DynApply<Expand>(b[i], db.g, c.output);
  }
  DynStoreAverage(s, da, 8, kDynVelocitySE, kDynLevelSE);
  DynStoreAverage(s, db, 9, kDynVelocitySE + 1, kDynLevelSE + 1);
  s.SetCoefF(11, pull);
}

// ------------------------------------------------------------ the rows

constexpr EffectRow kDynAmpRows[] = {{.Param = 0, .LabelId = 0x40180F01, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10}};
constexpr EffectRow kDynGateRows[] = {
    {.Param = 0, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 2, .LabelId = 0x40180F04, .Unit = "ms", .Min = 0, .Max = 1000, .Scale = 1},
};
// The peak forms; the LR forms add the link.
constexpr EffectRow kDynPeakRows[] = {
    {.Param = 0, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = kDynRatio, .Unit = ":1", .Min = 0, .Max = 127, .Scale = 20},
    {.Param = 2, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 3, .LabelId = kDynRelease, .Unit = "ms", .Min = 0, .Max = 1000, .Scale = 1},
    {.Param = 4, .LabelId = kDynOutput, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 5, .LabelId = kDynLink, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0, .Held = true},
};
// The averaging forms; "Peak-RMS" is the averaging length, a divisor.
constexpr EffectRow kDynAverageRows[] = {
    {.Param = 0, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = kDynRatio, .Unit = ":1", .Min = 0, .Max = 127, .Scale = 20},
    {.Param = 2, .Label = "Peak-RMS", .Unit = "", .Min = 1, .Max = 256, .Scale = 0, .Guarded = true},
    {.Param = 3, .Label = "Soft-Hard", .Unit = "", .Min = 0, .Max = 100, .Scale = 0},
    {.Param = 4, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 5, .LabelId = kDynRelease, .Unit = "ms", .Min = 0, .Max = 1000, .Scale = 1},
    {.Param = 6, .LabelId = kDynOutput, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 7, .LabelId = kDynLink, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0, .Held = true},
};
// The plain forms take the rows without the link, the LR forms take them all; the link row is the
// last in each array.
constexpr std::span<const EffectRow> kDynPeakPlain{kDynPeakRows, 5}, kDynPeakLinked{kDynPeakRows, 6};
constexpr std::span<const EffectRow> kDynAveragePlain{kDynAverageRows, 7}, kDynAverageLinked{kDynAverageRows, 8};

constexpr int32_t kDynAmpDefaults[] = {60};
constexpr int32_t kDynGateDefaults[] = {-600, 10, 30};
// Six values for the LR form; the plain forms take the first five through DynFirst, leaving out
// the link.
constexpr int32_t kDynExpanderDefaults[] = {-200, 32, 10, 200, 0, 0};
constexpr int32_t kDynExpand2DefaultsIE[] = {-200, 32, 1, 100, 10, 200, 0};
// The averaging expander's attack default is 10 on the IE side and 50 on the system side; the
// system-side plain form drops the final link value.
constexpr int32_t kDynExpand2DefaultsSE[] = {-200, 32, 1, 100, 50, 200, 0, 0};
constexpr int32_t kDynCompressDefaults[] = {-60, 32, 10, 200, 0, 0};
constexpr int32_t kDynComp2Defaults[] = {-60, 32, 1, 100, 50, 200, 0, 0};

// A prefix of n values of a defaults array; n is not checked against N.
template <size_t N>
constexpr std::span<const int32_t> DynFirst(const int32_t (&d)[N], size_t n) {
  return {d, n};
}

}  // namespace

void AddLevelTypes(EffectTypeTable& table) {
  // Each type code is entered once for the IE side and once for the system side where both exist;
  // the LR forms are system-side only, under codes of their own.
  table.Add(IEType{0x0000, DynAmpSetupIE, DynAmpProcessIE, kDynAmpRows, kDynAmpDefaults});
  table.Add(SEType{0x0000, DynAmpSetupSE, DynAmpProcessSE, kDynAmpRows, kDynAmpDefaults});
  table.Add(IEType{0x0100, DynGateSetupIE, DynGateProcessIE, kDynGateRows, kDynGateDefaults});
  table.Add(SEType{0x0100, DynGateSetupSE, DynGateProcessSE, kDynGateRows, kDynGateDefaults});

  // Expanders.
  table.Add(IEType{0x0180, DynPeakSetupIE, DynPeakProcessIE<true>, kDynPeakPlain, DynFirst(kDynExpanderDefaults, 5)});
  table.Add(SEType{0x0180, DynPeakSetupSE, DynPeakProcessSE<true>, kDynPeakPlain, DynFirst(kDynExpanderDefaults, 5)});
  // The expanders reuse the compressors' setups and processing, instantiated with Expand true.
  table.Add(SEType{0x0190, DynPeakSetupLR, DynPeakProcessLR<true>, kDynPeakLinked, kDynExpanderDefaults});
  table.Add(IEType{0x01A0, DynAverageSetupIE, DynAverageProcessIE<true>, kDynAveragePlain, kDynExpand2DefaultsIE});
  table.Add(SEType{0x01A0, DynAverageSetupSE, DynAverageProcessSE<true>, kDynAveragePlain,
                   DynFirst(kDynExpand2DefaultsSE, 7)});
  table.Add(SEType{0x01B0, DynAverageSetupLR, DynAverageProcessLR<true>, kDynAverageLinked, kDynExpand2DefaultsSE});

  // Compressors.
  table.Add(IEType{0x0300, DynPeakSetupIE, DynPeakProcessIE<false>, kDynPeakPlain, DynFirst(kDynCompressDefaults, 5)});
  table.Add(SEType{0x0300, DynPeakSetupSE, DynPeakProcessSE<false>, kDynPeakPlain, DynFirst(kDynCompressDefaults, 5)});
  table.Add(SEType{0x0310, DynPeakSetupLR, DynPeakProcessLR<false>, kDynPeakLinked, kDynCompressDefaults});
  table.Add(IEType{0x0320, DynAverageSetupIE, DynAverageProcessIE<false>, kDynAveragePlain, DynFirst(kDynComp2Defaults, 7)});
  table.Add(SEType{0x0320, DynAverageSetupSE, DynAverageProcessSE<false>, kDynAveragePlain,
                   DynFirst(kDynComp2Defaults, 7)});
  table.Add(SEType{0x0330, DynAverageSetupLR, DynAverageProcessLR<false>, kDynAverageLinked, kDynComp2Defaults});
}

}  // namespace tw::dynamics
