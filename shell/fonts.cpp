#include "shell/fonts.h"

#include "core/ui_text.h"
#include "platform/vcl/graphics.h"

namespace tw {

void SetDialogFont(vcl::TFont& font) {
  const TFontSpec spec = DialogFontSpec();
  font.SetHeight(spec.Height);
  font.SetName(spec.Face);
  font.SetPixelsPerInch(spec.PixelsPerInch);
  font.SetCharset(static_cast<vcl::TFontCharset>(spec.Charset));
  font.SetPitch(spec.FixedPitch ? vcl::fpFixed : vcl::fpDefault);
  font.SetStyle((spec.Bold ? vcl::fsBold : 0) | (spec.Italic ? vcl::fsItalic : 0) |
                (spec.Underline ? vcl::fsUnderline : 0) | (spec.StrikeOut ? vcl::fsStrikeOut : 0));
}

void SetFixedFont(vcl::TFont& font) {
  const TFontSpec spec = FixedFontSpec();
  font.SetHeight(spec.Height);
  font.SetName(spec.Face);
}

}  // namespace tw
