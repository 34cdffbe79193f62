// The track sheet's measure grid: one 18-pixel column per measure and one row
// per track, a jewel where the measure holds events of the track, the
// measure numbers in the header, the selected range drawn inverted and the
// current measure's marker. Scrolling copies the part of the picture that
// stays valid and draws only the uncovered columns or rows.

#include <algorithm>
#include <string>

#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "midiedit/track_sheet/track_sheet.h"
#include "midiedit/track_sheet/track_sheet_parts.h"
#include "shell/common/interface_helpers.h"
#include "widgets/fdib.h"

namespace tw {

namespace sheet {
namespace {

constexpr int kCol = kMeasureColumn;
// Loop locators.
constexpr int kLoopStart = 11;
constexpr int kLoopEnd = 12;

// Inverts the colours of a rectangle of a bitmap, clipped to it.
void InvertRect(vcl::TBitmap& bitmap, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(bitmap.Width(), x1);
  y1 = std::min(bitmap.Height(), y1);
  for (int y = y0; y < y1; ++y) {
    uint32_t* line = bitmap.ScanLine(y);
    for (int x = x0; x < x1; ++x) line[x] ^= 0x00FFFFFFu;
  }
}

// Keeps the last two digits, zero-padded: 7 gives "07" and 123 gives "23".
std::string TwoDigits(int measure1) {
  const std::string s = "0" + std::to_string(measure1);
  return s.substr(s.size() - 2);
}

}  // namespace
}  // namespace sheet


// Rows are 1-based with row 0 as the header, so row 1 refreshes track 0; rows outside 1 to
// kLastTrack + 1 are ignored.
void TFo_Track::RefreshEvent(int row) {
  const int t = row - 1;
  if (t < 0 || t > sheet::kLastTrack) return;
  Maps.RefreshEvent(seq_.song, t);
}

void TFo_Track::DrawGridBackground(int x0, int y0, int x1, int y1) {
  vcl::TCanvas& c = *GridBitmap->Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  // Without the wall setting the area is filled flat. With it, the header row stays flat and the
  // body is tiled.
  const bool wall = AppSetting != nullptr && AppSetting->GetTTWall();
  if (!wall) {
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(x0, y0, x1, y1));
    return;
  }
  if (y0 < kTrackRowHeight) {
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(x0, y0, x1, std::min(y1, kTrackRowHeight)));
    y0 = kTrackRowHeight;
  }
  vcl::TBitmap* tile = Im_Wall->Picture()->Bitmap();
  const int tw = std::max(1, tile->Width()), th = std::max(1, tile->Height());
  // The tile moves with the content.
  const int ox = FirstMeasure * sheet::kCol % tw;
  const int oy = Sc_Track->Position() * kTrackRowHeight % th;
  for (int y = y0; y < y1;) {
    // Subtracting the header height lines tile row 0 up with the top of the first track row.
    const int sy = (y - kTrackRowHeight + oy) % th;
    const int h = std::min(th - sy, y1 - y);
    for (int x = x0; x < x1;) {
      const int sx = (x + ox) % tw;
      const int w = std::min(tw - sx, x1 - x);
      c.CopyRect(vcl::Rect(x, y, x + w, y + h), tile->Canvas(), vcl::Rect(sx, sy, sx + w, sy + h));
      x += w;
    }
    y += h;
  }
}

void TFo_Track::DrawGridCells(int col, int r0, int r1) {
  vcl::TCanvas& c = *GridBitmap->Canvas();
  const bool space = AppSetting != nullptr && AppSetting->GetDrawSpace();
  const int m = FirstMeasure + col;
  for (int i = r0; i <= r1; ++i) {
    const int t = Sc_Track->Position() + i;
    if (t > sheet::kLastTrack) break;
    int face = -1;
    if (m < 9999 && Maps.Has(t, m)) {
      // Tracks 0 to 2 use face 1. Other tracks cycle through faces 2 to 17: track 3 gives 2, track
      // 18 gives 2 again and track 19 gives 3.
      face = t <= 2 ? 1 : 2 + (t - 3) % 16;
    } else if (m < Maps.LastEventMeasure(t) && space) {
      face = 0;
    }
    if (face >= 0) c.Draw(sheet::kCol * col + 3, kTrackRowHeight * i + 21, JewelBitmaps[static_cast<size_t>(face)].get());
  }
}

