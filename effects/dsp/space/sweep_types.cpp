// Chorus, flanger and phaser: a line read at a swept offset, with a
// triangle sweep (Chorus, C.Chorus, Flanger, C.Flange, Phaser) or a sine
// sweep (the "2" types), the flangers feeding the read back into the line,
// the phasers a low-passed copy of it; the cross forms of the system side
// mix and feed the other channel's read. Every type is one table entry
// (SweepType) of parameter and cell indexes, run by one set-up and one
// processing routine per side.
//
// Symbols and cells (Coef, per type below): L line length, W write position,
// D sweep span, H half the triangle's period, S its step per sample, O the
// read offset, K the sweep counter; N the sine period, n its phase counter, A
// its amplitude, w = 2 pi / N; R the phaser's low-pass ratio (the warp of
// 9771 Hz). Integers: L, W, H, K, N, n and the sine types' depth.
//
// Reading the line at offset X: i := floor(X) + W, j := i + 1, both wrapped
// into 0..L-1, f := X - floor(X), y := (1 - f) x line[i] + f x line[j]. For
// 0 < X < L position W + X holds the sample written L - X samples earlier,
// so a larger offset is a shorter delay, and a whole offset reads that sample
// alone (the counter-based offset lands on whole numbers at a regular rate). The
// triangle's offset overshoots its sweep by up to one step, and may stand
// further out in the sweep's first period when a stored phase lies outside
// 0..360: i and j are wrapped both ways for every type, so no read leaves
// the line.
//
// The triangle's offset is kept as the counter gives it: after each step
// O := B + g(K) x S with g(K) = K for K >= 0 and -K - 2 below, B being the
// offset at K = 0 (fixed at set-up, in a cell of its own). Stepping O by +-S
// in a single-precision cell would drift by many samples over the long
// sweeps of low rates.
//
// Every value fed back into a line, and the phaser's low-pass memory,
// becomes 0 below 2^-48. The cross flanger's feedback and cross feedback are
// held to a loop gain of 0.99 together (CrossFeedback), the phasers'
// resonance to +-99.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "effects/dsp/effect_shapes.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/space/space_common.h"

