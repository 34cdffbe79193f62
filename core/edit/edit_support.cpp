/*
 * Clears the live selection, copies selected tracks and events into the clipboard slot, sets the
 * paste and insert flags after a copy, re-sorts the live list by tick and replaces a live track
 * header. Every routine that changes the live slot holds the song's busy counter through an
 * EditGuard, except CopyToClipboard and SetClipFlags.
 */
#include "core/edit/edit_support.h"

#include <algorithm>
#include <array>

namespace tw {

void UnselectAllEvents(Song& song) {
  EditGuard guard(song.SequencerBusy);
  // Tracks are gathered first so that each one is marked changed once, not once per selected
  // event.
  std::array<bool, kTrackSlots> had{};
  for (EventPack& e : song.Slot(kLiveSlot)->Events) {
    if (!e.Selected) continue;
    e.Selected = 0;
    if (e.Track >= 0 && e.Track < kTrackSlots) had[e.Track] = true;
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (had[t]) song.MarkTrackChanged(t);
  }
}

void CopyToClipboard(Song& song, const TrackSet& set, const std::function<bool(const EventPack&)>& keep,
                     bool anyTrack) {
  SongSlot& clip = *song.Slot(kClipboardSlot);
  const SongSlot& live = *song.Slot(kLiveSlot);
  int count = 0;
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!set[t] || !live.TrackUsed[t]) continue;
    clip.TrackUsed[t] = 1;
    clip.TrackHeaders[t] = live.TrackHeaders[t];
    clip.TrackHeaders[t].EventCount = 0;
    ++count;
  }
  for (const EventPack& e : live.Events) {
    // Without anyTrack, an event goes in only when its track's header was copied above; with
    // anyTrack, an event of another track is copied but counted in no header.
    if (!(anyTrack || clip.TrackUsed[e.Track]) || !keep(e)) continue;
    clip.Events.push_back(e);
    if (clip.TrackUsed[e.Track]) clip.TrackHeaders[e.Track].EventCount++;
  }
  song.SetClipTrackCount(count);
}

void SetClipFlags(Song& song, std::initializer_list<int> pasteTargets, int insertTarget) {
  constexpr int kFlagTargets = 6;
  for (int t = 0; t < kFlagTargets; ++t) {
    song.SetMidiEditFlag(MidiEditFlag::Paste, t, false);
    song.SetMidiEditFlag(MidiEditFlag::Insert, t, t == insertTarget);
  }
  for (int t : pasteTargets) song.SetMidiEditFlag(MidiEditFlag::Paste, t, true);
}

void SortLiveEventsByTick(Song& song) {
  EditGuard guard(song.SequencerBusy);
  TEventList& list = song.Slot(kLiveSlot)->Events;
  std::stable_sort(list.begin(), list.end(), [](const EventPack& a, const EventPack& b) { return a.Tick < b.Tick; });
}

void PutTrackHeader(Song& song, int track, const TrackPack& header) {
  if (track < 0 || track >= kTrackSlots) return;
  EditGuard guard(song.SequencerBusy);
  SongSlot& live = *song.Slot(kLiveSlot);
  // The count is read before the overwrite because header's own EventCount would replace it; a
  // track not yet used starts at 0.
  const int32_t count = live.TrackUsed[track] ? live.TrackHeaders[track].EventCount : 0;
  live.TrackHeaders[track] = header;
  live.TrackHeaders[track].EventCount = count;
  live.TrackUsed[track] = 1;
  song.CountSoloAndSelected();
  song.MarkTrackChanged(track);
  song.MarkTrackDataChanged(track);
}

}  // namespace tw
