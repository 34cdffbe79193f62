#pragma once
// The wait window: a borderless, always-on-top message window with an
// optional progress bar that long operations on the user-interface thread
// show while they run (opening and saving songs, loading plug-ins, audio
// processing). The program's shell (ProgramShell, program_shell.h) holds one
// and hands it to the sequencer with its services; everything else reaches it
// through ShowWaitMessage, SetWaitProgress and CloseWaitMessage
// (core/texts/wait_message.h).

#include <string>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace tw {

// The form: client area 489 x 57, no border, stays on top, centred on the
// main window, dialog font. Created on demand and freed when it closes.
class TFo_WaitMsg : public vcl::TForm {
 public:
  explicit TFo_WaitMsg(vcl::TComponent* owner);

  vcl::TShape* Shape1;             // frame over the client area
  vcl::TPanel* Pa_MSG;             // the message
  vcl::TProgressBar* Pr_Progress;  // 0..100
};

class ShellWaitWindow {
 public:
  // Shows or updates the window. Without progress the bar is hidden and the
  // window shrinks to the message frame; a later call with progress before
  // the window closed sets the bar to 0 but does not show it again. Showing
  // sets the hourglass cursor, and the message loop runs once so the window
  // paints before the caller's work goes on.
  void Show(const std::string& text, bool withProgress);
  // Sets the bar when the window is up.
  void SetProgress(int percent);
  // Closes the window and returns when it is gone; the cursor is restored.
  void Close();
  bool IsUp() const;

  // The window while it is up, else nullptr.
  TFo_WaitMsg* Form() const;
};

}  // namespace tw
