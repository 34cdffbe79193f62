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

// One block of a chain of M sections.
template <TChain Chain, int M>
void Run(TBandwell& f, float* x, int frames, TWrite write) {
  const double a = f.A, a1 = f.OneMinusA, b = f.B, b1 = f.OneMinusB;
  const double r = f.R, r1 = 1.0 - f.R, g = f.G;
  double s[4], t[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = f.S[k];
    t[k] = f.T[k];
  }
  for (int i = 0; i < frames; ++i) {
    const double in = x[i];
    double u = in;
    double y[4];
    for (int k = 0; k < M; ++k) {
      if constexpr (Chain == TChain::kLowPass) {
        s[k] = b * u + b1 * s[k];
        u = s[k];
      } else if constexpr (Chain == TChain::kHighPass) {
        s[k] = a * u + a1 * s[k];
        u = u - s[k];
      } else {
        const double p = b * u + b1 * s[k];
        s[k] = p;
        const double q = a * p + a1 * t[k];
        t[k] = q;
        u = 2.0 * (p - q);
      }
      y[k] = u;
    }
    const double out = M == 1 ? y[0] : r1 * y[M - 2] + r * y[M - 1];
    if (write == TWrite::kOutput) {
      x[i] = static_cast<float>(out);
    } else if (write == TWrite::kAdd) {
      x[i] = static_cast<float>(in + g * out);
    }
  }
  for (int k = 0; k < 4; ++k) {
    f.S[k] = s[k];
    f.T[k] = t[k];
  }
}

template <TChain Chain>
void RunChain(TBandwell& f, int sections, float* x, int frames, bool shelf) {
  const TWrite write = !shelf ? TWrite::kOutput : f.G != 0.0f ? TWrite::kAdd : TWrite::kKeep;
  switch (sections) {
    case 1: Run<Chain, 1>(f, x, frames, write); break;
    case 2: Run<Chain, 2>(f, x, frames, write); break;
    case 3: Run<Chain, 3>(f, x, frames, write); break;
    default: Run<Chain, 4>(f, x, frames, write); break;
  }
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

void TBandwell::Process(float* x, int frames) {
  if (x == nullptr || frames < 1) return;
  if (StatesZero()) {
    bool silent = true;
    for (int i = 0; i < frames && silent; ++i) silent = x[i] == 0.0f;
    if (silent) return;
  }
  switch (Type) {
    case kLowPass: RunChain<TChain::kLowPass>(*this, sections_, x, frames, false); break;
    case kHighPass: RunChain<TChain::kHighPass>(*this, sections_, x, frames, false); break;
    case kLowShelf: RunChain<TChain::kLowPass>(*this, sections_, x, frames, true); break;
    case kHighShelf: RunChain<TChain::kHighPass>(*this, sections_, x, frames, true); break;
    case kPeak: RunChain<TChain::kBand>(*this, sections_, x, frames, true); break;
    default: break;
  }
  Threshold = static_cast<float>(kFlush);
  for (int k = 0; k < 4; ++k) {
    if (std::fabs(S[k]) < kFlush) S[k] = 0.0;
    if (std::fabs(T[k]) < kFlush) T[k] = 0.0;
  }
}

}  // namespace tw::bandwell
