#pragma once
// A wave device whose name is Japanese, in the real device list: a JACK
// server of the test's own (dummy backend) with a client named "録音機モニター" that
// has two inputs and two outputs, which the RtAudio backend lists as the wave
// devices "JACK: 録音機モニター" (an output and an input). Open() opens an engine of
// the test on them: wave-out slot 0 and wave-in slot 0, audio track 0 armed on
// input 0, at the server's rate. The engine is closed again before the server
// stops.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/device_lookup.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {

inline constexpr char kJapaneseDeviceName[] = "JACK: 録音機モニター";

class JapaneseWaveDevice {
 public:
  JapaneseWaveDevice() {
    if (!server_.Running()) return;
    client_ = std::make_unique<JackAudioClient>("録音機モニター", 2, 2, 0);
    if (!client_->Ok() || !client_->Activate()) return;
    AddSystemWaveDevices();
    out_ = WaveOutNamed(kJapaneseDeviceName);
    in_ = WaveInNamed(kJapaneseDeviceName);
  }
  ~JapaneseWaveDevice() { Close(); }
  JapaneseWaveDevice(const JapaneseWaveDevice&) = delete;
  JapaneseWaveDevice& operator=(const JapaneseWaveDevice&) = delete;

  // Why the device is missing ("" when it is there).
  std::string Missing() const {
    if (!server_.Running()) return server_.Error();
    if (out_ < 0 || in_ < 0) return "the client's devices are not listed";
    return "";
  }

  // Opens w's engine on the device; true when both sides are open.
  bool Open(EngineWorld& w) {
    world_ = &w;
    w.shared.ASampleRate.store(JackServer::kRate);
    w.project.SetWaveOutSlot(0, out_);
    w.project.SetWaveOutSlotBits(0, 16);
    w.project.SetWaveInSlot(0, in_);
    w.project.CreateATrack(0);
    w.project.SetATrackInput(0, 0);
    w.project.SetATrackRecArm(0, true);
    w.engine.APlayInitialize();
    return w.engine.IsWaveOutDeviceOpen(0) && w.engine.IsWaveInDeviceOpen(0);
  }
  void Close() {
    if (world_ == nullptr) return;
    if (world_->shared.AEngineState.load() > kEngineOpen) {
      world_->engine.APlayBeginStop();
      world_->engine.APlayEndStop();
    }
    world_->engine.APlayDestroy();
    world_ = nullptr;
  }

 private:
  JackServer server_;
  std::unique_ptr<JackAudioClient> client_;
  EngineWorld* world_ = nullptr;
  int out_ = -1;
  int in_ = -1;
};

}  // namespace tw::test
