#include "plugins/common/fft/fft.h"

#include <cmath>
#include <utility>

namespace tw::plug {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

template <class C>
void FillTables(C* twiddle, int32_t* bitrev, int n) {
  for (int i = 0; i <= n; ++i) twiddle[i].re = static_cast<decltype(C::re)>(std::cos(kTwoPi * i / n));
  // A quarter turn is a whole number of entries from 4 points on; for 2
  // points -sin(pi i) is 0.
  const int quarter = n / 4;
  for (int i = 0; i <= n; ++i) twiddle[i].im = n >= 4 ? twiddle[(i + quarter) % n].re : 0;
  const int k = FftStages(n);
  for (int l = 0; l < n; ++l) {
    int r = 0;
    for (int b = 0; b < k; ++b) r |= ((l >> b) & 1) << (k - 1 - b);
    bitrev[l] = r;
  }
}

// Decimation in frequency: stage s pairs a = f + 2 half g with b = a + half
// and writes a + b to a and (a - b) w^(f 2^s) to b, where it read them; the
// result is in bit-reversed order, which the swaps undo. Each butterfly is
// worked out at the element's precision.
template <class C>
inline void Butterfly(C& a, C& b, decltype(C::re) wr, decltype(C::re) wi) {
  using T = decltype(C::re);
  const T ar = a.re, ai = a.im;
  const T dr = ar - b.re, di = ai - b.im;
  a.re = ar + b.re;
  a.im = ai + b.im;
  b.re = dr * wr - di * wi;
  b.im = dr * wi + di * wr;
}

// A double-precision element is one pair of lanes: the same operations two at
// a time (the products, sums and differences of the scalar form, so the
// results are the same to the bit).
typedef double TPair __attribute__((vector_size(16)));

inline TPair LoadPair(const TDComplex& c) {
  TPair v;
  __builtin_memcpy(&v, &c, sizeof v);
  return v;
}
inline void StorePair(TDComplex& c, TPair v) { __builtin_memcpy(&c, &v, sizeof v); }

template <>
inline void Butterfly<TDComplex>(TDComplex& a, TDComplex& b, double wr, double wi) {
  const TPair x = LoadPair(a), y = LoadPair(b);
  const TPair d = x - y;
  const TPair swapped = __builtin_shufflevector(d, d, 1, 0);
  StorePair(a, x + y);
  // (dr wr + di (-wi), di wr + dr wi)
  StorePair(b, d * TPair{wr, wr} + swapped * TPair{-wi, wi});
}

// Two stages at a time, s and s + 1, over four elements i, i + q, i + 2q,
// i + 3q (q = half/2): the butterflies of both stages in their order, so the
// results are those of one stage after the other, with half the passes over
// the data.
template <class C>
void TwoStages(C* d, const C* w, int n, int s) {
  const int half = n >> (s + 1), q = half / 2;
  for (C* lo = d; lo < d + n; lo += 2 * half) {
    for (int f = 0; f < q; ++f) {
      C& x0 = lo[f];
      C& x1 = lo[f + q];
      C& x2 = lo[f + half];
      C& x3 = lo[f + half + q];
      Butterfly(x0, x2, w[f << s].re, w[f << s].im);
      Butterfly(x1, x3, w[(f + q) << s].re, w[(f + q) << s].im);
      const C& v = w[f << (s + 1)];
      Butterfly(x0, x1, v.re, v.im);
      Butterfly(x2, x3, v.re, v.im);
    }
  }
}

template <class C>
void Forward(C* d, const C* w, const int32_t* bitrev, int n) {
  const int k = FftStages(n);
  int s = 0;
  for (; s + 1 < k; s += 2) TwoStages(d, w, n, s);
  if (s < k) {  // the last stage alone: pairs of neighbours, twiddle factor 0
    const auto wr = w[0].re, wi = w[0].im;
    for (int a = 0; a < n; a += 2) Butterfly(d[a], d[a + 1], wr, wi);
  }
  for (int j = 0; j < n; ++j) {
    const int r = bitrev[j];
    if (j < r) std::swap(d[j], d[r]);
  }
}

}  // namespace

int FftStages(int n) {
  int k = 0;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  return k;
}

// ---- single precision --------------------------------------------------------

bool NspAvailable() { return false; }
void NspFftLoad() {}
void NspFftUnload() {}

void TSFftTables::Reserve(int n) {
  if (n < 2) return;
  twiddle_.reserve(static_cast<size_t>(n) + 1);
  bitrev_.reserve(static_cast<size_t>(n));
}

void TSFftTables::Init(int n) {
  n_ = 0;
  if (n < 2) return;
  twiddle_.resize(static_cast<size_t>(n) + 1);
  bitrev_.resize(static_cast<size_t>(n));
  FillTables(twiddle_.data(), bitrev_.data(), n);
  n_ = n;
}

void TSFftTables::Free() {
  std::vector<TSComplex>().swap(twiddle_);
  std::vector<int32_t>().swap(bitrev_);
  n_ = 0;
}

void FftInitTables(TSFftTables& tables, int n) { tables.Init(n); }
void FftFreeTables(TSFftTables& tables) { tables.Free(); }

void FftForward(const TSFftTables& tables, TSComplex* data, int n) {
  if (n < 2 || n != tables.Size()) return;
  Forward(data, tables.Twiddle(), tables.BitRev(), n);
}

void FftInverse(const TSFftTables& tables, TSComplex* data, int n) {
  if (n < 2 || n != tables.Size()) return;
  for (int i = 0; i < n; ++i) data[i].im = -data[i].im;
  Forward(data, tables.Twiddle(), tables.BitRev(), n);
  const double scale = 1.0 / n;
  for (int i = 0; i < n; ++i) {
    data[i].re = static_cast<float>(data[i].re * scale);
    data[i].im = static_cast<float>(data[i].im * -scale);
  }
}

// ---- double precision ----------------------------------------------------------

void DFftInitTables(TDComplex* twiddle, int32_t* bitrev, int n) {
  if (n >= 2) FillTables(twiddle, bitrev, n);
}

void DFftForward(TDComplex* data, const TDComplex* twiddle, const int32_t* bitrev, int n) {
  if (n >= 2) Forward(data, twiddle, bitrev, n);
}

void DFftInverse(TDComplex* data, const TDComplex* twiddle, const int32_t* bitrev, int n) {
  if (n < 2) return;
  for (int i = 0; i < n; ++i) data[i].im = -data[i].im;
  Forward(data, twiddle, bitrev, n);
  for (int i = 0; i < n; ++i) data[i].im = -data[i].im;
}

}  // namespace tw::plug
