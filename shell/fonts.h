#pragma once
// The two fonts every window uses, applied to a window-layer font.

namespace tw {
namespace vcl {
class TFont;
}

// Height -13 (13-pixel characters), face "ＭＳ Ｐゴシック", 96 pixels per inch,
// the Shift-JIS character set, fixed pitch, no style. Every window calls it
// from its creation handler for its own font.
void SetDialogFont(vcl::TFont& font);
// Height -13, face "ＭＳ ゴシック"; nothing else changes.
void SetFixedFont(vcl::TFont& font);

}  // namespace tw
