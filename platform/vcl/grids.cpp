// The string grid, drawn by the layer on its own canvas: fixed rows and
// columns, the current cell, scrolling by rows and columns, an in-place edit.

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::SurfaceWidget;
using detail::ToQ;

// Qt pieces behind the grid: a frame holds the drawing view and the two scroll bars, and a line
// edit is placed over the current cell.
struct TStringGrid::Parts : detail::ControlImpl {
  using ControlImpl::ControlImpl;
  SurfaceWidget* view = nullptr;
  QScrollBar* vbar = nullptr;
  QScrollBar* hbar = nullptr;
  QLineEdit* editor = nullptr;
  // Set while LayoutScrollBars writes bar ranges and values, so their valueChanged signals do not
  // feed back into SetTopRow or SetLeftCol.
  bool scrolling = false;
};

TStringGrid::Parts* TStringGrid::d() const { return static_cast<Parts*>(impl_); }

TStringGrid::TStringGrid(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* d = new Parts(this);
  auto* frame = new QWidget;
  frame->setFocusPolicy(Qt::StrongFocus);
  d->widget = frame;
  d->view = new SurfaceWidget(frame);
  d->view->setFocusPolicy(Qt::ClickFocus);
  // The frame takes keyboard focus and the view passes its focus on to it, so keys reach the grid
  // through one widget.
  d->view->setFocusProxy(frame);
  // The view asks the grid for its colour and for painting on demand. Both callbacks are cleared
  // in the destructor, so the view stops calling into the grid once it goes.
  d->view->background = [this] { return Color(); };
  d->view->paint = [this] { PaintGrid(Canvas()); };
  d->vbar = new QScrollBar(Qt::Vertical, frame);
  d->hbar = new QScrollBar(Qt::Horizontal, frame);
  d->vbar->setFocusPolicy(Qt::NoFocus);
  d->hbar->setFocusPolicy(Qt::NoFocus);
  // SetTopRow blocks the bar's signals while it sets the value, so dragging the bar does not loop
  // back here.
  QObject::connect(d->vbar, &QScrollBar::valueChanged, d->Guard(), [this](int v) {
    if (this->d()->scrolling) return;
    SetTopRow(v);
  });
  QObject::connect(d->hbar, &QScrollBar::valueChanged, d->Guard(), [this](int v) {
    if (this->d()->scrolling) return;
    SetLeftCol(v);
  });
  // The editor is a child of the view, so CellRect coordinates place it directly over the cell.
  d->editor = new QLineEdit(d->view);
  d->editor->hide();
  // Qt emits textEdited only for user typing, not for setText. Each keystroke is therefore written
  // into the current cell at once, and closing the editor needs no extra commit.
  QObject::connect(d->editor, &QLineEdit::textEdited, d->Guard(), [this](const QString& t) {
    const std::string s = detail::FromQ(t);
    cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)] = s;
    if (OnSetEditText) OnSetEditText(this, col_, row_, s);
  });
  colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
  rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
  // Cells are held row by row: cells_[row][col].
  cells_.assign(static_cast<size_t>(rowCount_), std::vector<std::string>(static_cast<size_t>(colCount_)));
  InitControl(d, 320, 120);
  d->AddEventWidget(d->view);
  TControl::SetColor(clWindow);
  LayoutScrollBars();
}

TStringGrid::~TStringGrid() {
  d()->view->paint = nullptr;
  d()->view->background = nullptr;
  delete canvas_;
}

// Made on first use, after the view's surface is synced to its widget size; the grid owns the
// canvas and deletes it in the destructor.
TCanvas* TStringGrid::Canvas() {
  if (!canvas_) {
    d()->view->SyncSize();
    canvas_ = new TCanvas(&d()->view->surface);
    canvas_->Font()->Assign(*Font());
  }
  return canvas_;
}

// Without impl_ there is no view to lay out or repaint.
void TStringGrid::Changed() {
  if (!impl_) return;
  LayoutScrollBars();
  d()->view->Invalidate();
}

// ------------------------------------------------------------- dimensions

void TStringGrid::SetColCount(int n) {
  // Counts never drop below 1; kept columns keep their widths and new ones get the default. Fixed
  // columns are cut to n - 1 so one scrollable column remains: 3 fixed columns and SetColCount(2)
  // leave 1 fixed. The current and left columns are then pulled into the new range.
  n = std::max(1, n);
  colCount_ = n;
  colWidths_.resize(static_cast<size_t>(n), defaultColWidth_);
  for (auto& row : cells_) row.resize(static_cast<size_t>(n));
  fixedCols_ = std::min(fixedCols_, n - 1);
  col_ = std::clamp(col_, fixedCols_, n - 1);
  leftCol_ = std::clamp(leftCol_, fixedCols_, n - 1);
  Changed();
}

