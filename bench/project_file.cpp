// Opening and saving a large project: 256 audio tracks with 500,000 audio
// events (regions and volume points on every track), as an audio project file
// of version 122 and of version 115, whose points are moved, get hold points
// and are sorted again. The goal is 2 million events a second both ways.
//
//   BM_ReadKwf/<version>       the reader alone, into a fresh content
//   BM_OpenSongFile/<version>  the whole open: the file read, the project and
//                              the song swapped in
//   BM_SaveTwf                 the combined song file written through the
//                              safe save

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "audio/fader_groups.h"
#include "audio/plugin_host.h"
#include "audio/project_file/kwf_file.h"
#include "audio/project_file/song_project.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"

namespace tw {
namespace {

constexpr int kTracks = 256;
constexpr int kEvents = 500000;

int32_t VolumePoint(int value) { return 0x1000000 | (value + 256); }

void EmptySlots(ByteWriter& w) {
  for (int s = 0; s < kEffectSlotCount; ++s) {
    w.U8(0);
    w.I32(EFX_NONE);
    w.Zeros(64);
  }
}

// The file of version 122 or 115, field by field: the tracks alike, the
// buses of 115 without names, and 115 ending after the entries.
std::vector<uint8_t> BigProject(int version) {
  ByteWriter w;
  w.Bytes("\x03KWF", 4);
  w.I32(version);
  for (const char* text : {"Big", "", "", "/tmp/", ""}) w.ShortString(text, 255);
  w.I32(48000);
  for (int32_t v : {0, 60, 60, 30}) w.I32(v);
  w.I32(kTracks);
  for (int t = 0; t < kTracks; ++t) {
    w.I32(t);
    for (uint8_t b : {uint8_t{9}, uint8_t{0}, uint8_t{0}, uint8_t{0}}) w.U8(b);
    w.ShortString("Track " + std::to_string(t), 18);
    w.I32(t % 2 ? 256 : -256);
    w.I32(192);
    w.I32(1);
    for (int p = 0; p < kTrackParamCount; ++p) w.I32(p == 1 ? 256 : p >= 8 && p < 16 ? 192 : 0);
    w.I32(0);
    w.I32(t % 16);
    w.I32(kEvents / kTracks);
    for (int s = 0; s < kSendCount; ++s) {
      w.I32(0);
      w.I32(1);
    }
    EmptySlots(w);
  }
  for (int b = 0; b < 16; ++b) {
    for (int i = 0; i < 3; ++i) w.U8(0);
    if (version >= 117) w.ShortString(b < 8 ? "" : "Bus", 18);
    for (int32_t v : {0, 192, 1, 0}) w.I32(v);
    for (int s = 0; s < kSendCount; ++s) {
      w.I32(0);
      w.I32(1);
    }
    EmptySlots(w);
  }
  w.I32(kEvents);
  for (int32_t v : {400, 1536000, 120, 0x0404, 0x0700, 3}) w.I32(v);
  for (int l = 0; l < 13; ++l) w.I32(0);
  for (int32_t v : {-1, -1, -1}) w.I32(v);
  // Row r of every track starts at r x 2000 (0.2 s): regions on even rows,
  // volume points of changing values on odd ones.
  for (int i = 0; i < kEvents; ++i) {
    const int row = i / kTracks;
    w.I16(static_cast<int16_t>(i % kTracks));
    w.I32(row * 2000);
    w.I32(row % 2 ? 0 : row * 1000);
    w.I32(row % 2 ? VolumePoint(row % 4 == 1 ? 100 : -50) : row % 2);
    w.U8(0);
  }
  w.I32(2);
  for (int e = 0; e < 2; ++e) {
    w.ShortString("Take", 255);
    w.ShortString("REC" + std::to_string(e) + ".WAF", 255);
    w.I32(48000 * 600 * 2);
    w.I32(16);
  }
  if (version >= 118) {
    for (int g = 0; g < 2; ++g) {
      w.I32(0);
      w.ShortString("", 255);
      w.Zeros(256);
    }
  }
  if (version >= 119) {
    TSCMix().SaveToFile(w);
    w.I32(0);
    w.ShortString("", 255);
    w.I32(0);
  }
  return w.Data();
}

void BM_ReadKwf(benchmark::State& state) {
  const std::vector<uint8_t> file = BigProject(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto content = std::make_unique<KwfContent>();
    ByteReader r(file);
    KwfReadTools tools;
    if (!ReadKwf(r, tools, *content)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(content->layer->Events.Count());
    state.PauseTiming();
    content.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_ReadKwf)->Arg(122)->Arg(115)->Unit(benchmark::kMillisecond);

// A program of its own: the engine over a project, a song and a sequencer,
// in a fresh program folder; the engine stays closed (MIDI only).
struct BenchWorld {
  BenchWorld() {
    char folder[] = "/tmp/tonwerk-bench-XXXXXX";
    home = mkdtemp(folder);
    home += "/";
    setenv("TONWERK_HOME", home.c_str(), 1);
    song.SetOwner(&sequencer);
    sequencer.scenes.SetOwner(&sequencer);
    sequencer.SetServices({.engine = &engine});
    shared.PlayModeValue.store(0);
  }
  ~BenchWorld() {
    sequencer.SetServices({});
    song.SetOwner(nullptr);
    sequencer.scenes.SetOwner(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  std::string home;
  EngineShared shared;
  Song song;
  MidiOutPorts ports;
  Sequencer sequencer{song, shared, ports};
  PluginHost host;
  AudioProject project{shared, &sequencer, &host};
  AudioEngine engine{project, sequencer};
  TFaderGroups midiFaders, audioFaders;
  SongProject files{engine, midiFaders, audioFaders};
};

void BM_OpenSongFile(benchmark::State& state) {
  BenchWorld world;
  const std::string path = world.home + "big.kwf";
  if (!SaveFileAtomic(path, BigProject(static_cast<int>(state.range(0))))) state.SkipWithError("cannot write");
  for (auto _ : state) {
    if (!OpenSongFile(world.files, path)) state.SkipWithError("refused");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_OpenSongFile)->Arg(122)->Arg(115)->Unit(benchmark::kMillisecond);

void BM_SaveTwf(benchmark::State& state) {
  BenchWorld world;
  const std::string path = world.home + "big.kwf";
  if (!SaveFileAtomic(path, BigProject(122)) || !OpenSongFile(world.files, path)) state.SkipWithError("cannot open");
  const std::string target = world.home + "big.twf";
  for (auto _ : state) {
    if (!SaveTwf(world.files, target)) state.SkipWithError("cannot save");
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SaveTwf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
