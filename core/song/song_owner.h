#pragma once
// What the song, and the units that edit, record and store it, ask of the
// sequencer that holds it: release and send notes (MIDI output), move the
// soft-synth scheduler's cursor, keep undo steps, stop or reposition the
// transport, end a recording, forget the clock's pending time, apply a scene,
// and the audio side's flags. The program's song belongs to the program's
// Sequencer (core/sequencer.h), which answers every call with its own units;
// a song without an owner (a file reader's fresh song) acts alone: the calls
// below keep their defaults, which touch nothing outside the song. Tests
// give a song a recording owner of their own.
//
// One owner per song, set before other threads use the song; the owner
// outlives the song's use of it.

#include <array>
#include <cstdint>
#include <string>

#include "core/song/song_types.h"

namespace tw {

class Song;
class MidiRecorder;
class TDVDGroup;
class TDVDGroups;
struct SongFileTransport;

class SongOwner {
 public:
  virtual ~SongOwner() = default;

  // ---- MIDI output
  // Release a track's sounding and held notes; all-notes-off and hold-off on
  // the 16 channels of its port; after a mute or solo change, release the
  // notes of tracks that became silent.
  virtual void ReleaseTrackNotes(Song& /*song*/, int /*track*/) {}
  virtual void ResetTrackChannels(Song& /*song*/, int /*track*/) {}
  virtual void ReleaseSilencedNotes(Song& /*song*/) {}
  // Release every sounding and held note, reset hold and bend, flush the
  // soft-synth queues.
  virtual void ReleaseAllNotes(Song& /*song*/) {}
  // The note-offs of a track's held input notes, their slots freed
  // (MidiRecorder::TakeHeldNote), hold and bend reset. Alone: the slots are
  // freed silently.
  virtual void ReleaseTrackHeldNotes(Song& song, MidiRecorder& rec, int track);
  // One message on a track's port with its transpose and velocity offset
  // (MIDI thru).
  virtual void SendTrackMessage(Song& /*song*/, int /*track*/, uint32_t /*msg*/) {}
  // Every track's bank, program and controllers from the current scene, after
  // a load when SendAtLoad is on.
  virtual void SendAllTrackSettings() {}
  virtual bool SendAtLoad() { return false; }
  // The device name of output port 0..63 while it is open, else "----"
  // (alone: always).
  virtual std::string MidiOutPortName(int /*port*/) { return "----"; }

  // ---- soft-synth scheduler
  // The event player's cursor to the first event at or after the song
  // position; the scheduler's likewise for the audio position. Alone: the
  // song's half only.
  virtual void ResyncCursors(Song& song);

  // ---- undo
  // Store a snapshot labelled code; the code of the newest undo step for an
  // edit that may join it (0 while redo steps wait, or none). Alone: no step
  // is kept.
  virtual void SaveUndo(Song& /*song*/, int /*code*/) {}
  virtual int LastUndoCode(const Song& /*song*/) { return 0; }

  // ---- recorder
  // Arming a track disarms the others (the setting RecOne).
  virtual bool RecOne() { return false; }
  // Random(n) of the quantize, the event change, the LFO creation and the
  // input quantize: uniformly 0..n - 1 for n >= 1 (RandomBelow below keeps
  // any answer to that range).
  virtual int Random(int n);

  // ---- transport and clock
  // End the running recording of rec (punchOut: merge and play on).
  virtual void EndRecording(Song& /*song*/, MidiRecorder& /*rec*/, bool /*punchOut*/) {}
  // SetPlaying(false): a running transport stops.
  virtual void StopPlaying() {}
  // Both punch points back to 0 (a new or loaded song).
  virtual void ResetPunchPoints() {}
  // The transport values the sequence file stores (alone: those of a new song).
  virtual void GetTransport(SongFileTransport& /*out*/) {}
  virtual void SetTransport(const SongFileTransport& /*in*/) {}
  // Forget the time accumulated while the sequencer was busy.
  virtual void ClearPendingClockTime() {}

  // ---- MIDI-mixer scenes
  // Copy the scene's slot bytes of every existing music track into the
  // current scene and send the set ones as control changes.
  virtual void ApplyScene(TDVDGroups& /*scenes*/, const TDVDGroup& /*scene*/) {}
  // The output ports' handles (0 while closed) and the port map (-1 alone).
  virtual void PortTables(std::array<uintptr_t, kMidiPortCount>& /*handles*/,
                          std::array<int32_t, kMidiPortCount>& /*devices*/) {}

  // ---- the audio side
  // The audio project's modified flag; its time selection [from, to) in 0.1 ms.
  virtual bool IsAudioModified() { return false; }
  virtual void SetAudioSelection(int64_t /*fromTime*/, int64_t /*toTime*/) {}
};

// The owner of songs that have none: every call at its default.
SongOwner& NoSongOwner();

// Random(n) of the song's owner, kept to 0..n - 1; 0 when n < 1.
int RandomBelow(const Song& song, int n);

}  // namespace tw
