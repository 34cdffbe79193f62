// The limiters, the look-ahead level maximiser, the look-ahead target compressor ("Triclamp"), the
// de-esser and the two dynamics-change curves.
//
// Cells (ints marked):
//   Limiter    0 threshold, 1 attack, 2 release, 8 gain (SE linked: one for the pair); LR 8 and 9
//              gains of A and B, 10 link, 11 the link's last pull
//   LevelMax   0 int look-ahead L, 1 input gain, 2 int release length R, 3 maximum level M, 16 int ring
//              index, 32 1/L, 34 1/R; IE 8 gain, 9 step, 10 int counter, 11 the falling ramp's end;
//              SE gains 8/9, counters 10/11, steps 12/13, ramp ends 14/15 (A/B); a ring of L samples
//              per channel
//   Triclamp   0 dynamics D, 1 int delay Ad, 2 int window N, 3 output gain, 4 target, 8 running sum
//              (LR 9 of B), 10 link, 11 pull, 14 int ring index, 15 int ring bytes, 34 1/N (SE linked
//              1/2N); a ring of N samples per channel
//   De-esser   0 threshold, 1 1/ratio (-1/256 infinite), 2 attack, 3 release, 4 W, 8 gain, 10 low-pass
//              memory, 36 1/W
//   Dynamics   16 exponent e
//   Dynamcs2   1 int H, 2 int N = 2H, 8 running sum (SE 9 of B), 14 int ring index, 15 int ring
//              bytes, 16 exponent e, 34 sqrt 2/N; a ring of N samples per channel
//
// The lengths a set-up divides by or indexes with come from guarded rows and are at least one sample
// at any rate.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/dsp/dynamics/dynamics_arms.h"
#include "effects/dsp/dynamics/dynamics_common.h"
#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"

namespace tw::dynamics {

namespace {

// The longest ring a set-up makes, in samples (far beyond what the rows give at any usable rate).
constexpr int64_t kDynMaxRing = int64_t{1} << 24;

// ------------------------------------------------------------- Limiter

// At unity gain at first.
void DynLimiterSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  FollowerCells(p, s, cx.SampleRate, 1.0f);
}
void DynLimiterSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  FollowerCells(p, s, cx.SampleRate, 1.0f);
}
void DynLimiterSetupLR(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  FollowerCells(p, s, cx.SampleRate, 1.0f);
  s.SetCoefF(9, 1.0f);
  s.SetCoefF(10, static_cast<float>(p.Params[3] / 100.0));
  s.SetCoefF(11, 0.0f);
}

struct DynLimit {
  float threshold, attack, release;
  template <class State>
  explicit DynLimit(const State& s) : threshold(s.CoefF(0)), attack(s.CoefF(1)), release(s.CoefF(2)) {}
  // The gain after a sample of level l: the level is held to the threshold.
  float Gain(float l, float g) const { return FollowGain(g, l * g > std::min(l, threshold), attack, release); }
};

void DynLimiterProcessIE(float* x, int32_t n, TIEState& s) {
  const DynLimit k(s);
  FollowBlock(x, n, s, [&k](float v, float g) { return k.Gain(std::fabs(v), g); });
}
void DynLimiterProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynLimit k(s);
  FollowBlock(a, b, n, s, [&k](float va, float vb, float g) { return k.Gain(LinkedInput(va, vb), g); });
}
void DynLimiterProcessLR(float* a, float* b, int32_t n, TSEState& s) {
  const DynLimit k(s);
  const float link = s.CoefF(10);
  float ga = s.CoefF(8), gb = s.CoefF(9), pull = s.CoefF(11);
  for (int32_t i = 0; i < n; ++i) {
    ga = k.Gain(std::fabs(a[i]), ga);
    gb = k.Gain(std::fabs(b[i]), gb);
    LinkGains(ga, gb, link, pull);
    a[i] *= ga;
    b[i] *= gb;
  }
  s.SetCoefF(8, ga);
  s.SetCoefF(9, gb);
  s.SetCoefF(11, pull);
}

