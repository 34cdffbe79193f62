// The bitmap-faced effects (Levelward, Triclamp, Echoloom, Crestgrit) at
// 48 kHz in 256-frame blocks, each library's module started as loading the
// library starts it and driven through its audio entry. The counter "core"
// is the share of one core the effect takes in real time, in percent;
// "allocations" counts the allocations inside the audio entry once primed
// (it must read 0).
//
// The peers: sox's compand (Levelward), mcompand with the same crossovers
// (Triclamp) and echo with the same delays and levels (Echoloom: six taps,
// as many delays as sox's echo takes), on the
// same seeded minute of stereo noise. Both sides are timed alike, as CPU
// time over that minute: ours in blocks through the audio entry, sox's as
// the CPU time of a run with the effect less that of a run without it (so
// reading and writing the files are not counted). Levelward is also timed
// against compand with both sides whole processes, each less its own
// pass-through run (BM_LevelwardVsSoxCompandWholeProcess). Everything
// written goes to a fresh temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bitmap_face_cases.h"
#include "bench/counting_allocator.h"
#include "bench/cpu_time.h"
#include "bench/peer_runs.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/effects/Crestgrit/module/crestgrit_module.h"
#include "plugins/effects/Echoloom/module/echoloom_module.h"
#include "plugins/effects/Levelward/module/levelward_module.h"
#include "plugins/effects/Triclamp/module/triclamp_module.h"

