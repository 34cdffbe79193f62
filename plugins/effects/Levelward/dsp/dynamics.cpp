/*
 * Runs Levelward's level stages over blocks of samples. Each stage turns a sample's magnitude into
 * a dB level through the shared log table, reads its gain target off a 193-point curve, smooths a
 * gain state towards it and scales the sample. Work goes in 64-sample pieces, so the table lookups
 * can run eight or four lanes at a time where AVX2 or SSE2 is present, apart from the serial
 * smoothing loop. TLevelwardDsp::Recalculate sets every curve, coefficient and switch from the
 * parameter block; Process then runs gate, expander and compressor per channel group, measures
 * peaks and applies the output gain.
 */
#include "plugins/effects/Levelward/dsp/dynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/os/cpu_features.h"

namespace tw::levelward {

namespace {

// The largest magnitude (a NaN sample is passed over).
float Peak(const float* s, int n) {
  // p starts at 0, so an empty or all-NaN block reports 0.
  float p = 0.0f;
  int i = 0;
#if defined(__x86_64__)
  // max(|x|, p) takes p when |x| is not a number, as std::max(p, |x|) does;
  // the order of the lanes does not matter to a maximum.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 v = _mm_setzero_ps();
  // Four running maxima, one per lane, over the first multiple of four samples; the mask clears
  // the sign bit to give the magnitude.
  for (; i + 4 <= n; i += 4) v = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(s + i), magnitude), v);
  // Halves swapped, then neighbours swapped: after both steps every lane holds the largest of the
  // four, and lane 0 is read out.
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  p = _mm_cvtss_f32(v);
#endif
  // The last n mod 4 samples, or all of them off x86-64; std::max(p, NaN) keeps p.
  for (; i < n; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

}  // namespace


// log_ binds to the shared table for the life of the stage; the curve starts as the identity,
// point i giving i - 96 dB out for i - 96 dB in.
TDynamics2::TDynamics2() : log_(plug::SharedLogTable()) {
  for (int i = 0; i < kCurvePoints; ++i) curve_[i] = static_cast<float>(i - 96);
}

// Compressor: the gain falls (state at or above target) by 1/attack per sample and rises by
// 1/release; a time of 1 sample gives a coefficient of 1, a jump straight to the target.
void TDynamics2::SetCompressor(double knee, double ratio, double threshold, double attack, double release) {
  cUp_ = static_cast<float>(1.0 / release);
  cDown_ = static_cast<float>(1.0 / attack);
  const double k = knee, t = threshold, r = ratio;
  // q bends the knee so the slope runs from 1 at t - k to 1/r at t + k and both ends meet the
  // straight parts; a knee of 0 sets q to 0 and leaves the middle branch empty.
  const double q = k > 0.0 ? (1.0 / r - 1.0) / (2.0 * k) : 0.0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    double y;
    if (x < t - k) {
      y = x;
    } else if (x < t + k) {
      const double u = x - (t - k);
      // Example t = -20, k = 5, r = 4: x = -15 gives u = 10, q = -0.075, y = -15 - 3.75 = -18.75,
      // the same as t + k/r from the upper branch.
      y = (t - k) + u + u * u * q / 2.0;
    } else {
      y = t + (x - t) / r;
    }
    curve_[i] = static_cast<float>(y);
  }
}

// Expander: release comes before attack; the gain rises by 1/attack and falls by 1/release, the
// reverse of the compressor's pairing.
void TDynamics2::SetExpander(double knee, double ratio, double threshold, double release, double attack) {
  cUp_ = static_cast<float>(1.0 / attack);
  cDown_ = static_cast<float>(1.0 / release);
  const double k = knee, t = threshold, r = ratio;
  // Below the knee the slope is r (t = -40, r = 2, no knee: -50 in gives -60 out); q takes the
  // slope from r at t - k to 1 at t + k, where y = t + k meets the identity.
  const double q = k > 0.0 ? (1.0 - r) / (2.0 * k) : 0.0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    double y;
    if (x < t - k) {
      y = t - r * (t - x);
    } else if (x < t + k) {
      const double u = x - (t - k);
      y = t - k * r + r * u + u * u * q / 2.0;
    } else {
      y = x;
    }
    curve_[i] = static_cast<float>(y);
  }
}

