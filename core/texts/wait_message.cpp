/*
 * Forwards the wait-window calls to the live sequencer's shell; progress is passed on only while
 * the shell reports the window up.
 */
#include "core/texts/wait_message.h"

#include "core/sequencer.h"

namespace tw {

void ShowWaitMessage(const std::string& text, bool withProgress) {
  LiveSequencer().Shell().ShowWaitWindow(text, withProgress);
}

void SetWaitProgress(int percent) {
  SequencerShell& shell = LiveSequencer().Shell();
  if (shell.WaitWindowUp()) shell.SetWaitProgress(percent);
}

void CloseWaitMessage() { LiveSequencer().Shell().CloseWaitWindow(); }

}  // namespace tw
