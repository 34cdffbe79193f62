/*
 * Copies each field of the text table's dialog font choice onto the given font; the four style
 * flags are OR-ed together, so a choice with none of them set gives a plain style.
 */
#include "effects/editors/kit/editor_font.h"

#include "core/texts/ui_text.h"
#include "platform/vcl/graphics.h"

namespace tw {

void ApplyEditorDialogFont(vcl::TFont& font) {
  const FontChoice choice = DialogFontChoice();
  font.SetHeight(choice.Height);
  font.SetName(choice.Face);
  font.SetPixelsPerInch(choice.PixelsPerInch);
  font.SetCharset(static_cast<vcl::TFontCharset>(choice.Charset));
  font.SetPitch(choice.FixedPitch ? vcl::fpFixed : vcl::fpDefault);
  font.SetStyle((choice.Bold ? vcl::fsBold : 0) | (choice.Italic ? vcl::fsItalic : 0) |
                (choice.Underline ? vcl::fsUnderline : 0) | (choice.StrikeOut ? vcl::fsStrikeOut : 0));
}

}  // namespace tw