void TStringGrid::SetRowCount(int n) {
  n = std::max(1, n);
  rowCount_ = n;
  rowHeights_.resize(static_cast<size_t>(n), defaultRowHeight_);
  // New rows come with colCount_ empty strings, so every row stays as wide as the column count.
  cells_.resize(static_cast<size_t>(n), std::vector<std::string>(static_cast<size_t>(colCount_)));
  fixedRows_ = std::min(fixedRows_, n - 1);
  row_ = std::clamp(row_, fixedRows_, n - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, n - 1);
  Changed();
}

void TStringGrid::SetFixedCols(int n) {
  fixedCols_ = std::clamp(n, 0, colCount_ - 1);
  col_ = std::max(col_, fixedCols_);
  leftCol_ = std::max(leftCol_, fixedCols_);
  Changed();
}

void TStringGrid::SetFixedRows(int n) {
  fixedRows_ = std::clamp(n, 0, rowCount_ - 1);
  row_ = std::max(row_, fixedRows_);
  topRow_ = std::max(topRow_, fixedRows_);
  Changed();
}

void TStringGrid::SetDefaultColWidth(int w) {
  defaultColWidth_ = w;
  // Overwrites every column width, including ones set earlier with SetColWidths.
  std::fill(colWidths_.begin(), colWidths_.end(), w);
  Changed();
}

void TStringGrid::SetDefaultRowHeight(int h) {
  defaultRowHeight_ = h;
  std::fill(rowHeights_.begin(), rowHeights_.end(), h);
  Changed();
}

int TStringGrid::ColWidths(int col) const {
  // Out-of-range columns read as width 0 rather than indexing past the vector.
  return col >= 0 && col < colCount_ ? colWidths_[static_cast<size_t>(col)] : 0;
}

void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= colCount_) return;
  colWidths_[static_cast<size_t>(col)] = std::max(0, width);
  Changed();
}

int TStringGrid::RowHeights(int row) const {
  return row >= 0 && row < rowCount_ ? rowHeights_[static_cast<size_t>(row)] : 0;
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= rowCount_) return;
  rowHeights_[static_cast<size_t>(row)] = std::max(0, height);
  Changed();
}

void TStringGrid::SetGridLineWidth(int w) {
  gridLineWidth_ = std::max(0, w);
  Changed();
}

void TStringGrid::SetOptions(TGridOptions o) {
  options_ = o;
  Changed();
}

void TStringGrid::SetScrollBars(TScrollStyle s) {
  scrollBars_ = s;
  Changed();
}

void TStringGrid::SetDefaultDrawing(bool v) {
  defaultDrawing_ = v;
  Changed();
}

void TStringGrid::SetFixedColor(TColor c) {
  fixedColor_ = c;
  Changed();
}

std::string TStringGrid::Cells(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return "";
  return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return;
  cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  if (impl_) d()->view->Invalidate();
}

// ----------------------------------------------------------------- layout

int TStringGrid::DataWidth() const { return d() && d()->view ? d()->view->width() : width_; }
// Like DataWidth, measures the view, which leaves out the scroll bars; before the view exists the
// control's own size is used.
int TStringGrid::DataHeight() const { return d() && d()->view ? d()->view->height() : height_; }

// Gives the x of a column within the view. Fixed columns come first, then columns from leftCol_
// onward, each followed by one grid line; a scrolled-off column gives -1. With widths 25, 120, 64,
// one fixed column, line width 1 and leftCol_ 1, column 2 starts at 26 + 121 = 147.
int TStringGrid::ColLeft(int col) const {
  int x = 0;
  for (int c = 0; c < fixedCols_ && c < col; ++c) x += ColWidths(c) + gridLineWidth_;
  if (col < fixedCols_) return x;
  if (col < leftCol_) return -1;
  for (int c = leftCol_; c < col; ++c) x += ColWidths(c) + gridLineWidth_;
  return x;
}

int TStringGrid::RowTop(int row) const {
  int y = 0;
  for (int r = 0; r < fixedRows_ && r < row; ++r) y += RowHeights(r) + gridLineWidth_;
  if (row < fixedRows_) return y;
  if (row < topRow_) return -1;
  for (int r = topRow_; r < row; ++r) y += RowHeights(r) + gridLineWidth_;
  return y;
}

