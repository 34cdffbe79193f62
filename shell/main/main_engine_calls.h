#pragma once
// What the main window calls of the audio engine beyond the sequencer's view
// of it (SequencerEngine, core/services.h: the mix service, SuspendPlaying,
// the sound-card mixers): the play mode, the ASIO switch, the audio edit
// target, the wave editor's preview, the file service, the requests the
// engine hands to the user-interface thread, and the engine's settings as
// start-up reads them. The program's entry hands one over with the engine;
// the defaults do nothing (play mode 0: the service threads run no pass).
// The service threads call GetPlayMode, ServiceAudioFiles and
// PendingUiRequests; everything else runs on the user-interface thread.

#include <cstdint>

namespace tw {

struct SettingsValues;

// The three groups of settings that start-up hands on, in this order: the
// devices (before the device dialogs of a first run), the options after the
// MIDI ports opened, the rest after the buffer rule of an old settings file.
enum class SettingsGroup { Devices, Options, Rest };

class MainEngineCalls {
 public:
  virtual ~MainEngineCalls() = default;

  // 0 MIDI only, 1 MIDI + audio, 2 audio only. SetPlayMode opens or closes
  // the engine as the mode asks.
  virtual int GetPlayMode() { return 0; }
  virtual void SetPlayMode(int /*mode*/) {}
  virtual bool GetUseAsio() { return false; }
  virtual void SetUseAsio(bool /*on*/) {}
  // 0 tracks, 1 time range, 2 entry list, 3 wave editor.
  virtual void SetAudioEditTarget(int /*target*/) {}
  virtual void LeaveWaveEditPreview() {}
  // The take-file streaming pass (file service thread).
  virtual void ServiceAudioFiles() {}
  // What the engine's threads asked of the user-interface thread (finishing a
  // recording, committing automation, reopening after the driver's buffer
  // size changed); nonzero while something waits. Any thread.
  virtual uint32_t PendingUiRequests() { return 0; }
  // Carries those out (user-interface thread); true when something ran.
  virtual bool RunUiRequests() { return false; }
  // The engine's keys of one group of the settings file.
  virtual void ApplyAudioSettings(const SettingsValues& /*values*/, SettingsGroup /*group*/) {}
  // The wave-out buffers (samples of a stereo pair, and their count).
  virtual void SetPlayBuffers(int /*samples*/, int /*count*/) {}
};

}  // namespace tw
