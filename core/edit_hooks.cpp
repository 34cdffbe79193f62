/*
 * Keeps the process-wide EditHooks table and random source, plus the Call wrappers that forward to
 * an installed entry. CallResyncCursors and CallReleaseTrackHeldNotes do song-side work when no
 * entry is installed. RandomBelow draws from the installed source or a per-thread Mersenne
 * Twister.
 */
#include "core/edit_hooks.h"

#include <algorithm>
#include <random>

#include "core/edit/recorder.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

EditHooks& InstalledEditHooks() {
  static EditHooks hooks;
  return hooks;
}

RandomSource& Source() {
  static RandomSource source;
  return source;
}

int BuiltInRandom(int n) {
  // Each thread seeds its own engine once, from random_device.
  thread_local std::mt19937 engine{std::random_device{}()};
  // RandomBelow ensures n >= 1 before calling here.
  return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

}  // namespace

const EditHooks& GetEditHooks() { return InstalledEditHooks(); }
void SetEditHooks(const EditHooks& hooks) { InstalledEditHooks() = hooks; }

void CallReleaseAllNotes(Song& song) {
  if (auto f = InstalledEditHooks().ReleaseAllNotes) f(song);
}

void CallSendTrackMessage(Song& song, int track, uint32_t msg) {
  if (auto f = InstalledEditHooks().SendTrackMessage) f(song, track, msg);
}

void CallResyncCursors(Song& song) {
  if (auto f = InstalledEditHooks().ResyncCursors) {
    f(song);
    return;
  }
  EditGuard guard(song.SequencerBusy);
  const TEventList& list = song.SongEvents();
  const int position = song.GetSongPosition();
  // lower_bound needs the event list sorted by tick. With ticks 0, 480, 960 and position 480, the
  // index becomes 1.
  const auto first = std::lower_bound(list.begin(), list.end(), position,
                                      [](const EventPack& e, int tick) { return e.Tick < tick; });
  song.SetPlayEventIndex(static_cast<int>(first - list.begin()));
}

void CallReleaseTrackHeldNotes(Song& song, MidiRecorder& rec, int track) {
  if (auto f = InstalledEditHooks().ReleaseTrackHeldNotes) {
    f(song, rec, track);
    return;
  }
  HeldNotePack note;
  for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
    // Only slots holding a note of this track are freed.
    if (rec.GetHeldNote(slot, note) && note.Track == track) rec.TakeHeldNote(slot, note);
  }
  rec.TrimHeldNotes();
}

int RandomBelow(int n) {
  if (n < 1) return 0;
  const RandomSource& source = Source();
  const int r = source ? source(n) : BuiltInRandom(n);
  // Clamps an installed source's stray result; 10 drawn for n = 4 becomes 3.
  return std::clamp(r, 0, n - 1);
}

void SetRandomSource(RandomSource source) { Source() = std::move(source); }

}  // namespace tw
