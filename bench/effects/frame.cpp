// The slot engine's own cost: a call on a type without an arm (its whole
// frame: the checks and, through the runtime, the context it reads) and the
// system side's pair loop with an odd channel. The harness against sox on a
// type without an arm shows what both processes cost beside the effect
// (about 0 on our side).
#include <vector>

#include "audio/mix_records.h"
#include "bench/effects/effect_bench.h"
#include "effects/effect_states.h"

using bench::EffectCase;
using bench::SoxCase;

namespace {

constexpr int32_t kNameOnly = 0x2800;

tw::TEffectSlot Slot(int32_t code) {
  tw::TEffectSlot s;
  s.On = 1;
  s.EffectType = code;
  return s;
}

struct Runtime {
  explicit Runtime(int channels) {
    engine.ASampleRate.store(bench::kEffectRate);
    engine.EngineBufSamples.store(2 * bench::kEffectBlock);
    engine.OutChannelCount.store(channels);
    for (int c = 0; c < 8; ++c) {
      bufs.push_back(bench::SeededSignal(bench::kEffectBlock, static_cast<uint32_t>(c + 1)));
      chans.push_back(bufs.back().data());
    }
  }
  tw::EngineShared engine;
  tw::EffectStates states{engine};
  std::vector<std::vector<float>> bufs;
  std::vector<float*> chans;
};

// One call on one channel, per call.
void FrameNameOnlyIE(benchmark::State& st) {
  Runtime r(2);
  r.states.SetupIE(0, 0, Slot(kNameOnly));
  for (auto _ : st) {
    bool running = true, produced = true;
    r.states.ProcessIEBlock(0, 0, r.chans[0], 0, bench::kEffectBlock - 1, running, produced, false);
    benchmark::DoNotOptimize(running);
  }
  r.states.FreeAll();
}
BENCHMARK(FrameNameOnlyIE);

// A bus slot of `channels` channels, one call running every pair.
void FrameNameOnlySE(benchmark::State& st) {
  const int channels = static_cast<int>(st.range(0));
  Runtime r(channels);
  for (int p = 0; p < (channels + 1) / 2; ++p) r.states.SetupSE(0, 0, Slot(kNameOnly), p);
  for (auto _ : st) r.states.ProcessSESlot(0, 0, r.chans.data(), channels, 0, bench::kEffectBlock - 1);
  r.states.FreeAll();
}
BENCHMARK(FrameNameOnlySE)->Arg(2)->Arg(7);

BENCHMARK_CAPTURE(EffectCase, NameOnly_IE, tw::EffectSide::kInsert, kNameOnly, std::vector<int32_t>{});
BENCHMARK_CAPTURE(SoxCase, NameOnly_IE_vs_sox_vol1, tw::EffectSide::kInsert, kNameOnly,
                  std::vector<int32_t>{}, std::string("vol 1"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
