#pragma once
// What the peer comparisons of the benchmarks share, so that both sides of a
// comparison are timed the same way:
// - the benchmark program pins itself to the CPUs named by TW_BENCH_CPUS
//   ("3", "2,3"; default the last CPU it may use), and every process it starts
//   inherits the pinning;
// - a whole-process run is timed from its start to its end (wall clock), with
//   its CPU time and page faults from wait4;
// - SideBySide runs every side of a comparison in turn, `rounds` times (the
//   order turning each round), and reports each side's median and the ratios
//   to the first side, with the load average of the machine;
// - a scratch folder takes the fixtures and outputs and is removed, with
//   everything in it, when the program ends.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tw::bench {

inline std::string PinnedCpus() {
  static const std::string cpus = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string named;
    if (const char* env = std::getenv("TW_BENCH_CPUS"); env != nullptr && *env != '\0') named = env;
    if (named.empty()) {
      for (int c = CPU_SETSIZE - 1; c >= 0; --c) {
        if (CPU_ISSET(c, &allowed)) {
          named = std::to_string(c);
          break;
        }
      }
    }
    size_t at = 0;
    while (at < named.size()) {
      const size_t comma = named.find(',', at);
      CPU_SET(std::atoi(named.substr(at, comma - at).c_str()), &set);
      at = comma == std::string::npos ? named.size() : comma + 1;
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) return std::string("unpinned");
    return named;
  }();
  return cpus;
}

// The one-minute load average.
inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern + "/";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct ProcessRun {
  bool ok = false;
  double wallMs = 0;
  double cpuMs = 0;  // user + system
  long minorFaults = 0;
  long majorFaults = 0;
};

// Runs a program (found on PATH) with its output thrown away.
inline ProcessRun RunProcess(const std::vector<std::string>& args) {
  PinnedCpus();
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  run.minorFaults = usage.ru_minflt;
  run.majorFaults = usage.ru_majflt;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Page faults of this process so far.
inline long OwnPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// One side of a comparison: a name for the counters and one timed run
// (false when it failed). The first side is ours; the others are the peers.
struct Side {
  std::string name;
  std::function<bool(double& ms, long& faults)> run;
};

inline int Rounds(int fallback) {
  const char* env = std::getenv("TW_BENCH_ROUNDS");
  const int n = env != nullptr ? std::atoi(env) : 0;
  return n > 0 ? n : fallback;
}

// Runs the sides in turn, `rounds` times, and reports per side the median
// time (<name>_ms) and faults (<name>_faults), and per peer the ratio
// <peer>_over_<first> of the medians; the iteration's time is the first
// side's median. Use with UseManualTime() and Iterations(1).
inline void SideBySide(benchmark::State& state, const std::vector<Side>& sides, int rounds,
                       const std::string& what = "") {
  std::vector<std::vector<double>> ms(sides.size()), faults(sides.size());
  const double loadBefore = LoadAverage();
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      for (size_t k = 0; k < sides.size(); ++k) {
        const size_t s = (k + static_cast<size_t>(r)) % sides.size();
        double t = 0;
        long f = 0;
        if (!sides[s].run(t, f)) {
          state.SkipWithError((sides[s].name + " failed").c_str());
          return;
        }
        ms[s].push_back(t);
        faults[s].push_back(static_cast<double>(f));
      }
    }
    state.SetIterationTime(Median(ms[0]) / 1e3);
  }
  for (size_t s = 0; s < sides.size(); ++s) {
    state.counters[sides[s].name + "_ms"] = Median(ms[s]);
    state.counters[sides[s].name + "_faults"] = Median(faults[s]);
    if (s > 0) state.counters[sides[s].name + "_over_" + sides[0].name] = Median(ms[s]) / Median(ms[0]);
  }
  state.counters["load"] = (loadBefore + LoadAverage()) / 2;
  state.SetLabel((what.empty() ? "" : what + ", ") + "cpus " + PinnedCpus() + ", " + std::to_string(rounds) +
                 " rounds");
}

// A side that runs a program as a whole process.
inline Side ProcessSide(std::string name, std::vector<std::string> args) {
  return {std::move(name), [args = std::move(args)](double& ms, long& faults) {
            const ProcessRun run = RunProcess(args);
            ms = run.wallMs;
            faults = run.minorFaults + run.majorFaults;
            return run.ok;
          }};
}

// The folder of this program (the benchmark programs and their helpers sit
// together).
inline std::string ProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

}  // namespace tw::bench
