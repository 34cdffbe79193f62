// Plexhost's own cost per audio block around a VST whose processReplacing
// does nothing: 48 kHz stereo, 256-frame blocks (5.33 ms each). The goal is at
// most 0.02 % of one core per channel ("core_percent_per_channel"), about
// 1.07 us per channel and block. A counting allocator checks that the blocks,
// MIDI included, allocate nothing ("allocations" must read 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "plugins/vsthost/plexhost.h"

namespace {

std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace

// The replacements pair malloc with free throughout.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 256;
constexpr int kChannels = 2;

// Argument: MIDI messages queued before every block.
void BM_PlexhostBlock(benchmark::State& state) {
  tw::TPlexhost host;
  if (!host.LoadPlugin(TW_FAKE_VST_DIR "FakeEmpty.so")) {
    state.SkipWithError("FakeEmpty.so did not load");
    return;
  }
  host.SetWet(true);
  std::vector<float> left(kFrames), right(kFrames);
  for (int i = 0; i < kFrames; ++i) left[i] = right[i] = 0.5f * std::sin(0.0576f * i);
  float* channels[kChannels] = {left.data(), right.data()};
  host.PostWave(channels, kRate, kChannels, kFrames);  // tells the VST the rate and size once

  const auto messages = static_cast<int>(state.range(0));
  const long before = gAllocations.load();
  for (auto _ : state) {
    for (int m = 0; m < messages; ++m) {
      host.PostMIDIMessage(0x90u | (m & 127) << 8 | (m & 1) * 100 << 16);
    }
    host.PostWave(channels, kRate, kChannels, kFrames);
    benchmark::ClobberMemory();
  }
  const long made = gAllocations.load() - before;
  state.counters["allocations"] = static_cast<double>(made);
  // Elapsed time over the audio time the blocks stand for, per channel, in percent.
  const double audioSeconds = static_cast<double>(kFrames) / kRate;
  state.counters["core_percent_per_channel"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * audioSeconds * kChannels / 100.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (made != 0) state.SkipWithError("a block allocated");
  host.Destroy();
}
BENCHMARK(BM_PlexhostBlock)->Arg(0)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
