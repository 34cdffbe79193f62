/*
 * Checks one song slot in a single pass over its event list and returns, at the first broken rule,
 * a text that names the event index or the track. Per-track counts gathered in that pass are then
 * compared with each used header's EventCount. For the live slot, the play cursor is also checked
 * against the list length.
 */
#include "core/song/song_invariants.h"

#include <array>

#include "core/song/song_model.h"
#include "core/edit/track_operations.h"

namespace tw {

std::string CheckSongInvariants(const Song& song, int slot) {
  const SongSlot* s = song.Slot(slot);
  if (!s) return "no song slot " + std::to_string(slot);
  const TEventList& events = s->Events;
  std::array<int64_t, kTrackSlots> counts{};
  for (size_t i = 0; i < events.size(); ++i) {
    const EventPack& e = events[i];
    const std::string at = "event " + std::to_string(i) + ": ";
    if (e.Tick < 0) return at + "negative tick " + std::to_string(e.Tick);
    // Only neighbours are compared, which is enough for the whole list to be in tick order; equal
    // ticks pass.
    if (i > 0 && e.Tick < events[i - 1].Tick) {
      return at + "tick " + std::to_string(e.Tick) + " after tick " + std::to_string(events[i - 1].Tick);
    }
    if (e.Track < 0 || e.Track >= kTrackSlots) return at + "track " + std::to_string(e.Track) + " out of range";
    // The event clipboard also holds selected events of tracks the editor
    // did not show, without their headers.
    if (!s->TrackUsed[e.Track] && !(slot == kClipboardSlot && song.GetClipKind() == kClipEvents)) {
      return at + "track " + std::to_string(e.Track) + " has no header";
    }
    ++counts[e.Track];
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (s->TrackUsed[t] && s->TrackHeaders[t].EventCount != counts[t]) {
      return "track " + std::to_string(t) + ": EventCount " + std::to_string(s->TrackHeaders[t].EventCount) +
             ", events " + std::to_string(counts[t]);
    }
  }
  // The cursor may equal the list size: it then stands past the last event.
  if (slot == kLiveSlot) {
    const int cursor = song.GetPlayEventIndex();
    if (cursor < 0 || cursor > static_cast<int>(events.size())) {
      return "play cursor " + std::to_string(cursor) + " outside 0.." + std::to_string(events.size());
    }
  }
  return {};
}

}  // namespace tw
