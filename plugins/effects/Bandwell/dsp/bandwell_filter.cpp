#include "plugins/effects/Bandwell/dsp/bandwell_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plugins/effects/Bandwell/dsp/bandwell_params.h"

namespace tw::bandwell {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kFlush = 1.0 / 16777216.0;  // 2^-24

struct TTables {
  std::array<TCoefEntry, kCoefEntries> Low;
  std::array<TCoefEntry, kCoefEntries> High;
  TTables() {
    for (int i = 0; i < kCoefEntries; ++i) {
      const double f = (7430.0 - i) / 16384.0;
      const double c = std::cos(kTwoPi * f);
      const double b = c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
      const double a = 1.0 - (std::sqrt(c * c - 4.0 * c + 3.0) - c) / (3.0 - 4.0 * c);
      Low[i] = {static_cast<float>(b), static_cast<float>(f)};
      High[i] = {static_cast<float>(a), static_cast<float>(f)};
    }
  }
};

const TTables& Tables() {
  static const TTables tables;
  return tables;
}

// The last entry (scanning from 7428 towards 0, the first met) whose
// frequency is at or above x; the frequencies fall with the index.
float Lookup(const TCoefEntry* table, float rate, float frequency) {
  const double x = static_cast<double>(frequency) / rate;
  if (!(x <= table[0].Freq)) return table[0].Coef;
  int lo = 0, hi = kCoefEntries - 1;  // table[lo].Freq >= x holds
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (table[mid].Freq >= x) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return table[lo].Coef;
}

enum class TChain { kLowPass, kHighPass, kBand };

// What a block writes: the filter's output, the input plus g times it, or
// nothing (g = 0: the sample stays as it was, bit for bit; the states run on).
enum class TWrite { kOutput, kAdd, kKeep };

// Two lanes of doubles: one filter's samples, or the same filter's on two
// channels in step (each lane sees the operations of the scalar form, so the
// results are the same to the bit).
typedef double TLanes __attribute__((vector_size(16)));

struct TOne {
  using V = double;
  static V Load(const float* x, const float*, int i) { return x[i]; }
  static void Store(float* x, float*, int i, V v) { x[i] = static_cast<float>(v); }
  static V Of(double v) { return v; }
  static void Get(const TBandwell& f, const TBandwell*, int k, V& s, V& t) {
    s = f.S[k];
    t = f.T[k];
  }
  static void Put(TBandwell& f, TBandwell*, int k, V s, V t) {
    f.S[k] = s;
    f.T[k] = t;
  }
};

struct TTwo {
  using V = TLanes;
  static V Load(const float* x, const float* y, int i) { return V{x[i], y[i]}; }
  static void Store(float* x, float* y, int i, V v) {
    x[i] = static_cast<float>(v[0]);
    y[i] = static_cast<float>(v[1]);
  }
  static V Of(double v) { return V{v, v}; }
  static void Get(const TBandwell& f, const TBandwell* g, int k, V& s, V& t) {
    s = V{f.S[k], g->S[k]};
    t = V{f.T[k], g->T[k]};
  }
  static void Put(TBandwell& f, TBandwell* g, int k, V s, V t) {
    f.S[k] = s[0];
    g->S[k] = s[1];
    f.T[k] = t[0];
    g->T[k] = t[1];
  }
};

// One block of a chain of M sections, on one channel (L = TOne) or on two
// channels of filters set up alike (L = TTwo; g and y the second).
template <class L, TChain Chain, int M>
void Run(TBandwell& f, TBandwell* g, float* x, float* y, int frames, TWrite write) {
  using V = typename L::V;
  const V a = L::Of(f.A), a1 = L::Of(f.OneMinusA), b = L::Of(f.B), b1 = L::Of(f.OneMinusB);
  const V r = L::Of(f.R), r1 = L::Of(1.0 - f.R), gain = L::Of(f.G), two = L::Of(2.0);
  V s[4], t[4];
  for (int k = 0; k < 4; ++k) L::Get(f, g, k, s[k], t[k]);
  for (int i = 0; i < frames; ++i) {
    const V in = L::Load(x, y, i);
    V u = in;
    V out[4];
    for (int k = 0; k < M; ++k) {
      if constexpr (Chain == TChain::kLowPass) {
        s[k] = b * u + b1 * s[k];
        u = s[k];
      } else if constexpr (Chain == TChain::kHighPass) {
        s[k] = a * u + a1 * s[k];
        u = u - s[k];
      } else {
        const V p = b * u + b1 * s[k];
        s[k] = p;
        const V q = a * p + a1 * t[k];
        t[k] = q;
        u = two * (p - q);
      }
      out[k] = u;
    }
    const V filtered = M == 1 ? out[0] : r1 * out[M - 2] + r * out[M - 1];
    if (write == TWrite::kOutput) {
      L::Store(x, y, i, filtered);
    } else if (write == TWrite::kAdd) {
      L::Store(x, y, i, in + gain * filtered);
    }
  }
  for (int k = 0; k < 4; ++k) L::Put(f, g, k, s[k], t[k]);
}

template <class L, TChain Chain>
void RunChain(TBandwell& f, TBandwell* g, int sections, float* x, float* y, int frames, bool shelf) {
  const TWrite write = !shelf ? TWrite::kOutput : f.G != 0.0f ? TWrite::kAdd : TWrite::kKeep;
  switch (sections) {
    case 1: Run<L, Chain, 1>(f, g, x, y, frames, write); break;
    case 2: Run<L, Chain, 2>(f, g, x, y, frames, write); break;
    case 3: Run<L, Chain, 3>(f, g, x, y, frames, write); break;
    default: Run<L, Chain, 4>(f, g, x, y, frames, write); break;
  }
}

template <class L>
void RunType(TBandwell& f, TBandwell* g, float* x, float* y, int frames) {
  const int m = f.Sections();
  switch (f.Type) {
    case kLowPass: RunChain<L, TChain::kLowPass>(f, g, m, x, y, frames, false); break;
    case kHighPass: RunChain<L, TChain::kHighPass>(f, g, m, x, y, frames, false); break;
    case kLowShelf: RunChain<L, TChain::kLowPass>(f, g, m, x, y, frames, true); break;
    case kHighShelf: RunChain<L, TChain::kHighPass>(f, g, m, x, y, frames, true); break;
    case kPeak: RunChain<L, TChain::kBand>(f, g, m, x, y, frames, true); break;
    default: break;
  }
}

bool Silent(const float* x, int frames) {
  for (int i = 0; i < frames; ++i)
    if (x[i] != 0.0f) return false;
  return true;
}

bool SetUpAlike(const TBandwell& f, const TBandwell& g) {
  return f.Type == g.Type && f.A == g.A && f.B == g.B && f.R == g.R && f.G == g.G && f.N == g.N;
}

}  // namespace

