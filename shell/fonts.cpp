#include "shell/fonts.h"

#include "core/texts/ui_text.h"
#include "effects/editors/kit/editor_font.h"
#include "platform/vcl/graphics.h"

namespace tw {

// The effect editors, one layer down, make the same font; theirs serves both.
void SetDialogFont(vcl::TFont& font) { ApplyEditorDialogFont(font); }

void SetFixedFont(vcl::TFont& font) {
  const FontChoice choice = FixedFontChoice();
  font.SetHeight(choice.Height);
  font.SetName(choice.Face);
}

}  // namespace tw
