#pragma once
// What playback (MIDI output, the soft-synth queues, the clock and the
// transport) calls in units that live elsewhere: the audio engine and its
// tracks' plug-ins (audio/), the MIDI mixer's current scene, and the main
// window. Each is an interface with neutral defaults; the
// owners install theirs at start-up (Player::SetSeams) and tests install
// recording fakes.

#include <cstdint>

#include "core/playback/plug_rec.h"

namespace tw {

// The audio engine, as the transport and the clock need it.
class TPlaybackAudioSeam {
 public:
  virtual ~TPlaybackAudioSeam() = default;
  // Transport calls of the engine: prepare a start, start, the two halves of
  // a stop, one pass of the mix service (completes stop and re-position
  // requests), finish a running audio recording.
  virtual void APlayStandby1() {}
  virtual void APlay() {}
  virtual void APlayBeginStop() {}
  virtual void APlayEndStop() {}
  virtual void ServiceAudioMix() {}
  virtual void FinishAudioRecording() {}
  // Stop and close the engine around a change of the driver's buffer size,
  // and reopen it.
  virtual void SuspendPlaying(bool /*wait*/) {}
  virtual void ResumePlaying() {}
  // Position in ms of the wave output of device; false when it is unknown.
  virtual bool WaveOutPositionMs(int /*device*/, int64_t& /*ms*/) { return false; }
  // While takes are being written and no buffer was produced yet: every record
  // slot's start offset shrinks by samples (not below 0).
  virtual void ShrinkRecordStartOffsets(int64_t /*samples*/) {}
  // The wave editor's preview loops.
  virtual bool PreviewLoopOn() { return false; }

  // Audio tracks and their insert slots. The soft-synth queues exist for the
  // tracks in use.
  virtual bool AudioTrackInUse(int /*track*/) { return false; }
  // The plug-in in insert slot (0..4) of audio track when the slot is on and
  // holds a loaded plug-in; nullptr otherwise. The record stays valid while
  // the mix pass is held off (slot busy counter) or inside a mix pass.
  virtual const TPlugRec* SynthSlotPlugin(int /*track*/, int /*slot*/) { return nullptr; }
};

// The MIDI mixer's current scene: per cell (port × 16 + channel, ports
// 0..319) 20 bytes, 0xFF (any value with bit 0x80) unset; and the controller
// numbers of the 17 mixer slots. Written from the clock, input and
// user-interface threads: an implementation stores the bytes as atomics.
class TMixerSceneSeam {
 public:
  virtual ~TMixerSceneSeam() = default;
  virtual int GetCellByte(int /*cell*/, int /*offset*/) { return 0xFF; }
  virtual void SetCellByte(int /*cell*/, int /*offset*/, int /*value*/) {}
  virtual int GetAssignedController(int slot);
};

// The main window.
class TShellSeam {
 public:
  virtual ~TShellSeam() = default;
  // Posts window message 963 (MM_MIM_DATA) to the window that receives MIDI
  // messages: special song events (WParam the bank entry, LParam the message).
  virtual void PostMidiMessage(intptr_t /*wParam*/, intptr_t /*lParam*/) {}
  // The system beep of the metronome's type 0.
  virtual void Beep() {}
};

// Scene cell layout: bank MSB, bank LSB, program, then the 17 mixer slots.
constexpr int kSceneCellBytes = 20;
constexpr int kSceneCells = 320 * 16;
constexpr int kSceneBankMsb = 0;
constexpr int kSceneBankLsb = 4;
constexpr int kSceneProgram = 8;
constexpr int kMixerSlots = 17;
// Byte offset of mixer slot s (0..16) within a cell.
constexpr int SceneSlotOffset(int slot) {
  return slot == 0 ? 12 : slot == 1 ? 16 : (slot - 2) % 3 + (slot - 2) / 3 * 4 + 1;
}
// The controllers of the 17 slots in a new program.
inline constexpr int kDefaultAssignedCCs[kMixerSlots] = {7,  10, 11, 91, 93, 94, 1,  2, 4,
                                                         74, 71, 64, 68, 66, 67, 65, 5};

inline int TMixerSceneSeam::GetAssignedController(int slot) {
  return (slot >= 0 && slot < kMixerSlots) ? kDefaultAssignedCCs[slot] : -1;
}

}  // namespace tw