namespace tw::space {

namespace sweep {
namespace {

enum class Kind : uint8_t { kChorus, kFlanger, kPhaser };

// One type: its kind and sweep, the parameter each setting comes from and the
// cell each value lives in (-1: none).
struct SweepType {
  Kind kind = Kind::kChorus;
  bool sine = false;
  bool system = false;
  bool cross = false;
  // parameters
  int pFreq = 0, pDepth = 1, pDelay = -1, pFb = -1, pCrossFb = -1, pRes = -1, pHigh = -1, pCenter = -1;
  int pAspect1 = -1, pAspect2 = -1, pLevel = -1, pCross = -1, pDry = -1;
  // cells of every type
  int cL = 0, cL2 = -1, cW = -1, cWet = -1, cDry = -1, cFb = -1, cCrossFb = -1, cCross = -1;
  int cRes = -1, cHigh = -1, cR = -1, cInvR = -1, cLpA = -1, cLpB = -1;
  // triangle cells
  int cD = -1, cH = -1, cS = -1, cOA = -1, cOB = -1, cKA = -1, cKB = -1, cBaseA = -1, cBaseB = -1;
  // sine cells
  int cN = -1, cnA = -1, cnB = -1, cA = -1, cOmega = -1, cDepth = -1;
};

// ------------------------------------------------------------------- set-up

struct Channel {
  int cO, cK, cBase, cn, cLp;
};
Channel ChannelCells(const SweepType& t, int c) {
  return c == 0 ? Channel{t.cOA, t.cKA, t.cBaseA, t.cnA, t.cLpA} : Channel{t.cOB, t.cKB, t.cBaseB, t.cnB, t.cLpB};
}

float Param(const EffectSetting& p, int index) { return index >= 0 ? Percent(p.Params[index]) : 0.0f; }

// The phaser's resonance in percent, at most this far either way.
constexpr int32_t kMaxResonance = 99;

// The sweep of one channel at phase (degrees) into its cells.
void SetPhase(const SweepType& t, EffectCells& s, int c, int64_t phase, int32_t len, int64_t half, float step,
              int64_t period) {
  const Channel ch = ChannelCells(t, c);
  if (!t.sine) {
    const int64_t k = (phase + 270) % 360 * half * 2 / 360 - half;
    const double centre = (len - static_cast<double>(half) * step) / 2.0;
    s.SetCoefI(ch.cK, static_cast<int32_t>(k));
    s.SetCoefF(ch.cO, static_cast<float>(centre + static_cast<double>(k < 0 ? -k : k) * step));
    s.SetCoefF(ch.cBase, static_cast<float>(centre + (k < 0 ? 2.0 * step : 0.0)));
  } else {
    s.SetCoefI(ch.cn, static_cast<int32_t>(period * phase / 360 % period));
  }
  if (ch.cLp >= 0) s.SetCoefF(ch.cLp, 0.0f);
}

// The phases of channels A and B: the aspects on pair 0, swapped on pair 2,
// their mean on pairs 1 and 3; the one aspect on the insertion side.
void Phases(const SweepType& t, const EffectSetting& p, int32_t pair, int64_t& a, int64_t& b) {
  const int64_t first = p.Params[t.pAspect1];
  const int64_t second = t.pAspect2 >= 0 ? p.Params[t.pAspect2] : first;
  if (!t.system || pair == 0) {
    a = first;
    b = second;
  } else if (pair == 2) {
    a = second;
    b = first;
  } else {
    a = b = (first + second) / 2;
  }
}

// The cells of every type but the lines; channels of the pair (1 on the
// insertion side). Returns L.
int32_t SetupCells(const SweepType& t, const EffectSetting& p, EffectCells& s, int32_t pair,
                   const EffectContext& cx) {
  const int64_t rate = cx.SampleRate;
  const int32_t len = t.kind == Kind::kPhaser ? LineLength(rate / std::max(p.Params[t.pCenter], 1))
                                              : LineLength(rate * p.Params[t.pDelay] * 2 / 10000);
  const int64_t freq = std::max(p.Params[t.pFreq], 1);
  const int32_t depth = p.Params[t.pDepth];
  s.SetCoefI(t.cL, len);
  s.SetCoefI(t.cL2, len);
  s.SetCoefI(t.cW, 0);
  int64_t phaseA = 0, phaseB = 0;
  Phases(t, p, pair, phaseA, phaseB);
  const int channels = t.system ? 2 : 1;
  if (!t.sine) {
    const float span = static_cast<float>(static_cast<double>(len) * depth / 100.0);
    const int64_t half = std::max<int64_t>(rate * 100 / freq / 2, 1);
    const float step = static_cast<float>(static_cast<double>(span) / static_cast<double>(half));
    s.SetCoefF(t.cD, span);
    s.SetCoefI(t.cH, static_cast<int32_t>(std::min<int64_t>(half, INT32_MAX)));
    s.SetCoefF(t.cS, step);
    for (int c = 0; c < channels; ++c) SetPhase(t, s, c, c == 0 ? phaseA : phaseB, len, half, step, 0);
  } else {
    const int64_t period = std::clamp<int64_t>(rate * 100 / freq, 1, INT32_MAX);
    s.SetCoefI(t.cN, static_cast<int32_t>(period));
    s.SetCoefI(t.cDepth, depth);
    s.SetCoefF(t.cA, static_cast<float>(0.005 * len * depth));
    s.SetCoefF(t.cOmega, static_cast<float>(2.0 * std::numbers::pi / static_cast<double>(period)));
    for (int c = 0; c < channels; ++c) SetPhase(t, s, c, c == 0 ? phaseA : phaseB, len, 0, 0.0f, period);
  }
  s.SetCoefF(t.cWet, Param(p, t.pLevel));
  s.SetCoefF(t.cDry, Param(p, t.pDry));
  if (t.cross && t.pCrossFb >= 0) {
    const CrossGains loop = CrossFeedback(p.Params[t.pFb], p.Params[t.pCrossFb]);
    s.SetCoefF(t.cFb, loop.Feedback);
    s.SetCoefF(t.cCrossFb, loop.Cross);
  } else {
    s.SetCoefF(t.cFb, Param(p, t.pFb));
  }
  s.SetCoefF(t.cCross, pair == 0 || pair == 2 ? Param(p, t.pCross) : 0.0f);
  // The phaser's resonance feeds the line back through a filter whose gain
  // reaches 1 at DC: at full resonance the loop gain reaches 1 (at +100 it
  // sums the input up and holds an offset in silence), so it is held to +-99.
  if (t.pRes >= 0) s.SetCoefF(t.cRes, Percent(std::clamp(p.Params[t.pRes], -kMaxResonance, kMaxResonance)));
  s.SetCoefF(t.cHigh, Param(p, t.pHigh));
  if (t.kind == Kind::kPhaser) {
    const float r = WarpRatio(kDampCorner, cx.SampleRate);
    s.SetCoefF(t.cR, r);
    s.SetCoefF(t.cInvR, static_cast<float>(1.0 / static_cast<double>(r)));
  }
  return len;
}

template <const SweepType& T>
void SweepSetupIE(const EffectSetting& p, TIEState& s, const EffectContext& cx) {
  AllocateWork<float>(s, SetupCells(T, p, s, 0, cx));
}

template <const SweepType& T>
void SweepSetupSE(const EffectSetting& p, TSEState& s, int32_t pair, const EffectContext& cx) {
  const int32_t len = SetupCells(T, p, s, pair, cx);
  AllocateWork<float>(s, len);
  AllocateWork2<float>(s, len);
}

// --------------------------------------------------------------- processing

// The line read at offset x from write position w: i = floor(x), f = x - i,
// so that a whole offset reads exactly the sample written L - x samples
// earlier and a negative one (a full-depth triangle's overshoot) still
// interpolates between its two neighbours. Offsets stay within a few line
// lengths, far below 2^22, where the truncation and the one step down give
// floor without a library call per sample (and x - floor(x) is exact for
// x >= 0).
inline float ReadLine(const float* line, int32_t len, int32_t w, float x) {
  int64_t at;
  float f;
  if (std::fabs(x) < 0x1p22f) {
    int32_t whole = static_cast<int32_t>(x);
    if (static_cast<float>(whole) > x) --whole;
    at = whole;
    f = x - static_cast<float>(whole);
  } else {  // an offset out of all reach (a cell that another hand wrote)
    at = 0;
    f = 0.0f;
  }
  int64_t i = at + w;
  i = i >= len ? i - len : i;  // the usual wrap, without a branch
  if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(len)) i = Wrapped(i, len);
  const int64_t j = i + 1 < len ? i + 1 : 0;
  return (1.0f - f) * line[i] + f * line[j];
}

// The phaser's direct path: the line half its length ahead of w.
inline float Direct(const float* line, int32_t len, int32_t w) {
  const int32_t at = w + len / 2;
  return line[at >= len ? at - len : at];
}

// The values a block reads once.
struct Block {
  int32_t len, w;
  float wet, dry, fb, crossFb, cross, res, high, rm1, invR;
  // triangle
  int32_t half;
  float step;
  // sine
  int32_t period;
  float amp;
  double omega, sinStep, cosStep;  // w, sin w, cos w
};

// The sine of the sweep, sin(n w), comes from a phasor turned by w a sample
// and set afresh from sin and cos at every sixteenth n (and at 0): its value
// at n depends on n alone, not on where a block began, and stays within a
// few units of the last place of double precision.
constexpr int32_t kSineAnchor = 16;

// One channel's sweep and memory over a block.
struct Voice {
  float* line;
  int32_t k;
  float base, o;
  int32_t n;
  float lp;
  double ps = 0.0, pc = 1.0;  // sin and cos of n w

