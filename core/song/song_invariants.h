#pragma once
// Checks the invariants of a song slot: events in tick order and never before
// tick 0; every event on a track slot 0..258 that holds a header (an event
// clipboard may also hold events of tracks without one); each header's
// EventCount equal to the number of its events; for the live slot, the event
// player's cursor inside the list. Tests run it after every change they make.

#include <string>

namespace tw {

class Song;

// "" when every invariant holds, else a description of the first broken one.
std::string CheckSongInvariants(const Song& song, int slot = 0);

}  // namespace tw
