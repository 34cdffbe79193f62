// Keyslide and Wobbet as a slot runs them: each library's module (its window
// left out) at 48 kHz on a stereo pair in 256-frame blocks, Keyslide through
// PostWaveData, Wobbet through PostWave. "core%" is the share of one core the
// effect takes in real time (the thread's CPU time over the time the audio
// lasts); "allocations" counts the allocations made inside the audio entries
// once the first call has brought the rate, which must stay 0.
//
//   KeyslideDefaults        its defaults (goal 0.2 %)
//   KeyslideVsSoxPitch700   +7 semitones against sox's "pitch 700" on the
//                           same 20 seconds of seeded noise, sox timed as in
//                           bench/sox_run.h (goal ratio <= 1.0)
//   WobbetDefaults          its defaults (goal 0.3 %; sox has nothing random
//                           to compare with)
//   RateChanges             both through both entries, the rate changing
//                           between 44100 and 48000 every 64 blocks, Keyslide
//                           at its longest grains (allocations 0)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/plugin_blocks.h"
#include "bench/sox_run.h"
#include "plugins/effects/Keyslide/library/keyslide_module.h"
#include "plugins/effects/Wobbet/library/wobbet_module.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kSeconds = 20;

template <class M>
class Headless : public M {
 public:
  Headless() { this->StartUp(nullptr, nullptr); }
  ~Headless() override { this->EntryDestroy(); }

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

using Keyslide = Headless<tw::keyslide::TKeyslideModule>;
using Wobbet = Headless<tw::wobbet::TWobbetModule>;

// Seeded stereo noise, interleaved.
std::vector<float> Noise(int frames) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> d(-0.25f, 0.25f);
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (float& x : v) x = d(rng);
  return v;
}

void SetKey(Keyslide& k, int semitones) {
  tw::keyslide::TPitchShiftParams p = k.State;
  p.Key = 0.5f + static_cast<float>(semitones) / 24.0f;
  k.EntrySetData(&p, sizeof p);
}

// The interleaved frames in blocks through Keyslide's PostWaveData; its CPU
// seconds, allocations counted.
double RunKeyslide(Keyslide& k, std::vector<float>& data) { return bench::RunInterleavedBlocks(k, data, kRate, kBlock); }

// The same through Wobbet's PostWave on two channels.
double RunWobbet(Wobbet& w, std::vector<float>& left, std::vector<float>& right) {
  const int frames = static_cast<int>(left.size());
  bench::CountAllocations(true);
  const double start = bench::ThreadCpuSeconds();
  for (int i = 0; i + kBlock <= frames; i += kBlock) {
    float* chans[2] = {left.data() + i, right.data() + i};
    w.EntryPostWave(chans, kRate, 2, kBlock);
  }
  const double used = bench::ThreadCpuSeconds() - start;
  bench::CountAllocations(false);
  return used;
}

using bench::Report;

void BM_KeyslideDefaults(benchmark::State& state) {
  Keyslide k;
  std::vector<float> data = Noise(kRate);
  RunKeyslide(k, data);  // the rate
  bench::ResetAllocations();
  double cpu = 0.0;
  for (auto _ : state) cpu += RunKeyslide(k, data);
  Report(state, cpu, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_KeyslideDefaults)->Unit(benchmark::kMillisecond);

void BM_KeyslideVsSoxPitch700(benchmark::State& state) {
  const std::vector<float> noise = Noise(kRate * kSeconds);
  bench::TSoxRun sox(noise, kRate, 2);
  if (!sox.Ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Keyslide k;
  SetKey(k, 7);
  std::vector<float> prime(2 * kBlock, 0.0f);
  RunKeyslide(k, prime);
  bench::ResetAllocations();
  bench::RaceSox(
      state, sox, "pitch 700", kSeconds,
      [&] {
        std::vector<float> data = noise;
        return RunKeyslide(k, data);
      },
      Report);
}
BENCHMARK(BM_KeyslideVsSoxPitch700)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WobbetDefaults(benchmark::State& state) {
  Wobbet w;
  const std::vector<float> noise = Noise(kRate);
  std::vector<float> left(noise.begin(), noise.begin() + kRate), right(noise.begin() + kRate, noise.end());
  RunWobbet(w, left, right);  // the rate
  bench::ResetAllocations();
  double cpu = 0.0;
  for (auto _ : state) cpu += RunWobbet(w, left, right);
  Report(state, cpu, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_WobbetDefaults)->Unit(benchmark::kMillisecond);

void BM_RateChanges(benchmark::State& state) {
  Keyslide k;
  Wobbet w;
  tw::keyslide::TPitchShiftParams p = k.State;
  p.Key = 1.0f;
  p.Quality = 1.0f;
  k.EntrySetData(&p, sizeof p);
  std::vector<float> data = Noise(kBlock), left(data.begin(), data.begin() + kBlock), right(data.begin() + kBlock, data.end());
  float* chans[2] = {left.data(), right.data()};
  k.EntryPostWaveData(data.data(), 44100, 2, kBlock);
  w.EntryPostWave(chans, 44100, 2, kBlock);
  bench::ResetAllocations();
  bench::CountAllocations(true);
  int block = 0;
  for (auto _ : state) {
    const int rate = (block++ / 64) % 2 == 0 ? 48000 : 44100;
    k.EntryPostWaveData(data.data(), rate, 2, kBlock);
    k.EntryPostWaveData(data.data(), rate, 1, kBlock);
    w.EntryPostWave(chans, rate, 2, kBlock);
    w.EntryPostWaveData(data.data(), rate, 2, kBlock);
    benchmark::DoNotOptimize(data.data());
  }
  bench::CountAllocations(false);
  state.counters["allocations"] = static_cast<double>(bench::Allocations());
  if (bench::Allocations() != 0) state.SkipWithError("an audio entry allocated");
}
BENCHMARK(BM_RateChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
