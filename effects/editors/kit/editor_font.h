#pragma once
// The program's dialog font: the text table's dialog font choice applied to a
// window-layer font. The effect editors' windows call it (the shell is out of
// their reach), and the shell's SetDialogFont is this one.

namespace tw {
namespace vcl {
class TFont;
}

void ApplyEditorDialogFont(vcl::TFont& font);

}  // namespace tw
