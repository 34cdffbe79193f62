#pragma once
// Services the undo ring, the edit operations and the MIDI recorder call that
// live in other units: MIDI output (releasing notes, the thru message), the
// soft-synth scheduler's cursor, the transport's end of recording and the
// clock's pending time. Each unit installs its entries at start-up (before any
// thread starts); an entry left empty does nothing, except ResyncCursors and
// ReleaseTrackHeldNotes, whose song-side half runs here (see below).
//
// Also the program's pseudo-random generator of the quantize, the event
// change and the LFO creation and of input quantize; tests install their own.

#include <cstdint>
#include <functional>

namespace tw {

class Song;
class MidiRecorder;

struct EditHooks {
  // MIDI output: release every sounding and held note, reset hold and bend,
  // flush the soft-synth queues.
  void (*ReleaseAllNotes)(Song& song) = nullptr;
  // MIDI output: send the note-offs of a track's held input notes and free
  // their slots (MidiRecorder::TakeHeldNote), reset hold and bend.
  void (*ReleaseTrackHeldNotes)(Song& song, MidiRecorder& rec, int track) = nullptr;
  // Soft-synth scheduler: the event player's cursor to the first event at or
  // after the song position, the scheduler's cursor likewise for the audio
  // position.
  void (*ResyncCursors)(Song& song) = nullptr;
  // MIDI output: one message on a track's port with its transpose and
  // velocity offset (MIDI thru).
  void (*SendTrackMessage)(Song& song, int track, uint32_t msg) = nullptr;
  // Transport: end the running recording (punchOut: merge and play on).
  void (*EndRecording)(Song& song, MidiRecorder& rec, bool punchOut) = nullptr;
  // MIDI clock: forget the time accumulated while the sequencer was busy.
  void (*ClearPendingClockTime)() = nullptr;
};

const EditHooks& GetEditHooks();
void SetEditHooks(const EditHooks& hooks);

// The callers of the entries.
void CallReleaseAllNotes(Song& song);
void CallSendTrackMessage(Song& song, int track, uint32_t msg);
// Without an installed entry: PlayEventIndex := the first event at or after
// the song position (the scheduler's half needs the audio engine).
void CallResyncCursors(Song& song);
// Without an installed entry the track's held slots are freed silently.
void CallReleaseTrackHeldNotes(Song& song, MidiRecorder& rec, int track);

// Random(n): a uniformly distributed integer 0..n - 1; 0 when n < 1.
int RandomBelow(int n);
// Replaces the generator (nullptr: the built-in one, seeded from the system).
// Install before other threads draw.
using RandomSource = std::function<int(int n)>;
void SetRandomSource(RandomSource source);

}  // namespace tw