// ------------------------------------------------------------ LevelMax

// The largest single float below 1: the maximiser's ceiling.
constexpr float kDynBelowOne = 0.99999994f;

template <class State>
void DynMaxCells(const EffectSetting& p, State& s, int32_t rate) {
  const int32_t look = SampleCount(rate, p.Params[2], 10000, 1, kDynMaxRing);
  const int32_t release = SampleCount(rate, p.Params[3], 10000, 1, kDynMaxRing);
  s.SetCoefI(0, look);
  s.SetCoefF(1, DbGain(p.Params[0]));
  s.SetCoefI(2, release);
  s.SetCoefF(3, std::min(DbGain(p.Params[1]), kDynBelowOne));
  s.SetCoefI(16, 0);
  s.SetCoefF(32, static_cast<float>(1.0 / look));
  s.SetCoefF(34, static_cast<float>(1.0 / release));
}
void DynMaxSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  DynMaxCells(p, s, cx.SampleRate);
  s.SetCoefF(8, 1.0f);
  s.SetCoefF(9, 0.0f);
  s.SetCoefI(10, 0);
  s.SetCoefF(11, 1.0f);
  AllocateWork<float>(s, s.CoefI(0));
}
void DynMaxSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  DynMaxCells(p, s, cx.SampleRate);
  s.SetCoefF(8, 1.0f);
  s.SetCoefF(9, 1.0f);
  s.SetCoefI(10, 0);
  s.SetCoefI(11, 0);
  s.SetCoefF(12, 0.0f);
  s.SetCoefF(13, 0.0f);
  s.SetCoefF(14, 1.0f);
  s.SetCoefF(15, 1.0f);
  AllocateWork<float>(s, s.CoefI(0));
  AllocateWork2<float>(s, s.CoefI(0));
}

struct DynMaxCurve {
  int32_t look, release;
  float input, ceiling, inverseLook, inverseRelease;
  template <class State>
  explicit DynMaxCurve(const State& s)
      : look(s.CoefI(0)),
        release(s.CoefI(2)),
        input(s.CoefF(1)),
        ceiling(s.CoefF(3)),
        inverseLook(s.CoefF(32)),
        inverseRelease(s.CoefF(34)) {}
};

// One channel's ramp: gain g moving by step s for c more samples (falling while s < 0 toward the
// gain `end`, then a release ramp back to 1).
struct DynMaxRamp {
  float g, s;
  int32_t c;
  float end;
};

// One sample through one channel: x enters the ring at index, the sample stored look samples ago
// leaves it through the gain.
inline float DynMaxStep(const DynMaxCurve& k, float x, float* ring, int32_t index, DynMaxRamp& r) {
  const float y = x * k.input;
  const float leaving = ring[index];
  ring[index] = y;
  if (r.c > 0) {
    r.g += r.s;
    if (--r.c == 0) {
      if (r.s < 0.0f) {  // the fall ends at its aim (whatever its steps' rounding): release over R samples
        r.g = r.end;
        r.c = k.release;
        r.s = (1.0f - r.g) * k.inverseRelease;
      } else {  // the release ends
        r.g = 1.0f;
        r.s = 0.0f;
      }
    }
  }
  // The gain that will apply when y leaves the ring.
  float p;
  if (r.s < 0.0f) {
    p = r.g + static_cast<float>(r.c) * r.s;
    p = p + (1.0f - p) * k.inverseRelease * static_cast<float>(k.look - r.c);
    if (p > 1.0f || p < 0.0f) p = 1.0f;
  } else {
    p = r.c <= k.look ? 1.0f : r.g + static_cast<float>(k.look) * r.s;
  }
  if (std::fabs(p * y) > k.ceiling) {
    const float aim = k.ceiling / std::fabs(y);
    const float needed = (aim - r.g) * k.inverseLook;
    if (needed < r.s) {  // a steeper fall, over the whole look-ahead
      r.s = needed;
      r.c = k.look;
      r.end = aim;
    }
  }
  return std::clamp(leaving * r.g, -k.ceiling, k.ceiling);
}

