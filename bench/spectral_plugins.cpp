// The spectral plug-ins' speed at 48 kHz in 256-frame stereo blocks, run
// through their modules' audio entries (headless: no window). The counter
// "core%" is the share of one core a library takes in real time (CPU time
// of the processing over the time the audio lasts); "allocations" counts
// the allocations made inside the audio entries once primed, which must
// stay 0.
//
// Against sox, both sides process the same 20 seconds of seeded stereo
// noise and both are timed as CPU time of the effect alone: ours over the
// blocks; sox's as the CPU time of "sox in.f32 out.f32 <effects>" less that
// of the same command without the effects (reading, converting and writing
// cost sox the same either way). The files go to a fresh temporary folder
// that is removed at the end.
//
//   FftSingle4096, FftDouble8192   one transform (goals 60 us and 250 us)
//   BandwellTenPeaksTaps4          ten peak bands at taps 4 (goal 0.5 %)
//   BandwellVsSoxTaps1             the same at taps 1 against ten one-octave
//                                  "equalizer" effects (goal ratio <= 1.0)
//   PanwiseDefaults                the block's defaults (goal 1 %)
//   PanwiseFrame16384              one frame at N = 16384 (goal 1.3 ms)
//   SpecsieveE3                    e = 3 (goal 1 %)
//   SpecsieveVsSoxFir              e = 3 against "fir" with the same 4096
//                                  taps (goal ratio <= 2.0)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/plugin_blocks.h"
#include "bench/sox_run.h"
#include "plugins/common/fft/fft.h"
#include "plugins/effects/Bandwell/library/bandwell_module.h"
#include "plugins/effects/Panwise/library/panwise_module.h"
#include "plugins/effects/Specsieve/library/specsieve_module.h"

namespace {

using namespace tw;
using namespace tw::plug;

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kSeconds = 20;
constexpr int kFrames = kRate * kSeconds;

template <class M>
class Headless : public M {
 protected:
  TPlugEditor* CreateEditor() override { return nullptr; }
};

// Seeded stereo noise, interleaved.
std::vector<float> Noise(int frames) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> d(-0.25f, 0.25f);
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (float& x : v) x = d(rng);
  return v;
}

// Runs the interleaved stereo frames through PostWaveData in blocks; the CPU
// seconds it took, allocations counted.
template <class M>
double RunBlocks(M& m, std::vector<float>& data) {
  return bench::RunInterleavedBlocks(m, data, kRate, kBlock);
}

template <class M>
void Prime(M& m) {
  m.StartUp(nullptr, nullptr);
  std::vector<float> data(2 * kBlock, 0.0f);
  m.EntryPostWaveData(data.data(), kRate, 2, kBlock);
  bench::ResetAllocations();
}

using bench::Report;

// A second of audio an iteration through the module with the block (null:
// its defaults).
template <class B, class M>
void RunSeconds(benchmark::State& state, M& m, B* block) {
  Prime(m);
  if (block != nullptr) m.EntrySetData(block, sizeof *block);
  std::vector<float> data = Noise(kRate);
  double cpu = 0.0;
  for (auto _ : state) cpu += RunBlocks(m, data);
  Report(state, cpu, static_cast<double>(state.iterations()));
}

// ---- sox, timed alike (bench/sox_run.h) -------------------------------------------

