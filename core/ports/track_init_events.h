#pragma once
// Track-initialisation events: a track's sound set-up (bank and program, the
// mixer values, a reset of the controllers, the track and device names)
// written into the song as ordinary events at one position. The main
// window's command and the event list both insert them through
// InsertTrackInitEvents; the dialog that chooses them lives with the MIDI
// editors.
//
// User-interface thread only.

#include <array>
#include <cstdint>

#include "core/song/song_model.h"

namespace tw {

// Which events to insert, where, and the spacing between tracks.
struct InsertSetupOptions {
  int32_t position = 0;  // tick of the first selected slot's events
  int32_t interval = 0;  // ticks between one slot's events and the next's, 0..3839
  bool trackName = false;
  bool deviceName = false;
  bool resetControllers = false;
  bool aftertouch = false;
  bool pitchBend = false;
  bool instrument = false;
  // Mixer slots 0..16: volume, pan, expression, reverb, chorus, effect,
  // modulation, breath, foot, filter, resonance, hold, hold 2, sostenuto,
  // soft, portamento, time.
  std::array<bool, 17> mixer{};
};

// Inserts the chosen events for track t at tick, in their fixed order, each
// after the events already at that tick and selected: the track and device
// names (a free bank entry each, skipped when the bank is full), reset all
// controllers, aftertouch 0, pitch bend centre, bank and program, then the
// ticked mixer values. A missing track is created first with an empty name.
// Returns the number of events inserted; nothing for a track outside 3..258.
// The caller clears the event selection first.
int InsertTrackInitEvents(Song& song, int track, int tick, const InsertSetupOptions& options);

}  // namespace tw
