/*
 * Draws and runs the note-value palette. DrawNoteValueGlyphs paints all glyphs once into a bitmap
 * whose fuchsia background is made transparent, and each paint draws that bitmap with a frame
 * around the cell under the mouse. Cells are numbered row * 10 + column, a code shared by mouse
 * moves, painting and KeysOfCell; Current is the hovered cell and PrevCell the one whose frame
 * must be erased. A click turns Current into key strokes posted to OwnerHandle and closes the
 * form, which then frees itself.
 */
#include "shell/pickers/note_value_palette.h"

#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"

namespace tw {

namespace {

// The length keys of the columns, 64th note to whole note.
constexpr vcl::WORD kColumnKeys[7] = {'9', '7', '6', '8', '4', '2', '1'};

// 3 x 5 pixel digits for the triplet and quintuplet marks.
constexpr const char* kDigitThree[5] = {"###", "..#", ".##", "..#", "###"};
constexpr const char* kDigitFive[5] = {"###", "#..", "###", "..#", "###"};

// Only '#' pixels are set, so the background shows through the rest; each string is one row, left
// to right.
void DrawDigit(vcl::TCanvas& c, int x, int y, const char* const rows[5]) {
  for (int r = 0; r < 5; ++r) {
    for (int i = 0; i < 3; ++i) {
      if (rows[r][i] == '#') c.SetPixels(x + i, y + r, vcl::clBlack);
    }
  }
}

// One glyph: a note of column c (64th .. whole) in row r (dotted, plain,
// triplet, quintuplet) in the cell whose top-left corner is (x, y).
void DrawGlyph(vcl::TCanvas& c, int column, int row, int x, int y) {
  // Half and whole notes (columns 5 and 6) get a clear brush, so Ellipse draws only the outline of
  // the head.
  const bool hollow = column >= 5;
  c.Pen()->SetColor(vcl::clBlack);
  c.Brush()->SetColor(vcl::clBlack);
  if (hollow) c.Brush()->SetStyle(vcl::bsClear);
  // The whole note has no stem; the second, narrower ellipse inside the first thickens the ring's
  // sides.
  if (column == 6) {
    c.Ellipse(x + 3, y + 12, x + 11, y + 18);
    c.Ellipse(x + 4, y + 12, x + 10, y + 18);
  } else {
    c.Ellipse(x + 3, y + 13, x + 10, y + 18);
    c.MoveTo(x + 9, y + 15);
    c.LineTo(x + 9, y + 2);
    // Column 0 gets 4 flags, column 1 gets 3, down to column 3 with 1; columns 4 and up get none.
    const int flags = column < 4 ? 4 - column : 0;
    for (int k = 0; k < flags; ++k) {
      // Each further flag starts 2 pixels lower on the stem.
      c.MoveTo(x + 9, y + 3 + 2 * k);
      c.LineTo(x + 13, y + 7 + 2 * k);
    }
  }
  // Solid again so the next glyph's head and this dot are filled.
  c.Brush()->SetStyle(vcl::bsSolid);
  // The dot of the dotted row is a 2 x 2 square to the right of the head.
  if (row == 0) c.FillRect(vcl::Rect(x + 12, y + 15, x + 14, y + 17));
  if (row == 2) DrawDigit(c, x + 12, y + 12, kDigitThree);
  if (row == 3) DrawDigit(c, x + 12, y + 12, kDigitFive);
}

}  // namespace

void DrawNoteValueGlyphs(vcl::TBitmap& picture) {
  picture.SetPixelFormat(vcl::pf32bit);
  picture.SetSize(kNotePaletteWidth, kNotePaletteHeight);
  vcl::TCanvas& c = *picture.Canvas();
  // This colour becomes the transparent one below, so only the black glyphs show when the bitmap
  // is drawn.
  c.Brush()->SetColor(vcl::clFuchsia);
  c.FillRect(vcl::Rect(0, 0, kNotePaletteWidth, kNotePaletteHeight));
  for (int row = 0; row < 4; ++row) {
    // A cell's corner is (column * 17, row * 21), e.g. column 2 of row 3 starts at (34, 63).
    for (int column = 0; column < 7; ++column) DrawGlyph(c, column, row, column * kNoteCellWidth, row * kNoteCellHeight);
  }
  picture.SetTransparent(true);
  picture.SetTransparentMode(vcl::tmFixed);
  picture.SetTransparentColor(vcl::clFuchsia);
}

std::vector<vcl::WORD> TFo_Onpu::KeysOfCell(int32_t cell) {
  // A cell of -1 (none framed) sends nothing.
  if (cell < 0) return {};
  const int column = cell % 10;
  const int row = cell / 10;
  // Columns past 6 fall back to '8'; row 1 (plain) adds no third key. E.g. cell 24 (row 2, column
  // 4) gives '0', '4', '3'.
  std::vector<vcl::WORD> keys{'0', column < 7 ? kColumnKeys[column] : vcl::WORD{'8'}};
  if (row == 0) keys.push_back(vcl::VK_DECIMAL);
  if (row == 2) keys.push_back('3');
  if (row == 3) keys.push_back('5');
  return keys;
}

TFo_Onpu::TFo_Onpu(vcl::TComponent* owner) : vcl::TForm(owner), Im_Onpu(std::make_unique<vcl::TBitmap>()) {
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetClientSize(kNotePaletteWidth, kNotePaletteHeight);
  // Drawn once here; painting only copies the bitmap.
  DrawNoteValueGlyphs(*Im_Onpu);
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState shift, int x, int y) { FormMouseMove(s, shift, x, y); };
  // The cell under a press is the one a click chooses, moved there or not.
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton, vcl::TShiftState shift, int x, int y) {
    FormMouseMove(s, shift, x, y);
  };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  CloseOnEscape(*this);
  // Losing the focus closes the palette, and caFree then frees it, so the caller must not use it
  // after it closes.
  OnDeactivate = [this](vcl::TObject*) { Close(); };
  OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
}