void TFo_Track::Pa_MeasurePaint(vcl::TObject* /*Sender*/) {
  if (Closing != 0 || GridWidth <= 0 || GridHeight <= 0) return;
  // After a resize the bitmap's content is lost, so the painted positions are set to -9999, which
  // forces the full redraw path below.
  if (GridBitmap->Width() != GridWidth || GridBitmap->Height() != GridHeight) {
    GridBitmap->SetSize(GridWidth, GridHeight);
    PaintedFirstMeasure = PaintedTrackTop = -9999;
  }
  VisibleMeasures = GridWidth / sheet::kCol;
  // One row height is taken up by the measure-number header, so it is not counted as a track row.
  VisibleRows = GridHeight / kTrackRowHeight - 1;
  FirstMeasure = Sc_Measure->Position();
  vcl::TCanvas& c = *GridBitmap->Canvas();
  const vcl::TColor lines = BlendColor(sheet::Rgb(vcl::cl3DDkShadow), sheet::Rgb(vcl::clBtnShadow), 0.5f) & 0xFFFFFF;
  const int top = Sc_Track->Position();

  // When both scroll positions changed, this branch runs with a different track top, skips the
  // copy and redraws every column and row.
  if (FirstMeasure != PaintedFirstMeasure) {
    int c0 = 0, c1 = VisibleMeasures;
    const int d = FirstMeasure - PaintedFirstMeasure;
    // Scrolling right by fewer columns than are visible shifts the picture left and redraws only
    // the uncovered columns. For example, with 40 visible and d = 3, columns 37 to 40 are redrawn.
    if (PaintedTrackTop == top && d > 0 && d < VisibleMeasures) {
      vcl::TBitmap copy;
      // The shift copies from a separate bitmap because the source and target rectangles overlap.
      copy.Assign(GridBitmap.get());
      c.CopyRect(vcl::Rect(0, 0, GridWidth - d * sheet::kCol, GridHeight), copy.Canvas(),
                 vcl::Rect(d * sheet::kCol, 0, GridWidth, GridHeight));
      c0 = VisibleMeasures - d;
    } else if (PaintedTrackTop == top && d < 0 && -d < VisibleMeasures) {
      vcl::TBitmap copy;
      copy.Assign(GridBitmap.get());
      c.CopyRect(vcl::Rect(-d * sheet::kCol, 0, GridWidth, GridHeight), copy.Canvas(),
                 vcl::Rect(0, 0, GridWidth + d * sheet::kCol, GridHeight));
      // Scrolling left by d columns redraws only the first -d columns; for example, d = -3 redraws
      // columns 0 to 2.
      c1 = -d - 1;
    }
    const int x0 = c0 * sheet::kCol, x1 = std::min(GridWidth, (c1 + 1) * sheet::kCol);
    DrawGridBackground(x0, 0, x1, GridHeight);
    c.Pen()->SetMode(vcl::pmCopy);
    c.Pen()->SetColor(vcl::clBtnShadow);
    c.MoveTo(x0, 0);
    c.LineTo(x1, 0);
    c.Pen()->SetColor(lines);
    for (int col = c0; col <= c1; ++col) {
      c.MoveTo(sheet::kCol * col, kTrackRowHeight);
      c.LineTo(sheet::kCol * col, GridHeight);
    }
    for (int j = 1; j <= VisibleRows + 1; ++j) {
      c.MoveTo(x0, kTrackRowHeight * j);
      c.LineTo(x1, kTrackRowHeight * j);
    }
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->SetColor(vcl::clBlack);
    for (int col = c0; col <= c1; ++col) {
      DrawGridCells(col, 0, VisibleRows);
      const int m = FirstMeasure + col;
      // Every fourth 0-based measure is labelled with its 1-based number: measure 0 shows "01" and
      // measure 4 shows "05".
      if (m % 4 == 0) c.TextOut(sheet::kCol * col + 2, 3, sheet::TwoDigits(m + 1));
    }
    c.Brush()->SetStyle(vcl::bsSolid);
  } else if (top != PaintedTrackTop) {
    int r0 = 0, r1 = VisibleRows;
    const int d = top - PaintedTrackTop;
    const int body = GridHeight - kTrackRowHeight;
    if (d > 0 && d < VisibleRows) {
      vcl::TBitmap copy;
      copy.Assign(GridBitmap.get());
      c.CopyRect(vcl::Rect(0, kTrackRowHeight, GridWidth, kTrackRowHeight + body - d * kTrackRowHeight),
                 copy.Canvas(), vcl::Rect(0, kTrackRowHeight + d * kTrackRowHeight, GridWidth, GridHeight));
      // Scrolling down by d rows shifts the body up and redraws from row VisibleRows - d to the
      // last row.
      r0 = VisibleRows - d;
    } else if (d < 0 && -d < VisibleRows) {
      vcl::TBitmap copy;
      copy.Assign(GridBitmap.get());
      c.CopyRect(vcl::Rect(0, kTrackRowHeight - d * kTrackRowHeight, GridWidth, GridHeight), copy.Canvas(),
                 vcl::Rect(0, kTrackRowHeight, GridWidth, GridHeight + d * kTrackRowHeight));
      r1 = -d;
    }
    // The +1 skips the header row when turning row indices into pixel heights.
    const int y0 = kTrackRowHeight * (r0 + 1), y1 = std::min(GridHeight, kTrackRowHeight * (r1 + 2));
    DrawGridBackground(0, y0, GridWidth, y1);
    c.Pen()->SetMode(vcl::pmCopy);
    c.Pen()->SetColor(lines);
    for (int col = 0; col <= VisibleMeasures; ++col) {
      c.MoveTo(sheet::kCol * col, y0);
      c.LineTo(sheet::kCol * col, y1);
    }
    for (int j = r0 + 1; j <= r1 + 1; ++j) {
      c.MoveTo(0, kTrackRowHeight * j);
      c.LineTo(GridWidth, kTrackRowHeight * j);
    }
    for (int col = 0; col <= VisibleMeasures; ++col) DrawGridCells(col, r0, r1);
  }

  // The selected range, inverted on the way to the screen only.
  const bool overlap = RangeEnd >= FirstMeasure && RangeStart <= FirstMeasure + VisibleMeasures;
  int x0 = 0, x1 = 0;
  if (overlap) {
    x0 = std::max(0, sheet::kCol * (RangeStart - FirstMeasure));
    x1 = std::min(GridBitmap->Width(), sheet::kCol * (RangeEnd - FirstMeasure + 1));
    sheet::InvertRect(*GridBitmap, x0, kTrackRowHeight, x1 + 2, GridBitmap->Height() + 1);
  }
  Canvas()->Draw(ListWidth, ListTop, GridBitmap.get());
  if (overlap) sheet::InvertRect(*GridBitmap, x0, kTrackRowHeight, x1 + 2, GridBitmap->Height() + 1);
  // ShownMeasure is 1-based, so it is visible when it lies strictly between FirstMeasure and
  // FirstMeasure + VisibleMeasures.
  if (FirstMeasure < ShownMeasure && ShownMeasure < FirstMeasure + VisibleMeasures) DrawGridMarker(ShownMeasure);
  // These record what the bitmap now holds; the next paint compares against them to choose between
  // an incremental and a full redraw.
  PaintedFirstMeasure = FirstMeasure;
  PaintedTrackTop = top;
  PrintLa_Measure();
}

