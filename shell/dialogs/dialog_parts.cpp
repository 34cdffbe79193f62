#include "shell/dialogs/dialog_parts.h"

#include <algorithm>

namespace tw {

OkCancel AddOkCancel(vcl::TForm* form, int right, int top, bool okCloses) {
  OkCancel b{new vcl::TButton(form), new vcl::TButton(form)};
  b.cancel->SetBounds(right - kDialogButtonWidth, top, kDialogButtonWidth, kDialogButtonHeight);
  b.cancel->SetCaption("キャンセル");
  b.cancel->SetCancel(true);
  b.cancel->SetModalResult(vcl::mrCancel);
  b.ok->SetBounds(right - 2 * kDialogButtonWidth - 6, top, kDialogButtonWidth, kDialogButtonHeight);
  b.ok->SetCaption("OK");
  b.ok->SetDefault(true);
  if (okCloses) b.ok->SetModalResult(vcl::mrOk);
  return b;
}

int UpDownValue(const vcl::TUpDown& updown) {
  int value = updown.Position();
  if (updown.Associate() == nullptr) return value;
  try {
    size_t used = 0;
    const long typed = std::stol(updown.Associate()->Text(), &used);
    if (used > 0) value = static_cast<int>(std::clamp<long>(typed, updown.Min(), updown.Max()));
  } catch (...) {
    // Not a number: the last position stays.
  }
  return value;
}

vcl::TLabel* AddLabel(vcl::TForm* form, int left, int top, const std::string& caption) {
  auto* l = new vcl::TLabel(form);
  l->SetLeft(left);
  l->SetTop(top);
  l->SetCaption(caption);
  return l;
}

}  // namespace tw