// Gate: a hard step with no knee; levels under the threshold get a target gain of -range dB,
// levels at or above it pass unchanged.
void TDynamics2::SetGate(double range, double threshold, double release, double attack) {
  cUp_ = static_cast<float>(1.0 / attack);
  cDown_ = static_cast<float>(1.0 / release);
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    curve_[i] = static_cast<float>(x >= threshold ? x : x - range);
  }
}

namespace {

// In pieces: the targets of a piece first (they depend on the input only),
// then the gain states, whose chain runs from sample to sample, then the
// gains applied. The targets and the gains are worked out four samples at a
// time where the processor has SSE2, by the very operations of
// TLogTable::LinToDb, CurveAt and TLogTable::DbToLin in each lane, so every
// sample comes out as the scalar expressions give it; the few left over at
// the end of a piece take those expressions themselves.
constexpr int kPiece = 64;

#if defined(__x86_64__)

// Bitwise pick per lane: where the mask is all ones (a true compare) a, elsewhere b.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Neighbouring entries of a table, four at a time: at[k] = t[i[k]] and
// next[k] = t[i[k] + 1], each pair read as one.
inline void FetchPairs(const float* t, __m128i index, __m128& at, __m128& next) {
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
  // Each 64-bit load fetches t[i] and t[i + 1] together, so p01 holds t[i0], t[i0 + 1], t[i1],
  // t[i1 + 1].
  __m128 p01 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(t + i[0]));
  p01 = _mm_loadh_pi(p01, reinterpret_cast<const __m64*>(t + i[1]));
  __m128 p23 = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(t + i[2]));
  p23 = _mm_loadh_pi(p23, reinterpret_cast<const __m64*>(t + i[3]));
  // Even places of p01 and p23 give the four entries, odd places their neighbours.
  at = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  next = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
}

// TLogTable::LinToDb of four magnitudes.
inline __m128 LinToDb4(const plug::TLogTable& t, __m128 a) {
  const __m128 live = _mm_cmpgt_ps(a, _mm_set1_ps(0.0001f));  // false for NaN
  const __m128 full = _mm_cmpge_ps(a, _mm_set1_ps(1.0f));
  // A lane at or above 1 reads as 0 from here: its result is replaced
  // below, and so its entries stay inside the table.
  a = _mm_andnot_ps(full, a);
  // The decade masks nest: a value at or below 0.001 sets all three, and each later Select
  // overrides the earlier one; a = 0.005 sets d1 and d2 and takes kDecadeScale[2].
  const __m128 d1 = _mm_cmple_ps(a, _mm_set1_ps(0.1f));
  const __m128 d2 = _mm_cmple_ps(a, _mm_set1_ps(0.01f));
  const __m128 d3 = _mm_cmple_ps(a, _mm_set1_ps(0.001f));
  __m128 scale = Select(d1, _mm_set1_ps(plug::TLogTable::kDecadeScale[1]), _mm_set1_ps(plug::TLogTable::kDecadeScale[0]));
  scale = Select(d2, _mm_set1_ps(plug::TLogTable::kDecadeScale[2]), scale);
  scale = Select(d3, _mm_set1_ps(plug::TLogTable::kDecadeScale[3]), scale);
  const __m128 s = _mm_mul_ps(a, scale);
  // The whole part held to 10 .. 100 (a lane whose s is not a number, or
  // out of range, is replaced below; it only needs a valid index).
  const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(s, _mm_set1_ps(10.0f)), _mm_set1_ps(100.0f)));
  const __m128 f = _mm_sub_ps(s, _mm_cvtepi32_ps(i));
  const __m128i ninety = _mm_set1_epi32(90);
  __m128i base = _mm_set1_epi32(100);
  // base is 100 plus 90 for each set mask, so 100, 190, 280 or 370 by decade; a = 0.005 gives 280.
  base = _mm_add_epi32(base, _mm_and_si128(_mm_castps_si128(d1), ninety));
  base = _mm_add_epi32(base, _mm_and_si128(_mm_castps_si128(d2), ninety));
  base = _mm_add_epi32(base, _mm_and_si128(_mm_castps_si128(d3), ninety));
  // The entries base - i and base - i - 1: the pair from base - i - 1.
  __m128 at, next;
  // The outputs are passed swapped: next receives t[base - i - 1] and at receives t[base - i], so
  // y moves from entry base - i towards the one below it as f grows.
  FetchPairs(t.Data(), _mm_sub_epi32(_mm_sub_epi32(base, i), _mm_set1_epi32(1)), next, at);
  const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), at), _mm_mul_ps(f, next));
  // Magnitudes at or below 0.0001, and NaN, give -80; lanes at or above 1 give 0 dB through the
  // andnot.
  return Select(live, _mm_andnot_ps(full, y), _mm_set1_ps(-80.0f));
}

