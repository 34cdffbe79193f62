#pragma once
// sox timed as our effects are: a benchmark against sox hands both sides the
// same seeded samples and takes the CPU time of the effect alone. Ours is
// the thread's CPU time over the blocks; sox's the CPU time of
// "sox in.f32 out.f32 <effects>" in a child, less that of the same command
// without the effects (reading, converting and writing cost sox the same
// either way), the better of three runs each. The files go to a fresh
// temporary folder that is removed with the object.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cpu_time.h"

namespace bench {

class TSoxRun {
 public:
  // The interleaved samples sox reads, at a rate, of a channel count.
  TSoxRun(const std::vector<float>& data, int rate, int channels) : rate_(rate), channels_(channels) {
    char pattern[] = "/tmp/tw_sox_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder_ = made != nullptr ? made : "";
    if (!folder_.empty())
      std::ofstream(In(), std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(float)));
  }
  ~TSoxRun() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  TSoxRun(const TSoxRun&) = delete;
  TSoxRun& operator=(const TSoxRun&) = delete;

  bool Ready() const { return !folder_.empty(); }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  std::string In() const { return File("in.f32"); }

  // The CPU seconds of "sox in out effects" less those of the plain copy;
  // negative when sox failed.
  double EffectSeconds(const std::string& effects) const {
    const double with = Best(effects), plain = Best("");
    return with < 0.0 || plain < 0.0 ? -1.0 : with - plain;
  }

 private:
  double Best(const std::string& effects) const {
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
      const double t = Once(effects);
      if (t < 0.0) return -1.0;
      if (best < 0.0 || t < best) best = t;
    }
    return best;
  }
  // One run of sox in a child; its user and system CPU seconds.
  double Once(const std::string& effects) const {
    const std::string command = "exec sox -V1 -t f32 -r " + std::to_string(rate_) + " -c " + std::to_string(channels_) +
                                " '" + In() + "' -t f32 '" + File("out.f32") + "' " + effects;
    return ChildCpuSeconds({"/bin/sh", "-c", command});
  }

  int rate_;
  int channels_;
  std::string folder_;
};

// Each iteration runs ours (our effect over the samples, giving its CPU
// seconds) and sox with the effects over the same samples, audioSeconds of
// audio each. report(state, our seconds, audio seconds) sets our counters;
// "sox core%" is sox's share of one core and "ratio" ours to sox's.
template <class Ours, class Report>
void RaceSox(benchmark::State& state, const TSoxRun& sox, const std::string& effects, double audioSeconds, Ours ours,
             Report report) {
  double our = 0.0, their = 0.0;
  for (auto _ : state) {
    our += ours();
    const double s = sox.EffectSeconds(effects);
    if (s <= 0.0) {
      state.SkipWithError("sox failed");
      return;
    }
    their += s;
  }
  const double audio = audioSeconds * static_cast<double>(state.iterations());
  report(state, our, audio);
  state.counters["sox core%"] = 100.0 * their / audio;
  state.counters["ratio"] = our / their;
}

}  // namespace bench
