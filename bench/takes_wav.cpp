// WAV import and export of a 10-minute stereo 24-bit file (48 kHz, 173 MB of
// noise made by make_wav_fixture.py beside this file, seed 21), beside sox:
// - BM_ImportVsSox: bench_takes_tool importing the file into two takes,
//   against sox splitting it into two mono files (two runs, one per channel:
//   "sox IN L.wav remix 1", "sox IN R.wav remix 2");
// - BM_ExportVsSox: bench_takes_tool exporting the two takes as one stereo
//   WAV (through the program's safe save, which syncs the file to the disk),
//   against sox joining the two mono files ("sox -M L.wav R.wav OUT.wav").
// Every side is a whole process pinned to the same CPUs, several rounds side
// by side and the medians (peer_runs.h). What a side writes is removed after
// each run; the fixtures and the scratch folder at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_runs.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

const bench::ScratchFolder& Scratch() {
  static const bench::ScratchFolder folder;
  return folder;
}

std::string Tool() { return bench::ProgramFolder() + "bench_takes_tool"; }
std::string Path(const std::string& name) { return Scratch().Path() + name; }

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "could not make %s\n", what);
  std::abort();
}

// The fixture and, made from it once, the two takes and sox's two mono files.
void MakeFixtures() {
  static bool made = false;
  if (made) return;
  made = true;
  Require(bench::RunProcess({"/usr/bin/python3", TW_BENCH_SOURCE_DIR "/make_wav_fixture.py", Path("in.wav"),
                             "--channels", "2", "--format", "pcm24", "--rate", "48000", "--seed", "21"})
              .ok,
          "the fixture");
  fs::create_directory(Path("takes"));
  Require(bench::RunProcess({Tool(), "import", Path("in.wav"), Path("takes")}).ok, "the takes");
  Require(bench::RunProcess({"sox", Path("in.wav"), Path("left.wav"), "remix", "1"}).ok, "the left file");
  Require(bench::RunProcess({"sox", Path("in.wav"), Path("right.wav"), "remix", "2"}).ok, "the right file");
}

// A side of whole processes run one after the other; what they write is
// removed after the run, outside the time.
bench::Side Processes(std::string name, std::vector<std::vector<std::string>> runs, std::vector<std::string> outputs) {
  return {std::move(name), [runs = std::move(runs), outputs = std::move(outputs)](double& ms, long& faults) {
            ms = 0;
            faults = 0;
            bool ok = true;
            for (const auto& args : runs) {
              const bench::ProcessRun run = bench::RunProcess(args);
              ms += run.wallMs;
              faults += run.minorFaults + run.majorFaults;
              ok = ok && run.ok;
            }
            std::error_code ec;
            for (const std::string& out : outputs) {
              if (fs::is_directory(out, ec)) {
                for (const auto& e : fs::directory_iterator(out, ec)) fs::remove(e.path(), ec);
              } else {
                fs::remove(out, ec);
              }
            }
            return ok;
          }};
}

void BM_ImportVsSox(benchmark::State& state) {
  MakeFixtures();
  fs::create_directory(Path("imported"));
  bench::SideBySide(state,
                    {Processes("tonwerk", {{Tool(), "import", Path("in.wav"), Path("imported")}}, {Path("imported")}),
                     Processes("sox",
                               {{"sox", Path("in.wav"), Path("l.wav"), "remix", "1"},
                                {"sox", Path("in.wav"), Path("r.wav"), "remix", "2"}},
                               {Path("l.wav"), Path("r.wav")})},
                    bench::Rounds(5), "10 min stereo 24-bit, 48 kHz");
}
BENCHMARK(BM_ImportVsSox)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportVsSox(benchmark::State& state) {
  MakeFixtures();
  bench::SideBySide(
      state,
      {Processes("tonwerk", {{Tool(), "export", Path("out.wav"), Path("takes/WAVE0.WAF"), Path("takes/WAVE1.WAF")}},
                 {Path("out.wav")}),
       Processes("sox", {{"sox", "-M", Path("left.wav"), Path("right.wav"), Path("joined.wav")}}, {Path("joined.wav")})},
      bench::Rounds(5), "10 min stereo 24-bit, 48 kHz");
}
BENCHMARK(BM_ExportVsSox)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
