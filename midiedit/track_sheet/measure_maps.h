#pragma once
// Which measures of each track hold events: the measure grid of the track
// sheet shows a jewel for every set bit. One bit map of 10,000 measures per
// track slot, rebuilt for one track in a single pass over the song's events,
// following the meter events that lie on measure starts (the manual meter for
// the whole song while the meter track is muted).
//
// User-interface thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "core/song/song_model.h"

namespace tw {

// Measures 0 .. 9,998 (0-based) are entered; the grid shows no more.
constexpr int kMeasureMapBits = 10000;
constexpr int kMeasureMapWords = kMeasureMapBits / 16;
constexpr int kLastMappedMeasure = 9998;

class TMeasureMaps {
 public:
  TMeasureMaps();

  // Rebuilds the map of track t from the song's events; nothing for a track
  // outside 0..258.
  void RefreshEvent(const Song& song, int track);
  // Bit m of track t's map (false outside the maps).
  bool Has(int track, int measure) const;
  // The highest measure with a set bit; -1 when none.
  int LastEventMeasure(int track) const;

 private:
  using Map = std::array<uint16_t, kMeasureMapWords>;
  std::vector<Map> MeasureMaps;
  std::array<int32_t, kTrackSlots> LastEventMeasures{};
  std::array<uint16_t, 16> BitMasks{};
};

}  // namespace tw
