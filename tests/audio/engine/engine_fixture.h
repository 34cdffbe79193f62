#pragma once
// An audio engine over a project, a song and a sequencer of its own, in a
// fresh program folder, with a plug-in host that knows the test libraries,
// the virtual wave devices pumped by hand and a time source the test moves.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/plugin_host.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"
#include "platform/mm/virtual_wave.h"
#include "tests/support/patient_plugin_host.h"
#include "tests/support/temp_home.h"

namespace tw::test {

// The program's time, moved by the test.
class EngineClock {
 public:
  EngineClock() { SetTimeSource(&EngineClock::Read, this); }
  ~EngineClock() { SetTimeSource(nullptr, nullptr); }
  EngineClock(const EngineClock&) = delete;
  EngineClock& operator=(const EngineClock&) = delete;
  void Advance(int64_t ms) { now_.fetch_add(ms); }
  void Set(int64_t ms) { now_.store(ms); }
  int64_t Now() const { return now_.load(); }
  // Every read of the time moves it on by step ms (0: it stands).
  void Drift(int64_t step) { drift_.store(step); }

 private:
  static int64_t Read(void* self) {
    auto* c = static_cast<EngineClock*>(self);
    return c->now_.fetch_add(c->drift_.load()) + c->drift_.load();
  }
  std::atomic<int64_t> now_{1000};
  std::atomic<int64_t> drift_{0};
};

struct EngineWorld {
  EngineWorld() {
    SetVirtualWavePumpThread(false);
    shared.WaitBoundMs.store(300);
    sequencer.SetServices({.engine = &engine});
    sequencer.ResetForStartUp();
    project.CreateABuses();
    project.SetWaveOutSlot(0, 0);
    // (Setting the folder resumes playback, which opens an engine: not yet.)
    shared.PlayModeValue.store(0);
    project.SetAudioFolder(home.Path());
    shared.PlayModeValue.store(1);
    setenv("TW_TEST_PLUGIN_LOG", home.File("calls.txt").c_str(), 1);
  }
  ~EngineWorld() {
    if (shared.AEngineState.load() > kEngineOpen) {
      engine.APlayBeginStop();
      engine.APlayEndStop();
    }
    engine.APlayDestroy();
    unsetenv("TW_TEST_PLUGIN_LOG");
    SetVirtualWavePumpThread(true);
  }