// TLogTable::DbToLin of four levels.
inline __m128 DbToLin4(const plug::TLogTable& t, __m128 x) {
  // Entries are 1 dB apart from kGainBase: y = x + 192, so x = -6 reads entry 186 with f = 0.
  const __m128 y = _mm_add_ps(x, _mm_set1_ps(192.0f));
  const __m128 live = _mm_cmpgt_ps(y, _mm_set1_ps(-1.0f));  // false for NaN
  const __m128 top = _mm_cmpge_ps(y, _mm_set1_ps(288.0f));
  // Between y = -1 and 0, i is 0 and f negative, so the line through the first two entries is
  // extended below the first.
  const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, _mm_setzero_ps()), _mm_set1_ps(287.0f)));
  const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
  __m128 at, next;
  FetchPairs(t.Data(), _mm_add_epi32(i, _mm_set1_epi32(plug::TLogTable::kGainBase)), at, next);
  const __m128 g = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), at), _mm_mul_ps(f, next));
  // Levels at or below -193 dB, and NaN, give a gain of exactly 0, silencing the sample; levels
  // from +96 dB up give 65536.
  return _mm_and_ps(live, Select(top, _mm_set1_ps(65536.0f), g));
}

// TDynamics2::CurveAt of four levels, on the curve's points.
inline __m128 CurveAt4(const float* curve, __m128 x) {
  // x = -10.5 gives y = 85.5, i = 85, f = 0.5: the mean of the points for -11 and -10 dB;
  // out-of-range lanes take the end points, below (NaN included) winning.
  const __m128 y = _mm_add_ps(x, _mm_set1_ps(96.0f));
  const __m128 below = _mm_cmpnge_ps(y, _mm_setzero_ps());  // true for NaN
  const __m128 above = _mm_cmpge_ps(y, _mm_set1_ps(192.0f));
  const __m128i i = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, _mm_setzero_ps()), _mm_set1_ps(191.0f)));
  const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
  __m128 at, next;
  FetchPairs(curve, i, at, next);
  const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), at), _mm_mul_ps(f, next));
  return Select(below, _mm_set1_ps(curve[0]), Select(above, _mm_set1_ps(curve[TDynamics2::kCurvePoints - 1]), c));
}

// Eight lanes at a time where the processor has AVX2 (its gathers fetch
// the entries), by the same operations again. Chosen once, when the
// library is loaded.
const bool kWide = CpuHasAvx2();

// Only the functions marked with this are compiled for AVX2, so the rest of the library runs
// without it; they are reached only when kWide holds.
#define TW_WIDE __attribute__((target("avx2")))

TW_WIDE inline __m256 Lerp8(__m256 f, __m256 at, __m256 next) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), at), _mm256_mul_ps(f, next));
}

