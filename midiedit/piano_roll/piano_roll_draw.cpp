// The piano roll's picture: the back buffer with the ruler, the key rows,
// the measure and beat lines, the notes, the keyboard column, the track list
// and the lane; its copy to the window with the play cursor, the selection
// marks and the hover line; the notes redrawn while they play.

#include <algorithm>
#include <thread>

#include "core/edit/common_helpers.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "midiedit/piano_roll/piano_roll_parts.h"

namespace tw {

namespace {

// Lets the clock and audio threads run during long redraws.
void Yield() { std::this_thread::yield(); }

// Key classes 1, 3, 6, 8 and 10 (with C as 0) are the sharps; for example key 61 gives 61 % 12 =
// 1, so it is black.
bool IsBlackKey(int key) {
  const int c = key % 12;
  return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
}

// Only the pen colour is set here; the pen mode and width stay as the canvas has them, so callers
// set pmCopy first where an XOR may have been left on.
void Line(vcl::TCanvas* c, vcl::TColor color, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

}  // namespace

// Integer division truncates toward zero. At ZoomIndex 3 (15 ticks per pixel), ViewStart + 480
// lands 32 px right of NoteLeft. A tick up to 14 before ViewStart also maps to NoteLeft, so
// callers test x >= NoteLeft.
int32_t TFo_PRoll::TickX(int32_t tick) const {
  return (tick - ViewStart) / TicksPerPixel[static_cast<size_t>(ZoomIndex)] + NoteLeft;
}

// Unlike TickX, NoteLeft is not subtracted, so PointerX counts pixels from the left edge of the
// notes.
int32_t TFo_PRoll::PointerTick() const { return TicksPerPixel[static_cast<size_t>(ZoomIndex)] * PointerX + ViewStart; }

// PointerY / RowHeight() is the screen row from the top. With h = 8, PointerY = 20 and scroll
// position 60, the key is 127 - 2 - 60 = 65.
int32_t TFo_PRoll::PointerKey() const { return 127 - PointerY / RowHeight() - Sc_Key->Position(); }

// Modes 0, 4, 5 and 6 rebuild the whole buffer; 4 and 5 keep the current VisibleEvents. Mode 2
// redraws notes, keyboard and track list over the old background, 7 only the lane, and 1 just
// recopies. Modes 5 and 6 stop before the copy to the window.
void TFo_PRoll::FormPaint(vcl::TObject* /*Sender*/, int Mode) {
  if (Closing || BackBuffer == nullptr) return;
  vcl::TBitmap& buffer = *BackBuffer;
  vcl::TCanvas* c = buffer.Canvas();
  const bool rebuild = Mode == 0 || Mode == 4 || Mode == 5 || Mode == 6;
  if (rebuild) {
    // 1. and 2. The buffer's size and the lane's room.
    if (!SizeBackBuffer()) return;
    const int width = buffer.Width();
    // 3. The time window.
    Song& s = song();
    const int tpp = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
    // For example, a buffer 800 px wide with NoteLeft 32 at 15 ticks per pixel shows 768 * 15 =
    // 11520 ticks after ViewStart.
    ViewEnd = (width - NoteLeft) * tpp + ViewStart;
    int beat = 0, tickInBeat = 0;
    s.TickToMBT(ViewEnd, ViewEndMeasure, beat, tickInBeat);
    // The scrollbar's tag is held at 1 while the large change is set, then restored. The large
    // change is the shown measure span minus one, clamped to 1..8.
    const int oldTimeTag = Sc_Time->Tag();
    Sc_Time->SetTag(1);
    Sc_Time->SetLargeChange(std::clamp(ViewEndMeasure - Sc_Time->Position() - 1, 1, 8));
    Sc_Time->SetTag(oldTimeTag);
    // When ViewEnd falls exactly on a bar start, that tick is kept; otherwise this is the start of
    // the bar that holds ViewEnd.
    LastMeasureStart = (beat == 1 && tickInBeat == 0) ? ViewEnd : s.MBTToTick(ViewEndMeasure, 1, 0);
    if (Mode != 4 && Mode != 5) RefreshViewEvent();
    // 4. The rows that fit.
    const int h = RowHeight();
    // The 18-px ruler is left out. For example, GridBottom 418 with h = 8 fits (418 - 18) / 8 = 50
    // rows.
    const int rows = std::clamp((GridBottom - 18) / h, 0, 128);
    const int t = Sc_Key->Tag();
    Sc_Key->SetTag(1);
    const int oldPage = Sc_Key->PageSize();
    const bool pageChanged = oldPage != rows;
    if (pageChanged) LayoutScrollBars();
    if (pageChanged) {
      Sc_Key->SetPageSize(std::max(1, rows));
      Sc_Key->SetLargeChange(std::max(1, rows));
    }
    const int maxPos = std::max(0, 128 - std::max(1, rows));
    // A tag above 127 carries a position request t - 128 out of 127, scaled onto 127 - rows. With
    // rows 50 and t = 191, the position becomes 77 * 63 / 127 = 38.
    if (t > 127) {
      Sc_Key->SetPosition(std::clamp((127 - rows) * (t - 128) / 127, 0, maxPos));
    } else if (pageChanged && 127 - oldPage > 0) {
      Sc_Key->SetPosition(
          std::clamp(((127 - rows) * Sc_Key->Position() + (127 - oldPage) / 2) / (127 - oldPage), 0, maxPos));
    }
    // The loops below run through BottomRow inclusive, so one partly visible row beyond those that
    // fit is drawn too.
    BottomRow = std::min(127, rows + Sc_Key->Position());
    // The tag is cleared rather than restored, so a position request carried in it is used only
    // once.
    Sc_Key->SetTag(0);

    // 5. The background.
    const vcl::TColor dark = MeanColor(vcl::cl3DDkShadow, vcl::clBtnShadow);
    c->Pen()->SetMode(vcl::pmCopy);
    c->Pen()->SetWidth(1);
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(vcl::clWhite);
    c->FillRect(vcl::Rect(NoteLeft, kRollRulerHeight, width, GridBottom));
    Line(c, vcl::clBtnShadow, NoteLeft, kRollRulerHeight, NoteLeft, GridBottom);
    c->Brush()->SetColor(vcl::clBtnFace);
    c->FillRect(vcl::Rect(NoteLeft, 0, width, 18));
    Line(c, vcl::clBtnShadow, NoteLeft, 0, NoteLeft, 18);
    Line(c, vcl::clBtnShadow, 0, 0, width, 0);
    Line(c, vcl::clBtnShadow, NoteLeft, 18, width, 18);
    SetColor(dark);
    // Each row r has its top at (r - position) * h + 19. The line under each C is dark; at
    // RowIndex 3 and up (h >= 6) every other row gets a light line as well.
    for (int r = Sc_Key->Position(); r <= BottomRow; ++r) {
      const int key = 127 - r;
      const int row = r - Sc_Key->Position();
      if (Bu_Stripe->Down() && IsBlackKey(key)) {
        c->Brush()->SetColor(0x02E0E0E0);
        c->FillRect(vcl::Rect(NoteLeft + 1, row * h + 19, width, (row + 1) * h + 19));
      }
      const int y = (row + 1) * h + 18;
      if (key % 12 == 0) Line(c, dark, NoteLeft, y, width, y);
      else if (RowIndex >= 3) Line(c, vcl::clBtnFace, NoteLeft, y, width, y);
      Yield();
    }
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(vcl::clBlack);
    // A bar gets its number and line only when its start is at or right of NoteLeft, so the bar
    // holding ViewStart usually gets neither, though its beat lines still appear.
    ForEachBar(ViewEnd, [&](int m, int start) {
      const int x = TickX(start);
      if (x >= NoteLeft) {
        c->TextOut(x + 4, 3, std::to_string(m));
        Line(c, dark, x, 0, x, GridBottom);
      }
    });
    c->Brush()->SetStyle(vcl::bsSolid);
    Yield();

    // 6. Notes, keyboard, track list.
    PlayingTick = -1;
    // PlayingTick is -1 here, so the next ShowPlayingNotes sees every sounding note as changed and
    // draws it as playing again over these plain notes.
    for (int i = 0; i < VisibleEvents.Count(); ++i) DrawNote(i, false);
    std::array<int32_t, 128> none{};
    DrawKeyboard(none);
    if (Bu_Tr->Down()) DrawTrackList();
  }
  // Nothing is cleared first, so notes are redrawn over whatever the buffer already holds.
  if (Mode == 2) {
    PlayingTick = -1;
    for (int i = 0; i < VisibleEvents.Count(); ++i) DrawNote(i, false);
    std::array<int32_t, 128> none{};
    DrawKeyboard(none);
    if (Bu_Tr->Down()) DrawTrackList();
  }
  // 7. The lane.
  if (rebuild || Mode == 2 || Mode == 7) {
    // The lane is drawn only when SizeBackBuffer left room for it below GridBottom.
    if (Bu_Vel->Down() && GridBottom < buffer.Height()) DrawLane();
    c->Pen()->SetMode(vcl::pmCopy);
    Line(c, vcl::clBtnShadow, NoteLeft, GridBottom, NoteLeft, buffer.Height());
    // A full copy wipes the XOR hover line. Forgetting it here keeps the MoveHoverLine(-1) in
    // CopyToScreen from drawing a stale line back.
    HoverTick = -1;
  }
  // 8. The copy and the marks.
  CopyToScreen(Mode);
}

// The beat loop stops at the next bar, at end, or when a beat does not move past the bar start.
// The outer loop also stops if the next bar does not start later, so a song whose bars do not
// advance cannot loop forever.
void TFo_PRoll::ForEachBar(int32_t end, const std::function<void(int measure, int start)>& bar) {
  Song& s = song();
  const vcl::TColor beatColor = MeanColor(vcl::clBtnFace, vcl::clBtnShadow);
  vcl::TCanvas* c = BackBuffer->Canvas();
  int measure = 0, beat = 0, tickInBeat = 0;
  s.TickToMBT(ViewStart, measure, beat, tickInBeat);
  for (int m = measure;; ++m) {
    const int start = s.MBTToTick(m, 1, 0);
    if (start >= end) break;
    const int next = s.MBTToTick(m + 1, 1, 0);
    bar(m, start);
    for (int b = 2;; ++b) {
      const int bt = s.MBTToTick(m, b, 0);
      if (bt >= next || bt >= end || bt <= start) break;
      const int bx = TickX(bt);
      if (bx >= NoteLeft) Line(c, beatColor, bx, 19, bx, GridBottom);
      Yield();
    }
    Yield();
    if (next <= start) break;
  }
}

bool TFo_PRoll::SizeBackBuffer() {
  vcl::TBitmap& buffer = *BackBuffer;
  const int top = ToolbarHeight();
  // The +1 lets the buffer reach one pixel under the key scrollbar. The height leaves out the
  // toolbar and the time scrollbar.
  const int width = ClientWidth() - Sc_Key->Width() + 1;
  const int height = ClientHeight() - top - Sc_Time->Height();
  if (ClientWidth() - Sc_Key->Width() < 0 || height < 1) {
    // Returning false also leaves the buffer 1 x 1, and CopyToScreen treats that size as "nothing
    // to copy".
    buffer.SetSize(1, 1);
    return false;
  }
  if (buffer.Width() != width || buffer.Height() != height) buffer.SetSize(width, height);
  if (Bu_Vel->Down() && height >= kRollMinLaneArea) {
    // For example, a 400-px-high buffer puts GridBottom at 400 - 144 = 256, leaving the lane's 144
    // px below it.
    GridBottom = height - kRollLaneHeight;
  } else {
    if (Bu_Vel->Down()) {
      // Too low for the lane: it goes, with its tools; the paint under way
      // draws the rest.
      Bu_Vel->SetDown(false);
      laneReleasing_ = true;
      Bu_VelClick(this);
      laneReleasing_ = false;
    }
    GridBottom = height;
  }
  return true;
}

void TFo_PRoll::CopyToScreen(int Mode) {
  vcl::TBitmap& buffer = *BackBuffer;
  vcl::TCanvas* c = buffer.Canvas();
  const int top = ToolbarHeight();
  if (Mode == 5 || Mode == 6) return;
  // A 1 x 1 buffer is the size SizeBackBuffer leaves when there is no room to draw.
  if (buffer.Width() <= 1 && buffer.Height() <= 1) return;
  vcl::TCanvas* w = Canvas();
  w->SetCopyMode(vcl::cmSrcCopy);
  w->CopyRect(vcl::Rect(0, top, buffer.Width(), top + buffer.Height()), c,
              vcl::Rect(0, 0, buffer.Width(), buffer.Height()));
  // Mode 1 keeps the last cursor tick; the other modes read the song position again. The cursor
  // shows only when the position lies within ViewStart..ViewEnd.
  if (Mode != 1) {
    const int position = song().GetSongPosition();
    CursorTick = (position >= ViewStart && position <= ViewEnd) ? position : -1;
  }
  // This XOR line is drawn on the window after the copy. Drawing it again at the same tick would
  // remove it.
  if (CursorTick >= 0) XorLine(TickX(CursorTick), top + 19, TickX(CursorTick), top + GridBottom - 1);
  w->Pen()->SetMode(vcl::pmCopy);
  w->Pen()->SetColor(vcl::clBlack);
  w->Pen()->SetWidth(3);
  // Using min and max lets SelEnd lie before SelStart. Each end gets a 3-px-wide mark in the
  // ruler; an end exactly at ViewEnd is not drawn.
  for (int tick : {std::min(SelStart, SelEnd), std::max(SelStart, SelEnd)}) {
    if (tick >= ViewStart && tick < ViewEnd) {
      w->MoveTo(TickX(tick), top + 1);
      w->LineTo(TickX(tick), top + 17);
    }
  }
  w->Pen()->SetWidth(1);
  // With -1 the line at HoverTick is drawn again over the fresh copy, or nothing is drawn when
  // HoverTick is -1.
  MoveHoverLine(-1);
}

void TFo_PRoll::DrawNote(int visibleIndex, bool playing) {
  if (visibleIndex < 0 || visibleIndex >= VisibleEvents.Count()) return;
  const EventPack* e = song().GetEvent(VisibleEvents.Get(visibleIndex));
  if (e == nullptr || !IsNoteOn(e->Message)) return;
  // The key is the message's second byte, bits 8..14.
  const int key = static_cast<int>((e->Message >> 8) & 0x7F);
  const int row = 127 - key - Sc_Key->Position();
  // Rows above the scroll position and below BottomRow are skipped.
  if (row < 0 || 127 - key > BottomRow) return;
  vcl::TCanvas* c = BackBuffer->Canvas();
  const int h = RowHeight();
  const int track = e->Track;
  const vcl::TColor color = TrackColor(track);
  const vcl::TColor light = TrackColorLight(track);
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
  if (playing) {
    c->Brush()->SetColor(color);
    c->Pen()->SetColor(MeanColor(color, vcl::clBlack));
  } else {
    c->Brush()->SetColor(e->Selected ? vcl::clWhite : light);
    c->Pen()->SetColor(color);
  }
  const int tpp = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
  const int x1 = std::max(NoteLeft, TickX(e->Tick));
  // A note is at least two pixels long. At 15 ticks per pixel, a 10-tick gate is drawn as 30
  // ticks, which is 2 px.
  const int x2 = TickX(e->Tick + std::max(e->Gate, 2 * tpp));
  // The rectangle starts one pixel above the row and ends on the row's bottom line, so
  // neighbouring notes share edges; it is clipped at GridBottom.
  const int y1 = row * h + 18;
  const int y2 = std::min(GridBottom, (row + 1) * h + 19);
  // This also drops notes whose end lies at or left of NoteLeft after the clamp on x1.
  if (x2 <= x1 || y2 <= y1) return;
  c->Rectangle(x1, y1, x2, y2);
  // Plain notes get a lighter edge along the left and top sides; playing and selected notes do
  // not.
  if (!playing && !e->Selected) {
    c->Pen()->SetColor(MeanColor(light, vcl::clWhite));
    c->MoveTo(x1 + 1, y2 - 2);
    c->LineTo(x1 + 1, y1 + 1);
    c->LineTo(x2 - 1, y1 + 1);
  }
}

// sounding[k] holds the track of a sounding note on key k. Zero means the key is unlit; any other
// value lights the key in that track's light colour.
void TFo_PRoll::DrawKeyboard(const std::array<int32_t, 128>& sounding) {
  vcl::TCanvas* c = BackBuffer->Canvas();
  const int K = TrackListWidth;
  const int h = RowHeight();
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clWhite);
  c->FillRect(vcl::Rect(K, 1, NoteLeft, GridBottom));
  Line(c, vcl::clBtnShadow, K, 1, K, GridBottom);
  for (int r = Sc_Key->Position(); r <= BottomRow; ++r) {
    const int k = 127 - r;
    const int cls = k % 12;
    const int A = r - Sc_Key->Position() + 1;
    // BottomRow is the partly visible extra row: it gets only its label, without lines, black keys
    // or lighting.
    if (r != BottomRow) {
      int d = 0;
      bool line = cls == 0 || cls == 5;
      if (RowIndex >= 4) {
        // At h >= 8, the white-key boundary lines are moved up into the black-key rows so white
        // keys look wider, as on a keyboard. For example, at h = 12, class 1 moves its line up by
        // 8 px.
        if (cls == 1 || cls == 6) d = -(2 * h) / 3, line = true;
        if (cls == 3 || cls == 10) d = -h / 3, line = true;
        if (cls == 8) d = -h / 2, line = true;
      }
      if (line) Line(c, vcl::clBlack, K + 1, A * h + 18 + d, NoteLeft, A * h + 18 + d);
      if (IsBlackKey(k)) {
        c->Brush()->SetColor(vcl::clBlack);
        c->FillRect(vcl::Rect(K + 1, (A - 1) * h + 19, K + 16, A * h + 19));
      }
      if (sounding[static_cast<size_t>(k)] > 0) {
        c->Brush()->SetColor(TrackColorLight(sounding[static_cast<size_t>(k)]));
        if (IsBlackKey(k)) {
          c->FillRect(vcl::Rect(K + 2, (A - 1) * h + 20, K + 15, A * h + 18));
        } else {
          // The lit bar on a white key is shifted the same way to sit under that key's wider
          // outline.
          int o = 0;
          if (cls == 0) o = -h / 3;
          if (cls == 4) o = h / 3;
          if (cls == 5) o = -h / 4;
          if (cls == 7) o = -h / 6;
          if (cls == 9) o = h / 6;
          if (cls == 11) o = h / 4;
          c->FillRect(vcl::Rect(K + 18, (A - 1) * h + 20 + o, NoteLeft - 2, A * h + 18 + o));
        }
      }
    }
    // Labels.
    c->Brush()->SetStyle(vcl::bsClear);
    // The label offset depends on the row height; for example, h = 8 gives 12 - 4 = 8.
    const int v = 12 - 3 * h / 6;
    const int wShift = (cls == 0 || cls == 5 || cls == 7) ? 0 : 1;
    const std::string octave = std::to_string(k / 12 - 1);
    // Below RowIndex 5 (h <= 8), only C rows are labelled, with the octave number k / 12 - 1 (key
    // 60 shows "4"). Larger rows put a letter and octave on each white key; at RowIndex 6, black
    // keys are also named in white as the key below plus "#".
    if (RowIndex < 5) {
      if (cls == 0) {
        c->Font()->SetColor(vcl::clBlack);
        c->TextOut(K + 30 - 6 * static_cast<int>(octave.size()), A * h + v - 4 + 2 * (RowIndex / 4), octave);
      }
    } else if (!IsBlackKey(k)) {
      static const char kLetters[] = "C D EF G A B";
      const std::string text = std::string(1, kLetters[cls]) + octave;
      c->Font()->SetColor(vcl::clBlack);
      c->TextOut(K + 30 - 6 * static_cast<int>(text.size()), A * h + v + wShift, text);
    } else if (RowIndex == 6) {
      static const char kBelow[] = "CCDDEFFGGAAB";
      c->Font()->SetColor(vcl::clWhite);
      c->TextOut(K + 2, A * h + v + wShift, std::string(1, kBelow[cls]) + "#");
    }
    c->Brush()->SetStyle(vcl::bsSolid);
  }
}

// Rows are 14 px. Row 0 is the up-arrow band, and row r shows slot TrackListTop + r - 1. Music
// tracks are numbered slot - 2 in three digits; slot 5 shows "003".
void TFo_PRoll::DrawTrackList() {
  vcl::TCanvas* c = BackBuffer->Canvas();
  const int height = BackBuffer->Height();
  const int W = TrackListWidth;
  Song& s = song();
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clWhite);
  c->FillRect(vcl::Rect(0, 0, W, height));
  Line(c, vcl::clBtnShadow, W, 0, W, height);
  for (int r = 0; r <= height / 14; ++r) {
    Line(c, vcl::clBtnShadow, 0, 14 * r, W, 14 * r);
    const int slot = TrackListTop + r - 1;
    if (slot < 0 || slot >= kTrackSlots) continue;
    std::string label = slot == 0 ? "Tem" : slot == 1 ? "Met" : slot == 2 ? "Key" : "";
    if (slot >= kFirstMusicTrack) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%03d", slot - 2);
      label = buf;
    }
    vcl::TColor text = vcl::clBlack;
    // Shown tracks are filled: the edit track in its full colour with bold white text, and the
    // others in their light colour mixed with white.
    if (ShownTracks[static_cast<size_t>(slot)]) {
      if (slot == EditTrack) {
        c->Brush()->SetColor(TrackColor(slot));
        text = vcl::clWhite;
      } else {
        c->Brush()->SetColor(MeanColor(TrackColorLight(slot), vcl::clWhite));
      }
      c->FillRect(vcl::Rect(0, 14 * r + 1, W, 14 * r + 15));
    }
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(text);
    c->Font()->SetStyle(slot == EditTrack && ShownTracks[static_cast<size_t>(slot)] ? vcl::fsBold : 0);
    c->TextOut(2, 14 * r + 1, label);
    c->Font()->SetStyle(0);
    c->Brush()->SetStyle(vcl::bsSolid);
  }
  (void)s;
  // The arrow bands are painted over the first row and the last 13 px. Each arrow turns grey when
  // the list cannot scroll further that way.
  c->Brush()->SetColor(vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, W, 14));
  c->FillRect(vcl::Rect(0, height - 13, W, height));
  Line(c, vcl::clBtnShadow, 0, height - 14, W, height - 14);
  const int cx = W / 2;
  const vcl::TColor up = TrackListTop > 0 ? vcl::clBlack : vcl::clBtnShadow;
  const vcl::TColor down = TrackListTop < kTrackSlots - 1 ? vcl::clBlack : vcl::clBtnShadow;
  for (int i = 0; i < 3; ++i) {
    Line(c, up, cx - i, 6 + i, cx + i + 1, 6 + i);
    Line(c, down, cx - i, height - 6 - i, cx + i + 1, height - 6 - i);
  }
  Line(c, vcl::clBtnShadow, 0, 1, 0, GridBottom);
}

