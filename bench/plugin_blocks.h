#pragma once
// What the plug-in benchmarks share: interleaved frames through a module's
// PostWaveData in blocks, timed in the thread's CPU seconds with the
// allocations counted, and the counters that report such a run. Include it
// in one source of a program only: it brings the counting allocator.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/counting_allocator.h"
#include "bench/cpu_time.h"

namespace bench {

// The interleaved stereo frames of data through m's PostWaveData in blocks
// of block frames at rate; the CPU seconds it took, allocations counted.
template <class M>
double RunInterleavedBlocks(M& m, std::vector<float>& data, int rate, int block) {
  const int frames = static_cast<int>(data.size() / 2);
  CountAllocations(true);
  const double start = ThreadCpuSeconds();
  for (int i = 0; i + block <= frames; i += block) m.EntryPostWaveData(data.data() + 2 * i, rate, 2, block);
  const double used = ThreadCpuSeconds() - start;
  CountAllocations(false);
  return used;
}

// "core%", the share of one core cpuSeconds took for audioSeconds of audio,
// and the allocations counted; an allocation fails the run.
inline void Report(benchmark::State& state, double cpuSeconds, double audioSeconds) {
  state.counters["core%"] = 100.0 * cpuSeconds / audioSeconds;
  state.counters["allocations"] = static_cast<double>(Allocations());
  if (Allocations() != 0) state.SkipWithError("an audio entry allocated");
}

}  // namespace bench
