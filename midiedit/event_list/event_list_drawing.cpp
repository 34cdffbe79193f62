// The event list's picture: the header, the rows with their texts and value
// bars, the selection marks, the sounding cells and the separators, drawn
// into one off-screen bitmap of the list area that is copied to the window;
// a scroll moves the rows already drawn and draws only the uncovered ones.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "midiedit/event_list/event_list_window.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "widgets/fdib.h"

namespace tw {

namespace evdraw_impl {

// X of the value area's left edge; each value sub-column's text is drawn at kValueX plus its
// SubColumnX offset.
constexpr int kValueX = 234;
// Width given to DrawValueBar for each value cell, whose bar starts 3 pixels left of the cell's
// text.
constexpr int kValueCellWidth = 59;

// Indexed by the high byte of a key-signature gate: index 7 is C major (or A minor in
// kMinorNames), and each step either side adds one flat (lower) or one sharp (higher), up to
// seven.
const char* const kMajorNames[] = {"C Flat", "G Flat", "D Flat", "A Flat", "E Flat", "B Flat", "F", "C",
                                   "G",      "D",      "A",      "E",      "B",      "F Sharp", "C Sharp"};
const char* const kMinorNames[] = {"A Flat minor",  "E Flat minor",  "B Flat minor", "F minor",
                                   "C minor",       "G minor",       "D minor",      "A minor",
                                   "E minor",       "B minor",       "F Sharp minor", "C Sharp minor",
                                   "G Sharp minor", "D Sharp minor", "A Sharp minor"};

// Text ids for system-exclusive entry kinds 0 to 9, indexed by the kind GetSysExEntry reports.
constexpr int kSpecialKindIds[] = {0x7F00001B, 0x7F00001C, 0x7F00001D, 0x7F00001E, 0x7F00001F,
                                   0x7F000020, 0x7F000021, 0x7F000022, 0x7F000023, 0x7F000024};

// A cell showing the number with a bar from the left edge (0.0) to fraction.
EventCellText Valued(int value, double fraction) { return {std::to_string(value), true, 0.0, fraction}; }

}  // namespace evdraw_impl

using namespace evdraw_impl;

// The packed Message holds status in the low byte, data1 in the next byte and data2 above that;
// notes also use the top byte. Each status nibble sets the kind text and up to four cells. A
// colour is set only when colourEvents is on. Note-offs and unknown statuses return empty texts.
EventRowText EventRowTexts(const Song& song, const EventPack& e, bool colourEvents) {
  EventRowText r;
  const uint32_t status = e.Message & 0xFF;
  const int data1 = static_cast<int>(e.Message >> 8 & 0xFF);
  const int data2 = static_cast<int>(e.Message >> 16 & 0xFF);
  switch (status >> 4) {
    case 0x9:
      r.kind = GetUIText(0x7F000010);
      r.cells[0] = {NoteName(data1), true, 0.0, data1 / 127.0};
      r.cells[1] = Valued(data2, data2 / 127.0);
      // Gate bars are scaled against 3840 ticks; DrawValueBar cuts the end at 1.0, so a longer
      // gate fills the cell.
      r.cells[2] = Valued(e.Gate, e.Gate / 3840.0);
      r.cells[3] = Valued(static_cast<int>(e.Message >> 24), (e.Message >> 24) / 127.0);
      break;
    case 0xA:
      r.kind = GetUIText(0x40150F07);
      r.cells[0] = {NoteName(data1), true, 0.0, data1 / 127.0};
      r.cells[1] = Valued(data2, data2 / 127.0);
      if (colourEvents) r.colour = TrackColor(4);
      break;
    case 0xB:
      r.kind = GetUIText(0x40150F08);
      r.cells[0] = {ControllerName(data1)};
      r.cells[3] = Valued(data2, data2 / 127.0);
      if (colourEvents) r.colour = TrackColor(5);
      break;
    case 0xC:
      r.kind = GetUIText(0x40150F09);
      r.cells[0] = {std::to_string(data1)};
      if (colourEvents) r.colour = TrackColor(3);
      break;
    case 0xD:
      r.kind = GetUIText(0x40150F0A);
      r.cells[0] = Valued(data1, data1 / 127.0);
      if (colourEvents) r.colour = TrackColor(8);
      break;
    case 0xE:
      r.kind = GetUIText(0x7F000015);
      // Pitch bend joins data1 (low 7 bits) and data2 (high 7 bits) and shows it centred on zero.
      // For example, data1 0 and data2 64 give 8192, shown as "0"; the bar then runs from 0.5 to
      // 0.5 and draws nothing.
      r.cells[0] = {std::to_string(data1 + data2 * 128 - 8192), true, 0.5, (data1 + data2 * 128) / 16384.0};
      if (colourEvents) r.colour = TrackColor(6);
      break;
    case 0xF: {
      if (colourEvents) r.colour = vcl::clGray;
      const uint32_t type = e.Message >> 8 & 0xFF;
      const uint32_t length = e.Message >> 16 & 0xFF;
      if (status == 0xFF && type == 0x51 && length == 3) {
        r.kind = GetUIText(0x7F000018);
        // Tempo bars use a log scale from 30 to 480, so 120 gives (ln 120 − ln 30) / (ln 480 − ln
        // 30) = ln 4 / ln 16 = 0.5. The max with 1 keeps the log defined for a zero or negative
        // gate. Tempos below 30 give a negative fraction, which DrawValueBar holds at 0.
        const double bpm = std::max(1, e.Gate);
        r.cells[0] = {std::to_string(e.Gate), true, 0.0, (std::log(bpm) - std::log(30.0)) / (std::log(480.0) - std::log(30.0))};
      } else if (status == 0xFF && type == 0x58 && length == 4) {
        r.kind = GetUIText(0x7F00001A);
        // The gate packs the numerator in bits 8–15 and the denominator byte in the low bits, so
        // 0x0404 shows as "4/4".
        r.cells[0] = {std::to_string(e.Gate >> 8 & 0xFF) + "/" + std::to_string(e.Gate & 0xFF)};
      } else if (status == 0xFF && type == 0x59 && length == 2) {
        r.kind = GetUIText(0x7F000019);
        r.cells[0] = {EventKeyName(e.Gate)};
      } else if (status == 0xF0) {
        int kind = -1;
        std::string name;
        std::string data;
        song.GetSysExEntry(e.Gate, kind, name, data);
        // Kinds outside 0..9, including the -1 the variable starts with, get the bracketed generic
        // text.
        if (kind >= 0 && kind < 10) {
          r.kind = GetUIText(kSpecialKindIds[kind]);
        } else {
          r.kind = "(" + GetUIText(0x7F000016) + ")";
        }
        // Kind 0 shows the name, the formatted data bytes and data1 and data2 as numbers. Any
        // other kind shows the name and the data as text converted from CP932.
        if (kind == 0) {
          r.cells[0] = {Cp932ToUtf8(name) + "(" + FormatSysExBytes(data) + ")" + std::to_string(data1) + " " +
                        std::to_string(data2)};
        } else {
          r.cells[0] = {Cp932ToUtf8(name) + "(" + Cp932ToUtf8(data) + ")"};
        }
      }
      break;
    }
    default: break;
  }
  return r;
}

// The high bits give the table index and the low byte gives the minor flag: 0x0700 gives "C" and
// 0x0701 gives "A minor". An index outside 0..14 or a flag above 1 gives "?".
std::string EventKeyName(int32_t gate) {
  const int index = gate >> 8;
  const int minor = gate & 0xFF;
  if (index < 0 || index > 14 || minor > 1) return "?";
  return minor != 0 ? kMinorNames[index] : kMajorNames[index];
}

std::string EventPositionText(const Song& song, int32_t tick) { return FormatTickPosition(tick, song); }

// The caption is set only when the position text differs from the shown one.
void TFo_Event::PrintInsL() {
  const std::string text = EventPositionText(song_, InsertPos);
  if (La_InsL->Caption() != text) La_InsL->SetCaption(text);
}

// The bar colour blends RowColor toward the font colour: 16% when the font is not black and 8%
// when it is. The bar spans the cell minus a 1-pixel border at each side. For width 59 and to =
// 1.0, it ends at x + 58. Only `to` is limited to [0, 1]. When from is greater than to, the bar is
// drawn backwards from its centre; for example, 0.5 to 0.2 gives a bar left of the middle. The
// height is capped at 11 pixels.
void TFo_Event::DrawValueBar(vcl::TCanvas& canvas, int x, double from, double to, int height, int width, int y) {
  const vcl::TColor font = canvas.Font()->Color();
  const vcl::TColor colour = BlendEventColors(RowColor, font, vcl::ColorToRGB(font) != 0 ? 0.16f : 0.08f);
  to = std::min(to, 1.0);
  if (to < 0.0) to = 0.0;
  const int a = x + 1 + static_cast<int>(std::nearbyint((width - 2) * from));
  const int b = x + 1 + static_cast<int>(std::nearbyint((width - 2) * to));
  // When both ends round to the same pixel, nothing is filled.
  if (a == b) return;
  canvas.Brush()->SetColor(colour);
  canvas.Brush()->SetStyle(vcl::bsSolid);
  canvas.FillRect(vcl::Rect(std::min(a, b), y + 1, std::max(a, b), y + 1 + std::min(height, 11)));
}

// Copies the same rectangle from the off-screen bitmap to the paint box. It does nothing while
// closing or before a bitmap exists.
void TFo_Event::CopyToScreen(const vcl::TRect& r) {
  if (Bitmap == nullptr || Closing) return;
  PB_Event->Canvas()->CopyRect(r, Bitmap->Canvas(), r);
}

// Clears the marker column to white on the cursor row and to RowColor elsewhere; a selected event
// also gets a marker box.
void TFo_Event::DrawMarker(vcl::TCanvas& c, int row, int y0) {
  const int index = RowIndex(row);
  if (index < 0) return;
  if (song_.IsEventSelected(index) != 0) {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(row == CursorRow ? vcl::clWhite : RowColor);
    c.FillRect(vcl::Rect(1, y0 + 1, 18, y0 + kEventRowHeight));
    DrawMarkerBox(c, 5, y0 + 5);
  } else {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(row == CursorRow ? vcl::clWhite : RowColor);
    c.FillRect(vcl::Rect(1, y0 + 1, 18, y0 + kEventRowHeight));
  }
}

// Slot 0 is the first row below the header, so y0 is (slot + 1) row heights. In mode 0 every part
// is drawn. In modes 2 and above, rows other than the cursor and previous-cursor rows redraw only
// their marker and sounding cell. The texts they drew earlier stay in the bitmap.
void TFo_Event::DrawRow(vcl::TCanvas& c, int slot, int mode) {
  const int y0 = (slot + 1) * kEventRowHeight;
  const int row = ScrollPos() + slot;
  const int index = RowIndex(row);
  const EventPack* e = index >= 0 ? song_.GetEvent(index) : nullptr;
  // Rows past the last event are blanked only in mode 0; in the other modes they are left
  // untouched.
  if (e == nullptr) {
    if (mode == 0) {
      c.Brush()->SetStyle(vcl::bsSolid);
      c.Brush()->SetColor(RowColor);
      c.FillRect(vcl::Rect(0, y0 + 1, ListWidth, y0 + kEventRowHeight));
    }
    return;
  }
  const bool cursorRows = row == CursorRow || row == PrevCursorRow;
  if (cursorRows || mode == 0) {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(row == CursorRow ? vcl::clWindow : RowColor);
    c.FillRect(vcl::Rect(1, y0 + 1, ListWidth, y0 + kEventRowHeight));
  }
  DrawMarker(c, row, y0);
  // Sounding is indexed by screen slot, and only slots below 256 are checked.
  if (slot < 256 && Sounding[static_cast<size_t>(slot)] != 0) {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(BlendEventColors(TrackColorLight(e->Track), vcl::clWhite, row == CursorRow ? 0.6f : 0.3f));
    c.FillRect(vcl::Rect(21, y0 + 3, 41, y0 + 16));
  }
  if (mode >= 2 && !cursorRows) return;

  const int y = y0 + 3;
  c.Font()->SetColor(vcl::clBlack);
  c.Brush()->SetStyle(vcl::bsClear);
  static const char* const kConductor[] = {"Tem", "Met", "Key"};
  char number[8];
  // Tracks 0 to 2 show the conductor labels. Every other track shows its number minus 2,
  // zero-padded, so track 3 shows "001".
  std::snprintf(number, sizeof number, "%03d", e->Track - 2);
  c.TextOut(21, y, e->Track >= 0 && e->Track < 3 ? kConductor[e->Track] : number);
  const uint32_t status = e->Message & 0xFF;
  std::snprintf(number, sizeof number, "%2u", (e->Message & 0x0F) + 1);
  // Channel messages show their low nibble plus 1; system messages show "--".
  c.TextOut(46, y, status >= 0xF0 ? "--" : number);

  int measure = 1;
  int beat = 1;
  int inBeat = 0;
  // The bar behind the position shows how far the event lies through its measure. For example, a
  // measure from tick 0 to 1920 with the event at 960 gives a half bar. The end > start test
  // avoids dividing by zero.
  song_.TickToMBT(e->Tick, measure, beat, inBeat);
  const int start = song_.MBTToTick(measure, 1, 0);
  const int end = song_.MBTToTick(measure + 1, 1, 0);
  if (end > start) DrawValueBar(c, 64, 0.0, double(e->Tick - start) / double(end - start), 12, 76, y0 + 2);
  c.Brush()->SetStyle(vcl::bsClear);
  c.TextOut(64, y, EventPositionText(song_, e->Tick));

  // ColorEventSeen is the setting read at the start of RefreshEvent.
  const EventRowText texts = EventRowTexts(song_, *e, ColorEventSeen);
  c.Font()->SetColor(texts.colour);
  c.TextOut(145, y, texts.kind);
  for (int k = 0; k < kEventSubColumns; ++k) {
    const EventCellText& cell = texts.cells[static_cast<size_t>(k)];
    const int x = kValueX + SubColumnX[static_cast<size_t>(k)];
    if (cell.bar) DrawValueBar(c, x - 3, cell.from, cell.to, 12, kValueCellWidth, y0 + 2);
    c.Brush()->SetStyle(vcl::bsClear);
    if (!cell.text.empty()) c.TextOut(x, y, cell.text);
  }
  c.Font()->SetColor(vcl::clBlack);
}

// Mode 1 rebuilds the rows and the title, and mode 4 rebuilds only the title. Other modes redraw
// the dirty slots from FirstDirtyRow to LastDirtyRow with DrawRow. A pending rebuild turns any
// call into mode 1. Without a bitmap, nothing is drawn. After the rows, every separator and column
// line is drawn again.
void TFo_Event::RefreshEvent(int mode) {
  if (RebuildPending) {
    mode = 1;
    RebuildPending = false;
  }
  ColorEventSeen = AppSetting != nullptr && AppSetting->GetColorEvent();
  if (mode == 1 || mode == 4) RebuildTitle();
  if (mode == 4 || Bitmap == nullptr) return;
  vcl::TCanvas& c = *Bitmap->Canvas();
  if (mode == 1) {
    RebuildRows();
    if (EventCount == 0) {
      c.Brush()->SetStyle(vcl::bsClear);
      c.Font()->SetColor(vcl::clBlack);
      c.TextOut(145, 21, " No Event");
    }
    // While the first show is pending, a rebuild stops before any row is drawn.
    if (FirstShowPending) return;
  }
  for (int slot = FirstDirtyRow; slot <= LastDirtyRow; ++slot) DrawRow(c, slot, mode);

  // Separators: bold between beats, darker between measures.
  const vcl::TColor shadow = vcl::clBtnShadow;
  const vcl::TColor measureLine = BlendEventColors(shadow, vcl::clBlack, 0.25f);
  int lastMeasure = 0;
  int lastBeat = 0;
  // The line at k row heights lies between slot k−2 and slot k−1. So the ticks of those two rows
  // decide its colour and width; a pair with an empty row keeps the plain 1-pixel line.
  for (int k = 2; k <= RowSlots; ++k) {
    const int a = RowIndex(ScrollPos() + k - 2);
    const int b = RowIndex(ScrollPos() + k - 1);
    vcl::TColor colour = shadow;
    int width = 1;
    if (a >= 0 && b >= 0) {
      int m2 = 0;
      int b2 = 0;
      int t = 0;
      // lastMeasure and lastBeat receive the upper row's position, which is compared with the
      // lower row's m2 and b2.
      song_.TickToMBT(song_.GetEvent(a)->Tick, lastMeasure, lastBeat, t);
      song_.TickToMBT(song_.GetEvent(b)->Tick, m2, b2, t);
      if (m2 != lastMeasure) {
        colour = measureLine;
        width = 2;
      } else if (b2 != lastBeat) {
        width = 2;
      }
    }
    c.Pen()->SetColor(colour);
    c.Pen()->SetWidth(width);
    c.MoveTo(0, k * kEventRowHeight);
    c.LineTo(ListWidth, k * kEventRowHeight);
  }
  c.Pen()->SetWidth(1);
  c.Pen()->SetColor(shadow);
  // Column lines run from under the header to the list's bottom.
  for (int x : kEventColumnX) {
    c.MoveTo(x, kEventRowHeight);
    c.LineTo(x, ListHeight);
  }
}

// PaintMode 0 reuses the painted rows when the list has only scrolled. Mode 1 repaints everything.
// Modes 2 and 3 copy only the marker column and the cursor rows to the screen. The sounding cells
// are cleared on every paint. After painting, the mode returns to 0 and the top row and cursor row
// are remembered for the next paint.
void TFo_Event::PB_EventPaint() {
  if (Closing || Bitmap == nullptr) return;
  Sounding.fill(0);
  // An empty or negative list area shrinks the bitmap to 1×1 and drops the pending mode.
  if (ListWidth < 0 || ListHeight < 0 || ListWidth == 0 || ListHeight == 0) {
    Bitmap->SetSize(1, 1);
    PaintMode = 0;
    return;
  }
  if (Bitmap->Width() != ListWidth || Bitmap->Height() != ListHeight) Bitmap->SetSize(ListWidth, ListHeight);
  vcl::TCanvas& c = *Bitmap->Canvas();
  // RowSlots is one more than the whole rows that fit, so LastDirtyRow (RowSlots − 2) also covers
  // a partly visible bottom row.
  RowSlots = ListHeight / kEventRowHeight + 1;
  FirstDirtyRow = 0;
  LastDirtyRow = RowSlots - 2;
  c.Brush()->SetColor(RowColor);
  c.Brush()->SetStyle(vcl::bsSolid);
  // A nonzero mode forgets the painted top, so the scroll reuse below cannot apply.
  if (PaintMode != 0) PaintedTop = -9999;

  const int pos = ScrollPos();
  bool draw = true;
  if (PaintMode == 0) {
    const int visible = RowSlots - 1;
    // An unchanged top in mode 0 redraws nothing and only copies the bitmap to the screen again.
    if (pos == PaintedTop) {
      draw = false;
    } else if (PaintedTop != -9999 && pos > PaintedTop && pos - PaintedTop < visible) {
      const int d = pos - PaintedTop;
      vcl::TBitmap copy(ListWidth, ListHeight);
      copy.Canvas()->CopyRect(vcl::Rect(0, 0, ListWidth, ListHeight), &c, vcl::Rect(0, 0, ListWidth, ListHeight));
      c.CopyRect(vcl::Rect(0, kEventRowHeight, ListWidth, ListHeight - d * kEventRowHeight), copy.Canvas(),
                 vcl::Rect(0, kEventRowHeight + d * kEventRowHeight, ListWidth, ListHeight));
      FirstDirtyRow = std::max(0, RowSlots - 2 - d);
    } else if (PaintedTop != -9999 && pos < PaintedTop && PaintedTop - pos < visible) {
      const int d = PaintedTop - pos;
      vcl::TBitmap copy(ListWidth, ListHeight);
      copy.Canvas()->CopyRect(vcl::Rect(0, 0, ListWidth, ListHeight), &c, vcl::Rect(0, 0, ListWidth, ListHeight));
      c.CopyRect(vcl::Rect(0, kEventRowHeight + d * kEventRowHeight, ListWidth, ListHeight), copy.Canvas(),
                 vcl::Rect(0, kEventRowHeight, ListWidth, ListHeight - d * kEventRowHeight));
      LastDirtyRow = d;
    }
  }
  if (draw) {
    if (PaintMode < 2) {
      // The clearing starts under the header, or at the first dirty slot when that slot is below
      // slot 0. It ends after the last dirty slot, or at the list's bottom in mode 1.
      const int top = FirstDirtyRow > 0 ? (FirstDirtyRow + 1) * kEventRowHeight : kEventRowHeight;
      const int bottom = std::min(ListHeight, (LastDirtyRow + 2) * kEventRowHeight);
      c.Brush()->SetColor(RowColor);
      c.Brush()->SetStyle(vcl::bsSolid);
      c.FillRect(vcl::Rect(0, top, ListWidth, PaintMode == 1 ? ListHeight : bottom));
      // The header.
      const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace);
      const vcl::TColor shade = vcl::ColorToRGB(vcl::clBtnShadow);
      for (int y = 0; y < kEventRowHeight; ++y) {
        // The header shades from the button face to the button shadow, a little more on each pixel
        // line (y / 17).
        c.Pen()->SetColor(BlendEventColors(face, shade, static_cast<float>(y) / 17.0f));
        c.MoveTo(0, y);
        c.LineTo(ListWidth, y);
      }
      c.Pen()->SetColor(vcl::clBtnShadow);
      c.MoveTo(0, 0);
      c.LineTo(ListWidth, 0);
      c.MoveTo(0, kEventRowHeight);
      c.LineTo(ListWidth, kEventRowHeight);
      for (int x : kEventColumnX) {
        c.MoveTo(x, 0);
        c.LineTo(x, kEventRowHeight + 1);
      }
      c.Brush()->SetStyle(vcl::bsClear);
      c.Font()->SetColor(vcl::clWhite);
      c.TextOut(21, 3, "Tr.");
      c.TextOut(46, 3, "Ch");
      c.TextOut(64, 3, "Meas:Bt:Tik");
      c.TextOut(145, 3, "Event Kind");
      c.TextOut(234, 3, "Value");
      c.Font()->SetColor(vcl::clBlack);
    }
    // Draws the dirty rows and the separators into the bitmap with the same mode.
    RefreshEvent(PaintMode);
  }

  if (PaintMode <= 1 || !draw) {
    CopyToScreen(vcl::Rect(0, 0, ListWidth, ListHeight));
  } else {
    CopyToScreen(vcl::Rect(0, 0, 18, ListHeight));
    for (int row : {CursorRow, PrevCursorRow}) {
      const int slot = row - pos;
      // A row is copied only while it lies in one of the visible slots. The extra pixel takes in
      // its lower separator.
      if (row >= 0 && slot >= 0 && slot < RowSlots - 1) {
        CopyToScreen(vcl::Rect(0, (slot + 1) * kEventRowHeight, ListWidth, (slot + 2) * kEventRowHeight + 1));
      }
    }
  }
  PaintMode = 0;
  PrevCursorRow = CursorRow;
  PaintedTop = pos;
}

// Forces a full repaint when the colour-event setting differs from the one the rows were last
// drawn with.
void TFo_Event::FormPaint2() {
  const bool colourEvents = AppSetting != nullptr && AppSetting->GetColorEvent();
  if (colourEvents != ColorEventSeen) PaintMode = 1;
  PB_EventPaint();
}

}  // namespace tw
