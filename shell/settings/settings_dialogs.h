#pragma once
// The settings and device dialogs in the window registry: the program's
// entry registers them, and the main window's start-up and Setup commands
// open them through it (WindowRegistry::ShowModal), the settings dialog on
// the page the request names.

namespace tw {

class WindowRegistry;

// Registers the settings dialog, the MIDI and audio device dialogs, the ASIO
// channel dialog, the system timing dialog and the MIDI-to-audio connection
// dialog.
void RegisterSettingsDialogs(WindowRegistry& windows);

}  // namespace tw
