/*
 * Helpers shared by the settings dialogs: they build controls owned and parented by a form, set up
 * each dialog's frame and OK/Cancel pair, and read numbers from edits with their up-downs. A
 * string grid can take a drop-down list laid over one of its cells. The port/channel rows of the
 * list boxes are built from the port's output device name. Everything here acts on controls passed
 * in and keeps no state of its own beyond what it sets on them.
 */
#include "shell/settings/dialog_kit.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "core/ports/midi_ports.h"
#include "core/settings/app_setting.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"

namespace tw {

void SetUpDialogFrame(vcl::TForm& form, const std::string& caption, int clientWidth, int clientHeight,
                      bool fixedFont) {
  // The caption is set first; the font and Escape handling come after the client size.
  form.SetCaption(caption);
  form.SetBorderStyle(vcl::bsDialog);
  form.SetClientSize(clientWidth, clientHeight);
  if (fixedFont) {
    SetFixedFont(*form.Font());
  } else {
    SetDialogFont(*form.Font());
  }
  CloseOnEscape(form);
}

DialogButtons AddDialogButtons(vcl::TForm& form, int left, int top) {
  DialogButtons b;
  // OK gets no modal result here, so the form's own OK handler must set one to close the dialog;
  // Cancel sits 83 pixels to the right, its 75 width plus an 8-pixel gap.
  b.ok = NewControl<vcl::TButton>(&form, &form, left, top, 75, 25, "OK");
  b.ok->SetName("Bu_OK");
  b.ok->SetDefault(true);
  b.cancel = NewControl<vcl::TButton>(&form, &form, left + 83, top, 75, 25, "Cancel");
  b.cancel->SetName("Bu_Cancel");
  b.cancel->SetCancel(true);
  b.cancel->SetModalResult(vcl::mrCancel);
  return b;
}

// The constructor sets the hourglass and the destructor sets the default cursor, not whatever
// cursor was showing before.
HourGlass::HourGlass() { vcl::Screen->SetCursor(vcl::crHourGlass); }

HourGlass::~HourGlass() { vcl::Screen->SetCursor(vcl::crDefault); }

namespace {

// The decimal number of text (blanks around it and a leading "+" allowed):
// std::errc() with its value, result_out_of_range for a number beyond int
// (negative telling its side), invalid_argument for any other text.
std::errc ParseNumber(const std::string& text, int& value, bool& negative) {
  // Blanks and tabs are trimmed from both ends, so "  +42 " parses as 42, while an empty or
  // all-blank text is invalid.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::errc::invalid_argument;
  const size_t last = text.find_last_not_of(" \t");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // One leading '+' is skipped here; std::from_chars would reject it.
  if (*begin == '+') ++begin;
  // The sign is noted before parsing so an out-of-range result can tell which end of int it
  // passed.
  negative = begin != end && *begin == '-';
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole trimmed text must be consumed: " 12a" stops at 'a' and is invalid, not 12.
  return ptr == end ? ec : std::errc::invalid_argument;
}

}  // namespace

int NumberOr(const std::string& text, int fallback) {
  int value = 0;
  bool negative = false;
  return ParseNumber(text, value, negative) == std::errc() ? value : fallback;
}

int NumberHeldOr(const std::string& text, int fallback) {
  int value = 0;
  bool negative = false;
  switch (ParseNumber(text, value, negative)) {
    case std::errc(): return value;
    // "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN, where NumberOr would give the
    // fallback.
    case std::errc::result_out_of_range: return negative ? INT_MIN : INT_MAX;
    default: return fallback;
  }
}

int UpDownValue(const vcl::TUpDown& upDown) {
  // Min and Max are ordered first, so an up-down set with Min above Max still clamps to a valid
  // range.
  const int lo = std::min(upDown.Min(), upDown.Max());
  const int hi = std::max(upDown.Min(), upDown.Max());
  if (const vcl::TWinControl* edit = upDown.Associate()) {
    // A typed "200" on 0..127 gives 127; "abc" or a number beyond int gives the position, clamped
    // as well.
    const int typed = NumberOr(edit->GetText(), upDown.Position());
    return std::clamp(typed, lo, hi);
  }
  return std::clamp(upDown.Position(), lo, hi);
}

vcl::TUpDown* AddUpDown(vcl::TComponent* owner, vcl::TWinControl* parent, vcl::TEdit* edit, int min, int max,
                        int position) {
  auto* upDown = new vcl::TUpDown(owner);
  upDown->SetParent(parent);
  // The bounds use the edit's width before it grows by 16 below, so the up-down covers those added
  // 16 pixels.
  upDown->SetBounds(edit->Left() + edit->Width(), edit->Top(), 16, edit->Height());
  upDown->SetMin(min);
  upDown->SetMax(max);
  upDown->SetPosition(position);
  edit->SetWidth(edit->Width() + 16);
  upDown->SetAssociate(edit);
  return upDown;
}

vcl::TStringGrid* NewCellGrid(vcl::TForm* form, int left, int top, int width, int height, int rows, int rowHeight,
                              std::initializer_list<int> widths) {
  constexpr int kScrollBarWidth = 20;
  auto* grid = NewControl<vcl::TStringGrid>(form, form, left, top, width, height);
  grid->SetColCount(static_cast<int>(widths.size()));
  grid->SetRowCount(rows);
  grid->SetFixedCols(0);
  grid->SetFixedRows(0);
  grid->SetDefaultRowHeight(rowHeight);
  grid->SetScrollBars(vcl::ssVertical);
  grid->SetOptions(vcl::goFixedVertLine | vcl::goFixedHorzLine | vcl::goVertLine | vcl::goHorzLine);
  int col = 0;
  int used = 0;
  // Stays -1 when no width is 0; with several zeros only the last one takes the rest, and the
  // others keep the grid's default width.
  int rest = -1;
  for (int w : widths) {
    if (w > 0) {
      grid->SetColWidths(col, w);
      used += w;
    } else {
      rest = col;
    }
    ++col;
  }
  if (rest >= 0) grid->SetColWidths(rest, grid->ClientWidth() - used - col * grid->GridLineWidth() - kScrollBarWidth);
  return grid;
}

vcl::TComboBox* NewCellList(vcl::TForm* form) {
  auto* list = NewControl<vcl::TComboBox>(form, form, 0, 0, 120, 20);
  list->SetStyle(vcl::csDropDownList);
  list->SetDropDownCount(16);
  list->SetVisible(false);
  return list;
}

void DropListOverCell(vcl::TStringGrid* grid, int col, int row, vcl::TComboBox* list, int item) {
  const vcl::TRect cell = grid->CellRect(col, row);
  list->SetBounds(grid->Left() + cell.Left, grid->Top() + cell.Top - 1, cell.Width() + 2, list->Height());
  // An item of -1 or past the end selects item 0.
  list->SetItemIndex(item >= 0 && item < list->Items()->Count() ? item : 0);
  list->SetVisible(true);
  list->BringToFront();
  list->SetFocus();
  list->SetDroppedDown(true);
  grid->SetMouseCapture(false);
}

std::string DeviceItemText(vcl::TComboBox* list, int device) {
  // Example: device 2 gives item 3 when the list has more than 3 items; device -1 gives item 0.
  if (device < 0 || device + 1 >= list->Items()->Count()) return list->Items()->Get(0);
  return list->Items()->Get(device + 1);
}

std::string RightAligned(int value, int width) {
  std::string text = std::to_string(value);
  // A value already wider than width is returned whole, not cut.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

std::string PortChannelRow(int n) {
  const int port = n / 16;
  const int channel = n % 16;
  // Example: n = 17 gives port 1 and channel 1, shown as "  2- 2|" followed by the name of port
  // 1's output device.
  return RightAligned(port + 1, 3) + "-" + RightAligned(channel + 1, 2) + "|" + MIDIOutDeviceName(GetOutDevice(port));
}

void FillPortChannelList(vcl::TListBox* list) {
  vcl::TStrings* rows = list->Items();
  rows->BeginUpdate();
  rows->Clear();
  for (int n = 0; n < kPortChannelCount; ++n) rows->Add(PortChannelRow(n));
  rows->EndUpdate();
  // The selection is cleared first because the list may allow several rows; after this only row 0
  // is selected.
  list->ClearSelection();
  list->SetItemIndex(0);
  list->SetSelected(0, true);
}

}  // namespace tw
