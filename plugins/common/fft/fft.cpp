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

template <class C>
void Forward(C* d, const C* w, const int32_t* bitrev, int n) {
  const int k = FftStages(n);
  for (int s = 0; s < k; ++s) {
    const int half = n >> (s + 1);
    const int groups = 1 << s;
    if (half >= groups) {
      for (int g = 0; g < groups; ++g) {
        C* lo = d + 2 * half * g;
        for (int f = 0; f < half; ++f) Butterfly(lo[f], lo[f + half], w[f << s].re, w[f << s].im);
      }
    } else {
      // Many short groups: one twiddle factor at a time across all of them.
      for (int f = 0; f < half; ++f) {
        const auto wr = w[f << s].re, wi = w[f << s].im;
        for (int a = f; a < n; a += 2 * half) Butterfly(d[a], d[a + half], wr, wi);
      }
    }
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
