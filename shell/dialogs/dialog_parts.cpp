/*
 * Builds common dialog pieces straight onto a form and returns them for the caller to wire up
 * further.
 */
#include "shell/dialogs/dialog_parts.h"

namespace tw {

OkCancel AddOkCancel(vcl::TForm* form, int right, int top, bool okCloses) {
  OkCancel b{new vcl::TButton(form), new vcl::TButton(form)};
  b.cancel->SetBounds(right - kDialogButtonWidth, top, kDialogButtonWidth, kDialogButtonHeight);
  b.cancel->SetCaption("Cancel");
  b.cancel->SetCancel(true);
  b.cancel->SetModalResult(vcl::mrCancel);
  // OK's left edge is two button widths plus the 6-pixel gap left of right; with right 400, Cancel
  // starts at 325 and OK at 244.
  b.ok->SetBounds(right - 2 * kDialogButtonWidth - 6, top, kDialogButtonWidth, kDialogButtonHeight);
  b.ok->SetCaption("OK");
  b.ok->SetDefault(true);
  if (okCloses) b.ok->SetModalResult(vcl::mrOk);
  return b;
}

vcl::TLabel* AddLabel(vcl::TForm* form, int left, int top, const std::string& caption) {
  auto* l = new vcl::TLabel(form);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(caption);
  return l;
}

void CloseOnEscape(vcl::TForm& form) {
  form.SetKeyPreview(true);
  form.OnKeyDown = [&form](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) {
    if (key == vcl::VK_ESCAPE) {
      // Zeroing the key keeps the focused control from also acting on Escape.
      key = 0;
      form.Close();
    }
  };
}

}  // namespace tw
