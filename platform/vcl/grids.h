/*
 * Declares a string grid control: a table of text cells whose leading rows and columns are fixed
 * headers, with a current cell, a scroll position and an optional in-cell editor. Its behaviour is
 * set by a bit set of options, and it reports drawing, cell selection, edit commits and scrolling
 * through four callback fields. The cell text, the size of each row and column, the current cell
 * and the top-left scroll cell are plain members. The rest of the implementation sits behind an
 * opaque Parts object reached through d().
 */
#pragma once
// The string grid: rows and columns of text cells, fixed rows and columns
// drawn as headers, a current cell, scrolling, and cells that take an edit
// (goEditing) or a control the program places over CellRect.

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

namespace tw::vcl {

using TGridOptions = unsigned;
// Each option is a distinct bit, so several are combined with | into one TGridOptions and each is
// tested with &.
constexpr TGridOptions goFixedVertLine = 1u << 0;
constexpr TGridOptions goFixedHorzLine = 1u << 1;
constexpr TGridOptions goVertLine = 1u << 2;
constexpr TGridOptions goHorzLine = 1u << 3;
constexpr TGridOptions goRangeSelect = 1u << 4;
constexpr TGridOptions goDrawFocusSelected = 1u << 5;
constexpr TGridOptions goRowSizing = 1u << 6;
constexpr TGridOptions goColSizing = 1u << 7;
constexpr TGridOptions goEditing = 1u << 10;
constexpr TGridOptions goTabs = 1u << 11;
constexpr TGridOptions goRowSelect = 1u << 12;
constexpr TGridOptions goAlwaysShowEditor = 1u << 13;
constexpr TGridOptions goThumbTracking = 1u << 14;

using TGridDrawState = unsigned;
// Distinct bits, so one TGridDrawState passed to OnDrawCell can carry several of them at once.
constexpr TGridDrawState gdSelected = 1;
constexpr TGridDrawState gdFocused = 2;
constexpr TGridDrawState gdFixed = 4;

using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TSetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, const std::string& Value)>;

// Holds the grid's data and geometry as members; painting, scroll bars and the editor go through
// the private helpers and the Parts object.
class TStringGrid : public TWinControl {
 public:
  explicit TStringGrid(TComponent* AOwner);
  ~TStringGrid() override;

  int ColCount() const { return colCount_; }
  void SetColCount(int n);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int n);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int n);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int w);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int h);
  // Per-column width, read from and written to colWidths_; SetDefaultColWidth is the separate
  // default value.
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int w);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions o);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle s);
  // When off, only OnDrawCell draws the cells.
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool v);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor c);

  std::string Cells(int col, int row) const;
  void SetCells(int col, int row, const std::string& text);

  // The current cell; setting it in code fires no event.
  int Col() const { return col_; }
  void SetCol(int c);
  int Row() const { return row_; }
  void SetRow(int r);
  int TopRow() const { return topRow_; }
  void SetTopRow(int r);
  int LeftCol() const { return leftCol_; }
  void SetLeftCol(int c);
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // The cell under a client point (-1, -1 outside the cells).
  void MouseToCell(int x, int y, int& col, int& row) const;
  // A cell's rectangle in client coordinates (empty when not shown).
  TRect CellRect(int col, int row) const;
  TCanvas* Canvas();
  bool EditorMode() const;
  void SetEditorMode(bool v);

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

 protected:
  bool WantsKey(WORD key) const override;
  void ApplyGeometry() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  // Lets the event routing call the protected key and mouse overrides below.
  friend struct detail::Dispatch;
  // Opaque implementation data; d() hands out a mutable pointer even from const methods.
  struct Parts;
  Parts* d() const;
  void Changed();
  void PaintGrid(TCanvas* canvas);
  void LayoutScrollBars();
  // The byUser flag tells moves made by the user apart from SetCol and SetRow, which fire no
  // event.
  bool MoveCurrent(int col, int row, bool byUser);
  void ClampScroll();
  int MaxTopRow() const;
  int MaxLeftCol() const;
  void ScrollInView(int col, int row);
  void ShowEditor(const std::string* initial);
  void CommitEditor();
  void HideEditor();
  int ColLeft(int col) const;
  int RowTop(int row) const;
  int DataWidth() const;
  int DataHeight() const;

  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int gridLineWidth_ = 1;
  // Default: grid lines on fixed and scrolling cells, plus range selection; editing, tabs and
  // sizing are off until set.
  TGridOptions options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  TScrollStyle scrollBars_ = ssBoth;
  bool defaultDrawing_ = true;
  TColor fixedColor_ = clBtnFace;
  std::vector<int> colWidths_;
  std::vector<int> rowHeights_;
  // Row-major storage, so the accessors that take (col, row) index it as cells_[row][col].
  std::vector<std::vector<std::string>> cells_;  // [row][col]
  // Starts at the first non-fixed cell, which matches the default of one fixed row and one fixed
  // column; topRow_ and leftCol_ start there too.
  int col_ = 1;
  int row_ = 1;
  int topRow_ = 1;
  int leftCol_ = 1;
  // Null until a canvas is set up for the grid.
  TCanvas* canvas_ = nullptr;
};

}  // namespace tw::vcl