inline int32_t DynNextIndex(int32_t index, int32_t length) { return index + 1 >= length ? 0 : index + 1; }

void DynMaxProcessIE(float* x, int32_t n, TIEState& s) {
  const DynMaxCurve k(s);
  float* ring = static_cast<float*>(s.Buffer);
  DynMaxRamp r{s.CoefF(8), s.CoefF(9), s.CoefI(10), s.CoefF(11)};
  int32_t index = s.CoefI(16);
  for (int32_t i = 0; i < n; ++i) {
    x[i] = DynMaxStep(k, x[i], ring, index, r);
    index = DynNextIndex(index, k.look);
  }
  s.SetCoefF(8, r.g);
  s.SetCoefF(9, r.s);
  s.SetCoefI(10, r.c);
  s.SetCoefF(11, r.end);
  s.SetCoefI(16, index);
}
void DynMaxProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynMaxCurve k(s);
  float* ringA = static_cast<float*>(s.Buffer);
  float* ringB = static_cast<float*>(s.Buffer2);
  DynMaxRamp ra{s.CoefF(8), s.CoefF(12), s.CoefI(10), s.CoefF(14)};
  DynMaxRamp rb{s.CoefF(9), s.CoefF(13), s.CoefI(11), s.CoefF(15)};
  int32_t index = s.CoefI(16);
  for (int32_t i = 0; i < n; ++i) {
    a[i] = DynMaxStep(k, a[i], ringA, index, ra);
    b[i] = DynMaxStep(k, b[i], ringB, index, rb);
    index = DynNextIndex(index, k.look);
  }
  s.SetCoefF(8, ra.g);
  s.SetCoefF(9, rb.g);
  s.SetCoefI(10, ra.c);
  s.SetCoefI(11, rb.c);
  s.SetCoefF(12, ra.s);
  s.SetCoefF(13, rb.s);
  s.SetCoefF(14, ra.end);
  s.SetCoefF(15, rb.end);
  s.SetCoefI(16, index);
}

// ------------------------------------------------------------ Triclamp

// The window's cells; returns N. The sum and the index start at 0.
template <class State>
int32_t DynClampCells(const EffectSetting& p, State& s, int32_t rate) {
  const int32_t delay = SampleCount(rate, p.Params[2], 1000, 0, kDynMaxRing);
  const int32_t window = delay + SampleCount(rate, p.Params[3], 1000, 1, kDynMaxRing);
  s.SetCoefF(0, static_cast<float>(p.Params[1] / 100.0));
  s.SetCoefI(1, delay);
  s.SetCoefI(2, window);
  s.SetCoefF(3, DbGain(p.Params[4]));
  // The target level, held to +-120 dB as every level is.
  const int32_t target = HeldSetupDb(p.Params[0]);
  s.SetCoefF(4, ToSingle(std::exp2(target / 60.0) / std::numbers::sqrt2));
  s.SetCoefF(8, 0.0f);
  s.SetCoefI(14, 0);
  s.SetCoefI(15, 4 * window);
  return window;
}
void DynClampSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const int32_t window = DynClampCells(p, s, cx.SampleRate);
  s.SetCoefF(34, static_cast<float>(1.0 / window));
  AllocateWork<float>(s, window);
}
void DynClampSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  const int32_t window = DynClampCells(p, s, cx.SampleRate);
  s.SetCoefF(34, static_cast<float>(1.0 / (2.0 * window)));
  AllocateWork<float>(s, window);
  AllocateWork2<float>(s, window);
}
void DynClampSetupLR(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  const int32_t window = DynClampCells(p, s, cx.SampleRate);
  s.SetCoefF(9, 0.0f);
  s.SetCoefF(10, static_cast<float>(p.Params[5] / 100.0));
  s.SetCoefF(11, 0.0f);
  s.SetCoefF(34, static_cast<float>(1.0 / window));
  AllocateWork<float>(s, window);
  AllocateWork2<float>(s, window);
}

