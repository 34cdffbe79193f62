#pragma once
// What the dynamics family's arms share: the conversions of level, ratio and
// time parameters into cells, the linked detector, the gain computer of the
// expanders, compressors and limiters, and the stereo link of the LR forms.
//
// Every cell that survives a sample (a gain, a level, a follower) is a single
// float and is rounded to one after every sample, so a block cut anywhere
// gives what one long block gives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/dsp/effect_state.h"

namespace tw::dynamics {

// A double as a single float; beyond the single range it is an infinity of
// its sign (as the conversion rounds it), stated here so that no conversion
// leaves the range.
inline float ToSingle(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// A level parameter in 0.1 dB as a gain: 2^(p/60) (60 doubles, -180 is 1/8).
// Every level row lies within -96..+96 dB; p is held to +-120 dB
// (HeldSetupDb), so the gain is a finite single and so is what a chain of
// such gains makes of a finite signal.
inline float DbGain(int32_t p) { return ToSingle(std::exp2(static_cast<double>(HeldSetupDb(p)) / 60.0)); }

// The cell of a ratio parameter: 1/ratio(p) = 2^(-p/32), or `infinite` (a
// negative value the processing reads as an infinite ratio) when p >= 128.
inline float InverseRatio(int32_t p, float infinite) {
  return p >= 128 ? infinite : ToSingle(std::exp2(-static_cast<double>(p) / 32.0));
}

// The per-sample step that swings a gain over 0..1 in p ms (attack) or in p
// hundredths of a second (release); a whole swing at once for p <= 0.
inline float AttackStep(int32_t p, int32_t rate) {
  return p > 0 ? static_cast<float>(1.0 / (static_cast<double>(rate) * p / 1000.0)) : 1.0f;
}
inline float ReleaseStep(int32_t p, int32_t rate) {
  return p > 0 ? static_cast<float>(1.0 / (static_cast<double>(rate) * p / 100.0)) : 1.0f;
}

// A count of samples of p units at a rate, p units making a second: rate x p
// div perSecond, in 64 bits, held to 1 .. limit.
inline int32_t SampleCount(int32_t rate, int32_t p, int64_t perSecond, int32_t least, int64_t limit) {
  const int64_t n = static_cast<int64_t>(rate) * p / perSecond;
  return static_cast<int32_t>(std::clamp<int64_t>(n, least, limit));
}

// The linked detector of a pair: the magnitude of the channel whose signed
// sample is larger (|a| when a > b, else |b|).
inline float LinkedInput(float a, float b) { return a > b ? std::fabs(a) : std::fabs(b); }

// The level a detector level l should come down (or up) to: above the
// threshold t, t + (l - t) x r, or t itself for an infinite ratio (r <= 0);
// below it, `below`.
inline float TargetLevel(float l, float threshold, float r, float below) {
  if (l > threshold) return r > 0.0f ? threshold + (l - threshold) * r : threshold;
  return below;
}

// One step of a peak-detector gain: down by the attack step (at least 0)
// while the level through the gain lies above the target, else up by the
// release step (at most 1).
inline float FollowGain(float g, bool over, float attack, float release) {
  return over ? std::max(g - attack, 0.0f) : std::min(g + release, 1.0f);
}

// A gain that follows the level by steps (the gate, the limiter). Its
// cells: 0 the threshold, 1 the attack step, 2 the release step, 8 the gain,
// which starts at start.
template <class State>
void FollowerCells(const EffectSetting& p, State& s, int32_t rate, float start) {
  s.SetCoefF(0, DbGain(p.Params[0]));
  s.SetCoefF(1, AttackStep(p.Params[1], rate));
  s.SetCoefF(2, ReleaseStep(p.Params[2], rate));
  s.SetCoefF(8, start);
}

// A block through a follower's gain (cell 8, kept between blocks): step
// gives the gain after a sample from the gain before it, and that gain
// scales the sample; for a pair, one gain scales both.
template <class Step>
void FollowBlock(float* x, int32_t n, TIEState& s, Step step) {
  float g = s.CoefF(8);
  for (int32_t i = 0; i < n; ++i) {
    g = step(x[i], g);
    x[i] *= g;
  }
  s.SetCoefF(8, g);
}
template <class Step>
void FollowBlock(float* a, float* b, int32_t n, TSEState& s, Step step) {
  float g = s.CoefF(8);
  for (int32_t i = 0; i < n; ++i) {
    g = step(a[i], b[i], g);
    a[i] *= g;
    b[i] *= g;
  }
  s.SetCoefF(8, g);
}

// The stereo link: the two gains pulled together by the link l (0: apart,
// 1: both at their mean). d, their pull, is kept in a cell. Worked in
// doubles, so that a full link leaves the two gains equal.
inline void LinkGains(float& ga, float& gb, float link, float& d) {
  const double pull = (static_cast<double>(ga) - gb) * 0.5 * link;
  d = ToSingle(pull);
  ga = ToSingle(ga - pull);
  gb = ToSingle(gb + pull);
}

// The editor rows' label texts the family shares.
inline constexpr int32_t kDynThreshold = 0x40180F02, kDynAttack = 0x40180F03, kDynRelease = 0x40180F05,
                         kDynRatio = 0x40180F07, kDynOutput = 0x40180F08, kDynLink = 0x40180F38,
                         kDynCurve = 0x40180F0B, kDynFrequency = 0x40180F0A;

// A decaying level below this is set to 0, so that silence does not decay
// into denormal numbers. It is flushed sample by sample, so that where the
// blocks are cut makes no difference.
inline constexpr float kFlushLevel = 0x1p-48f;
inline float Flushed(float v) { return std::fabs(v) < kFlushLevel ? 0.0f : v; }

}  // namespace tw::dynamics
