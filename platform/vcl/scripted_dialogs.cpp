/*
 * Hands the layer's modal dialogs the answers a test has queued, and records what they were asked.
 * Each Take function pops the front of its queue. When the queue is empty, it returns false so the
 * caller shows the real dialog, unless active is set; in that case it answers with a cancel (a
 * cancelled file answer, clNone, an empty folder or no menu item). Message boxes and modal forms
 * are answered from a zero-delay timer instead. That timer fires only once the dialog's own modal
 * loop is running, so the box's button is clicked, or the form's action run, from inside that
 * loop.
 */
#include "platform/vcl/scripted_dialogs.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

namespace detail {

ScriptedDialogs& Scripted() {
  // Created on first use and never deleted, so it stays valid for as long as the program runs.
  static auto* scripted = new ScriptedDialogs;
  return *scripted;
}

bool TakeFileAnswer(FileAnswer& answer) {
  ScriptedDialogs& k = Scripted();
  if (k.fileAnswers.empty()) {
    if (!k.active) return false;
    // The dialog is cancelled, with filter index 1 and no files.
    answer = FileAnswer{true, {}, 1};  // nobody to answer: cancelled
    return true;
  }
  answer = k.fileAnswers.front();
  k.fileAnswers.pop_front();
  return true;
}

void RecordFileDialog(bool save, const std::string& title, const std::string& filter, int filterIndex,
                      const std::string& initialDir, const std::string& fileName, const std::string& defaultExt) {
  Scripted().lastFile = FileDialogRecord{save, title, filter, filterIndex, initialDir, fileName, defaultExt};
}

bool TakeColorAnswer(TColor& color) {
  ScriptedDialogs& k = Scripted();
  if (k.colorAnswers.empty()) {
    if (!k.active) return false;
    color = clNone;
    return true;
  }
  color = k.colorAnswers.front();
  k.colorAnswers.pop_front();
  return true;
}

bool TakeDirectoryAnswer(std::string& folder) {
  ScriptedDialogs& k = Scripted();
  if (k.folderAnswers.empty()) {
    if (!k.active) return false;
    folder.clear();
    return true;
  }
  folder = k.folderAnswers.front();
  k.folderAnswers.pop_front();
  return true;
}

bool TakePopupAnswer(TMenuItem*& item) {
  ScriptedDialogs& k = Scripted();
  if (k.popupAnswers.empty()) {
    if (!k.active) return false;
    item = nullptr;
    return true;
  }
  item = k.popupAnswers.front();
  k.popupAnswers.pop_front();
  return true;
}

void RecordPopupPoint(TPoint p) { Scripted().lastPopup = p; }

// Every box is recorded, even one that is really shown. When nothing is queued and active is off,
// the box is left for the user.
void PrepareMessageBox(QWidget* box, const std::string& text, const std::string& caption, int flags) {
  ScriptedDialogs& k = Scripted();
  k.boxes.push_back(MessageBoxRecord{text, caption, flags, 0});
  if (!k.active && k.messageAnswers.empty()) return;
  // With no scripted answer, IDCANCEL is used. An answer with no matching standard button leaves b
  // at NoButton.
  int answer = IDCANCEL;
  bool scripted = false;
  if (!k.messageAnswers.empty()) {
    answer = k.messageAnswers.front();
    k.messageAnswers.pop_front();
    scripted = true;
  }
  auto* mb = static_cast<QMessageBox*>(box);
  QTimer::singleShot(0, mb, [mb, answer, scripted] {
    QMessageBox::StandardButton b = QMessageBox::NoButton;
    switch (answer) {
      case IDOK: b = QMessageBox::Ok; break;
      case IDCANCEL: b = QMessageBox::Cancel; break;
      case IDABORT: b = QMessageBox::Abort; break;
      case IDRETRY: b = QMessageBox::Retry; break;
      case IDIGNORE: b = QMessageBox::Ignore; break;
      case IDYES: b = QMessageBox::Yes; break;
      case IDNO: b = QMessageBox::No; break;
      default: break;
    }
    // When the box has the mapped button, it is clicked. An unscripted cancel falls back to the
    // escape button, and any other miss rejects the box. Example: a Yes/No box with nothing queued
    // has no Cancel button, so its escape button is clicked if it has one.
    if (QAbstractButton* button = mb->button(b)) {
      button->click();
    } else if (!scripted && mb->escapeButton()) {
      mb->escapeButton()->click();
    } else {
      mb->reject();
    }
  });
}

void RecordMessageBoxResult(int result) {
  ScriptedDialogs& k = Scripted();
  // The result goes on the latest record, or is dropped when there is none.
  if (!k.boxes.empty()) k.boxes.back().result = result;
}

void NotifyModalShown(TForm* form) {
  ScriptedDialogs& k = Scripted();
  std::function<void(TForm*)> action;
  // A queued action comes first; unscriptedModal serves only when the queue is empty.
  if (!k.modalActions.empty()) {
    action = std::move(k.modalActions.front());
    k.modalActions.pop_front();
  } else if (k.unscriptedModal) {
    action = k.unscriptedModal;
  } else {
    return;
  }
  const HWND h = form->Handle();
  // The form is looked up again by its handle when the timer fires, so a form that has gone by
  // then gets no action.
  QTimer::singleShot(0, [action, h] {
    if (auto* f = dynamic_cast<TForm*>(FindControl(h))) action(f);
  });
}

}  // namespace detail

}  // namespace tw::vcl
