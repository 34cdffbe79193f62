#pragma once
// Small pieces shared by the undo ring, the track and event operations and
// the recorder: measure positions, the nearest grid point of a quantize, the
// selection sweep and the re-sorting of the live list. Callers hold the
// song's busy counter where they change the live song.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>

#include "core/song/song_model.h"

namespace tw {

// First tick of a measure (1-based).
inline int32_t MeasureStart(const Song& song, int64_t measure) { return song.MBTToTick(measure, 1, 0); }

// The position of tick inside its measure: (beat - 1) x beat length + tick in
// the beat. measure receives the measure (1-based).
inline int PositionInMeasure(const Song& song, int tick, int& measure) {
  int beat = 0, tickInBeat = 0;
  song.TickToMBT(tick, measure, beat, tickInBeat);
  return tick - MeasureStart(song, measure);
}

// The grid point nearest to p on a grid of step >= 1 (a tie goes down) and
// the distance to it.
struct GridPoint {
  int64_t point;
  int64_t distance;
};
inline GridPoint NearestGridPoint(int64_t p, int64_t step) {
  const int64_t r = p % step;
  const int64_t g = r > step / 2 ? p - r + step : p - r;
  return {g, g > p ? g - p : p - g};
}

constexpr int32_t ClampToTick(int64_t tick) {
  return tick < 0 ? 0 : (tick > INT32_MAX ? INT32_MAX : static_cast<int32_t>(tick));
}

// Clears the selected byte of every live event; the tracks that had selected
// events are marked changed (display).
void UnselectAllEvents(Song& song);

// Sorts the live list by tick; events of one tick keep their order.
void SortLiveEventsByTick(Song& song);

using TrackSet = std::array<bool, kTrackSlots>;

// Copies the headers of the tracks in set that exist, and those of their
// events that keep(e) accepts, to the clipboard (already emptied); each
// header's EventCount counts its events there. Sets ClipTrackCount. With
// anyTrack, the events that keep(e) accepts are copied whatever their track:
// set then decides only which headers go in.
void CopyToClipboard(Song& song, const TrackSet& set, const std::function<bool(const EventPack&)>& keep,
                     bool anyTrack = false);

// After a copy: the paste flags of targets 0..5 := 1 for pasteTargets, else
// 0; the insert flags := 1 for insertTarget (-1: none), else 0.
void SetClipFlags(Song& song, std::initializer_list<int> pasteTargets, int insertTarget);

// Replaces a used header of the live song by a copy of header, keeping the
// track's EventCount; creates the track when missing (EventCount 0). The
// solo count is recounted.
void PutTrackHeader(Song& song, int track, const TrackPack& header);

}  // namespace tw