TW_WIDE inline __m256 LinToDb8(const float* t, __m256 a) {
  const __m256 live = _mm256_cmp_ps(a, _mm256_set1_ps(0.0001f), _CMP_GT_OQ);
  const __m256 full = _mm256_cmp_ps(a, _mm256_set1_ps(1.0f), _CMP_GE_OQ);
  a = _mm256_andnot_ps(full, a);  // as in LinToDb4
  const __m256 d1 = _mm256_cmp_ps(a, _mm256_set1_ps(0.1f), _CMP_LE_OQ);
  const __m256 d2 = _mm256_cmp_ps(a, _mm256_set1_ps(0.01f), _CMP_LE_OQ);
  const __m256 d3 = _mm256_cmp_ps(a, _mm256_set1_ps(0.001f), _CMP_LE_OQ);
  // blendv takes its second operand where the mask is set, so this is LinToDb4's Select(d1,
  // kDecadeScale[1], kDecadeScale[0]).
  __m256 scale = _mm256_blendv_ps(_mm256_set1_ps(plug::TLogTable::kDecadeScale[0]),
                                  _mm256_set1_ps(plug::TLogTable::kDecadeScale[1]), d1);
  scale = _mm256_blendv_ps(scale, _mm256_set1_ps(plug::TLogTable::kDecadeScale[2]), d2);
  scale = _mm256_blendv_ps(scale, _mm256_set1_ps(plug::TLogTable::kDecadeScale[3]), d3);
  const __m256 s = _mm256_mul_ps(a, scale);
  const __m256i i = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(s, _mm256_set1_ps(10.0f)), _mm256_set1_ps(100.0f)));
  const __m256 f = _mm256_sub_ps(s, _mm256_cvtepi32_ps(i));
  const __m256i ninety = _mm256_set1_epi32(90);
  __m256i base = _mm256_set1_epi32(100);
  base = _mm256_add_epi32(base, _mm256_and_si256(_mm256_castps_si256(d1), ninety));
  base = _mm256_add_epi32(base, _mm256_and_si256(_mm256_castps_si256(d2), ninety));
  base = _mm256_add_epi32(base, _mm256_and_si256(_mm256_castps_si256(d3), ninety));
  const __m256i at = _mm256_sub_epi32(base, i);
  // The gathers read t[base - i] and t[base - i - 1] directly, the same pair FetchPairs gives
  // LinToDb4.
  const __m256 y = Lerp8(f, _mm256_i32gather_ps(t, at, 4), _mm256_i32gather_ps(t, _mm256_sub_epi32(at, _mm256_set1_epi32(1)), 4));
  return _mm256_blendv_ps(_mm256_set1_ps(-80.0f), _mm256_andnot_ps(full, y), live);
}

TW_WIDE inline __m256 CurveAt8(const float* curve, __m256 x) {
  const __m256 y = _mm256_add_ps(x, _mm256_set1_ps(96.0f));
  const __m256 below = _mm256_cmp_ps(y, _mm256_setzero_ps(), _CMP_NGE_UQ);
  const __m256 above = _mm256_cmp_ps(y, _mm256_set1_ps(192.0f), _CMP_GE_OQ);
  const __m256i i = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(y, _mm256_setzero_ps()), _mm256_set1_ps(191.0f)));
  const __m256 f = _mm256_sub_ps(y, _mm256_cvtepi32_ps(i));
  const __m256 c = Lerp8(f, _mm256_i32gather_ps(curve, i, 4), _mm256_i32gather_ps(curve + 1, i, 4));
  // above is applied first and below outside it, so below (and NaN) wins, as in CurveAt4.
  return _mm256_blendv_ps(_mm256_blendv_ps(c, _mm256_set1_ps(curve[TDynamics2::kCurvePoints - 1]), above),
                          _mm256_set1_ps(curve[0]), below);
}

