#pragma once
// The shell as the sequencer core and the audio side see it (SequencerShell,
// core/services.h): the window that receives message 963, the wait window
// and the message loop. The metronome's beep, the plug-in reports' message
// box and the start-up hint come with the main window; until then they keep
// their defaults (silence, the log, nothing). The
// program's start-up makes one and hands it to InitSequencer
// (StartSequencer, start_up.h).

#include <atomic>
#include <cstdint>

#include "core/services.h"
#include "shell/wait_window.h"

namespace tw {

class ProgramShell : public SequencerShell {
 public:
  // The window that receives message 963 (0 none).
  void SetMidiMessageWindow(uintptr_t window) { midiWindow_.store(window); }

  void PostMidiMessage(intptr_t wParam, intptr_t lParam) override;
  void ShowWaitWindow(const std::string& text, bool withProgress) override;
  void SetWaitProgress(int percent) override;
  void CloseWaitWindow() override;
  bool WaitWindowUp() const override;
  void ProcessMessages() override;

  ShellWaitWindow& WaitWindow() { return waitWindow_; }

 private:
  std::atomic<uintptr_t> midiWindow_{0};
  ShellWaitWindow waitWindow_;
};

}  // namespace tw
