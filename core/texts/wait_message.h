#pragma once
// The wait window that long operations on the user-interface thread show while
// they run (opening and saving songs, loading plug-ins, audio processing).
// Core and audio code call the three routines below; the window itself is the
// main window's (SequencerShell, services.h), which the program's start-up
// hands to InitSequencer. Without one (tests, tools) the calls do nothing.

#include <string>

namespace tw {

// Shows or updates the wait window; text is UTF-8, at most 255 bytes shown.
void ShowWaitMessage(const std::string& text, bool withProgress);
// Sets the progress bar (0..100) when the window is up; nothing otherwise.
void SetWaitProgress(int percent);
// Closes the window; returns when it is gone.
void CloseWaitMessage();

}  // namespace tw