const TCoefEntry* LowPassCoefTable() { return Tables().Low.data(); }
const TCoefEntry* HighPassCoefTable() { return Tables().High.data(); }

float LookupLowPassCoef(float rate, float frequency) { return Lookup(LowPassCoefTable(), rate, frequency); }
float LookupHighPassCoef(float rate, float frequency) { return Lookup(HighPassCoefTable(), rate, frequency); }

TBandwell::TBandwell() {
  Setup(-1, 0.0f, 1.0f, 1000.0f, 44100.0f);
  Clear();
}

void TBandwell::Setup(int type, float gainDb, float taps, float frequency, float rate) {
  Type = type;
  Rate = rate;
  Frequency = frequency;
  A = LookupHighPassCoef(rate, frequency);
  OneMinusA = 1.0 - A;
  B = LookupLowPassCoef(rate, frequency);
  OneMinusB = 1.0 - B;
  if (!(taps >= 1.0f)) taps = 1.0f;  // NaN too
  taps = std::min(taps, 4.0f);
  N = static_cast<int>(taps);
  R = taps - static_cast<float>(N);
  if (R == 0.0f && taps > 1.0f) {
    R = 1.0f;
    N -= 1;
  }
  G = static_cast<float>(std::exp2(static_cast<double>(gainDb) / 6.0) - 1.0);
  sections_ = N == 1 && R == 0.0f ? 1 : std::min(N + 1, 4);
}

void TBandwell::Clear() {
  for (int k = 0; k < 4; ++k) S[k] = T[k] = 0.0;
}

// The states of every section the filter runs (those of sections beyond are
// left from an earlier order and take no part).
bool TBandwell::StatesZero() const {
  for (int k = 0; k < sections_; ++k)
    if (S[k] != 0.0 || T[k] != 0.0) return false;
  return true;
}

void TBandwell::Process(plug::TWavBuffer& buf) { Process(buf.Data(), buf.Count()); }

// A block that is silent while every state the filter runs is zero passes
// untouched.
bool TBandwell::Skips(const float* x, int frames) const { return StatesZero() && Silent(x, frames); }

void TBandwell::Flush() {
  Threshold = static_cast<float>(kFlush);
  for (int k = 0; k < 4; ++k) {
    if (std::fabs(S[k]) < kFlush) S[k] = 0.0;
    if (std::fabs(T[k]) < kFlush) T[k] = 0.0;
  }
}

void TBandwell::Process(float* x, int frames) {
  if (x == nullptr || frames < 1 || Skips(x, frames)) return;
  RunType<TOne>(*this, nullptr, x, nullptr, frames);
  Flush();
}

void TBandwell::ProcessPair(TBandwell& other, float* x, float* y, int frames) {
  if (x == nullptr || y == nullptr || frames < 1) return;
  const bool skipThis = Skips(x, frames), skipOther = other.Skips(y, frames);
  if (skipThis || skipOther || !SetUpAlike(*this, other)) {
    Process(x, frames);
    other.Process(y, frames);
    return;
  }
  RunType<TTwo>(*this, &other, x, y, frames);
  Flush();
  other.Flush();
}

}  // namespace tw::bandwell