void TFo_Track::DrawGridMarker(int measure) {
  // The 1-based measure is shifted back one column; for example, measure 1 with FirstMeasure 0
  // sits at ListWidth.
  const int x = ListWidth + sheet::kCol * (measure - FirstMeasure - 1);
  vcl::TCanvas& c = *Canvas();
  c.Brush()->SetStyle(vcl::bsSolid);
  c.Brush()->SetColor(vcl::clBtnFace);
  c.FillRect(vcl::Rect(x + 1, ListTop + 3, x + 19, ListTop + 18));
  DrawMarkerBox(c, x + 4, ListTop + 5);
}

void TFo_Track::EraseGridMarker(int measure) {
  const int x = ListWidth + sheet::kCol * (measure - FirstMeasure - 1);
  vcl::TCanvas& c = *Canvas();
  // 1-based measures 1, 5, 9 and so on carry a header number, so erasing the marker there redraws
  // the number instead of filling the box.
  if (measure % 4 == 1) {
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->Assign(*Font());
    c.Font()->SetColor(vcl::clBlack);
    c.TextOut(x + 2, ListTop + 3, sheet::TwoDigits(measure));
    c.Brush()->SetStyle(vcl::bsSolid);
  } else {
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(vcl::clBtnFace);
    c.FillRect(vcl::Rect(x + 4, ListTop + 5, x + 13, ListTop + 14));
  }
}

