#pragma once
// The windows of the MIDI editors as the window registry opens them. The
// program's entry calls RegisterMidiEditWindows once; each area registers the
// kinds it makes.

#include "shell/main/window_registry.h"

namespace tw {

void RegisterMidiEditWindows(WindowRegistry& windows);

// Each area's own kinds.
void RegisterPianoRollWindows(WindowRegistry& windows);
void RegisterScoreWindows(WindowRegistry& windows);
void RegisterEventListWindows(WindowRegistry& windows);
void RegisterTrackSheetWindows(WindowRegistry& windows);
void RegisterEditDialogs(WindowRegistry& windows);

}  // namespace tw