namespace tw {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr int kSeconds = 60;

// A minute of seeded noise with a slow level swell, interleaved.
const std::vector<float>& Minute(int channels) {
  static std::vector<float> cache[17];
  std::vector<float>& v = cache[channels];
  if (v.empty()) {
    std::mt19937 gen(20261214u + static_cast<unsigned>(channels));
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    v.resize(static_cast<size_t>(kRate) * kSeconds * channels);
    for (size_t i = 0; i < v.size(); ++i) {
      const double t = static_cast<double>(i / static_cast<size_t>(channels)) / kRate;
      v[i] = d(gen) * static_cast<float>(0.05 + 0.9 * (0.5 + 0.5 * std::sin(t * 1.3)));
    }
  }
  return v;
}

// Runs the module's audio entry over the minute in blocks; the share of a
// core, and allocations counted while inside the entry.
template <class M>
void RunMinute(benchmark::State& state, M& module, int channels) {
  const std::vector<float>& in = Minute(channels);
  std::vector<float> work(in.size());
  const int frames = kRate * kSeconds;
  // Primed: the rate and the layout are taken before anything is counted.
  module.EntryPostWaveData(work.data(), kRate, channels, kBlock);
  ::bench::ResetAllocations();
  double cpu = 0.0;
  for (auto _ : state) {
    work = in;
    const double start = ::bench::ThreadCpuSeconds();
    ::bench::CountAllocations(true);
    for (int f = 0; f + kBlock <= frames; f += kBlock)
      module.EntryPostWaveData(work.data() + static_cast<size_t>(f) * channels, kRate, channels, kBlock);
    ::bench::CountAllocations(false);
    cpu += ::bench::ThreadCpuSeconds() - start;
    benchmark::DoNotOptimize(work.data());
  }
  state.counters["core"] = 100.0 * cpu / (static_cast<double>(state.iterations()) * kSeconds);
  state.counters["allocations"] = static_cast<double>(::bench::Allocations());
  if (::bench::Allocations() != 0) state.SkipWithError("the audio entry allocated");
}

template <class M>
struct Started {
  Started() {
    vcl::testkit::EnsureApplication();
    module.StartUp(nullptr, nullptr);
  }
  ~Started() { module.EntryDestroy(); }
  M module;
};

// ---- ours

void BM_Levelward(benchmark::State& state) {
  Started<levelward::TLevelwardModule> s;
  levelward::TDynamicsParams p = bench::LevelwardAllStages();  // -20 dB, 4:1, knee 6 dB
  s.module.EntrySetData(&p, sizeof p);
  s.module.EntryShow();  // the meters are measured too
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_Levelward)->Unit(benchmark::kMillisecond)->Iterations(3);

// The compressor alone: one stage, as sox's compand is one curve.
void BM_LevelwardCompressorOnly(benchmark::State& state) {
  Started<levelward::TLevelwardModule> s;
  levelward::TDynamicsParams p = levelward::DefaultDynamicsParams();
  p.CompOn = 1;
  p.K[levelward::kCompThreshold] = 1.0f - 20.0f / 60.0f;
  p.K[levelward::kCompRatio] = std::sqrt(3.0f / 15.0f);
  p.K[levelward::kCompKnee] = 0.25f;
  s.module.EntrySetData(&p, sizeof p);
  s.module.EntryShow();
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_LevelwardCompressorOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Triclamp(benchmark::State& state) {
  Started<triclamp::TTriclampModule> s;
  triclamp::TMultibandCompParams p = triclamp::DefaultMultibandCompParams();
  for (int32_t& t : p.Threshold) t = -300;
  s.module.EntrySetData(&p, sizeof p);
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_Triclamp)->Unit(benchmark::kMillisecond)->Iterations(3);

echoloom::TTapDelayParams EchoParams(int taps) {
  echoloom::TTapDelayParams p = echoloom::DefaultTapDelayParams();
  p.LoopTime = 300;
  p.Feedback = 0;
  p.TapCount = taps;
  for (int t = 0; t < taps; ++t) p.Taps[t] = {(t + 1) * 65536 / (taps + 1), 80 - 2 * t};
  return p;
}

void BM_Echoloom8Taps(benchmark::State& state) {
  Started<echoloom::TEcholoomModule> s;
  echoloom::TTapDelayParams p = EchoParams(8);
  s.module.EntrySetData(&p, sizeof p);
  s.module.EntryPostWaveData(nullptr, kRate, 2, 0);  // the slot's priming call
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_Echoloom8Taps)->Unit(benchmark::kMillisecond)->Iterations(3);

// Six taps: sox's echo takes at most six delays, so this is its match.
void BM_Echoloom6Taps(benchmark::State& state) {
  Started<echoloom::TEcholoomModule> s;
  echoloom::TTapDelayParams p = EchoParams(6);
  s.module.EntrySetData(&p, sizeof p);
  s.module.EntryPostWaveData(nullptr, kRate, 2, 0);
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_Echoloom6Taps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Echoloom32TapsOn16Channels(benchmark::State& state) {
  Started<echoloom::TEcholoomModule> s;
  echoloom::TTapDelayParams p = EchoParams(32);
  s.module.EntrySetData(&p, sizeof p);
  s.module.EntryPostWaveData(nullptr, kRate, 16, 0);
  RunMinute(state, s.module, 16);
}
BENCHMARK(BM_Echoloom32TapsOn16Channels)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Crestgrit(benchmark::State& state) {
  Started<crestgrit::TCrestgritModule> s;
  crestgrit::TPeakLimiterParams p = crestgrit::DefaultPeakLimiterParams();
  p.Input = 60;  // +6 dB into the curve
  p.Speed = 50;
  s.module.EntrySetData(&p, sizeof p);
  RunMinute(state, s.module, 2);
}
BENCHMARK(BM_Crestgrit)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- sox

// A temporary folder with the minute as raw floats; removed at the end.
class SoxScratch {
 public:
  SoxScratch() {
    char pattern[] = "/tmp/tonwerk-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) folder_ = pattern;
    input_ = folder_ + "/in.f32";
    const std::vector<float>& v = Minute(2);
    if (FILE* f = std::fopen(input_.c_str(), "wb")) {
      ok_ = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
      ok_ = std::fclose(f) == 0 && ok_;
    }
  }
  ~SoxScratch() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool Ok() const { return ok_; }
  // The CPU time (user + system) of one sox run with the effect's words.
  double Run(const std::vector<std::string>& effect) const {
    std::vector<std::string> args = {"sox", "-q", "-V1", "-t", "f32", "-r", "48000", "-c", "2", input_,
                                      "-t",    "f32", folder_ + "/out.f32"};
    args.insert(args.end(), effect.begin(), effect.end());
    return ::bench::ChildCpuSeconds(args);
  }

 private:
  std::string folder_;
  std::string input_;
  bool ok_ = false;
};

void SoxMinute(benchmark::State& state, const std::vector<std::string>& effect) {
  SoxScratch scratch;
  if (!scratch.Ok()) {
    state.SkipWithError("cannot write the minute to a temporary folder");
    return;
  }
  double cpu = 0.0;
  for (auto _ : state) {
    const double with = scratch.Run(effect);
    const double without = scratch.Run({});
    if (with < 0.0 || without < 0.0) {
      state.SkipWithError("sox failed");
      return;
    }
    cpu += std::max(0.0, with - without);
  }
  state.counters["core"] = 100.0 * cpu / (static_cast<double>(state.iterations()) * kSeconds);
}

// The same curve as BM_Levelward (gate at -60, expander 2:1 below -40,
// compressor 4:1 above -20 with a 6 dB knee), attack and release as its
// defaults.
const std::vector<std::string> kSoxCompand = {"compand", "0.05,1.25", "6:-100,-160,-60,-120,-40,-40,-20,-20,0,-15",
                                               "0", "-90", "0"};

void BM_SoxCompand(benchmark::State& state) { SoxMinute(state, kSoxCompand); }
BENCHMARK(BM_SoxCompand)->Unit(benchmark::kMillisecond)->Iterations(3);

// Levelward (all stages, as BM_Levelward) against sox's compand with both
// sides whole processes on the same file of the minute: CPU time (user +
// system, from wait4) of bench_bitmap_face_run "levelward" less that of its
// "none" run (which reads, sets the module up and writes alike), against
// sox with compand less sox without it. Each of the four runs the median of
// TW_BENCH_ROUNDS (5) rounds, the order turning each round, pinned to the
// CPUs TW_BENCH_CPUS names. Counters: the share of a core each side's
// effect takes ("ours_core", "sox_core", percent) and "ratio" (ours / sox).
void BM_LevelwardVsSoxCompandWholeProcess(benchmark::State& state) {
  bench::ScratchFolder scratch;
  const std::string in = scratch.Path() + "in.f32", out = scratch.Path() + "out.f32";
  {
    const std::vector<float>& v = Minute(2);
    FILE* f = std::fopen(in.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
    if (f == nullptr || std::fclose(f) != 0 || !ok) {
      state.SkipWithError("cannot write the minute to a temporary folder");
      return;
    }
  }
  const std::string runner = bench::ProgramFolder() + "bench_bitmap_face_run";
  const std::vector<std::string> sox = {"sox", "-q", "-V1", "-t", "f32", "-r", "48000", "-c", "2", in, "-t", "f32", out};
  std::vector<std::string> compand = sox;
  compand.insert(compand.end(), kSoxCompand.begin(), kSoxCompand.end());
  const std::vector<std::vector<std::string>> runs = {
      {runner, "levelward", in, out}, {runner, "none", in, out}, compand, sox};
  const int rounds = bench::Rounds(5);
  std::vector<std::vector<double>> cpu(runs.size());
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      for (size_t k = 0; k < runs.size(); ++k) {
        const size_t s = (k + static_cast<size_t>(r)) % runs.size();
        const bench::ProcessRun run = bench::RunProcess(runs[s]);
        if (!run.ok) {
          state.SkipWithError((runs[s][0] + " " + runs[s][1] + " failed").c_str());
          return;
        }
        cpu[s].push_back(run.cpuMs);
      }
    }
  }
  const double ours = bench::Median(cpu[0]) - bench::Median(cpu[1]);
  const double theirs = bench::Median(cpu[2]) - bench::Median(cpu[3]);
  state.counters["ours_core"] = 100.0 * ours / 1e3 / kSeconds;
  state.counters["sox_core"] = 100.0 * theirs / 1e3 / kSeconds;
  state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
  state.SetLabel("cpus " + bench::PinnedCpus() + ", " + std::to_string(rounds) + " rounds, load " +
                 std::to_string(bench::LoadAverage()));
}
BENCHMARK(BM_LevelwardVsSoxCompandWholeProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

// Three bands split at 400 and 4000 Hz, each 2:1 above -30 dB, attack 0.1 s,
// release 0.5 s.
void BM_SoxMcompand(benchmark::State& state) {
  const std::string band = "0.1,0.5 6:-30,-30,0,-15";
  SoxMinute(state, {"mcompand", band, "400", band, "4000", band});
}
BENCHMARK(BM_SoxMcompand)->Unit(benchmark::kMillisecond)->Iterations(3);

// Echoes at the taps' delays and levels (sox's echo takes six at most).
void BM_SoxEcho6(benchmark::State& state) {
  std::vector<std::string> e = {"echo", "1", "1"};
  for (int t = 0; t < 6; ++t) {
    e.push_back(std::to_string(300.0 * (t + 1) / 7.0));
    e.push_back(std::to_string((80 - 2 * t) / 100.0));
  }
  SoxMinute(state, e);
}
BENCHMARK(BM_SoxEcho6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
