/*
 * Adds this group's audio track windows to a window registry; at present that is just the single
 * audio track window.
 */
#include "audioedit/audioedit_windows.h"
#include "audioedit/tracks/audio_track_window.h"

namespace tw {

void RegisterAudioTrackWindows(WindowRegistry& windows) { RegisterAudioTrackWindow(windows); }

}  // namespace tw