void TFo_Track::CheckMeasureRange() {
  int first = 1, last = 1;
  seq_.song.GetMeasureRange(first, last);
  // The song's range is 1-based and the sheet's is 0-based; the grid repaints only when the range
  // really changed.
  if (first == RangeStart + 1 && last == RangeEnd + 1) return;
  RangeStart = first - 1;
  RangeEnd = last - 1;
  Pa_MeasurePaint(this);
  PrintLa_Measure();
}

void TFo_Track::CheckMeasureMarker() {
  const int m = seq_.song.GetCurrentMeasure();
  if (m == ShownMeasure) return;
  // The old marker is erased only when it lies in the visible columns; a ShownMeasure of 0 or less
  // is never erased.
  if (ShownMeasure > 0 && FirstMeasure < ShownMeasure && ShownMeasure < FirstMeasure + VisibleMeasures + 1) {
    EraseGridMarker(ShownMeasure);
  }
  ShownMeasure = m;
  if (FirstMeasure < m && m < FirstMeasure + VisibleMeasures + 1) DrawGridMarker(m);
}

// ------------------------------------------------------------ choosing the range

void TFo_Track::Pa_MeasureMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int X,
                                    int Y) {
  EraseInputBoxes(Sender);
  // Right presses only clear the input boxes and leave the range alone.
  if (Button == vcl::mbRight) return;
  Song& song = seq_.song;
  song.SetMidiEditTarget(1);
  MeasureDragging = 1;
  const int m = X / sheet::kCol + FirstMeasure;
  int anchor;
  // Pressing the range start anchors at its end, so dragging moves the start. Pressing the end
  // keeps the range anchored at its start, and any other measure collapses the range to that one
  // measure.
  if (m == RangeStart) {
    anchor = RangeEnd;
  } else {
    if (m != RangeEnd) RangeStart = RangeEnd = m;
    anchor = RangeStart;
  }
  RangeAnchor = anchor;
  // The check timer stays off for the whole drag and is re-enabled on the left-button release.
  Ti_Check->SetEnabled(false);
  song.SetMeasureRange(RangeStart + 1, RangeEnd + 1);
  // The grid repaints here only when Pa_MeasureCheck reports that it did not scroll.
  if (!Pa_MeasureCheck(X, Y)) Pa_MeasurePaint(this);
}