// XOR with white inverts the pixels, so drawing the same line twice restores the window. The
// cursor and the hover line rely on this.
void TFo_PRoll::XorLine(int x1, int y1, int x2, int y2) {
  vcl::TCanvas* w = Canvas();
  w->Pen()->SetMode(vcl::pmXor);
  w->Pen()->SetColor(vcl::clWhite);
  w->Pen()->SetWidth(1);
  w->MoveTo(x1, y1);
  w->LineTo(x2, y2);
  w->Pen()->SetMode(vcl::pmCopy);
}

// With -1 the line at HoverTick is toggled without changing HoverTick; this is used to take it out
// before a copy and put it back after. Any other tick erases the old line and draws the new one,
// from the toolbar down to the time scrollbar.
void TFo_PRoll::MoveHoverLine(int32_t tick) {
  const int top = ToolbarHeight();
  const int bottom = Sc_Time->Top();
  const int right = ClientWidth() - Sc_Key->Width();
  auto draw = [&](int t) {
    if (t < 0) return;
    const int x = TickX(t);
    if (x >= NoteLeft && x < right) XorLine(x, top, x, bottom);
  };
  if (tick == -1) {
    draw(HoverTick);
    return;
  }
  if (tick == HoverTick) return;
  draw(HoverTick);
  draw(tick);
  HoverTick = tick;
}

