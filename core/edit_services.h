#pragma once
// Start-up and shutdown of the undo ring, the clipboard state and the live
// recorder, and the song model's entries they fill (SongHooks: SaveUndo,
// GetLastUndoCode, GetRecOne). The sequencer's start-up and shutdown steps
// call these (sequencer.cpp).

namespace tw {

// Installs the song model's entries, keeping its other entries.
void InstallEditSongHooks();
// The entries installed; the live song's undo ring empty, its clipboard
// extent and editor state at their defaults (RepeatPaste on, insert position
// 0); the live recorder as start-up leaves it.
void StartEditServices();
// The live recorder's recorded events freed.
void StopEditServices();

}  // namespace tw
