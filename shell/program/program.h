#pragma once
// The program as its entry makes it: the windows of every layer registered
// (the shell's common windows and its settings, device, library and chain
// player windows, the MIDI editors, the audio editors and mixers, the effect
// editors), the shell of the sequencer's services, and the start-up that
// lists the system's devices after the virtual ones and starts the sequencer
// with the program's services. The program's entry (tonwerk.cpp) runs it;
// the whole-program tests run the same program in their own process.
//
// The folder shell/program/ is the one place that sees every layer.
//
// User-interface thread only.

#include <string>
#include <vector>

#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"
#include "shell/program_shell.h"

namespace tw {

class TonwerkProgram {
 public:
  TonwerkProgram();
  TonwerkProgram(const TonwerkProgram&) = delete;
  TonwerkProgram& operator=(const TonwerkProgram&) = delete;

  // What the main window gets for a run with these command-line arguments
  // (after the program's name). The program must outlive the main window.
  MainContext Context(std::vector<std::string> args);

  ProgramShell& Shell() { return shell_; }
  WindowRegistry& Windows() { return windows_; }

 private:
  ProgramShell shell_;
  WindowRegistry windows_;
};

// The program's entry: RunProgram (shell/main/program_entry.h) over a
// TonwerkProgram with the command line's arguments; the exit code.
int RunTonwerk(int argc, char** argv);

}  // namespace tw
