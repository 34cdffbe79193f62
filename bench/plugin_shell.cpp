// Gains keep the samples' size, so no denormal numbers slow the loops.
// The plug-in shell's cost on the audio side, at 48 kHz in 256-frame blocks
// (187.5 calls a second): the null effect's gain DSP alone, and through
// PostWave and PostWaveData with two channels. "core%" is the share of one
// core, in percent, that the call takes at that pace (the library prints it
// with a unit prefix: "4.4m" is 0.0044 %); the shell's own part is the
// difference to the gain alone. And the sample buffer's whole-buffer loops (items per
// second are samples per second).
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/common/effectlib/effectlib.h"
#include "tests/audio/plugins/null_effect.h"

namespace {

constexpr int kFrames = 256;
constexpr double kCallsPerSecond = 48000.0 / kFrames;

// The share of one core, in percent, of a call made kCallsPerSecond times a second.
benchmark::Counter CorePercent() {
  return benchmark::Counter(1.0 / (kCallsPerSecond * 100.0),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

class Headless : public twtest::NullModule {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

struct Loaded {
  Loaded() {
    module.StartUp(nullptr, nullptr);
    twtest::TNullState s{1.0f, 0, 1, {0, 0, 0}};  // samples keep their size
    module.EntrySetData(&s, sizeof s);
    float* none[2] = {nullptr, nullptr};
    module.EntryPostWave(none, 48000, 2, 0);  // the rate
  }
  Headless module;
};

void BM_GainDspAlone(benchmark::State& state) {
  std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.5f);
  tw::plug::TWavBuffer ch[2];
  for (auto _ : state) {
    ch[0].Attach(left.data(), kFrames);
    ch[1].Attach(right.data(), kFrames);
    for (auto& c : ch) c.Scale(1.0f);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  state.counters["core%"] = CorePercent();
}
BENCHMARK(BM_GainDspAlone);

void BM_PostWaveTwoChannels(benchmark::State& state) {
  Loaded l;
  std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.5f);
  float* chans[2] = {left.data(), right.data()};
  for (auto _ : state) {
    l.module.EntryPostWave(chans, 48000, 2, kFrames);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["core%"] = CorePercent();
}
BENCHMARK(BM_PostWaveTwoChannels);

void BM_PostWaveDataTwoChannels(benchmark::State& state) {
  Loaded l;
  std::vector<float> inter(2 * kFrames, 0.5f);
  for (auto _ : state) {
    l.module.EntryPostWaveData(inter.data(), 48000, 2, kFrames);
    benchmark::DoNotOptimize(inter.data());
  }
  state.counters["core%"] = CorePercent();
}
BENCHMARK(BM_PostWaveDataTwoChannels);

// ---- the sample buffer ------------------------------------------------------------

enum Op { kAdd, kAddScaled, kMix, kScale };

void BM_WavBuffer(benchmark::State& state) {
  const Op op = static_cast<Op>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  tw::plug::TWavBuffer a, b;
  a.SetLength(n);
  b.SetLength(n);
  for (int i = 0; i < n; ++i) {
    a[i] = 0.001f * static_cast<float>(i % 100);
    b[i] = -0.002f * static_cast<float>(i % 50);
  }
  for (auto _ : state) {
    switch (op) {
      case kAdd: a.Add(b); break;
      case kAddScaled: a.AddScaled(b, 0.5f); break;
      case kMix: a.Mix(b, 0.5f, 0.25f); break;
      case kScale: a.Scale(-1.0f); break;
    }
    benchmark::DoNotOptimize(a.Data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WavBuffer)
    ->ArgNames({"op", "n"})
    ->ArgsProduct({{kAdd, kAddScaled, kMix, kScale}, {256, 4096}});

}  // namespace

BENCHMARK_MAIN();
