#pragma once
// What the built-in effects' benchmarks share (48 kHz, 256-frame blocks):
//
// EffectCase runs one type as the engine does, in place block after block
// on a seeded signal: an insertion effect on both channels of a stereo track
// (a state each), a system effect on one pair. Its counter "core%" is the
// share of one core the effect takes, in percent (100 = every frame's 20.8
// us; the table prints small values with SI prefixes: 2.5m is 0.0025 %).
//
// SoxCase times the same type against sox, both as whole processes on one
// seeded 60-s 48-kHz stereo float WAV (made once per run, removed at exit):
// effect_wav_run (beside this program) reading the WAV, running the type in
// 256-frame blocks and writing the WAV, against "sox in.wav out.wav
// <effects>"; each side's CPU time less that of its own pass-through run
// (effect_wav_run "none", sox without effects), the median of five runs
// each. Counters: "ours_s" and "sox_s" (CPU seconds for the minute),
// "ours_core%", "ratio" (ours / sox). The cases run once each.
//
// A family adds its cases in a file of its own in this folder, e.g.
//   using bench::EffectCase;  // the macro makes names of the routine's own
//   using bench::SoxCase;
//   BENCHMARK_CAPTURE(EffectCase, Compress_IE, tw::EffectSide::kInsert, 0x0300,
//                     std::vector<int32_t>{-60, 32, 10, 200, 0});
//   BENCHMARK_CAPTURE(SoxCase, Compress_IE_vs_sox, tw::EffectSide::kInsert, 0x0300,
//                     std::vector<int32_t>{-60, 32, 10, 200, 0},
//                     std::string("compand 0.01,0.2 -6,-6,0,-3 0 0"))->Iterations(1);
// (The sox case must run exactly once: ->Iterations(1).)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "effects/dsp/effect_codes.h"

namespace bench {

inline constexpr int32_t kEffectRate = 48000;
inline constexpr int32_t kEffectBlock = 256;

// count samples of seeded, irregular audio (noise, tones, bursts, silence)
// within +-1.
std::vector<float> SeededSignal(int64_t count, uint32_t seed);

void EffectCase(benchmark::State& st, tw::EffectSide side, int32_t code, std::vector<int32_t> params);
void SoxCase(benchmark::State& st, tw::EffectSide side, int32_t code, std::vector<int32_t> params,
             std::string soxEffects);

// The counter name := the share of one core, in percent, of cpuSeconds
// spent on st.iterations() x frames frames.
void ReportCoreShare(benchmark::State& st, const char* name, double cpuSeconds, double frames);

}  // namespace bench
