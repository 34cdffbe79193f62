#pragma once
// The main window over a live engine that records the virtual device's tone
// on armed audio track 0 (wave in and out slot 0, the audio folder the home
// folder, no count-in), the program's time held, and its milliseconds run by
// hand.

#include <gtest/gtest.h>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "platform/mm/virtual_wave.h"
#include "tests/shell/held_clock.h"
#include "tests/shell/main_window_case.h"

namespace tw::test {

class MainRecordingCase : public MainWindowCase {
 protected:
  void SetUp() override {
    StartMain();
    SetVirtualWavePumpThread(false);
    VirtualWaveInSource tone;
    tone.kind = VirtualWaveSource::kTone;
    SetVirtualWaveInSource(0, tone);
    AudioProject& p = LiveAudioProject();
    p.SetWaveInSlot(0, 0);
    p.SetWaveOutSlot(0, 0);
    p.SetAudioFolder(home.Path());
    p.SetPlayMode(1);
    if (!p.ATrackExists(0)) p.CreateATrack(0);
    p.SetATrackRecArm(0, true);
    LiveSequencer().transport.SetCountInBars(0);
  }
  void TearDown() override {
    LiveSequencer().transport.SetPlaying(false);
    LiveAudioProject().SetPlayMode(0);
    SetVirtualWaveInSource(0, {});
    SetVirtualWavePumpThread(true);
  }
  // ms milliseconds of the program: the devices, the MIDI clock, the engine's
  // services and hand-off.
  void RunFor(int ms) {
    AudioEngine& e = LiveAudioEngine();
    for (int i = 0; i < ms; ++i) {
      clock.now.fetch_add(1);
      PumpVirtualWaveDevices();
      LiveSequencer().clock.MidiClockTick();
      e.ServiceAudioFiles();
      e.ServiceAudioMix();
      e.RunUiRequests();
    }
  }
  HeldClock clock;
};

}  // namespace tw::test