// Our module with the block against sox with the effects, on the same 20
// seconds, each iteration both; "core%" ours, "sox core%" and "ratio" of
// ours to sox's.
template <class M, class B>
void CompareWithSox(benchmark::State& state, const bench::TSoxRun& sox, M& m, B& block, const std::string& effects) {
  if (!sox.Ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Prime(m);
  m.EntrySetData(&block, sizeof block);
  bench::RaceSox(
      state, sox, effects, kSeconds,
      [&] {
        std::vector<float> data = Noise(kFrames);
        return RunBlocks(m, data);
      },
      Report);
}

// ---- FFT ----------------------------------------------------------------------

template <class C>
std::vector<C> ComplexNoise(int n) {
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
// data keeps its size.
void BM_FftSingle4096(benchmark::State& state) {
  const int n = 4096;
  TSFftTables tables;
  FftInitTables(tables, n);
  std::vector<TSComplex> data = ComplexNoise<TSComplex>(n);
  for (auto _ : state) {
    FftForward(tables, data.data(), n);
    FftInverse(tables, data.data(), n);
    benchmark::DoNotOptimize(data.data());
  }
  PerTransform(state);
}
BENCHMARK(BM_FftSingle4096)->Unit(benchmark::kMicrosecond);

// The same with 8192 double-precision points; the inverse is unscaled, so the
// data is scaled back outside the timing every 64 rounds.
void BM_FftDouble8192(benchmark::State& state) {
  const int n = 8192;
  std::vector<TDComplex> twiddle(n + 1);
  std::vector<int32_t> bitrev(n);
  DFftInitTables(twiddle.data(), bitrev.data(), n);
  const std::vector<TDComplex> in = ComplexNoise<TDComplex>(n);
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

// ---- Bandwell -------------------------------------------------------------------

// Ten peaks an octave apart, 31.25 Hz to 16 kHz, alternately +6 and -6 dB.
bandwell::TEqualizerParams TenPeaks(float taps) {
  bandwell::TEqualizerParams p = bandwell::DefaultEqualizerParams();
  for (int i = 0; i < bandwell::kBandCount; ++i) {
    p.BandOn[i] = 1;
    p.Bands[i] = {0.0f, 31.25f * static_cast<float>(1 << i), i % 2 == 0 ? 6.0f : -6.0f, taps};
  }
  return p;
}

std::string SoxEqualizers(const bandwell::TEqualizerParams& p) {
  std::string effects;
  for (const auto& b : p.Bands) {
    char one[64];
    std::snprintf(one, sizeof one, " equalizer %g 1o %g", b.Frequency, b.Gain);
    effects += one;
  }
  return effects;
}

void BM_BandwellTenPeaksTaps4(benchmark::State& state) {
  Headless<bandwell::TBandwellModule> m;
  bandwell::TEqualizerParams p = TenPeaks(4.0f);
  RunSeconds(state, m, &p);
}
BENCHMARK(BM_BandwellTenPeaksTaps4)->Unit(benchmark::kMillisecond);

void BM_BandwellVsSoxTaps1(benchmark::State& state) {
  bench::TSoxRun sox(Noise(kFrames), kRate, 2);
  Headless<bandwell::TBandwellModule> m;
  bandwell::TEqualizerParams p = TenPeaks(1.0f);
  CompareWithSox(state, sox, m, p, SoxEqualizers(p));
}
BENCHMARK(BM_BandwellVsSoxTaps1)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Panwise ---------------------------------------------------------------------

void BM_PanwiseDefaults(benchmark::State& state) {
  Headless<panwise::TPanwiseModule> m;
  RunSeconds<panwise::TStereoImageParams>(state, m, nullptr);
}
BENCHMARK(BM_PanwiseDefaults)->Unit(benchmark::kMillisecond);

// One frame of 16384 points: the sample that brings it, after the half frame
// between two frames has been processed outside the timing. Centre 0 and
// side 1, so that every bin's phases are compared.
void BM_PanwiseFrame16384(benchmark::State& state) {
  panwise::TStereoControl2 split;
  split.Reserve(panwise::kMaxFrame);
  split.SetSize(16384);
  split.SetGains(0.2 * 3.14159265358979, 0.1, 0.0, 1.0);
  std::vector<float> l(8192), r(8192);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.25f, 0.25f);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = d(rng);
    r[i] = d(rng);
  }
  split.ProcessStereo(l.data(), r.data(), 1);  // the first frame
  for (auto _ : state) {
    state.PauseTiming();
    split.ProcessStereo(l.data(), r.data(), 8191);
    state.ResumeTiming();
    split.ProcessStereo(l.data() + 8191, r.data() + 8191, 1);
  }
  state.counters["frames"] = static_cast<double>(split.Frames());
}
BENCHMARK(BM_PanwiseFrame16384)->Unit(benchmark::kMicrosecond);

// ---- Specsieve -------------------------------------------------------------------

specsieve::TSpectrumFilterParams SeededCurve() {
  specsieve::TSpectrumFilterParams p = specsieve::DefaultSpectrumFilterParams();
  p.Exponent = 3;
  p.Range = 12;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> v(-64, 64);
  for (int16_t& x : p.Curve) x = static_cast<int16_t>(v(rng));
  return p;
}

void BM_SpecsieveE3(benchmark::State& state) {
  Headless<specsieve::TSpecsieveModule> m;
  specsieve::TSpectrumFilterParams p = SeededCurve();
  RunSeconds(state, m, &p);
}
BENCHMARK(BM_SpecsieveE3)->Unit(benchmark::kMillisecond);

// The 4096 taps of the kernel: the response to a unit impulse, with the
// output gain's scale.
std::vector<double> Taps(const specsieve::TSpectrumFilterParams& p) {
  specsieve::TSpectrumFilter f;
  f.Reserve();
  f.Design(p, 1);
  const int n = f.Frame(), c = f.Kernel();
  std::vector<float> x(static_cast<size_t>(n + c), 0.0f);
  x[0] = 1.0f;
  f.Process(x.data(), 1, static_cast<int>(x.size()));
  return std::vector<double>(x.begin() + n, x.begin() + n + c);  // after the block delay N
}

void BM_SpecsieveVsSoxFir(benchmark::State& state) {
  bench::TSoxRun sox(Noise(kFrames), kRate, 2);
  specsieve::TSpectrumFilterParams p = SeededCurve();
  {
    std::ofstream taps(sox.File("taps.txt"));
    taps.precision(17);
    for (double t : Taps(p)) taps << t << "\n";
  }
  Headless<specsieve::TSpecsieveModule> m;
  CompareWithSox(state, sox, m, p, "fir '" + sox.File("taps.txt") + "'");
}
BENCHMARK(BM_SpecsieveVsSoxFir)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
