#pragma once
// The shell's common windows that the main window opens through the window
// registry: the song and project dialogs (made at start-up and kept) and the
// on-screen keyboard, and the SMF export's options (made for each export).

namespace tw {

class WindowRegistry;

void RegisterCommonWindows(WindowRegistry& windows);

}  // namespace tw