// Walks up from the last row while the row above still fits in the space below the fixed rows, so
// the last page ends with the last row. With a 100-pixel view, one fixed row, 18-pixel rows, line
// width 1 and 10 rows: room is 81, the walk stops at 6 with 24 left, and rows 6 to 9 take 76
// pixels.
int TStringGrid::MaxTopRow() const {
  int fixed = 0;
  for (int r = 0; r < fixedRows_; ++r) fixed += RowHeights(r) + gridLineWidth_;
  int room = DataHeight() - fixed;
  int top = rowCount_ - 1;
  while (top > fixedRows_ && room - (RowHeights(top) + gridLineWidth_) >= RowHeights(top - 1) + gridLineWidth_) {
    room -= RowHeights(top) + gridLineWidth_;
    --top;
  }
  return std::max(fixedRows_, top);
}

int TStringGrid::MaxLeftCol() const {
  int fixed = 0;
  for (int c = 0; c < fixedCols_; ++c) fixed += ColWidths(c) + gridLineWidth_;
  int room = DataWidth() - fixed;
  int left = colCount_ - 1;
  while (left > fixedCols_ && room - (ColWidths(left) + gridLineWidth_) >= ColWidths(left - 1) + gridLineWidth_) {
    room -= ColWidths(left) + gridLineWidth_;
    --left;
  }
  return std::max(fixedCols_, left);
}

void TStringGrid::ApplyGeometry() {
  TWinControl::ApplyGeometry();
  LayoutScrollBars();
}

// Decides the bars from the full content size, counting each row and column with its grid line. It
// then sizes the view to what the bars leave and sets ranges and values without feedback.
void TStringGrid::LayoutScrollBars() {
  Parts* d = this->d();
  if (!d || !d->view) return;
  // Scroll bar thickness in pixels.
  const int sb = 17;
  int totalW = 0;
  for (int c = 0; c < colCount_; ++c) totalW += ColWidths(c) + gridLineWidth_;
  int totalH = 0;
  for (int r = 0; r < rowCount_; ++r) totalH += RowHeights(r) + gridLineWidth_;
  bool wantV = (scrollBars_ == ssVertical || scrollBars_ == ssBoth) && totalH > height_;
  bool wantH = (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) && totalW > width_ - (wantV ? sb : 0);
  // A horizontal bar takes height away, which can make a vertical bar needed after all; the
  // reverse case is already covered by the horizontal check.
  if (!wantV && wantH) wantV = (scrollBars_ == ssVertical || scrollBars_ == ssBoth) && totalH > height_ - sb;
  const int vw = wantV ? sb : 0;
  const int hh = wantH ? sb : 0;
  d->view->setGeometry(0, 0, std::max(0, width_ - vw), std::max(0, height_ - hh));
  d->view->SyncSize();
  d->scrolling = true;
  d->vbar->setVisible(wantV);
  d->hbar->setVisible(wantH);
  d->vbar->setGeometry(width_ - vw, 0, vw, std::max(0, height_ - hh));
  d->hbar->setGeometry(0, height_ - hh, std::max(0, width_ - vw), hh);
  // The bar value is the top row itself, so its range runs from the first scrollable row to
  // MaxTopRow, and a page step is one screen of rows.
  d->vbar->setRange(fixedRows_, MaxTopRow());
  d->vbar->setPageStep(std::max(1, VisibleRowCount()));
  d->vbar->setValue(topRow_);
  d->hbar->setRange(fixedCols_, MaxLeftCol());
  d->hbar->setPageStep(std::max(1, VisibleColCount()));
  d->hbar->setValue(leftCol_);
  d->scrolling = false;
  // The view may have grown, so a top row or left column past the new maximum is pulled back.
  ClampScroll();
}

void TStringGrid::ClampScroll() {
  const int top = std::clamp(topRow_, fixedRows_, MaxTopRow());
  const int left = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
  if (top != topRow_) SetTopRow(top);
  if (left != leftCol_) SetLeftCol(left);
}

// Counts rows from topRow_ that fit below the fixed rows. The last row's trailing grid line may
// fall outside the view, hence the added line width; a partly visible row is not counted.
int TStringGrid::VisibleRowCount() const {
  int y = 0;
  for (int r = 0; r < fixedRows_; ++r) y += RowHeights(r) + gridLineWidth_;
  int n = 0;
  for (int r = topRow_; r < rowCount_; ++r) {
    y += RowHeights(r) + gridLineWidth_;
    if (y > DataHeight() + gridLineWidth_) break;
    ++n;
  }
  return n;
}

