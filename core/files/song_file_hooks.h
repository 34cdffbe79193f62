#pragma once
// Services the MIDI song files call that live in other units: the transport,
// the MIDI output and ports, and the transport values the sequence file
// stores. Each unit installs its entries at start-up
// (before any thread starts); an entry left empty does nothing, and the
// getters answer their defaults (no port names, SendAtLoad off, the transport
// values of a new song).

#include <string>

#include "core/files/rwf_file.h"

namespace tw {

struct MidiSongHooks {
  // Transport: SetPlaying(false) stops a running transport.
  void (*SetPlaying)(bool on) = nullptr;
  // MIDI output: release every sounding note.
  void (*ReleaseAllNotes)() = nullptr;
  // Sends every track's bank, program and controllers from the current scene
  // (SendAllTrackSettings), after a load when the setting SendAtLoad is on.
  void (*SendAllTrackSettings)() = nullptr;
  bool (*GetSendAtLoad)() = nullptr;
  // MIDI ports: the device name of output port 0..63 ("" when none).
  std::string (*GetMidiOutPortName)(int port) = nullptr;
  // Transport: both punch points back to 0 (a new or loaded song).
  void (*ResetPunchPoints)() = nullptr;
  // Transport values stored in the sequence file.
  void (*GetTransport)(SongFileTransport& out) = nullptr;
  void (*SetTransport)(const SongFileTransport& in) = nullptr;
};

const MidiSongHooks& GetMidiSongHooks();
void SetMidiSongHooks(const MidiSongHooks& hooks);

}  // namespace tw
