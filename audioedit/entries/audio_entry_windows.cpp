/*
 * Hands the window registry the factory of the audio entry window.
 */
#include "audioedit/audioedit_windows.h"
#include "audioedit/entries/audio_entry_window.h"

namespace tw {

void RegisterAudioEntryWindows(WindowRegistry& windows) { RegisterAudioEntryWindow(windows); }

}  // namespace tw
