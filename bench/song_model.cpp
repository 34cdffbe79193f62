// Building and editing large songs, and the timebase conversions over a long
// tempo map.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "core/ports/midi_scenes.h"
#include "core/files/song_files.h"
#include "core/song/song_model.h"

namespace tw {
namespace {

constexpr uint32_t kNoteOn = 0x00643C90;
constexpr int kSongLength = 2000 * 3840;  // 2000 measures

std::vector<EventPack> RandomEvents(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> tick(0, kSongLength), track(3, 66);
  std::vector<EventPack> events(count);
  for (EventPack& e : events) {
    e.Tick = tick(rng);
    e.Track = static_cast<int16_t>(track(rng));
    e.Gate = 240;
    e.Message = kNoteOn;
  }
  return events;
}

// A song of a million events in random tick order, built through the bulk path.
void BM_BulkBuildMillionEvents(benchmark::State& state) {
  const std::vector<EventPack> events = RandomEvents(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    state.PauseTiming();
    auto song = std::make_unique<Song>();
    state.ResumeTiming();
    song->InsertEvents(events, false);
    benchmark::DoNotOptimize(song->GetEventCount());
    state.PauseTiming();
    song.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BulkBuildMillionEvents)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Single inserts at random ticks into a song of a million events.
void BM_InsertEventIntoMillionEvents(benchmark::State& state) {
  Song song;
  song.InsertEvents(RandomEvents(1000000, 2), false);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> tick(0, kSongLength);
  for (auto _ : state) {
    benchmark::DoNotOptimize(song.InsertEvent(5, tick(rng), 240, 0, kNoteOn, 0, false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertEventIntoMillionEvents)->Unit(benchmark::kMicrosecond);

// The event list's edit of one note in a song of a million events: the
// change and the commit, which compares the song's conductor events (found on
// any track) with those the maps were built from.
void BM_EditEventInMillionEvents(benchmark::State& state) {
  Song song;
  song.InsertEvents(RandomEvents(1000000, 2), false);
  song.CommitSongChanges();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> index(0, song.GetEventCount() - 1), gate(1, 960);
  for (auto _ : state) {
    const int i = index(rng);
    const EventPack e = *song.GetEvent(i);
    benchmark::DoNotOptimize(song.SetEventData(i, e.Track, e.Tick, gate(rng), 0, e.Message, 0, false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EditEventInMillionEvents)->Unit(benchmark::kMicrosecond);

// A song with a tempo change every 96 ticks: 10,000 entries in the map.
Song& LongTempoMapSong() {
  static Song* song = [] {
    auto* s = new Song;
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> bpm(40, 240);
    std::vector<EventPack> tempos(10000);
    for (int i = 0; i < 10000; ++i) {
      tempos[i].Track = kTempoTrack;
      tempos[i].Tick = i * 96;
      tempos[i].Gate = bpm(rng);
      tempos[i].Message = kTempoMessage;
    }
    s->InsertEvents(tempos, false);
    s->SetTrackMute(kTempoTrack, false);  // builds the maps
    return s;
  }();
  return *song;
}

void BM_TickToTimeTenThousandTempos(benchmark::State& state) {
  const Song& song = LongTempoMapSong();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> tick(0, 10000 * 96);
  for (auto _ : state) benchmark::DoNotOptimize(song.TickToTime(tick(rng)));
  state.counters["map entries"] = song.GetTempoMap().Count();
}
BENCHMARK(BM_TickToTimeTenThousandTempos);

void BM_TimeToTickTenThousandTempos(benchmark::State& state) {
  const Song& song = LongTempoMapSong();
  const double end = static_cast<double>(song.TickToTime(10000 * 96));
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> time(0, end);
  for (auto _ : state) benchmark::DoNotOptimize(song.TimeToTick(time(rng)));
  state.counters["map entries"] = song.GetTempoMap().Count();
}
BENCHMARK(BM_TimeToTickTenThousandTempos);

// What every load and every fuzzed input begins with: a new empty song made
// and cleared to a new one, and a new scene. Goal: a few microseconds, no
// pass over the whole bank or scene.
void BM_NewEmptySong(benchmark::State& state) {
  for (auto _ : state) {
    auto song = std::make_unique<Song>();
    ResetSongToNew(*song);
    auto scene = std::make_unique<TDVDGroup>();
    benchmark::DoNotOptimize(song->GetEventCount());
    benchmark::DoNotOptimize(scene->Byte(0));
  }
}
BENCHMARK(BM_NewEmptySong)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