  // The phasor at n: from its last anchor, turned sample by sample.
  void StartSine(const Block& b) {
    const int32_t turns = n & (kSineAnchor - 1);
    Anchor(b, n - turns);
    for (int32_t k = 0; k < turns; ++k) Turn(b);
  }
  void Anchor(const Block& b, int64_t at) {
    const double angle = static_cast<double>(at) * b.omega;
    ps = std::sin(angle);
    pc = std::cos(angle);
  }
  void Turn(const Block& b) {
    const double s = ps * b.cosStep + pc * b.sinStep;
    pc = pc * b.cosStep - ps * b.sinStep;
    ps = s;
  }

  // The offset of this sample (the sine's is taken before the read).
  template <bool kSine>
  float Offset(const Block& b) const {
    if constexpr (kSine) {
      return static_cast<float>((ps + 1.0) * b.amp);
    } else {
      return o;
    }
  }
  // After the read: the triangle's step; the sine's phase after the sample.
  template <bool kSine>
  void Advance(const Block& b) {
    if constexpr (kSine) {
      if (++n >= b.period) n = 0;
      if ((n & (kSineAnchor - 1)) == 0)
        Anchor(b, n);
      else
        Turn(b);
    } else {
      if (++k >= b.half) k = -b.half;
      const int64_t g = k >= 0 ? int64_t{k} : -int64_t{k} - 2;
      o = static_cast<float>(static_cast<double>(base) + static_cast<double>(g) * b.step);
    }
  }
  // The phaser's filtered feedback of y, with x, written at w. The low-pass
  // memory is floored like the line: in silence it would otherwise sink to
  // the smallest denormal number and stay there, (R - 1)/R of it rounding
  // back up to itself.
  void Filtered(const Block& b, float y, float x) {
    lp = Floored((b.rm1 * lp + y) * b.invR);
    const float h = lp + (y - lp) * b.high;
    line[b.w] = Floored(h * b.res + x);
  }
};

template <class State>
bool LoadBlock(const SweepType& t, const State& s, int64_t bytes, Block& b) {
  b.len = std::max(s.CoefI(t.cL), 1);
  if (bytes < 4 * int64_t{b.len}) return false;
  b.w = Position(s.CoefI(t.cW), b.len);
  b.wet = s.CoefF(t.cWet);
  b.dry = t.cDry >= 0 ? s.CoefF(t.cDry) : 1.0f;  // the insertion chorus, flanger and phaser: unity
  b.fb = s.CoefF(t.cFb);
  b.crossFb = s.CoefF(t.cCrossFb);
  b.cross = s.CoefF(t.cCross);
  b.res = s.CoefF(t.cRes);
  b.high = s.CoefF(t.cHigh);
  b.rm1 = s.CoefF(t.cR) - 1.0f;
  b.invR = s.CoefF(t.cInvR);
  b.half = std::max(s.CoefI(t.cH), 1);
  b.step = s.CoefF(t.cS);
  b.period = std::max(s.CoefI(t.cN), 1);
  b.amp = s.CoefF(t.cA);
  b.omega = s.CoefF(t.cOmega);
  b.sinStep = t.sine ? std::sin(b.omega) : 0.0;
  b.cosStep = t.sine ? std::cos(b.omega) : 1.0;
  return true;
}

Voice LoadVoice(const SweepType& t, const EffectCells& s, int c, void* line, const Block& b) {
  const Channel ch = ChannelCells(t, c);
  Voice v{static_cast<float*>(line), s.CoefI(ch.cK), s.CoefF(ch.cBase), s.CoefF(ch.cO), s.CoefI(ch.cn),
          s.CoefF(ch.cLp)};
  if (t.sine) v.StartSine(b);
  return v;
}

void StoreVoice(const SweepType& t, EffectCells& s, int c, const Voice& v) {
  const Channel ch = ChannelCells(t, c);
  s.SetCoefI(ch.cK, v.k);
  s.SetCoefF(ch.cO, v.o);
  s.SetCoefI(ch.cn, v.n);
  s.SetCoefF(ch.cLp, v.lp);
}

template <const SweepType& T>
void SweepProcessIE(float* x, int32_t count, TIEState& s) {
  Block b;
  if (s.Buffer == nullptr || !LoadBlock(T, s, s.BufferBytes, b)) return;
  Voice v = LoadVoice(T, s, 0, s.Buffer, b);
  for (int32_t i = 0; i < count; ++i) {
    const float in = x[i];
    const float at = v.Offset<T.sine>(b);
    if (T.kind == Kind::kChorus && !T.sine) v.line[b.w] = in;  // the triangle chorus writes first
    const float y = ReadLine(v.line, b.len, b.w, at);
    if constexpr (!T.sine) v.Advance<false>(b);
    if constexpr (T.kind == Kind::kChorus) {
      if (T.sine) v.line[b.w] = in;
      x[i] = y * b.wet + in * b.dry;
    } else if constexpr (T.kind == Kind::kFlanger) {
      v.line[b.w] = Floored(y * b.fb + in);
      x[i] = y * b.wet + in * b.dry;
    } else {
      const float direct = Direct(v.line, b.len, b.w);
      x[i] = y * b.wet + direct * b.dry;
      v.Filtered(b, y, in);
    }
    if constexpr (T.sine) v.Advance<true>(b);
    if (++b.w >= b.len) b.w = 0;
  }
  s.SetCoefI(T.cW, b.w);
  StoreVoice(T, s, 0, v);
}

template <const SweepType& T>
void SweepProcessSE(float* a, float* bch, int32_t count, TSEState& s) {
  Block b;
  if (s.Buffer == nullptr || s.Buffer2 == nullptr || !LoadBlock(T, s, std::min(s.BufferBytes, s.Buffer2Bytes), b))
    return;
  Voice va = LoadVoice(T, s, 0, s.Buffer, b), vb = LoadVoice(T, s, 1, s.Buffer2, b);
  for (int32_t i = 0; i < count; ++i) {
    const float inA = a[i], inB = bch[i];
    const float atA = va.Offset<T.sine>(b), atB = vb.Offset<T.sine>(b);
    if (T.kind == Kind::kChorus && !T.sine) {  // both written, then both read
      va.line[b.w] = inA;
      vb.line[b.w] = inB;
    }
    const float yA = ReadLine(va.line, b.len, b.w, atA);
    const float yB = ReadLine(vb.line, b.len, b.w, atB);
    if constexpr (!T.sine) {
      va.Advance<false>(b);
      vb.Advance<false>(b);
    }
    float outA, outB;
    if constexpr (T.cross) {
      outA = yB * b.cross + yA * b.wet + inA * b.dry;
      outB = yA * b.cross + yB * b.wet + inB * b.dry;
    } else if constexpr (T.kind == Kind::kPhaser) {
      outA = yA * b.wet + Direct(va.line, b.len, b.w) * b.dry;
      outB = yB * b.wet + Direct(vb.line, b.len, b.w) * b.dry;
    } else {
      outA = yA * b.wet + inA * b.dry;
      outB = yB * b.wet + inB * b.dry;
    }
    if constexpr (T.kind == Kind::kChorus) {
      if (T.sine) {
        va.line[b.w] = inA;
        vb.line[b.w] = inB;
      }
    } else if constexpr (T.kind == Kind::kFlanger) {
      if (T.cross) {
        va.line[b.w] = Floored(yB * b.crossFb + yA * b.fb + inA);
        vb.line[b.w] = Floored(yA * b.crossFb + yB * b.fb + inB);
      } else {
        va.line[b.w] = Floored(yA * b.fb + inA);
        vb.line[b.w] = Floored(yB * b.fb + inB);
      }
    } else {
      va.Filtered(b, yA, inA);
      vb.Filtered(b, yB, inB);
    }
    a[i] = outA;
    bch[i] = outB;
    if constexpr (T.sine) {
      va.Advance<true>(b);
      vb.Advance<true>(b);
    }
    if (++b.w >= b.len) b.w = 0;
  }
  s.SetCoefI(T.cW, b.w);
  StoreVoice(T, s, 0, va);
  StoreVoice(T, s, 1, vb);
}

// -------------------------------------------------------------------- types

// Insertion: chorus and flanger share the triangle's cells, the phaser adds
// its filter; the sine types have their own.
constexpr SweepType kChorusIE{.pFreq = 0, .pDepth = 1, .pDelay = 2, .pAspect1 = 3, .pLevel = 4,
                              .cL = 0, .cW = 8, .cWet = 12, .cD = 1, .cH = 2, .cS = 3, .cOA = 9, .cKA = 10,
                              .cBaseA = 14};
constexpr SweepType kFlangerIE{.kind = Kind::kFlanger, .pFreq = 0, .pDepth = 1, .pDelay = 3, .pFb = 2,
                               .pAspect1 = 4, .pLevel = 5, .cL = 0, .cW = 8, .cWet = 12, .cFb = 4, .cD = 1,
                               .cH = 2, .cS = 3, .cOA = 9, .cKA = 10, .cBaseA = 14};
constexpr SweepType kPhaserIE{.kind = Kind::kPhaser, .pFreq = 0, .pDepth = 1, .pRes = 2, .pHigh = 3,
                              .pCenter = 4, .pAspect1 = 5, .pLevel = 6, .cL = 0, .cW = 8, .cWet = 12,
                              .cRes = 4, .cHigh = 5, .cR = 16, .cInvR = 48, .cLpA = 6, .cD = 1, .cH = 2,
                              .cS = 3, .cOA = 9, .cKA = 10, .cBaseA = 14};
constexpr SweepType kChorus2IE{.sine = true, .pFreq = 0, .pDepth = 1, .pDelay = 2, .pAspect1 = 3, .pLevel = 4,
                               .pDry = 5, .cL = 16, .cL2 = 0, .cW = 8, .cWet = 12, .cDry = 13, .cN = 17,
                               .cnA = 9, .cA = 62, .cOmega = 63, .cDepth = 1};
constexpr SweepType kFlanger2IE{.kind = Kind::kFlanger, .sine = true, .pFreq = 0, .pDepth = 1, .pDelay = 3,
                                .pFb = 2, .pAspect1 = 4, .pLevel = 5, .pDry = 6, .cL = 16, .cL2 = 0, .cW = 8,
                                .cWet = 12, .cDry = 13, .cFb = 4, .cN = 17, .cnA = 9, .cA = 62, .cOmega = 63,
                                .cDepth = 1};
constexpr SweepType kPhaser2IE{.kind = Kind::kPhaser, .sine = true, .pFreq = 0, .pDepth = 1, .pRes = 2,
                               .pHigh = 3, .pCenter = 4, .pAspect1 = 5, .pLevel = 6, .pDry = 7, .cL = 16,
                               .cL2 = 0, .cW = 8, .cWet = 12, .cDry = 13, .cRes = 4, .cHigh = 5, .cR = 24,
                               .cInvR = 48, .cLpA = 6, .cN = 17, .cnA = 9, .cA = 62, .cOmega = 63, .cDepth = 1};

// System: the triangle chorus has its own cells; the flanger's serve the
// cross flanger and the phaser; the sine types share theirs.
constexpr SweepType kChorusSE{.system = true, .pFreq = 0, .pDepth = 1, .pDelay = 2, .pAspect1 = 3, .pAspect2 = 4,
                              .pLevel = 5, .pDry = 6, .cL = 0, .cW = 4, .cWet = 5, .cDry = 7, .cD = 1, .cH = 2,
                              .cS = 3, .cOA = 8, .cOB = 9, .cKA = 10, .cKB = 11, .cBaseA = 14, .cBaseB = 15};
constexpr SweepType kCrossChorusSE{.system = true, .cross = true, .pFreq = 0, .pDepth = 1, .pDelay = 2,
                                   .pAspect1 = 3, .pAspect2 = 4, .pLevel = 5, .pCross = 6, .pDry = 7, .cL = 0,
                                   .cW = 4, .cWet = 5, .cDry = 7, .cCross = 6, .cD = 1, .cH = 2, .cS = 3,
                                   .cOA = 8, .cOB = 9, .cKA = 10, .cKB = 11, .cBaseA = 14, .cBaseB = 15};
constexpr SweepType kChorus2SE{.sine = true, .system = true, .pFreq = 0, .pDepth = 1, .pDelay = 2, .pAspect1 = 3,
                               .pAspect2 = 4, .pLevel = 5, .pDry = 6, .cL = 16, .cL2 = 0, .cW = 8, .cWet = 12,
                               .cDry = 13, .cN = 17, .cnA = 9, .cnB = 10, .cA = 62, .cOmega = 63, .cDepth = 18};
constexpr SweepType kFlangerSE{.kind = Kind::kFlanger, .system = true, .pFreq = 0, .pDepth = 1, .pDelay = 3,
                               .pFb = 2, .pAspect1 = 4, .pAspect2 = 5, .pLevel = 6, .pDry = 7, .cL = 0, .cW = 13,
                               .cWet = 12, .cDry = 7, .cFb = 4, .cD = 1, .cH = 2, .cS = 3, .cOA = 8, .cOB = 9,
                               .cKA = 10, .cKB = 11, .cBaseA = 14, .cBaseB = 15};
constexpr SweepType kCrossFlangeSE{.kind = Kind::kFlanger, .system = true, .cross = true, .pFreq = 0, .pDepth = 1,
                                   .pDelay = 4, .pFb = 2, .pCrossFb = 3, .pAspect1 = 5, .pAspect2 = 6, .pLevel = 7,
                                   .pCross = 8, .pDry = 9, .cL = 0, .cW = 13, .cWet = 12, .cDry = 7, .cFb = 4,
                                   .cCrossFb = 5, .cCross = 6, .cD = 1, .cH = 2, .cS = 3, .cOA = 8, .cOB = 9,
                                   .cKA = 10, .cKB = 11, .cBaseA = 14, .cBaseB = 15};
constexpr SweepType kFlanger2SE{.kind = Kind::kFlanger, .sine = true, .system = true, .pFreq = 0, .pDepth = 1,
                                .pDelay = 3, .pFb = 2, .pAspect1 = 4, .pAspect2 = 5, .pLevel = 6, .pDry = 7,
                                .cL = 16, .cL2 = 0, .cW = 8, .cWet = 12, .cDry = 7, .cFb = 4, .cN = 17, .cnA = 9,
                                .cnB = 10, .cA = 62, .cOmega = 63, .cDepth = 18};
constexpr SweepType kPhaserSE{.kind = Kind::kPhaser, .system = true, .pFreq = 0, .pDepth = 1, .pRes = 2,
                              .pHigh = 3, .pCenter = 4, .pAspect1 = 5, .pAspect2 = 6, .pLevel = 7, .pDry = 8,
                              .cL = 0, .cW = 13, .cWet = 12, .cDry = 7, .cRes = 4, .cHigh = 5, .cR = 16,
                              .cInvR = 48, .cLpA = 24, .cLpB = 25, .cD = 1, .cH = 2, .cS = 3, .cOA = 8, .cOB = 9,
                              .cKA = 10, .cKB = 11, .cBaseA = 14, .cBaseB = 15};
constexpr SweepType kPhaser2SE{.kind = Kind::kPhaser, .sine = true, .system = true, .pFreq = 0, .pDepth = 1,
                               .pRes = 2, .pHigh = 3, .pCenter = 4, .pAspect1 = 5, .pAspect2 = 6, .pLevel = 7,
                               .pDry = 8, .cL = 16, .cL2 = 0, .cW = 8, .cWet = 12, .cDry = 7, .cRes = 4,
                               .cHigh = 5, .cR = 47, .cInvR = 48, .cLpA = 24, .cLpB = 25, .cN = 17, .cnA = 9,
                               .cnB = 10, .cA = 62, .cOmega = 63, .cDepth = 18};

// --------------------------------------------------------------------- rows

using namespace label;

constexpr EffectRow FrequencyRow(int32_t p) { return GuardedRow(p, kFrequency, "Hz", 1, 1000, 100); }
constexpr EffectRow DepthRow(int32_t p) { return GuardedRow(p, kDepth, "%", 0, 100); }
constexpr EffectRow DelayRow(int32_t p) { return GuardedRow(p, kDelay, "ms", 1, 1000, 10); }
constexpr EffectRow ResonanceRow(int32_t p) { return Held(Row(p, kResonance, "%", -100, 100)); }
constexpr EffectRow CenterRow(int32_t p) { return GuardedRow(p, kCenterfreq, "Hz", 40, 20000); }
constexpr EffectRow AspectRow(int32_t p, int32_t label) { return Row(p, label, "Deg", 0, 360); }
constexpr EffectRow CrossLevelRow(int32_t p) { return Row(p, kCrossLevel, "%", -100, 100); }

constexpr EffectRow kChorusRowsIE[] = {FrequencyRow(0), DepthRow(1), DelayRow(2), AspectRow(3, kAspect), LevelRow(4),
                                       DryRow(5)};
constexpr int32_t kChorusDefaultsIE[] = {50, 10, 200, 0, 70};
constexpr int32_t kChorus2DefaultsIE[] = {50, 10, 200, 0, 70, 100};
constexpr EffectRow kFlangerRowsIE[] = {FrequencyRow(0),     DepthRow(1),  FeedbackRow(2, kFeedback),
                                        DelayRow(3),         AspectRow(4, kAspect), LevelRow(5),
                                        DryRow(6)};
constexpr int32_t kFlangerDefaultsIE[] = {20, 80, 60, 20, 0, 40};
constexpr int32_t kFlanger2DefaultsIE[] = {20, 80, 60, 20, 0, 40, 100};
constexpr EffectRow kPhaserRowsIE[] = {FrequencyRow(0), DepthRow(1),           ResonanceRow(2), HighRow(3),
                                       CenterRow(4),    AspectRow(5, kAspect), LevelRow(6),     DryRow(7)};
constexpr int32_t kPhaserDefaultsIE[] = {10, 90, -60, 50, 4000, 0, 40};
constexpr int32_t kPhaser2DefaultsIE[] = {10, 90, -60, 50, 4000, 0, 40, 100};

constexpr EffectRow kChorusRowsSE[] = {FrequencyRow(0), DepthRow(1), DelayRow(2), AspectRow(3, kAspectL),
                                       AspectRow(4, kAspectR), LevelRow(5), DryRow(6)};
constexpr int32_t kChorusDefaultsSE[] = {50, 10, 200, 0, 0, 70, kDry};
constexpr EffectRow kCrossChorusRows[] = {FrequencyRow(0),         DepthRow(1),  DelayRow(2),      AspectRow(3, kAspectL),
                                          AspectRow(4, kAspectR),  LevelRow(5),  CrossLevelRow(6), DryRow(7)};
constexpr int32_t kCrossChorusDefaults[] = {50, 10, 200, 0, 0, 0, 70, kDry};
constexpr EffectRow kFlangerRowsSE[] = {FrequencyRow(0),        DepthRow(1),            FeedbackRow(2, kRatio),
                                        DelayRow(3),            AspectRow(4, kAspectL), AspectRow(5, kAspectR),
                                        LevelRow(6),            DryRow(7)};
constexpr int32_t kFlangerDefaultsSE[] = {20, 80, 60, 20, 0, 0, 40, kDry};
constexpr EffectRow kCrossFlangeRows[] = {FrequencyRow(0),        DepthRow(1),            FeedbackRow(2, kRatio),
                                          FeedbackRow(3, kCrossFb), DelayRow(4),          AspectRow(5, kAspectL),
                                          AspectRow(6, kAspectR), LevelRow(7),            CrossLevelRow(8),
                                          DryRow(9)};
constexpr int32_t kCrossFlangeDefaults[] = {20, 80, 0, 60, 20, 0, 0, 0, 40, kDry};
constexpr EffectRow kPhaserRowsSE[] = {FrequencyRow(0),       DepthRow(1),           ResonanceRow(2),
                                       HighRow(3),            CenterRow(4),          AspectRow(5, kAspect),
                                       AspectRow(6, kAspect), LevelRow(7),           DryRow(8)};
constexpr int32_t kPhaserDefaultsSE[] = {10, 90, -60, 50, 4000, 0, 0, 40, kDry};

// The insertion types without a drylevel show their rows but the last.
constexpr std::span<const EffectRow> WithoutDry(std::span<const EffectRow> rows) { return rows.first(rows.size() - 1); }

}  // namespace
}  // namespace sweep