struct DynClamp {
  float dynamics, output, target, inverse;
  int32_t delay, window;
  template <class State>
  explicit DynClamp(const State& s)
      : dynamics(s.CoefF(0)),
        output(s.CoefF(3)),
        target(s.CoefF(4)),
        inverse(s.CoefF(34)),
        delay(s.CoefI(1)),
        window(s.CoefI(2)) {}
  // The gain that steers a running level sum x 1/N toward the target.
  float Gain(float sum) const { return (target + (target - sum * inverse) * dynamics) * output; }
  // The ring index of the sample delay samples before index.
  int32_t Delayed(int32_t index) const { return index - delay < 0 ? index - delay + window : index - delay; }
};

// x enters the ring at index; the running sum of |x| over the ring follows.
inline float DynEnterRing(float* ring, int32_t index, float x, float sum) {
  sum = sum + std::fabs(x) - std::fabs(ring[index]);
  ring[index] = x;
  return sum;
}

// A block through a ring of window samples and the running sum of their
// levels (cells 8 and 14 keep the sum and the index between blocks): each
// sample enters the ring, and out(ring, index, sum) gives what leaves.
template <class Out>
void DynRingBlock(float* x, int32_t n, TIEState& s, int32_t window, Out out) {
  float* ring = static_cast<float*>(s.Buffer);
  float sum = s.CoefF(8);
  int32_t index = s.CoefI(14);
  for (int32_t i = 0; i < n; ++i) {
    sum = DynEnterRing(ring, index, x[i], sum);
    x[i] = out(ring, index, sum);
    index = DynNextIndex(index, window);
  }
  s.SetCoefF(8, sum);
  s.SetCoefI(14, index);
}

void DynClampProcessIE(float* x, int32_t n, TIEState& s) {
  const DynClamp k(s);
  DynRingBlock(x, n, s, k.window,
               [&k](const float* ring, int32_t index, float sum) { return ring[k.Delayed(index)] * k.Gain(sum); });
}
void DynClampProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynClamp k(s);
  float* ringA = static_cast<float*>(s.Buffer);
  float* ringB = static_cast<float*>(s.Buffer2);
  float sum = s.CoefF(8);
  int32_t index = s.CoefI(14);
  for (int32_t i = 0; i < n; ++i) {
    sum = DynEnterRing(ringA, index, a[i], sum);
    sum = DynEnterRing(ringB, index, b[i], sum);
    const float g = k.Gain(sum);
    const int32_t j = k.Delayed(index);
    a[i] = ringA[j] * g;
    b[i] = ringB[j] * g;
    index = DynNextIndex(index, k.window);
  }
  s.SetCoefF(8, sum);
  s.SetCoefI(14, index);
}
void DynClampProcessLR(float* a, float* b, int32_t n, TSEState& s) {
  const DynClamp k(s);
  const float link = s.CoefF(10);
  float* ringA = static_cast<float*>(s.Buffer);
  float* ringB = static_cast<float*>(s.Buffer2);
  float sumA = s.CoefF(8), sumB = s.CoefF(9), pull = s.CoefF(11);
  int32_t index = s.CoefI(14);
  for (int32_t i = 0; i < n; ++i) {
    sumA = DynEnterRing(ringA, index, a[i], sumA);
    sumB = DynEnterRing(ringB, index, b[i], sumB);
    float ga = k.Gain(sumA), gb = k.Gain(sumB);
    LinkGains(ga, gb, link, pull);
    const int32_t j = k.Delayed(index);
    a[i] = ringA[j] * ga;
    b[i] = ringB[j] * gb;
    index = DynNextIndex(index, k.window);
  }
  s.SetCoefF(8, sumA);
  s.SetCoefF(9, sumB);
  s.SetCoefF(11, pull);
  s.SetCoefI(14, index);
}

// ------------------------------------------------------------ De-esser

void DynDeEsserSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  const float w = WarpRatio(static_cast<float>(p.Params[4] * 10), cx.SampleRate);  // guarded: 10 .. 2000
  s.SetCoefF(0, DbGain(p.Params[0]));
  s.SetCoefF(1, InverseRatio(p.Params[1], -1.0f / 256.0f));
  s.SetCoefF(2, AttackStep(p.Params[2], cx.SampleRate));
  s.SetCoefF(3, ReleaseStep(p.Params[3], cx.SampleRate));
  s.SetCoefF(4, w);
  s.SetCoefF(8, 1.0f);
  s.SetCoefF(10, 0.0f);
  s.SetCoefF(36, 1.0f / w);
}

// Only the band above the low-pass is compressed; the low band passes as it is.
void DynDeEsserProcessIE(float* x, int32_t n, TIEState& s) {
  const float threshold = s.CoefF(0), r = s.CoefF(1), attack = s.CoefF(2), release = s.CoefF(3);
  const float w1 = s.CoefF(4) - 1.0f, inverseW = s.CoefF(36);
  float g = s.CoefF(8), lp = s.CoefF(10);
  for (int32_t i = 0; i < n; ++i) {
    lp = Flushed((w1 * lp + x[i]) * inverseW);
    const float h = x[i] - lp;
    const float l = std::fabs(h);
    g = FollowGain(g, l * g > TargetLevel(l, threshold, r, l), attack, release);
    x[i] = h * g + lp;
  }
  s.SetCoefF(8, g);
  s.SetCoefF(10, lp);
}

// ------------------------------------------------------------ Dynamics

// |x|^e with the sign of x; zero and negative samples come out negative.
inline float DynPowerCurve(float x, float e) {
  const float v = std::pow(std::fabs(x), e);
  return x > 0.0f ? v : -v;
}

// The curve's exponent 2^(p/100). p is held to the span of the curve rows,
// -400..100 (1/16 .. 2): a stored value past it (a damaged file or state
// block) would make an exponent that takes any sample above 1 to infinity.
inline float DynExponent(int32_t p) { return ToSingle(std::exp2(std::clamp(p, -400, 100) / 100.0)); }

template <class State>
void DynCurveSetup(const EffectSetting& p, State& s) {
  s.SetCoefF(16, DynExponent(p.Params[0]));
}
void DynCurveSetupIE(const EffectSetting& p, TIEState& s, const EffectContext&) { DynCurveSetup(p, s); }
void DynCurveSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) { DynCurveSetup(p, s); }

void DynCurveProcessIE(float* x, int32_t n, TIEState& s) {
  const float e = s.CoefF(16);
  for (int32_t i = 0; i < n; ++i) x[i] = DynPowerCurve(x[i], e);
}
void DynCurveProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const float e = s.CoefF(16);
  for (int32_t i = 0; i < n; ++i) {
    a[i] = DynPowerCurve(a[i], e);
    b[i] = DynPowerCurve(b[i], e);
  }
}

// ------------------------------------------------------------ Dynamcs2

template <class State>
int32_t DynRunningCells(const EffectSetting& p, State& s, int32_t rate) {
  const int32_t half = SampleCount(rate, p.Params[1], 20000, 1, kDynMaxRing);  // guarded: 1 .. 1000
  const int32_t window = 2 * half;
  s.SetCoefI(1, half);
  s.SetCoefI(2, window);
  s.SetCoefF(8, 0.0f);
  s.SetCoefI(14, 0);
  s.SetCoefI(15, 4 * window);
  s.SetCoefF(16, DynExponent(p.Params[0]));
  s.SetCoefF(34, static_cast<float>(std::numbers::sqrt2 / window));
  return window;
}
void DynRunningSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  AllocateWork<float>(s, DynRunningCells(p, s, cx.SampleRate));
}
void DynRunningSetupSE(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  const int32_t window = DynRunningCells(p, s, cx.SampleRate);
  s.SetCoefF(9, 0.0f);
  AllocateWork<float>(s, window);
  AllocateWork2<float>(s, window);
}