int TStringGrid::VisibleColCount() const {
  int x = 0;
  for (int c = 0; c < fixedCols_; ++c) x += ColWidths(c) + gridLineWidth_;
  int n = 0;
  for (int c = leftCol_; c < colCount_; ++c) {
    x += ColWidths(c) + gridLineWidth_;
    if (x > DataWidth() + gridLineWidth_) break;
    ++n;
  }
  return n;
}

void TStringGrid::SetTopRow(int r) {
  // The upper bound here is the last row, not MaxTopRow; ClampScroll and ScrollInView hold to
  // MaxTopRow.
  r = std::clamp(r, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
  if (r == topRow_) return;
  topRow_ = r;
  if (impl_) {
    // Blocking the bar's signals keeps setValue from calling back here. The editor is hidden
    // because its rectangle no longer matches the cell.
    QSignalBlocker block(d()->vbar);
    d()->vbar->setValue(r);
    HideEditor();
    d()->view->Invalidate();
  }
  // Fired only when the top row really changed.
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::SetLeftCol(int c) {
  c = std::clamp(c, fixedCols_, std::max(fixedCols_, colCount_ - 1));
  if (c == leftCol_) return;
  leftCol_ = c;
  if (impl_) {
    QSignalBlocker block(d()->hbar);
    d()->hbar->setValue(c);
    HideEditor();
    d()->view->Invalidate();
  }
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// A cell's hit area includes the grid line to its right and the one below it. Points outside the
// view give -1 for both, even if a cell matched.
void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
  col = -1;
  row = -1;
  for (int c = 0; c < colCount_; ++c) {
    const int left = ColLeft(c);
    if (left < 0) continue;
    if (x >= left && x < left + ColWidths(c) + gridLineWidth_) {
      col = c;
      break;
    }
  }
  for (int r = 0; r < rowCount_; ++r) {
    const int top = RowTop(r);
    if (top < 0) continue;
    if (y >= top && y < top + RowHeights(r) + gridLineWidth_) {
      row = r;
      break;
    }
  }
  if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight()) {
    col = -1;
    row = -1;
  }
}

// Returns an empty rectangle for an invalid or scrolled-off cell, or for one that starts outside
// the view. The rectangle leaves out the grid lines and may run past the view's edge.
TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) return TRect{};
  const int x = ColLeft(col);
  const int y = RowTop(row);
  if (x < 0 || y < 0 || x >= DataWidth() || y >= DataHeight()) return TRect{};
  return Rect(x, y, x + ColWidths(col), y + RowHeights(row));
}

// ------------------------------------------------------------- navigation

void TStringGrid::SetCol(int c) { MoveCurrent(c, row_, false); }
void TStringGrid::SetRow(int r) { MoveCurrent(col_, r, false); }

// Moves the current cell into the non-fixed range and tells whether the cell changed. Only user
// moves ask OnSelectCell, which can veto, and only they end with Click. Hiding the editor first
// keeps the typed text, which is already in the cell.
bool TStringGrid::MoveCurrent(int col, int row, bool byUser) {
  col = std::clamp(col, fixedCols_, colCount_ - 1);
  row = std::clamp(row, fixedRows_, rowCount_ - 1);
  if (col == col_ && row == row_) return false;
  if (byUser) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    if (!can) return false;
  }
  HideEditor();
  col_ = col;
  row_ = row;
  ScrollInView(col, row);
  if (impl_) d()->view->Invalidate();
  if (byUser) Click();
  return true;
}

// Moving up sets the top row directly. Moving down steps one row at a time and recounts the
// visible rows at each step, since rows can differ in height, until the row is on screen or
// MaxTopRow is reached.
void TStringGrid::ScrollInView(int col, int row) {
  if (row < topRow_) {
    SetTopRow(row);
  } else {
    while (topRow_ < MaxTopRow() && topRow_ + VisibleRowCount() <= row) SetTopRow(topRow_ + 1);
  }
  if (col < leftCol_) {
    SetLeftCol(col);
  } else {
    while (leftCol_ < MaxLeftCol() && leftCol_ + VisibleColCount() <= col) SetLeftCol(leftCol_ + 1);
  }
}

// Claims Return and Escape only while the editor is open; KeyDown then uses them to close it.
bool TStringGrid::WantsKey(WORD key) const {
  return EditorMode() && (key == VK_RETURN || key == VK_ESCAPE);
}

