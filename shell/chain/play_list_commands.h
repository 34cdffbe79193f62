#pragma once
// The main window's play-list commands (File menu and tool bar): each opens
// the chain player when it is not open, asks to save a modified list where
// it replaces it, and acts on the player's list.
// User-interface thread only.

#include <string>

#include "shell/main/main_window.h"

namespace tw {

class TFo_CPlay;

// The chain player, opened when it is not; nullptr when it cannot be made.
TFo_CPlay* OpenChainPlayer(TMain& main);

void NewPlayListCommand(TMain& main);
void OpenPlayListCommand(TMain& main);
void SavePlayListCommand(TMain& main);
void SavePlayListAsCommand(TMain& main);

// A play list opened by path (command line, drop, recent list, the Open
// dialog): the chain player loads it, after asking to save a modified list
// when askSave. Reported when it could not be read (the player said so).
OpenOutcome OpenPlayListFile(TMain& main, const std::string& path, bool askSave);

// Wires the four commands to their menu items and tool-bar buttons.
void WirePlayListCommands(TMain& main);

}  // namespace tw
