#pragma once
// The program's dialog font for the effect editors' windows (the shell's own
// helper is out of this layer's reach): the text table's dialog font choice
// applied to a window-layer font.

namespace tw {
namespace vcl {
class TFont;
}

void ApplyEditorDialogFont(vcl::TFont& font);

}  // namespace tw
