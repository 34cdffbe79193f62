/*
 * Registers the window kinds of every MIDI editor area in one registry, one area after another.
 */
#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterMidiEditWindows(WindowRegistry& windows) {
  RegisterPianoRollWindows(windows);
  RegisterScoreWindows(windows);
  RegisterEventListWindows(windows);
  RegisterTrackSheetWindows(windows);
  RegisterEditDialogs(windows);
}

}  // namespace tw