struct DynRunning {
  int32_t half, window;
  float e, scale;
  template <class State>
  explicit DynRunning(const State& s) : half(s.CoefI(1)), window(s.CoefI(2)), e(s.CoefF(16)), scale(s.CoefF(34)) {}
  // The sample in the middle of the window through the curve around the running level.
  float Out(const float* ring, int32_t index, float sum) const {
    const int32_t j = index - half < 0 ? index - half + window : index - half;
    const float m = sum * scale;
    const float d = ring[j];
    if (!(m > 0.0f)) return d;
    const float v = std::pow(std::fabs(d) / m, e) * m;
    return d > 0.0f ? v : -v;
  }
};

void DynRunningProcessIE(float* x, int32_t n, TIEState& s) {
  const DynRunning k(s);
  DynRingBlock(x, n, s, k.window,
               [&k](const float* ring, int32_t index, float sum) { return k.Out(ring, index, sum); });
}
void DynRunningProcessSE(float* a, float* b, int32_t n, TSEState& s) {
  const DynRunning k(s);
  float* ringA = static_cast<float*>(s.Buffer);
  float* ringB = static_cast<float*>(s.Buffer2);
  float sumA = s.CoefF(8), sumB = s.CoefF(9);
  int32_t index = s.CoefI(14);
  for (int32_t i = 0; i < n; ++i) {
    sumA = DynEnterRing(ringA, index, a[i], sumA);
    sumB = DynEnterRing(ringB, index, b[i], sumB);
    a[i] = k.Out(ringA, index, sumA);
    b[i] = k.Out(ringB, index, sumB);
    index = DynNextIndex(index, k.window);
  }
  s.SetCoefF(8, sumA);
  s.SetCoefF(9, sumB);
  s.SetCoefI(14, index);
}

// ------------------------------------------------------------ the rows

constexpr EffectRow kDynLimiterRows[] = {
    {.Param = 0, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 2, .LabelId = kDynRelease, .Unit = "ms", .Min = 0, .Max = 1000, .Scale = 1},
    {.Param = 3, .LabelId = kDynLink, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0, .Held = true},
};
// Attack and release set the ring's length and are divisors.
constexpr EffectRow kDynMaxRows[] = {
    {.Param = 0, .LabelId = 0x40180F06, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 1, .LabelId = 0x40180F33, .Unit = "db", .Min = -180, .Max = 0, .Scale = 10},
    {.Param = 2, .LabelId = kDynAttack, .Unit = "ms", .Min = 1, .Max = 100, .Scale = 10, .Guarded = true},
    {.Param = 3, .LabelId = kDynRelease, .Unit = "ms", .Min = 1, .Max = 100, .Scale = 10, .Guarded = true},
};
// Attack is the delay into the ring, release (with it) the ring's length and a divisor.
constexpr EffectRow kDynClampRows[] = {
    {.Param = 0, .LabelId = 0x40180F09, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = 0x40180F34, .Unit = "%", .Min = -200, .Max = 200, .Scale = 0},
    {.Param = 2, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 500, .Scale = 0, .Guarded = true},
    {.Param = 3, .LabelId = kDynRelease, .Unit = "ms", .Min = 1, .Max = 500, .Scale = 0, .Guarded = true},
    {.Param = 4, .LabelId = kDynOutput, .Unit = "db", .Min = -180, .Max = 180, .Scale = 10},
    {.Param = 5, .LabelId = kDynLink, .Unit = "%", .Min = 0, .Max = 100, .Scale = 0, .Held = true},
};
// The frequency is warped into the low-pass's coefficient and divided by.
constexpr EffectRow kDynDeEsserRows[] = {
    {.Param = 0, .LabelId = kDynThreshold, .Unit = "db", .Min = -960, .Max = 0, .Scale = 10},
    {.Param = 1, .LabelId = kDynRatio, .Unit = ":1", .Min = 0, .Max = 127, .Scale = 20},
    {.Param = 2, .LabelId = kDynAttack, .Unit = "ms", .Min = 0, .Max = 200, .Scale = 0},
    {.Param = 3, .LabelId = kDynRelease, .Unit = "ms", .Min = 0, .Max = 1000, .Scale = 1},
    {.Param = 4, .LabelId = kDynFrequency, .Unit = "Hz", .Min = 10, .Max = 2000, .Scale = 1, .Guarded = true},
};
constexpr EffectRow kDynCurveRows[] = {{.Param = 0, .LabelId = kDynCurve, .Unit = "^X", .Min = 100, .Max = -100, .Scale = 30}};
// Speed sets half the window.
constexpr EffectRow kDynRunningRows[] = {
    {.Param = 0, .LabelId = kDynCurve, .Unit = "^X", .Min = 100, .Max = -400, .Scale = 30},
    {.Param = 1, .LabelId = 0x40180F0C, .Unit = "ms", .Min = 1, .Max = 1000, .Scale = 10, .Guarded = true},
};

