#pragma once
// An audio engine on ASIO for the tests: the bridge on the test's JACK server
// (libquorvane.so), the engine's outputs 0 and 1 on the driver's first two
// channels, the file service on a thread of its own as the main window runs
// it; and the song these tests play.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "tests/audio/devices/bridge_end.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {

inline constexpr int kRate = 48000;

// The song: a constant of the Dc synth on the left (notes on and off) and the
// sine synth on the right (a melody; its track is the right side of the pair
// the first track makes), each played by a music track of its own.
inline void MakeSong(EngineWorld& w) {
  w.shared.ASampleRate.store(kRate);
  w.Register("Dc", "TstDc|Test Dc", 1);
  w.Register("Synth", "TstSynth|Test Synth", 2);
  w.PluginTrack(0, "Test Dc");
  w.SetPluginValue(0, 0, 0.25f);
  w.project.SetATrackPan(0, -256, 0);
  w.SynthTrack(3, 0);
  for (int tick = 0; tick < 20 * 960; tick += 960) w.Note(3, tick, 60, 100, 700);
  w.PluginTrack(1, "Test Synth");
  w.SynthTrack(4, 1);
  const int keys[] = {57, 60, 64, 69, 72, 76, 81, 79};
  for (int i = 0; i < 40; ++i) w.Note(4, 240 + i * 480, keys[i % 8], 60 + (i * 7) % 60, 400);
}

// An engine world on ASIO: the bridge on the test's server, outputs 0 and 1
// on its first two channels, and the file service running as the main
// window's thread runs it.
struct AsioWorld : EngineWorld {
  explicit AsioWorld(const std::string& server) {
    side.Host().SetAsioOutAssign(0, 0);
    side.Host().SetAsioOutAssign(1, 1);
    engine.SetAsio(&side);
    engine.SetUseAsio(true);
    engine.SetAsioDriver(server);
    files = std::thread([this] {
      while (!stop.load()) {
        engine.ServiceAudioFiles();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~AsioWorld() {
    StopServices();
    if (shared.AEngineState.load() > kEngineOpen) {
      engine.APlayBeginStop();
      engine.APlayEndStop();
    }
    engine.APlayDestroy();
    engine.SetAsio(nullptr);
    stop.store(true);
    files.join();
    LetTheBridgeEnd(host);
  }
  // Opens the engine for the driver's period: the first open is for 1024
  // frames until the engine has seen the driver's; then the user-interface
  // thread opens it again, as it does at the clock's request.
  bool OpenForDriver(int period = JackServer::kPeriod) {
    engine.APlayInitialize();
    if (!host.Running()) return false;
    if (!JackTestClient::WaitFor([&] { return shared.AsioDriverBufSamples.load() == 2 * period; })) return false;
    engine.APlayDestroy();
    engine.APlayInitialize();
    return host.Running() && shared.EngineBufSamples.load() == 2 * period;
  }
  // Plays the song from its position (by start; else the engine starts by
  // itself) with outputs 0 and 1 of the driver connected to capture's first
  // two inputs, until capture holds `frames` frames from before the start,
  // or until `enough` (asked as the frames come in) says so; the most
  // drop-outs counted meanwhile, -1 when the connections or the capture
  // failed.
  int32_t PlayCaptured(JackAudioClient& capture, size_t frames, const std::function<void()>& start = {},
                       const std::function<bool()>& enough = {}) {
    if (!capture.Connect("tonwerk-asio:out_1", capture.InPort(0)) ||
        !capture.Connect("tonwerk-asio:out_2", capture.InPort(1)))
      return -1;
    const uint64_t cycles = capture.Cycles();
    if (!JackTestClient::WaitFor([&] { return capture.Cycles() > cycles + 4; })) return -1;
    capture.StartCapture();
    if (start)
      start();
    else
      engine.APlayStandby1();
    int32_t dropouts = 0;
    const bool captured = JackTestClient::WaitFor(
        [&] {
          dropouts = std::max(dropouts, shared.ADropoutCount.load());
          return capture.CapturedFrames() >= frames || (enough && enough());
        },
        60000);
    return captured ? dropouts : -1;
  }
  // The MIDI clock and the mix service on threads of their own, as in the
  // program (the test's thread is the user-interface thread), until
  // StopServices. Without moveTime the clock steps every millisecond on a
  // program's time that stands. With it the program's own timer thread steps
  // the clock by the program's time gone by, and that time is the server's:
  // it moves on with the frames the server has run (the driver's position
  // corrects the rest). The test's server waits in every cycle for late
  // clients, so on a busy machine its frames fall behind the wall clock,
  // which a sound card's never do; a program's time on the wall clock would
  // then run ahead of the audio by more than the position corrects (a
  // millisecond a buffer), and the song would reach a loop's end before the
  // audio had played up to it. The mix service runs every mixEveryMs
  // milliseconds (a busy machine keeps it waiting longer than a buffer).
  void StartServices(bool moveTime = false, int mixEveryMs = 1) {
    services.store(true);
    if (moveTime) sequencer.clock.StartTimerThread();
    clockThread = std::thread([this, moveTime] {
      int64_t lastFrame = -1, ranFrames = 0, movedMs = 0;
      while (services.load()) {
        int64_t frames = 0, stampNs = 0;
        if (!moveTime) {
          sequencer.clock.MidiClockTick();
        } else if (host.GetASIOSamplePosition(frames, stampNs) == 0) {
          if (lastFrame >= 0 && frames > lastFrame) ranFrames += frames - lastFrame;  // (a new bridge counts from 0)
          lastFrame = frames;
          const int64_t ms = ranFrames * 1000 / kRate;
          clock.Advance(ms - movedMs);
          movedMs = ms;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    mixThread = std::thread([this, mixEveryMs] {
      while (services.load()) {
        engine.ServiceAudioMix();
        std::this_thread::sleep_for(std::chrono::milliseconds(mixEveryMs));
      }
    });
  }
  void StopServices() {
    services.store(false);
    if (clockThread.joinable()) clockThread.join();
    if (mixThread.joinable()) mixThread.join();
    sequencer.clock.StopTimerThread();
  }
  AsioHost host;
  AsioEngineSide side{host};
  std::atomic<bool> stop{false};
  std::thread files;
  std::atomic<bool> services{false};
  std::thread clockThread, mixThread;
};

}  // namespace tw::test
