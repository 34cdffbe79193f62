#pragma once
// The wait window that long operations on the user-interface thread show while
// they run (opening and saving songs, loading plug-ins, audio processing).
// Core and audio code call the three routines below; the window itself lives
// in the shell, which installs it with SetWaitWindow at start-up. Without an
// installed window (tests, tools) the calls only keep the state.

#include <string>

namespace tw {

class IWaitWindow {
 public:
  virtual ~IWaitWindow() = default;
  virtual void Show(const std::string& text, bool withProgress) = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void Close() = 0;
  virtual bool IsUp() const = 0;
};

// Installs the window (nullptr removes it). Not owned.
void SetWaitWindow(IWaitWindow* window);

// Shows or updates the wait window; text is UTF-8, at most 255 bytes shown.
void ShowWaitMessage(const std::string& text, bool withProgress);
// Sets the progress bar (0..100) when the window is up; nothing otherwise.
void SetWaitProgress(int percent);
// Closes the window; returns when it is gone.
void CloseWaitMessage();

}  // namespace tw