  // A test library as built ("Gain" -> .../Gain.tfx), registered.
  void Register(const std::string& name, const std::string& fullName, int synth = 0) {
    host.AddPluginEntry(TestPluginDir() + name + ".tfx", fullName, synth);
  }
  // An insert slot holding a registered plug-in by its long name.
  static TEffectSlot PluginSlot(const std::string& longName) {
    TEffectSlot s;
    s.On = 1;
    s.EffectType = EFX_PLUGIN;
    s.Plug.Name = longName;
    return s;
  }
  // Audio track t (made unlinked when missing) with a registered plug-in in
  // an insert slot.
  void PluginTrack(int t, const std::string& longName, int slot = 0) {
    if (!project.ATrackExists(t)) project.CreateATrack(t);
    project.SetATrackEffect(t, slot, PluginSlot(longName));
  }
  // The plug-in of a track's slot gets a state block of one float.
  void SetPluginValue(int t, int slot, float value) {
    TEffectSlot s;
    project.GetATrackEffect(t, slot, s);
    SetPluginData(s.Plug, &value, sizeof value);
  }
  // A music track on the soft-synth port of audio track synth.
  void SynthTrack(int track, int synth) {
    song.CreateTrack(track);
    song.SetTrackPort(track, 64 + synth);
    song.SetTrackChannel(track, 0);
  }
  void Note(int track, int tick, int key, int velocity, int gate) {
    const uint32_t msg = 0x90u | static_cast<uint32_t>(key) << 8 | static_cast<uint32_t>(velocity) << 16;
    song.InsertEvent(track, tick, gate, gate, msg, 0, false);
  }
  // At 48000 Hz with a play buffer of 4096: the Dc test synth (holding 0.25)
  // on audio track 0, played by a long note of music track 3, feeds bus 0
  // only, which armed audio track 10 records.
  void RecordDcSynthFromBus0() {
    shared.ASampleRate.store(48000);
    engine.SetPlayBufSize(4096);
    Register("Dc", "TstDc|Test Dc", 1);
    PluginTrack(0, "Test Dc");
    SetPluginValue(0, 0, 0.25f);
    project.SetATrackOutput(0, 1);
    project.SetATrackSend(0, 0, 192, 0);
    SynthTrack(3, 0);
    Note(3, 0, 60, 100, 960 * 1000);
    project.SetBusEnabled(0, true);
    project.CreateATrack(10);
    project.SetATrackInput(10, 64);
    project.SetATrackRecArm(10, true);
  }
  // Offline: F = 8192, three buffers, no devices.
  void OpenOffline(int32_t endTime = 2000000000) {
    engine.SetOfflineMixdown(endTime);
    engine.APlayInitialize();
  }
  // Offline and started at the song position, the streams there.
  void PlayOffline() {
    OpenOffline();
    shared.AFileRepositionRequest.store(true);
    engine.Takes().APlayStandby1File();
    engine.APlayStandby1();
  }
  // n playing passes as the mix-down loop runs them: the read-ahead, then
  // the mix, again until the mix position moves (the passes before the ring
  // is half full play nothing).
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      const double before = shared.APlayPos.load();
      for (int k = 0; k < 16 && shared.APlayPos.load() == before; ++k) {
        engine.Takes().APlayStreamFiles();
        engine.MixAudioBuffer();
      }
    }
  }
  // One millisecond of the program's time: the devices, the MIDI clock, the
  // file and mix services and the user-interface hand-off.
  void RunMillisecond() {
    clock.Advance(1);
    PumpVirtualWaveDevices();
    sequencer.clock.MidiClockTick();
    engine.ServiceAudioFiles();
    engine.ServiceAudioMix();
    engine.RunUiRequests();
  }
  // ms milliseconds of the program, every one run by hand.
  void RunFor(int ms) {
    for (int i = 0; i < ms; ++i) RunMillisecond();
  }
  // The output buffer the last pass wrote (output k's ring slot).
  const uint8_t* LastOutput(int k) const {
    const int count = shared.EngineBufCount.load();
    return engine.OutputRingBuffer(k, (engine.MixRingIndex() + count - 1) % count);
  }
  // Frame i, channel c of the last pass's output k as an integer.
  int32_t OutSample(int k, int i, int c) const {
    const uint8_t* p = LastOutput(k);
    const int bits = engine.WaveOutSlot(k).Bits;
    const int width = bits / 8;
    p += (static_cast<size_t>(i) * 2 + static_cast<size_t>(c)) * static_cast<size_t>(width);
    if (bits == 24) return static_cast<int32_t>((p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
    return static_cast<int16_t>(p[0] | p[1] << 8);
  }

  EngineClock clock;
  TempHome home;
  EngineShared shared;
  Song song;
  MidiOutPorts ports;
  Sequencer sequencer{song, shared, ports};
  PatientPluginHost host;
  AudioProject project{shared, &sequencer, &host};
  AudioEngine engine{project, sequencer};
};

class EngineTest : public ::testing::Test, public EngineWorld {};

// Runs a numpy model script of this folder with args; its output ("ok", or
// what differs), or "failed: " and the output when it exits with an error.
inline std::string RunEngineModel(const std::string& script, const std::string& args) {
  const std::string command = "/usr/bin/python3 '" + DataDir() + "../audio/engine/" + script + "' " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) out += line;
  const int status = pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return status == 0 ? out : "failed: " + out;
}

}  // namespace tw::test