void TStringGrid::KeyDown(WORD& key, TShiftState shift) {
  // The base handler runs first and may zero the key to consume it.
  TWinControl::KeyDown(key, shift);
  if (key == 0) return;
  if (EditorMode()) {
    // Return and Escape both just hide the editor; the cell already holds what was typed.
    if (key == VK_RETURN) {
      CommitEditor();
      key = 0;
      return;
    }
    if (key == VK_ESCAPE) {
      HideEditor();
      key = 0;
      return;
    }
    // Left, Right, Home and End stay with the line edit; only vertical moves close it and move the
    // current cell.
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) return;
    CommitEditor();
  }
  // Page keys move by the number of fully visible rows, at least 1. From row 3 with 6 visible
  // rows, Page Down asks for row 9, and MoveCurrent clamps anything past the last row.
  const int page = std::max(1, VisibleRowCount());
  switch (key) {
    case VK_UP: MoveCurrent(col_, row_ - 1, true); break;
    case VK_DOWN: MoveCurrent(col_, row_ + 1, true); break;
    case VK_LEFT: MoveCurrent(col_ - 1, row_, true); break;
    case VK_RIGHT: MoveCurrent(col_ + 1, row_, true); break;
    case VK_PRIOR: MoveCurrent(col_, row_ - page, true); break;
    case VK_NEXT: MoveCurrent(col_, row_ + page, true); break;
    // Home goes to the first scrollable column of the row, and Ctrl+Home to the first scrollable
    // row of the column. End likewise goes to the last column, or with Ctrl to the last row.
    case VK_HOME: MoveCurrent((shift & ssCtrl) ? col_ : fixedCols_, (shift & ssCtrl) ? fixedRows_ : row_, true); break;
    case VK_END:
      MoveCurrent((shift & ssCtrl) ? col_ : colCount_ - 1, (shift & ssCtrl) ? rowCount_ - 1 : row_, true);
      break;
    case VK_F2:
      if (options_ & goEditing) ShowEditor(nullptr);
      break;
    // Keys not handled here keep their value for later handlers.
    default: return;
  }
  key = 0;
}

void TStringGrid::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == 0 || !(options_ & goEditing) || EditorMode()) return;
  // Printable characters (code 32 and up, compared unsigned) open the editor with that character
  // as the new cell text.
  if (static_cast<unsigned char>(key) >= 32) {
    const std::string typed(1, key);
    ShowEditor(&typed);
    key = 0;
  }
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Double clicks are left to DblClick, which opens the editor. Presses on fixed cells or outside
  // any cell do not move the current cell.
  if (button == mbLeft && !(shift & ssDouble)) {
    int c = -1;
    int r = -1;
    MouseToCell(x, y, c, r);
    if (c >= fixedCols_ && r >= fixedRows_) MoveCurrent(c, r, true);
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TStringGrid::DblClick() {
  TWinControl::DblClick();
  if (options_ & goEditing) ShowEditor(nullptr);
}

// ----------------------------------------------------------------- editor

bool TStringGrid::EditorMode() const { return impl_ && d()->editor->isVisible(); }

void TStringGrid::SetEditorMode(bool v) {
  if (v) {
    ShowEditor(nullptr);
  } else {
    CommitEditor();
  }
}

// Does nothing when the current cell is not in view. With initial text the cell is set and
// OnSetEditText fired here, because setText does not emit textEdited. Without it the old text is
// shown fully selected, so typing replaces it.
void TStringGrid::ShowEditor(const std::string* initial) {
  const TRect r = CellRect(col_, row_);
  if (r.IsEmpty()) return;
  QLineEdit* e = d()->editor;
  e->setFont(d()->widget->font());
  e->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  e->setText(ToQ(initial ? *initial : Cells(col_, row_)));
  e->show();
  e->setFocus();
  if (initial) {
    const std::string s = *initial;
    cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_)] = s;
    if (OnSetEditText) OnSetEditText(this, col_, row_, s);
  } else {
    e->selectAll();
  }
}

// The cell already holds the edited text, so committing is just closing.
void TStringGrid::CommitEditor() { HideEditor(); }

void TStringGrid::HideEditor() {
  if (!impl_ || !d()->editor->isVisible()) return;
  d()->editor->hide();
  // Focus returns to the frame so further keys reach the grid.
  d()->widget->setFocus();
  d()->view->Invalidate();
}

// ---------------------------------------------------------------- drawing

