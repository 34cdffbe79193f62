// The spectral plug-ins' speed: the FFT of both precisions.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "plugins/common/fft/fft.h"

namespace {

using namespace tw::plug;

template <class C>
std::vector<C> Noise(int n) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<C> v(static_cast<size_t>(n));
  for (C& c : v) {
    c.re = static_cast<decltype(C::re)>(d(rng));
    c.im = static_cast<decltype(C::im)>(d(rng));
  }
  return v;
}

// The time of one transform, "transform", of iterations that run two.
void PerTransform(benchmark::State& state) {
  state.counters["transform"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A forward and an inverse transform of 4096 single-precision points, so the
// data keeps its size (goal: 60 us a transform).
void BM_FftSingle4096(benchmark::State& state) {
  const int n = 4096;
  TSFftTables tables;
  FftInitTables(tables, n);
  std::vector<TSComplex> data = Noise<TSComplex>(n);
  for (auto _ : state) {
    FftForward(tables, data.data(), n);
    FftInverse(tables, data.data(), n);
    benchmark::DoNotOptimize(data.data());
  }
  PerTransform(state);
}
BENCHMARK(BM_FftSingle4096)->Unit(benchmark::kMicrosecond);

// The same with 8192 double-precision points; the inverse is unscaled, so the
// data is scaled back outside the timing every 64 rounds (goal: 250 us).
void BM_FftDouble8192(benchmark::State& state) {
  const int n = 8192;
  std::vector<TDComplex> twiddle(n + 1);
  std::vector<int32_t> bitrev(n);
  DFftInitTables(twiddle.data(), bitrev.data(), n);
  const std::vector<TDComplex> in = Noise<TDComplex>(n);
  std::vector<TDComplex> data = in;
  int rounds = 0;
  for (auto _ : state) {
    DFftForward(data.data(), twiddle.data(), bitrev.data(), n);
    DFftInverse(data.data(), twiddle.data(), bitrev.data(), n);
    benchmark::DoNotOptimize(data.data());
    if (++rounds == 64) {
      state.PauseTiming();
      data = in;
      rounds = 0;
      state.ResumeTiming();
    }
  }
  PerTransform(state);
}
BENCHMARK(BM_FftDouble8192)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