void TFo_Track::Pa_MeasureMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (MeasureDragging == 0) return;
  // Pointers left of the grid count as column -1, and the measure never goes past one column
  // beyond the last whole visible column.
  const int c = std::max(-1, X < 0 ? -1 : X / sheet::kCol);
  const int m = std::min(GridWidth / sheet::kCol, c) + FirstMeasure;
  const int anchor = RangeAnchor;
  bool changed = false;
  // The m >= 0 test keeps the start from going below measure 0 while dragging left of the first
  // measure.
  if (m < anchor && m != RangeStart && m >= 0) {
    RangeStart = m;
    RangeEnd = anchor;
    changed = true;
  } else if (m > anchor && m != RangeEnd) {
    RangeStart = anchor;
    RangeEnd = m;
    changed = true;
  } else if (m == anchor && (RangeStart != anchor || RangeEnd != anchor)) {
    RangeStart = RangeEnd = anchor;
    changed = true;
  }
  // The song's range is rewritten on every motion of a drag, even when nothing changed.
  seq_.song.SetMeasureRange(RangeStart + 1, RangeEnd + 1);
  if (changed && !Pa_MeasureCheck(X, Y)) Pa_MeasurePaint(this);
}

bool TFo_Track::Pa_MeasureCheck(int X, int Y) {
  bool scrolled = false;
  const bool playing = seq_.transport.GetPlaying();
  // Dragging past the last whole column, or left of the grid, scrolls one measure per call. While
  // playing this also turns auto scroll off, so playback does not pull the view back.
  if (X > (GridWidth / sheet::kCol) * sheet::kCol && FirstMeasure < Sc_Measure->Max()) {
    Sc_Measure->SetPosition(Sc_Measure->Position() + 1);
    if (playing) Ch_AutoScroll->SetChecked(false);
    scrolled = true;
  } else if (X < 0 && FirstMeasure > 0) {
    Sc_Measure->SetPosition(Sc_Measure->Position() - 1);
    if (playing) Ch_AutoScroll->SetChecked(false);
    scrolled = true;
  }
  const int lastTop = Sc_Track->Max() - Sc_Track->PageSize() + 1;
  // Vertical scrolling returns at once. A horizontal scroll in the same call is still done and
  // reported through the true result.
  if (Y > (GridHeight / kTrackRowHeight) * kTrackRowHeight && Sc_Track->Position() < lastTop) {
    Sc_Track->SetPosition(Sc_Track->Position() + 1);
    return true;
  }
  // Y at or above 17 lies in the header, which scrolls the tracks up by one.
  if (Y <= 17 && Sc_Track->Position() > 0) {
    Sc_Track->SetPosition(Sc_Track->Position() - 1);
    return true;
  }
  return scrolled;
}

void TFo_Track::Pa_MeasureMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/,
                                  int /*X*/, int /*Y*/) {
  if (Button != vcl::mbLeft) return;
  MeasureDragging = 0;
  Song& song = seq_.song;
  Transport& transport = seq_.transport;
  if (AppSetting != nullptr && AppSetting->GetLoopSelect()) {
    // A single-measure range clears both loop locators.
    if (RangeStart == RangeEnd) {
      transport.SetLocator(sheet::kLoopStart, 0);
      transport.SetLocator(sheet::kLoopEnd, 0);
    } else {
      // Both loop locators are set to measure starts. For example, a 0-based range of 2 to 5 gives
      // 3:1:0 and 6:1:0.
      transport.SetLocator(sheet::kLoopStart, song.MBTToTick(RangeStart + 1, 1, 0));
      transport.SetLocator(sheet::kLoopEnd, song.MBTToTick(RangeEnd + 1, 1, 0));
      // The transport moves to the new loop start only when its loop end index is the sheet's loop
      // end locator.
      if (transport.GetLoopEndIndex() == sheet::kLoopEnd) transport.Locate(transport.GetLocator(sheet::kLoopStart), false);
    }
  }
  Ti_Check->SetEnabled(true);
}

void TFo_Track::Pa_MeasureDblClick(vcl::TObject* /*Sender*/) {
  // Double-clicking moves the transport to the start of the range's first measure.
  seq_.transport.Locate(seq_.song.MBTToTick(RangeStart + 1, 1, 0), false);
}

}  // namespace tw
