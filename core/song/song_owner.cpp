/*
 * Default song-owner behaviour for a song acting alone: held notes are freed silently, the play
 * cursor is realigned by binary search, and random numbers come from a per-thread engine, kept in
 * range by RandomBelow.
 */
#include "core/song/song_owner.h"

#include <algorithm>
#include <random>

#include "core/edit/recorder.h"
#include "core/song/song_model.h"

namespace tw {

void SongOwner::ReleaseTrackHeldNotes(Song& /*song*/, MidiRecorder& rec, int track) {
  // A recorder no sequencer sounds (a file reader's): its keys just go.
  HeldNotePack note;
  for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
    if (rec.GetHeldNote(slot, note) && note.Track == track) rec.TakeHeldNote(slot, note);
  }
  rec.TrimHeldNotes();
}

void SongOwner::ResyncCursors(Song& song) {
  EditGuard guard(song.SequencerBusy);
  const TEventList& list = song.SongEvents();
  const int position = song.GetSongPosition();
  // Needs the list in tick order: finds the first event at or after the position, e.g. ticks 0,
  // 480, 960 at position 500 give index 2.
  const auto first = std::lower_bound(list.begin(), list.end(), position,
                                      [](const EventPack& e, int tick) { return e.Tick < tick; });
  song.SetPlayEventIndex(static_cast<int>(first - list.begin()));
}

int SongOwner::Random(int n) {
  // Each thread seeds its own engine once, so no engine is shared between threads.
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

SongOwner& NoSongOwner() {
  static SongOwner owner;
  return owner;
}

int RandomBelow(const Song& song, int n) {
  if (n < 1) return 0;
  // The clamp holds an overriding owner's answer to 0..n - 1.
  return std::clamp(song.Owner().Random(n), 0, n - 1);
}

}  // namespace tw
