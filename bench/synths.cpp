// The analog synths as the program runs them: built libraries loaded through
// its plug-in host, 48 kHz, 256-frame blocks into two channels. The counter
// "core" is the share of one core the synth takes in real time (1 % = 208 ns
// a frame); "allocations" counts the allocations made inside PostWave and
// PostMIDIMessage, which must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/synthground/harness/synth_harness.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tw {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr double kFrameNs = 1e9 / kRate;

// The synth at 48 kHz, the count of allocations at 0; false (the benchmark
// skipped) when it did not load.
bool Start(benchmark::State& state, TSynthHarness& h) {
  gAllocations = 0;
  if (!h.Loaded()) {
    state.SkipWithError(h.Failure().c_str());
    return false;
  }
  // The counter sees the library's allocations: a long caption allocates.
  gCounting = true;
  h.Rec().SetText("a caption longer than any string kept without an allocation of its own");
  gCounting = false;
  if (gAllocations.exchange(0) == 0) {
    state.SkipWithError("the counting allocator does not see the library's allocations");
    return false;
  }
  h.SetRate(kRate);
  return true;
}

void ReportAllocations(benchmark::State& state) {
  state.counters["allocations"] = static_cast<double>(gAllocations.load());
  if (gAllocations.load() != 0) state.SkipWithError("PostWave or PostMIDIMessage allocated");
}

// Renders blocks for the benchmark's iterations, counting allocations.
void RenderBlocks(benchmark::State& state, TSynthHarness& h) {
  std::vector<float> left(kBlock), right(kBlock);
  float* chans[2] = {left.data(), right.data()};
  for (auto _ : state) {
    gCounting = true;
    h.PostWave(chans, 2, kBlock);
    gCounting = false;
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ReportAllocations(state);
}

void Send(TSynthHarness& h, uint32_t status, uint32_t d1, uint32_t d2) {
  gCounting = true;
  h.Midi(status, d1, d2);
  gCounting = false;
}

// Sixteen voices of Pelmor's default patch, held.
void BM_Pelmor16Voices(benchmark::State& state) {
  TSynthHarness h("Pelmor");
  if (!Start(state, h)) return;
  for (uint32_t k = 0; k < 16; ++k) Send(h, 0x90, 48 + k, 100);
  RenderBlocks(state, h);
}
BENCHMARK(BM_Pelmor16Voices)->Unit(benchmark::kMicrosecond);

// Quillet's voice with every unit on: both oscillators, AM, FM, filter with
// its LFOs, vibrato and warp LFOs running.
void BM_QuilletEveryUnit(benchmark::State& state) {
  TSynthHarness h("Quillet");
  if (!Start(state, h)) return;
  void* live = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&live, &size);
  analog::TAnalogSynthPatch p{};
  analog::ReadPatch(live, analog::kPatchSize, p);
  for (int i : {analog::kOsc2On, analog::kAmOn, analog::kFmOn, analog::kFilterOn}) p.Values[i] = 1;
  p.Values[analog::kResonanceLfo + 1] = 0.3f;
  uint8_t bytes[analog::kPatchSize];
  analog::WritePatch(p, bytes);
  h.Rec().SetData(bytes, analog::kPatchSize);
  Send(h, 0xB0, 1, 127);  // vibrato
  Send(h, 0xB0, 2, 127);  // warp LFOs
  Send(h, 0xD0, 64, 0);
  Send(h, 0x90, 60, 100);
  RenderBlocks(state, h);
}
BENCHMARK(BM_QuilletEveryUnit)->Unit(benchmark::kMicrosecond);

// A note-on, its note-off and a controller that recalculates, as the host
// sends them between blocks.
void BM_PelmorMidiMessages(benchmark::State& state) {
  TSynthHarness h("Pelmor");
  if (!Start(state, h)) return;
  std::vector<float> left(kBlock), right(kBlock);
  float* chans[2] = {left.data(), right.data()};
  uint32_t k = 0;
  for (auto _ : state) {
    Send(h, 0x90, 40 + k % 40, 100);
    Send(h, 0xB0, 74, k % 128);
    Send(h, 0x80, 40 + k % 40, 0);
    gCounting = true;
    h.PostWave(chans, 2, kBlock);
    gCounting = false;
    ++k;
  }
  ReportAllocations(state);
}
BENCHMARK(BM_PelmorMidiMessages)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