TW_WIDE inline __m256 DbToLin8(const float* t, __m256 x) {
  const __m256 y = _mm256_add_ps(x, _mm256_set1_ps(192.0f));
  const __m256 live = _mm256_cmp_ps(y, _mm256_set1_ps(-1.0f), _CMP_GT_OQ);
  const __m256 top = _mm256_cmp_ps(y, _mm256_set1_ps(288.0f), _CMP_GE_OQ);
  const __m256i i = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(y, _mm256_setzero_ps()), _mm256_set1_ps(287.0f)));
  const __m256 f = _mm256_sub_ps(y, _mm256_cvtepi32_ps(i));
  const float* gains = t + plug::TLogTable::kGainBase;
  const __m256 g = Lerp8(f, _mm256_i32gather_ps(gains, i, 4), _mm256_i32gather_ps(gains + 1, i, 4));
  return _mm256_and_ps(live, _mm256_blendv_ps(g, _mm256_set1_ps(65536.0f), top));
}

// The targets of the first multiple of eight samples; how many were done.
TW_WIDE int TargetsWide(const float* t, const float* curve, const float* s, float* target, int k) {
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  int i = 0;
  for (; i + 8 <= k; i += 8) {
    const __m256 x = LinToDb8(t, _mm256_and_ps(_mm256_loadu_ps(s + i), magnitude));
    // The target is curve(x) - x: zero where the curve is the identity, negative where the stage
    // lowers the level.
    _mm256_storeu_ps(target + i, _mm256_sub_ps(CurveAt8(curve, x), x));
  }
  return i;
}

TW_WIDE int ApplyGainsWide(const float* t, float* s, const float* gain, int k) {
  int i = 0;
  for (; i + 8 <= k; i += 8)
    _mm256_storeu_ps(s + i, _mm256_mul_ps(_mm256_loadu_ps(s + i), DbToLin8(t, _mm256_loadu_ps(gain + i))));
  return i;
}

#undef TW_WIDE

#endif

}  // namespace

// target[i] := the gain (dB) the curve asks for sample s[i].
void TDynamics2::Targets(const float* s, float* target, int k) const noexcept {
  int i = 0;
#if defined(__x86_64__)
  // AVX2 handles the first multiple of eight, SSE continues in fours from there and the scalar
  // loop ends it: k = 13 splits as 8, 4 and 1.
  if (kWide) i = TargetsWide(log_.Data(), curve_, s, target, k);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (; i + 4 <= k; i += 4) {
    const __m128 x = LinToDb4(log_, _mm_and_ps(_mm_loadu_ps(s + i), magnitude));
    _mm_storeu_ps(target + i, _mm_sub_ps(CurveAt4(curve_, x), x));
  }
#endif
  for (; i < k; ++i) {
    const float x = log_.LinToDb(std::fabs(s[i]));
    target[i] = CurveAt(x) - x;
  }
}

// s[i] *= the gain of gain[i] dB.
void TDynamics2::ApplyGains(float* s, const float* gain, int k) const noexcept {
  int i = 0;
#if defined(__x86_64__)
  // The same three-way split as Targets.
  if (kWide) i = ApplyGainsWide(log_.Data(), s, gain, k);
  for (; i + 4 <= k; i += 4) _mm_storeu_ps(s + i, _mm_mul_ps(_mm_loadu_ps(s + i), DbToLin4(log_, _mm_loadu_ps(gain + i))));
#endif
  for (; i < k; ++i) s[i] *= log_.DbToLin(gain[i]);
}

void TDynamics2::ProcessSamples(float* s, int n) noexcept {
  float g = g1_;
  // Buffers of one piece each on the stack, so nothing is allocated; n = 150 runs as pieces of 64,
  // 64 and 22.
  float target[kPiece], gain[kPiece];
  const float keepDown = 1.0f - cDown_, keepUp = 1.0f - cUp_;
  for (int base = 0; base < n; base += kPiece) {
    const int k = std::min(kPiece, n - base);
    float* p = s + base;
    // A piece's targets are read from its samples before ApplyGains rewrites them.
    Targets(p, target, k);
    for (int i = 0; i < k; ++i) {
      // Move, both ways worked out and one taken, so no branch waits on
      // the comparison.
      const float t = target[i];
      const float down = g * keepDown + t * cDown_;
      const float up = g * keepUp + t * cUp_;
      // At or above the target the gain falls with cDown, below it rises with cUp: cDown = 0.1, g
      // = 0, t = -6 gives -0.6, then -1.14.
      g = g >= t ? down : up;
      gain[i] = g;
    }
    ApplyGains(p, gain, k);
  }
  // A single channel uses only g1_; the state carries into the next call.
  g1_ = g;
}