void AddSweepTypes(EffectTypeTable& t) {
  using namespace sweep;
  t.Add(IEType{0x2000, SweepSetupIE<kChorusIE>, SweepProcessIE<kChorusIE>, WithoutDry(kChorusRowsIE),
               kChorusDefaultsIE});
  t.Add(IEType{0x2040, SweepSetupIE<kChorus2IE>, SweepProcessIE<kChorus2IE>, kChorusRowsIE, kChorus2DefaultsIE});
  t.Add(IEType{0x2200, SweepSetupIE<kFlangerIE>, SweepProcessIE<kFlangerIE>, WithoutDry(kFlangerRowsIE),
               kFlangerDefaultsIE});
  t.Add(IEType{0x2240, SweepSetupIE<kFlanger2IE>, SweepProcessIE<kFlanger2IE>, kFlangerRowsIE,
               kFlanger2DefaultsIE});
  t.Add(IEType{0x2400, SweepSetupIE<kPhaserIE>, SweepProcessIE<kPhaserIE>, WithoutDry(kPhaserRowsIE),
               kPhaserDefaultsIE});
  t.Add(IEType{0x2440, SweepSetupIE<kPhaser2IE>, SweepProcessIE<kPhaser2IE>, kPhaserRowsIE, kPhaser2DefaultsIE});
  t.Add(SEType{0x2000, SweepSetupSE<kChorusSE>, SweepProcessSE<kChorusSE>, kChorusRowsSE, kChorusDefaultsSE});
  t.Add(SEType{0x2010, SweepSetupSE<kCrossChorusSE>, SweepProcessSE<kCrossChorusSE>, kCrossChorusRows,
               kCrossChorusDefaults});
  t.Add(SEType{0x2040, SweepSetupSE<kChorus2SE>, SweepProcessSE<kChorus2SE>, kChorusRowsSE, kChorusDefaultsSE});
  t.Add(SEType{0x2200, SweepSetupSE<kFlangerSE>, SweepProcessSE<kFlangerSE>, kFlangerRowsSE, kFlangerDefaultsSE});
  t.Add(SEType{0x2210, SweepSetupSE<kCrossFlangeSE>, SweepProcessSE<kCrossFlangeSE>, kCrossFlangeRows,
               kCrossFlangeDefaults});
  t.Add(SEType{0x2240, SweepSetupSE<kFlanger2SE>, SweepProcessSE<kFlanger2SE>, kFlangerRowsSE, kFlangerDefaultsSE});
  t.Add(SEType{0x2400, SweepSetupSE<kPhaserSE>, SweepProcessSE<kPhaserSE>, kPhaserRowsSE, kPhaserDefaultsSE});
  t.Add(SEType{0x2440, SweepSetupSE<kPhaser2SE>, SweepProcessSE<kPhaser2SE>, kPhaserRowsSE, kPhaserDefaultsSE});
}

}  // namespace tw::space
