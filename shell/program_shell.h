#pragma once
// The shell as the sequencer core and the audio side see it (SequencerShell,
// core/services.h): the window that receives message 963, the metronome's
// beep, the wait window, the plug-in reports, the main window's message
// boxes and the start-up hint, and the message loop. The program's entry
// makes one; the program's start-up hands it to InitSequencer
// (ProgramServices, start_up.h) and the main window connects itself while it
// exists. Without a main window the beep is silent, reports and messages go
// to the log and hints nowhere.

#include <atomic>
#include <cstdint>

#include "core/services.h"
#include "shell/wait_window.h"

namespace tw {

class TMain;

class ProgramShell : public SequencerShell {
 public:
  // The window that receives message 963 (0 none).
  void SetMidiMessageWindow(uintptr_t window) { midiWindow_.store(window); }
  // The main window (nullptr: none). User-interface thread.
  void SetMainWindow(TMain* main);

  void PostMidiMessage(intptr_t wParam, intptr_t lParam) override;
  // Any thread: posted to the main window, which sounds it.
  void Beep() override;
  void ShowWaitWindow(const std::string& text, bool withProgress) override;
  void SetWaitProgress(int percent) override;
  void CloseWaitWindow() override;
  bool WaitWindowUp() const override;
  // The main window's message box: the file, a line break and the reason,
  // captioned with the application title.
  void ReportPluginFailure(const std::string& path, const std::string& reason) override;
  // The main window's message box (ShowMainMessage); without it the default.
  int ShowMessage(const std::string& text, const std::string& caption, int flags) override;
  // The application hint "Initializing *..." with the file's name.
  void ShowScanHint(const std::string& fileName) override;
  void ProcessMessages() override;

  ShellWaitWindow& WaitWindow() { return waitWindow_; }

 private:
  std::atomic<uintptr_t> midiWindow_{0};
  std::atomic<uintptr_t> mainHandle_{0};
  TMain* main_ = nullptr;
  ShellWaitWindow waitWindow_;
};

}  // namespace tw
