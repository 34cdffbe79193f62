#pragma once
// The answers a test can script for the modal dialogs of the window layer
// (message boxes, file, colour and folder dialogs, pop-up menus, modal forms)
// and the records of what those dialogs were asked. The layer's dialogs look
// here first; in the program nothing is ever scripted and every dialog is
// really shown. The test kit (testkit/testkit.h), which tests link and the
// program does not, fills these.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw::vcl {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  int flags = 0;
  int result = 0;
};

struct FileDialogRecord {
  bool save = false;
  std::string title;
  std::string filter;
  int filterIndex = 0;
  std::string initialDir;
  std::string fileName;
  std::string defaultExt;
};

namespace detail {

struct FileAnswer {
  bool cancel = false;
  std::vector<std::string> files;
  int filterIndex = 1;
};

// User-interface thread only.
struct ScriptedDialogs {
  // Set by a test kit: a dialog nobody scripted an answer for is cancelled
  // instead of waiting for a hand.
  bool active = false;
  std::deque<int> messageAnswers;
  std::vector<MessageBoxRecord> boxes;
  std::deque<FileAnswer> fileAnswers;
  FileDialogRecord lastFile;
  std::deque<TColor> colorAnswers;
  std::deque<std::string> folderAnswers;
  std::deque<TMenuItem*> popupAnswers;
  TPoint lastPopup;
  std::deque<std::function<void(TForm*)>> modalActions;
  // Set by a test kit: runs (as a modal action does) for a modal form shown
  // while no action is queued, so that a dialog nobody expected is seen and
  // closed instead of waiting for a hand.
  std::function<void(TForm*)> unscriptedModal;
};

ScriptedDialogs& Scripted();

}  // namespace detail
}  // namespace tw::vcl