constexpr int32_t kDynLimiterDefaults[] = {-60, 10, 200, 0};
constexpr int32_t kDynMaxDefaults[] = {30, 0, 5, 10};
constexpr int32_t kDynClampDefaults[] = {-10, 50, 10, 50, 20, 0};
constexpr int32_t kDynDeEsserDefaults[] = {-180, 64, 10, 200, 977};
constexpr int32_t kDynCurveDefaults[] = {-15};
constexpr int32_t kDynRunningDefaults[] = {-15, 50};

constexpr std::span<const EffectRow> kDynLimiterPlain{kDynLimiterRows, 3}, kDynClampPlain{kDynClampRows, 5};
constexpr std::span<const int32_t> kDynLimiterPlainDefaults{kDynLimiterDefaults, 3},
    kDynClampPlainDefaults{kDynClampDefaults, 5};

}  // namespace

void AddLimitTypes(EffectTypeTable& table) {
  table.Add(IEType{0x0200, DynLimiterSetupIE, DynLimiterProcessIE, kDynLimiterPlain, kDynLimiterPlainDefaults});
  table.Add(SEType{0x0200, DynLimiterSetupSE, DynLimiterProcessSE, kDynLimiterPlain, kDynLimiterPlainDefaults});
  table.Add(SEType{0x0210, DynLimiterSetupLR, DynLimiterProcessLR, kDynLimiterRows, kDynLimiterDefaults});
  table.Add(IEType{0x0280, DynMaxSetupIE, DynMaxProcessIE, kDynMaxRows, kDynMaxDefaults});
  table.Add(SEType{0x0280, DynMaxSetupSE, DynMaxProcessSE, kDynMaxRows, kDynMaxDefaults});
  table.Add(IEType{0x0340, DynClampSetupIE, DynClampProcessIE, kDynClampPlain, kDynClampPlainDefaults});
  table.Add(SEType{0x0340, DynClampSetupSE, DynClampProcessSE, kDynClampPlain, kDynClampPlainDefaults});
  table.Add(SEType{0x0350, DynClampSetupLR, DynClampProcessLR, kDynClampRows, kDynClampDefaults});
  table.Add(IEType{0x0380, DynDeEsserSetupIE, DynDeEsserProcessIE, kDynDeEsserRows, kDynDeEsserDefaults});
  table.Add(IEType{0x0400, DynCurveSetupIE, DynCurveProcessIE, kDynCurveRows, kDynCurveDefaults});
  table.Add(SEType{0x0400, DynCurveSetupSE, DynCurveProcessSE, kDynCurveRows, kDynCurveDefaults});
  table.Add(IEType{0x0410, DynRunningSetupIE, DynRunningProcessIE, kDynRunningRows, kDynRunningDefaults});
  table.Add(SEType{0x0410, DynRunningSetupSE, DynRunningProcessSE, kDynRunningRows, kDynRunningDefaults});
}

}  // namespace tw::dynamics
