// The offline render of 256 mono tracks, each playing a region of a 16-bit
// take (eight takes of ten seconds at 48 kHz, shared round-robin, so the page
// cache holds them after the first round), straight to output 0: effects and
// meters off, F = 8192, both passes (the read-ahead, then the mix) in turn as
// the mix-down loop runs them, without its 1 ms sleep. The goal: at least 100
// times real time on one core (the counter x_realtime).
//
// Everything is made in a temporary folder, removed at the end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/plugin_host.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_wave.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 10;
constexpr int kTakes = 8;
constexpr int kTracks = 256;

std::string TempFolder() {
  char tmpl[] = "/tmp/tw_engine_render_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? std::string(dir) + "/" : std::string("/tmp/");
}

bool WriteTake(const std::string& path, int index) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const int32_t header[2] = {kRate, 0};
  std::fwrite(header, sizeof header, 1, f);
  std::vector<int16_t> samples(static_cast<size_t>(kRate) * kSeconds);
  uint32_t x = 12345u + static_cast<uint32_t>(index);
  for (int16_t& s : samples) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) / 16);
  }
  std::fwrite(samples.data(), sizeof(int16_t), samples.size(), f);
  return std::fclose(f) == 0;
}

struct RenderWorld {
  std::string folder = TempFolder();
  tw::EngineShared shared;
  tw::Song song;
  tw::MidiOutPorts ports;
  tw::Sequencer sequencer{song, shared, ports};
  tw::PluginHost host;
  tw::AudioProject project{shared, &sequencer, &host};
  tw::AudioEngine engine{project, sequencer};

  RenderWorld() {
    setenv("TONWERK_HOME", folder.c_str(), 1);
    tw::SetVirtualWavePumpThread(false);
    sequencer.SetServices({.engine = &engine});
    sequencer.ResetForStartUp();
    shared.ASampleRate.store(kRate);
    shared.PlayModeValue.store(0);
    project.SetAudioFolder(folder);
    shared.PlayModeValue.store(1);
    project.CreateABuses();
    project.SetWaveOutSlot(0, 0);
    for (int i = 0; i < kTakes; ++i) {
      const std::string name = "T" + std::to_string(i) + ".WAF";
      WriteTake(folder + name, i);
      project.AddAudioEntry(name);
    }
    for (int t = 0; t < kTracks; ++t) {
      project.CreateATrack(t);
      project.SetATrackVolume(t, 100, 0);
      project.PlaceAudioRegion(t, 0, 0, t % kTakes, kSeconds * 10000);
    }
  }
  ~RenderWorld() {
    engine.APlayDestroy();
    std::filesystem::remove_all(folder);
  }

  // One offline render of the whole takes: the seconds of audio rendered,
  // and the wall seconds the loop took (the engine's open and close apart).
  double Render(double& wall) {
    engine.SetOfflineMixdown(kSeconds * 10000);
    engine.APlayInitialize();
    shared.AFileRepositionRequest.store(true);
    engine.Takes().APlayStandby1File();
    engine.APlayStandby1();
    const auto t0 = std::chrono::steady_clock::now();
    while (engine.GetAudioTime() < kSeconds * 10000) {
      engine.Takes().APlayStreamFiles();
      engine.MixAudioBuffer();
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double seconds = static_cast<double>(engine.GetAudioTime()) / 10000.0;
    shared.AEngineState.store(tw::kEngineOpen);
    engine.APlayDestroy();
    shared.OfflineMix.store(0);
    return seconds;
  }
};

void BM_OfflineRender256Tracks(benchmark::State& state) {
  RenderWorld world;
  double warm = 0;
  world.Render(warm);  // the takes into the page cache
  double audio = 0, wall = 0;
  for (auto _ : state) audio += world.Render(wall);
  state.counters["x_realtime"] = wall > 0 ? audio / wall : 0;
}
BENCHMARK(BM_OfflineRender256Tracks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
