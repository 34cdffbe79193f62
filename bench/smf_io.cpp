// Reading and writing Standard MIDI Files of irregular, mixed content, beside
// the peers. The files are made by make_smf_fixture.py (beside this file,
// seed 20): format 1, a conductor chunk with 50 tempo changes and 16 music
// chunks of overlapping notes, keys struck again while they sound,
// controllers, pitch bend, pressure, program changes, SysEx and text, at
// irregular delta-times with running status; 10 thousand to 4 million events.
//
// Peer comparisons, every side a whole process pinned to the same CPUs,
// several rounds side by side and the medians (peer_runs.h):
// - BM_ReadVsPeers: bench_smf_tool reading the file into a song; midicsv
//   converting it to text, written to /dev/null and (as it is used) to a
//   file; mido loading it.
// - BM_ExportVsPeers: bench_smf_tool loading the song from a sequence file
//   and writing it as an SMF; csvmidi reading midicsv's text of the same file
//   and writing it as an SMF.
// In-process, for the cost per event and the page faults of one read:
// BM_ReadSmf, BM_WriteSmf, and BM_WriteSmfRegular on a song of regular ticks.
// Everything written goes to a temporary folder that is removed at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/peer_runs.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_model.h"
#include "platform/os/byte_io.h"

namespace tw {
namespace {

using bench::ProcessSide;

constexpr int kSeed = 20;
constexpr const char* kPython = "/usr/bin/python3";

const bench::ScratchFolder& Scratch() {
  static const bench::ScratchFolder folder;
  return folder;
}

// A file made once per run and kept in the scratch folder.
const std::string& Made(const std::string& name, const std::vector<std::string>& command) {
  static std::map<std::string, std::string> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = Scratch().Path() + name;
  std::vector<std::string> args = command;
  for (std::string& a : args) {
    if (a == "@") a = path;
  }
  if (!bench::RunProcess(args).ok) {
    std::fprintf(stderr, "could not make %s\n", path.c_str());
    std::abort();
  }
  return made.emplace(name, path).first->second;
}

const std::string& Fixture(int64_t events) {
  return Made("irregular_" + std::to_string(events) + ".mid",
              {kPython, TW_BENCH_SOURCE_DIR "/make_smf_fixture.py", "@", std::to_string(events), "--seed",
               std::to_string(kSeed)});
}

std::string Tool() { return bench::ProgramFolder() + "bench_smf_tool"; }

const std::string& SequenceFile(int64_t events) {
  return Made("irregular_" + std::to_string(events) + ".rwf", {Tool(), "rwf", Fixture(events), "@"});
}

const std::string& CsvFile(int64_t events) {
  return Made("irregular_" + std::to_string(events) + ".csv", {"midicsv", Fixture(events), "@"});
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000, 4000000}) b->Arg(n);
}

void BM_ReadVsPeers(benchmark::State& state) {
  const int64_t events = state.range(0);
  const std::string& file = Fixture(events);
  bench::SideBySide(state,
                    {ProcessSide("tonwerk", {Tool(), "read", file}),
                     ProcessSide("midicsv", {"midicsv", file, "/dev/null"}),
                     ProcessSide("midicsv_to_file", {"midicsv", file, Scratch().Path() + "read_midicsv.csv"}),
                     ProcessSide("mido", {kPython, "-c", "import sys, mido; mido.MidiFile(sys.argv[1])", file})},
                    bench::Rounds(5));
  state.counters["tonwerk_ns_per_event"] = state.counters["tonwerk_ms"] * 1e6 / static_cast<double>(events);
}
BENCHMARK(BM_ReadVsPeers)->Apply(Sizes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportVsPeers(benchmark::State& state) {
  const int64_t events = state.range(0);
  const std::string out = Scratch().Path() + "export_";
  bench::SideBySide(state,
                    {ProcessSide("tonwerk", {Tool(), "export", SequenceFile(events), out + "tonwerk.mid"}),
                     ProcessSide("csvmidi", {"csvmidi", CsvFile(events), out + "csvmidi.mid"})},
                    bench::Rounds(5));
}
BENCHMARK(BM_ExportVsPeers)->Apply(Sizes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- in-process

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) std::abort();
  return bytes;
}