void TStringGrid::FontChanged() {
  TWinControl::FontChanged();
  // Keeps the lazily made canvas on the control's font before relaying out and repainting.
  if (canvas_) canvas_->Font()->Assign(*Font());
  Changed();
}

void TStringGrid::ColorChanged() {
  TWinControl::ColorChanged();
  if (impl_) d()->view->Invalidate();
}

// Paints the fixed rows, then rows from topRow_; within each row it paints the fixed columns, then
// columns from leftCol_. It stops once the next start lies past the view, so the last row or
// column can be partly drawn.
void TStringGrid::PaintGrid(TCanvas* c) {
  const int w = DataWidth();
  const int h = DataHeight();
  const bool focused = Focused();
  auto drawRow = [&](int r, int y) {
    auto drawCell = [&](int col, int x) {
      const TRect cell = Rect(x, y, x + ColWidths(col), y + RowHeights(r));
      const bool fixed = col < fixedCols_ || r < fixedRows_;
      // With goRowSelect every scrollable cell of the current row counts as current.
      const bool current = !fixed && ((options_ & goRowSelect) ? r == row_ : (col == col_ && r == row_));
      TGridDrawState state = 0;
      if (fixed) state |= gdFixed;
      if (current) state |= gdSelected;
      if (current && focused) state |= gdFocused;
      // The current cell is highlighted when the grid has focus, and always with
      // goDrawFocusSelected or goRowSelect.
      const bool highlight = current && (focused || (options_ & goDrawFocusSelected) || (options_ & goRowSelect));
      c->Font()->Assign(*Font());
      c->Brush()->SetStyle(bsSolid);
      // Fixed cells take fixedColor_; a current cell is never fixed, so highlight and fixed colour
      // never compete.
      c->Brush()->SetColor(fixed ? fixedColor_ : highlight ? clHighlight : Color());
      if (highlight) c->Font()->SetColor(clHighlightText);
      if (defaultDrawing_) {
        c->FillRect(cell);
        c->Brush()->SetStyle(bsClear);
        // Text is inset 2 pixels and clipped to the cell.
        c->TextRect(cell, cell.Left + 2, cell.Top + 2, Cells(col, r));
        if (fixed) {
          // Fixed cells get a light line down their left edge and across their top.
          c->Pen()->SetColor(clBtnHighlight);
          c->MoveTo(cell.Left, cell.Bottom - 1);
          c->LineTo(cell.Left, cell.Top);
          c->LineTo(cell.Right, cell.Top);
        }
        // The brush is set back to the cell's fill, so an OnDrawCell handler starts from the cell
        // colours rather than the clear brush used for the text.
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fixed ? fixedColor_ : highlight ? clHighlight : Color());
      }
      // OnDrawCell runs after the default drawing, or alone when defaultDrawing_ is off. It runs
      // before the grid lines, which are drawn over anything it paints there.
      if (OnDrawCell) OnDrawCell(this, col, r, cell, state);
      // Grid lines to the right of and below the cell.
      if (gridLineWidth_ > 0) {
        const bool vert = fixed ? (options_ & goFixedVertLine) : (options_ & goVertLine);
        const bool horz = fixed ? (options_ & goFixedHorzLine) : (options_ & goHorzLine);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fixed ? clBtnShadow : clBtnFace);
        // The vertical line runs down to Bottom plus the line width, so it also fills the corner
        // where the two lines meet.
        if (vert) c->FillRect(Rect(cell.Right, cell.Top, cell.Right + gridLineWidth_, cell.Bottom + gridLineWidth_));
        if (horz) c->FillRect(Rect(cell.Left, cell.Bottom, cell.Right + gridLineWidth_, cell.Bottom + gridLineWidth_));
      }
    };
    int x = 0;
    for (int col = 0; col < fixedCols_ && x < w; ++col) {
      drawCell(col, x);
      x += ColWidths(col) + gridLineWidth_;
    }
    for (int col = leftCol_; col < colCount_ && x < w; ++col) {
      drawCell(col, x);
      x += ColWidths(col) + gridLineWidth_;
    }
  };
  int y = 0;
  for (int r = 0; r < fixedRows_ && y < h; ++r) {
    drawRow(r, y);
    y += RowHeights(r) + gridLineWidth_;
  }
  for (int r = topRow_; r < rowCount_ && y < h; ++r) {
    drawRow(r, y);
    y += RowHeights(r) + gridLineWidth_;
  }
}

}  // namespace tw::vcl