void TFo_Onpu::Popup(vcl::HWND ownerHandle, vcl::TPoint pos, int32_t current, const std::string& caption) {
  OwnerHandle = ownerHandle;
  Current = current;
  // No earlier frame exists, so the first paint erases nothing.
  PrevCell = -1;
  SetBounds(pos.X, pos.Y, Width(), Height());
  SetCaption(caption);
  Show();
}

void TFo_Onpu::FormPaint(vcl::TObject* /*Sender*/) {
  vcl::TCanvas& c = *Canvas();
  // Erases the old frame with the form's colour; one pixel wider and taller because the frame's
  // right and bottom lines lie on x + width and y + height.
  if (PrevCell >= 0) {
    const int x = kNoteCellWidth * (PrevCell % 10);
    const int y = kNoteCellHeight * (PrevCell / 10);
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(vcl::Rect(x, y, x + kNoteCellWidth + 1, y + kNoteCellHeight + 1));
  }
  // Drawn after the erase, so the glyphs of the erased cell come back on top.
  c.Draw(0, 0, Im_Onpu.get());
  // Only cells in columns 0..6 get a frame.
  if (Current >= 0 && Current % 10 <= 6) {
    const int x = kNoteCellWidth * (Current % 10);
    const int y = kNoteCellHeight * (Current / 10);
    // Dark left and top edges with light right and bottom edges draw the frame.
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(x, y + kNoteCellHeight);
    c.LineTo(x, y);
    c.LineTo(x + kNoteCellWidth, y);
    c.Pen()->SetColor(vcl::clBtnHighlight);
    c.LineTo(x + kNoteCellWidth, y + kNoteCellHeight);
    c.LineTo(x, y + kNoteCellHeight);
  }
}

void TFo_Onpu::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (X < 0 || Y < 0) return;
  // E.g. X = 40, Y = 50 gives row 2, column 2, cell 22.
  const int32_t cell = (Y / kNoteCellHeight) * 10 + X / kNoteCellWidth;
  // PrevCell only moves when the cell changes, so repeated moves inside one cell do not repaint.
  if (cell == Current) return;
  PrevCell = Current;
  Current = cell;
  // Paints at once rather than waiting for a repaint.
  FormPaint(this);
}

void TFo_Onpu::FormClick(vcl::TObject* /*Sender*/) {
  for (vcl::WORD key : KeysOfCell(Current)) {
    // Posted, so the owner handles the keys after this handler returns, in the order they were
    // posted.
    vcl::PostMessage(OwnerHandle, vcl::WM_KEYDOWN, key, 0);
    vcl::PostMessage(OwnerHandle, vcl::WM_KEYUP, key, 0);
  }
  // The form frees itself through the caFree set in OnClose.
  Close();
}

}  // namespace tw
