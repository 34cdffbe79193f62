#pragma once
// The note-value palette TFo_Onpu: a small stay-on-top tool window of note
// glyphs, 7 columns (64th, 32nd, 16th, eighth, quarter, half, whole note) by
// 4 rows (dotted, plain, triplet, quintuplet), each cell 17 x 21 pixels. A
// click answers the window that opened it with key strokes, as its owner's
// note-value keys: "0" (plain), the length's digit, then the keypad decimal
// point (dotted), "3" (triplet) or "5" (quintuplet); each a key-down and a
// key-up window message. Then the palette closes; it also closes when it
// loses the focus or on Escape, and frees itself.
//
// The caller creates it (owned by one of its panels) right before Popup.
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"

namespace tw {

constexpr int kNoteCellWidth = 17;
constexpr int kNoteCellHeight = 21;
constexpr int kNotePaletteWidth = 119;   // 7 cells
constexpr int kNotePaletteHeight = 84;   // 4 cells

// Draws the 119 x 84 glyph picture: black glyphs on a background of
// clFuchsia, which the bitmap takes as its transparent colour.
void DrawNoteValueGlyphs(vcl::TBitmap& picture);

class TFo_Onpu : public vcl::TForm {
 public:
  explicit TFo_Onpu(vcl::TComponent* owner);

  // The window that receives the key strokes (a window that is gone by then
  // receives nothing).
  vcl::HWND OwnerHandle = nullptr;
  // The framed cell (row * 10 + column), -1 none; the cell framed before.
  int32_t Current = -1;
  int32_t PrevCell = -1;
  // The glyphs, drawn transparently.
  std::unique_ptr<vcl::TBitmap> Im_Onpu;

  // Places the palette's top-left corner at the screen point pos, frames the
  // cell current, sets the caption and shows the palette modeless.
  void Popup(vcl::HWND ownerHandle, vcl::TPoint pos, int32_t current, const std::string& caption);

  void FormPaint(vcl::TObject* Sender);
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void FormClick(vcl::TObject* Sender);

  // The keys a click on a cell sends, in order (each goes down, then up).
  static std::vector<vcl::WORD> KeysOfCell(int32_t cell);
};

}  // namespace tw
