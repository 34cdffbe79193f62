// Reading and writing a Standard MIDI File of a million events (16 chunks of
// notes, controllers and pitch bend, format 1), beside the same work done by
// the peers: mido (Python) and midicsv/csvmidi. The peers' times are wall
// times of their own work, measured inside the peer (mido) or around the
// program (midicsv, csvmidi).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_model.h"
#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"

namespace tw {
namespace {

constexpr int kTracks = 16;
constexpr int kFileEvents = 1000000;

std::string Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-bench-smf-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

// The song: per track notes (two file events each) and a controller after
// every fourth note, until the file holds a million events.
std::unique_ptr<Song> MakeSong() {
  auto song = std::make_unique<Song>();
  ResetSongToNew(*song);
  std::vector<EventPack> events;
  const int perTrack = kFileEvents / kTracks;
  for (int t = 0; t < kTracks; ++t) {
    int written = 0;
    for (int i = 0; written < perTrack; ++i) {
      const int tick = i * 120 + t;
      events.push_back({tick, 100, 100, 0x40640090u | uint32_t((36 + i % 48) << 8) | uint32_t(t % 16),
                        static_cast<int16_t>(3 + t), 0});
      written += 2;
      if (i % 4 == 3 && written < perTrack) {
        events.push_back({tick + 60, 0, 0, 0xB0u | uint32_t(t % 16) | 7u << 8 | uint32_t(i % 128) << 16,
                          static_cast<int16_t>(3 + t), 0});
        ++written;
      }
    }
  }
  song->InsertEvents(events, false);
  return song;
}

const std::string& SmfPath() {
  static const std::string path = [] {
    auto song = MakeSong();
    ByteWriter w;
    if (!WriteSmf(w, *song, 102, {})) std::abort();
    const std::string p = Folder() + "million.mid";
    if (!SaveFileAtomic(p, w.Data())) std::abort();
    return p;
  }();
  return path;
}

std::vector<uint8_t> SmfBytes() {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(SmfPath(), bytes)) std::abort();
  return bytes;
}

void BM_ImportSmf(benchmark::State& state) {
  const std::vector<uint8_t> bytes = SmfBytes();
  for (auto _ : state) {
    state.PauseTiming();
    auto song = std::make_unique<Song>();
    ResetSongToNew(*song);
    state.ResumeTiming();
    if (!ReadSmf(bytes, 1, *song, {})) state.SkipWithError("refused");
    benchmark::DoNotOptimize(song->GetEventCount());
    state.PauseTiming();
    song.reset();
    state.ResumeTiming();
  }
  state.counters["file_events"] = kFileEvents;
}
BENCHMARK(BM_ImportSmf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportSmf(benchmark::State& state) {
  auto song = std::make_unique<Song>();
  ResetSongToNew(*song);
  const std::vector<uint8_t> bytes = SmfBytes();
  if (!ReadSmf(bytes, 1, *song, {})) state.SkipWithError("refused");
  size_t written = 0;
  for (auto _ : state) {
    ByteWriter w;
    if (!WriteSmf(w, *song, 102, {})) state.SkipWithError("not written");
    written = w.Size();
    benchmark::DoNotOptimize(w.Data().data());
  }
  state.counters["song_events"] = song->GetEventCount();
  state.counters["file_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_ExportSmf)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs a command and returns what it prints.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// mido's own read and save times (seconds), measured in Python.
void MidoTimes(double& read, double& write) {
  const std::string out = Run(
      "/usr/bin/python3 -c \"import time, mido; t = time.perf_counter(); m = mido.MidiFile('" + SmfPath() +
      "'); r = time.perf_counter() - t; t = time.perf_counter(); m.save('" + Folder() +
      "mido.mid'); print(r, time.perf_counter() - t)\"");
  if (std::sscanf(out.c_str(), "%lf %lf", &read, &write) != 2) read = write = -1;
}

void BM_MidoRead(benchmark::State& state) {
  for (auto _ : state) {
    double read = 0, write = 0;
    MidoTimes(read, write);
    if (read < 0) state.SkipWithError("mido failed");
    state.SetIterationTime(read);
  }
}
BENCHMARK(BM_MidoRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MidoWrite(benchmark::State& state) {
  for (auto _ : state) {
    double read = 0, write = 0;
    MidoTimes(read, write);
    if (write < 0) state.SkipWithError("mido failed");
    state.SetIterationTime(write);
  }
}
BENCHMARK(BM_MidoWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double WallSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MidicsvRead(benchmark::State& state) {
  for (auto _ : state) {
    const double s = WallSeconds("midicsv '" + SmfPath() + "' '" + Folder() + "million.csv'");
    if (s < 0) state.SkipWithError("midicsv failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_MidicsvRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvmidiWrite(benchmark::State& state) {
  WallSeconds("midicsv '" + SmfPath() + "' '" + Folder() + "million.csv'");
  for (auto _ : state) {
    const double s = WallSeconds("csvmidi '" + Folder() + "million.csv' '" + Folder() + "csvmidi.mid'");
    if (s < 0) state.SkipWithError("csvmidi failed");
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_CsvmidiWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