int32_t TFo_PRoll::ShowPlayingNotes() {
  Song& s = song();
  // P is -1 when the transport is stopped, so every note drawn as playing reverts to plain.
  const int P = seq_.transport.GetPlaying() ? s.GetSongPosition() : -1;
  std::array<bool, 128> marked{};
  std::array<int32_t, 128> sounding{};
  bool any = false;
  for (int i = 0; i < VisibleEvents.Count(); ++i) {
    const EventPack* e = s.GetEvent(VisibleEvents.Get(i));
    if (e == nullptr || !IsNoteOn(e->Message)) continue;
    const int key = static_cast<int>((e->Message >> 8) & 0x7F);
    // S is whether a note sounds at P, and W whether it sounded at the last call's PlayingTick.
    // For example, a note at 0 with gate 480, moving from 400 to 500, has W true and S false, so
    // it is redrawn plain.
    const bool S = P >= 0 && e->Tick <= P && P < e->Tick + e->Gate;
    const bool W = PlayingTick >= 0 && e->Tick <= PlayingTick && PlayingTick < e->Tick + e->Gate;
    // Once a key is marked, every later note on that key is redrawn as well, so overlapping notes
    // keep their drawing order.
    if (S != W || marked[static_cast<size_t>(key)]) {
      DrawNote(i, S);
      marked[static_cast<size_t>(key)] = true;
      any = true;
    }
    // A key holds the track of the last sounding note on it, in VisibleEvents order.
    if (S) sounding[static_cast<size_t>(key)] = e->Track;
  }
  if (any) {
    const int top = ToolbarHeight();
    const int h = RowHeight();
    const int hover = HoverTick;
    MoveHoverLine(-1);  // takes the line out
    vcl::TCanvas* w = Canvas();
    vcl::TCanvas* b = BackBuffer->Canvas();
    for (int key = 0; key < 128; ++key) {
      if (!marked[static_cast<size_t>(key)]) continue;
      const int row = 127 - key - Sc_Key->Position();
      if (row < 0) continue;
      // The band runs from one pixel above the row to two below, clipped at GridBottom, covering
      // the note's edges drawn by DrawNote.
      const vcl::TRect src = vcl::Rect(NoteLeft, row * h + 18, BackBuffer->Width(), std::min(GridBottom, (row + 1) * h + 20));
      w->CopyRect(vcl::Rect(src.Left, src.Top + top, src.Right, src.Bottom + top), b, src);
    }
    DrawKeyboard(sounding);
    w->CopyRect(vcl::Rect(TrackListWidth, top, NoteLeft, top + GridBottom), b,
                vcl::Rect(TrackListWidth, 0, NoteLeft, GridBottom));
    HoverTick = hover;
    MoveHoverLine(-1);  // and back
  }
  // The returned position becomes W for the next call.
  PlayingTick = P;
  return P;
}

}  // namespace tw
