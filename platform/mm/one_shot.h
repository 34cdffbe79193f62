#pragma once
// One-shot sound playback: one sound at a time, started and left to play
// while the caller goes on; a new sound replaces the one playing. The sound
// goes to the first output of the system's sound devices (listed after the
// virtual ones), or to the last virtual output where the machine has none.
// A device that cannot be opened (busy, gone) plays nothing.
//
// User-interface thread only.

#include <cstdint>
#include <vector>

#include "platform/mm/wave_devices.h"

namespace tw {

// Starts playing pcm (whole frames of format); false when nothing plays.
bool PlayOneShot(const WaveFormat& format, std::vector<uint8_t> pcm);
// Stops the sound playing (if any) and closes its device.
void StopOneShot();
// Closes the device once the sound has been played; true while it plays.
bool ServiceOneShot();
// The output device the player uses.
int OneShotDevice();
// Sounds started since the program began.
int64_t OneShotStarts();

}  // namespace tw
