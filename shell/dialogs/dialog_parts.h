#pragma once
// Parts the shell's small dialogs share: the OK and Cancel buttons, a
// label, and Escape closing the dialog.

#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

struct OkCancel {
  vcl::TButton* ok;
  vcl::TButton* cancel;
};

constexpr int kDialogButtonWidth = 75;
constexpr int kDialogButtonHeight = 25;

// OK and Cancel side by side, 6 pixels apart, Cancel's right edge at right
// and both tops at top. OK is the default button (Enter) and closes a modal
// dialog with mrOk unless okCloses is false (its handler then decides);
// Cancel is the cancel button (Escape) and closes with mrCancel.
OkCancel AddOkCancel(vcl::TForm* form, int right, int top, bool okCloses = true);

// A label on the form at (left, top), as wide as its caption.
vcl::TLabel* AddLabel(vcl::TForm* form, int left, int top, const std::string& caption);

// The form previews its keys, and Escape closes it wherever the focus is;
// the key goes no further. Takes the form's OnKeyDown.
void CloseOnEscape(vcl::TForm& form);

}  // namespace tw