void BM_ReadSmf(benchmark::State& state) {
  const int64_t events = state.range(0);
  const std::vector<uint8_t> bytes = Bytes(Fixture(events));
  long faults = 0;
  int64_t songEvents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto song = std::make_unique<Song>();
    ResetSongToNew(*song);
    const long before = bench::OwnPageFaults();
    state.ResumeTiming();
    if (!ReadSmf(bytes, 1, *song, {})) state.SkipWithError("refused");
    state.PauseTiming();
    faults += bench::OwnPageFaults() - before;
    songEvents = song->GetEventCount();
    song.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_event"] = benchmark::Counter(
      static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["faults_per_read"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  state.counters["song_events"] = static_cast<double>(songEvents);
}
BENCHMARK(BM_ReadSmf)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The notes of each music track (time, channel and key, length, in units of
// the divisor 2 the benchmark writes with) as a song holds them; format-1
// files of ours put track t in chunk t, which reads back into track t + 3
// (after the three conductor chunks).
std::map<int, std::vector<std::array<int, 3>>> NotesByTrack(const Song& song, int shift) {
  std::map<int, std::vector<std::array<int, 3>>> notes;
  for (const EventPack& e : song.SongEvents()) {
    if ((e.Message & 0xF0) != 0x90) continue;
    notes[e.Track - shift].push_back({e.Tick / 2, static_cast<int>(e.Message & 0xFF0F), std::max(1, e.Gate / 2)});
  }
  for (auto& [track, list] : notes) std::sort(list.begin(), list.end());
  return notes;
}

// The notes of a list (as NotesByTrack makes it: by time) struck while
// another note of their channel and key sounds, and the notes they overlap.
std::set<std::array<int, 3>> OverlappingNotes(const std::vector<std::array<int, 3>>& list) {
  std::map<int, std::vector<std::array<int, 3>>> byKey;
  for (const auto& note : list) byKey[note[1]].push_back(note);
  std::set<std::array<int, 3>> overlapping;
  for (const auto& [key, notes] : byKey) {
    std::multimap<int, std::array<int, 3>> sounding;  // by end
    for (const auto& note : notes) {
      sounding.erase(sounding.begin(), sounding.upper_bound(note[0]));
      if (!sounding.empty()) overlapping.insert(note);
      for (const auto& [end, other] : sounding) overlapping.insert(other);
      sounding.emplace(note[0] + note[2], note);
    }
  }
  return overlapping;
}

void WriteBench(benchmark::State& state, const Song& song, int64_t fileEvents) {
  size_t written = 0;
  long faults = 0;
  for (auto _ : state) {
    const long before = bench::OwnPageFaults();
    ByteWriter w;
    if (!WriteSmf(w, song, 202, {})) state.SkipWithError("not written");
    written = w.Size();
    benchmark::DoNotOptimize(w.Data().data());
    faults += bench::OwnPageFaults() - before;
  }
  state.counters["faults_per_write"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
  state.counters["ns_per_song_event"] = benchmark::Counter(
      static_cast<double>(song.GetEventCount()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.counters["ns_per_file_event"] = benchmark::Counter(
      static_cast<double>(fileEvents), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["file_bytes"] = static_cast<double>(written);
  // How many notes a reader pairs otherwise than the song holds them (a key
  // struck again while it sounds, where no order of one time helps).
  ByteWriter w;
  WriteSmf(w, song, 202, {});
  auto back = std::make_unique<Song>();
  ResetSongToNew(*back);
  ReadSmf(w.Data(), 1, *back, {});
  const auto ours = NotesByTrack(song, 0), read = NotesByTrack(*back, 3);
  size_t otherwise = 0, alone = 0;
  for (const auto& [track, list] : ours) {
    const auto it = read.find(track);
    std::vector<std::array<int, 3>> missing;
    if (it == read.end()) {
      missing = list;
    } else {
      std::set_difference(list.begin(), list.end(), it->second.begin(), it->second.end(),
                          std::back_inserter(missing));
    }
    otherwise += missing.size();
    const std::set<std::array<int, 3>> overlapping = OverlappingNotes(list);
    for (const auto& note : missing) alone += overlapping.count(note) == 0;
  }
  state.counters["notes_read_back_otherwise"] = static_cast<double>(otherwise);
  // Of those, the notes that overlap no note of their channel and key: a
  // file cannot say which note-off ends which of two overlapping notes (the
  // reader ends the one in the lowest held slot, and where no order of the
  // events puts the notes in slots that say it, they read back otherwise),
  // but every other note must come back as it was.
  state.counters["of_them_overlapping_none"] = static_cast<double>(alone);
}

void BM_WriteSmf(benchmark::State& state) {
  const int64_t events = state.range(0);
  auto song = std::make_unique<Song>();
  ResetSongToNew(*song);
  if (!ReadSmf(Bytes(Fixture(events)), 1, *song, {})) state.SkipWithError("refused");
  WriteBench(state, *song, events);
}
BENCHMARK(BM_WriteSmf)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// A million file events of perfectly regular ticks: per track notes (two file
// events each) and a controller after every fourth note; the writer's cost
// without its work on irregular timing.
void BM_WriteSmfRegular(benchmark::State& state) {
  constexpr int kTracks = 16;
  constexpr int kFileEvents = 1000000;
  auto song = std::make_unique<Song>();
  ResetSongToNew(*song);
  std::vector<EventPack> events;
  for (int t = 0; t < kTracks; ++t) {
    int written = 0;
    for (int i = 0; written < kFileEvents / kTracks; ++i) {
      const int tick = i * 120 + t;
      events.push_back({tick, 100, 100, 0x40640090u | uint32_t((36 + i % 48) << 8) | uint32_t(t % 16),
                        static_cast<int16_t>(3 + t), 0});
      written += 2;
      if (i % 4 == 3 && written < kFileEvents / kTracks) {
        events.push_back({tick + 60, 0, 0, 0xB0u | uint32_t(t % 16) | 7u << 8 | uint32_t(i % 128) << 16,
                          static_cast<int16_t>(3 + t), 0});
        ++written;
      }
    }
  }
  song->InsertEvents(events, false);
  WriteBench(state, *song, kFileEvents);
}
BENCHMARK(BM_WriteSmfRegular)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