template <bool kLinked>
void TDynamics2::PairPieces(float* l, float* r, int n, float m) noexcept {
  float tl[kPiece], tr[kPiece], gl[kPiece], gr[kPiece];
#if defined(__x86_64__)
  // The two states side by side in one register, lanes 0 and 1.
  __m128 g = _mm_setr_ps(g1_, g2_, 0.0f, 0.0f);
  const __m128 cDown = _mm_set1_ps(cDown_), cUp = _mm_set1_ps(cUp_);
  const __m128 keepDown = _mm_set1_ps(1.0f - cDown_), keepUp = _mm_set1_ps(1.0f - cUp_);
  const __m128 pull = _mm_set1_ps(m), stay = _mm_set1_ps(1.0f - m);
#else
  float g1 = g1_, g2 = g2_;
#endif
  for (int base = 0; base < n; base += kPiece) {
    const int k = std::min(kPiece, n - base);
    float* pl = l + base;
    float* pr = r + base;
    Targets(pl, tl, k);
    Targets(pr, tr, k);
    for (int i = 0; i < k; ++i) {
#if defined(__x86_64__)
      // Targets of the pair in lanes 0 and 1; lanes 2 and 3 hold 0 against a state of 0, stay 0
      // and go unused.
      const __m128 t = _mm_unpacklo_ps(_mm_load_ss(tl + i), _mm_load_ss(tr + i));
      const __m128 down = _mm_add_ps(_mm_mul_ps(g, keepDown), _mm_mul_ps(t, cDown));
      const __m128 up = _mm_add_ps(_mm_mul_ps(g, keepUp), _mm_mul_ps(t, cUp));
      // Each lane picks its own direction, as Move does in the scalar path.
      g = Select(_mm_cmpge_ps(g, t), down, up);
      if constexpr (kLinked) {
        // (1 - m) g1 + m g2 and (1 - m) g2 + m g1.
        const __m128 other = _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 2, 0, 1));
        g = _mm_add_ps(_mm_mul_ps(stay, g), _mm_mul_ps(pull, other));
      }
      _mm_store_ss(gl + i, g);
      // The same swap brings lane 1 down to lane 0 for the right gain.
      _mm_store_ss(gr + i, _mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 2, 0, 1)));
#else
      g1 = Move(g1, tl[i]);
      g2 = Move(g2, tr[i]);
      if constexpr (kLinked) {
        const float a = (1.0f - m) * g1 + m * g2;
        const float b = (1.0f - m) * g2 + m * g1;
        g1 = a;
        g2 = b;
      }
      gl[i] = g1;
      gr[i] = g2;
#endif
    }
    ApplyGains(pl, gl, k);
    ApplyGains(pr, gr, k);
  }
#if defined(__x86_64__)
  // Both states are written back for the next call.
  g1_ = _mm_cvtss_f32(g);
  g2_ = _mm_cvtss_f32(_mm_shuffle_ps(g, g, _MM_SHUFFLE(3, 2, 0, 1)));
#else
  g1_ = g1;
  g2_ = g2;
#endif
}

void TDynamics2::ProcessPairSamples(float* l, float* r, int n, float link) noexcept {
  // Half the link is the pull: link 1 gives m = 0.5, each state the mean of the two; link 0, a
  // negative link or NaN fails m > 0 and takes the path with no mixing.
  const float m = link / 2.0f;
  if (m > 0.0f) {
    PairPieces<true>(l, r, n, m);
  } else {
    PairPieces<false>(l, r, n, m);
  }
}

// Every group gets the same settings. Times in samples: attack knob squared times 0.2 s, release
// knob cubed times 10 s, plus one sample; at 48000 Hz an attack of 0.5 gives 2401 samples, a
// release of 0.5 gives 60001.
void TLevelwardDsp::Recalculate(const TDynamicsParams& p, int32_t rate) {
  const double sr = rate;
  const float* k = p.K;
  for (int g = 0; g < kGroups; ++g) {
    comp_[g].SetCompressor(KneeDb(k[kCompKnee]), Ratio(k[kCompRatio]), ThresholdDb(k[kCompThreshold]),
                           double(k[kCompAttack]) * k[kCompAttack] * 0.2 * sr + 1.0,
                           double(k[kCompRelease]) * k[kCompRelease] * k[kCompRelease] * 10.0 * sr + 1.0);
    // SetExpander and SetGate take release before attack, and these calls pass them in that order.
    exp_[g].SetExpander(KneeDb(k[kExpKnee]), Ratio(k[kExpRatio]), ThresholdDb(k[kExpThreshold]),
                        double(k[kExpRelease]) * k[kExpRelease] * k[kExpRelease] * 10.0 * sr + 1.0,
                        double(k[kExpAttack]) * k[kExpAttack] * 0.2 * sr + 1.0);
    gate_[g].SetGate(RangeDb(k[kGateRange]), GateThresholdDb(k[kGateThreshold]),
                     double(k[kGateRelease]) * k[kGateRelease] * k[kGateRelease] * 10.0 * sr + 1.0,
                     double(k[kGateAttack]) * k[kGateAttack] * 0.2 * sr + 1.0);
  }
  compOn_ = p.CompOn != 0;
  expOn_ = p.ExpOn != 0;
  gateOn_ = p.GateOn != 0;
  link_ = k[kStereoLink];
  // Every 6 dB doubles the gain: -12 dB gives 0.25.
  gain_ = static_cast<float>(std::exp2(OutputDb(k[kOutputGain]) / 6.0));
}

// Gate, then expander, then compressor, each over the whole block in turn.
void TLevelwardDsp::RunPair(int group, float* l, float* r, int frames, float link) noexcept {
  if (gateOn_) gate_[group].ProcessPairSamples(l, r, frames, link);
  if (expOn_) exp_[group].ProcessPairSamples(l, r, frames, link);
  if (compOn_) comp_[group].ProcessPairSamples(l, r, frames, link);
}

void TLevelwardDsp::RunOne(int group, float* s, int frames) noexcept {
  if (gateOn_) gate_[group].ProcessSamples(s, frames);
  if (expOn_) exp_[group].ProcessSamples(s, frames);
  if (compOn_) comp_[group].ProcessSamples(s, frames);
}

void TLevelwardDsp::Process(float* const* ch, int channelCount, int frames, float* meters) noexcept {
  // Rejected channel counts and empty blocks leave the samples and the meters untouched.
  if (!Accepts(channelCount) || frames < 1) return;
  if (channelCount == 1) {
    if (meters != nullptr) {
      meters[0] = Peak(ch[0], frames);
      // A mono block reports 0 for the second channel's meters.
      meters[1] = 0.0f;
    }
    RunOne(0, ch[0], frames);
    if (meters != nullptr) {
      meters[2] = Peak(ch[0], frames);
      meters[3] = 0.0f;
    }
  } else {
    if (meters != nullptr) {
      meters[0] = Peak(ch[0], frames);
      meters[1] = Peak(ch[1], frames);
    }
    RunPair(0, ch[0], ch[1], frames, link_);
    if (meters != nullptr) {
      meters[2] = Peak(ch[0], frames);
      meters[3] = Peak(ch[1], frames);
    }
    if (channelCount >= 6) {
      // Group 1 passes link 0, so (2, 3) always runs unlinked whatever the stereo link.
      RunPair(1, ch[2], ch[3], frames, 0.0f);
      RunPair(2, ch[4], ch[5], frames, link_);
      if (channelCount == 7) RunOne(3, ch[6], frames);
    }
  }
  // The output gain scales every channel after the stages and the meters; at exactly 1 the pass is
  // skipped.
  if (gain_ != 1.0f) {
    for (int c = 0; c < channelCount; ++c) plug::ScaleSamples(ch[c], gain_, frames);
  }
}

}  // namespace tw::levelward
