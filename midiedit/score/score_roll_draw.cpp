// The score's picture: the back buffer with the ruler, the staves of the
// drawn rows, bar and beat lines, the notation of each row, the clefs, key
// signatures and row labels, the track list and the lane; the sounding
// notes' heads while the song plays; and the glyph sheet the notation is
// copied from.

#include <algorithm>
#include <string>
#include <thread>

#include "core/edit/common_helpers.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "midiedit/piano_roll/piano_roll_parts.h"
#include "midiedit/score/score_notation.h"
#include "midiedit/score/score_roll.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

void ScoreYield() { std::this_thread::yield(); }

void ScoreLine(vcl::TCanvas* c, vcl::TColor color, int x1, int y1, int x2, int y2) {
  c->Pen()->SetColor(color);
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

vcl::TColor ScoreSheetColour(uint32_t bgr) { return static_cast<vcl::TColor>(bgr); }

// The marks of a row on the buffer; glyphs in AND mode from the sheet.
void ScorePaintMarks(vcl::TCanvas* c, vcl::TCanvas* sheet, const std::vector<ScoreMark>& marks) {
  c->Pen()->SetMode(vcl::pmCopy);
  c->Pen()->SetColor(vcl::clBlack);
  c->Pen()->SetWidth(1);
  for (const ScoreMark& m : marks) {
    switch (m.kind) {
      case ScoreMark::Glyph:
        c->SetCopyMode(vcl::cmSrcAnd);
        c->CopyRect(vcl::Rect(m.x1, m.y1, m.x2, m.y2), sheet, vcl::Rect(m.sx, m.sy, m.sx + m.w, m.sy + m.h));
        break;
      case ScoreMark::Line:
        ScoreLine(c, vcl::clBlack, m.x1, m.y1, m.x2, m.y2);
        break;
      case ScoreMark::Beam:
        c->Brush()->SetStyle(vcl::bsSolid);
        c->Brush()->SetColor(vcl::clBlack);
        c->Polygon({vcl::TPoint{m.x1, m.y1}, vcl::TPoint{m.x2, m.y2}, vcl::TPoint{m.x2, m.y2 + 3},
                    vcl::TPoint{m.x1, m.y1 + 3}});
        break;
      case ScoreMark::Tie: {
        std::vector<vcl::TPoint> points;
        for (const auto& p : TiePoints(m)) points.push_back(vcl::TPoint{p[0], p[1]});
        if (points.size() > 1) c->Polyline(points);
        break;
      }
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- glyph sheet

// Draws the sheet's pictures into their cells (white is transparent where
// they are copied).
void DrawScoreGlyphs(vcl::TBitmap& sheet) {
  sheet.SetSize(256, 256);
  vcl::TCanvas* c = sheet.Canvas();
  c->Pen()->SetMode(vcl::pmCopy);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clWhite);
  c->FillRect(vcl::Rect(0, 0, 256, 256));
  auto head = [&](int x, int y, vcl::TColor colour, bool hollow) {
    c->Pen()->SetColor(colour);
    c->Brush()->SetColor(hollow ? vcl::clWhite : colour);
    c->Ellipse(x + 1, y + 1, x + 12, y + 10);
    if (hollow) c->Ellipse(x + 2, y + 2, x + 11, y + 9);
  };
  const vcl::TColor grey = vcl::RGB(192, 192, 192);
  head(0, 0, vcl::clBlack, false);
  head(16, 0, vcl::clBlack, true);
  head(80, 0, grey, false);
  head(96, 0, grey, true);
  for (int i = 0; i < 16; ++i) {
    const int x = 128 + (i % 4) * 32;
    const int y = 192 + (i / 4) * 16;
    head(x, y, ScoreSheetColour(kScorePlayColours[static_cast<size_t>(i)]), false);
    head(x + 16, y, ScoreSheetColour(kScorePlayColours[static_cast<size_t>(i)]), true);
  }
  // Dot, "3", "5".
  c->Brush()->SetColor(vcl::clBlack);
  c->Pen()->SetColor(vcl::clBlack);
  c->FillRect(vcl::Rect(33, 1, 36, 4));
  c->Polyline({{48, 0}, {52, 0}, {50, 3}, {52, 5}, {48, 6}});
  c->Polyline({{68, 0}, {64, 0}, {64, 3}, {68, 3}, {68, 6}, {64, 6}});
  // Accidentals: double flat, flat, natural, sharp, double sharp; the
  // note's position lies 31 pixels below the cell's top.
  const int mid = 16 + 31;
  auto flat = [&](int x) {
    ScoreLine(c, vcl::clBlack, x, mid - 16, x, mid + 5);
    c->Polyline({{x, mid + 4}, {x + 5, mid}, {x + 5, mid - 3}, {x, mid - 1}});
  };
  flat(2);
  flat(8);
  flat(22);
  ScoreLine(c, vcl::clBlack, 36, mid - 14, 36, mid + 4);
  ScoreLine(c, vcl::clBlack, 42, mid - 4, 42, mid + 14);
  ScoreLine(c, vcl::clBlack, 36, mid - 2, 43, mid - 4);
  ScoreLine(c, vcl::clBlack, 36, mid + 4, 43, mid + 2);
  for (int dx : {0, 5}) ScoreLine(c, vcl::clBlack, 52 + dx, mid - 12, 52 + dx, mid + 12);
  for (int dy : {-4, 4}) ScoreLine(c, vcl::clBlack, 49, mid + dy + 1, 61, mid + dy - 1);
  ScoreLine(c, vcl::clBlack, 68, mid - 4, 77, mid + 5);
  ScoreLine(c, vcl::clBlack, 68, mid + 4, 77, mid - 5);
  // Stems with 4, 3, 2, 1 flags (classes 0..3), plain stems (4, 5); the
  // stem on the cell's left edge from the head (y 42) 41 pixels up.
  for (int cls = 0; cls < 6; ++cls) {
    const int x = cls * 16;
    ScoreLine(c, vcl::clBlack, x, 80 + 1, x, 80 + 43);
    for (int f = 0; f < 4 - cls; ++f) {
      const int y = 80 + 1 + 6 * f;
      ScoreLine(c, vcl::clBlack, x, y, x + 6, y + 8);
      ScoreLine(c, vcl::clBlack, x + 6, y + 8, x + 5, y + 14);
    }
  }
  // Rests: sixty-fourth .. eighth with hooks, the quarter's zigzag, the
  // half's block on the middle line, the whole's block under the line above.
  const int rmid = 144 + 31;
  for (int cls = 0; cls < 4; ++cls) {
    const int x = cls * 16 + 8;
    const int hooks = 4 - cls;
    ScoreLine(c, vcl::clBlack, x + 3, rmid - 8, x - 2, rmid + 6 * hooks - 4);
    for (int k = 0; k < hooks; ++k) {
      const int y = rmid - 8 + 6 * k;
      c->FillRect(vcl::Rect(x - 4, y, x - 1, y + 3));
      ScoreLine(c, vcl::clBlack, x - 2, y + 2, x + 3 - k, y);
    }
  }
  c->Polyline({{68, rmid - 12}, {73, rmid - 6}, {68, rmid}, {73, rmid + 6}, {69, rmid + 10}});
  c->FillRect(vcl::Rect(84, rmid - 5, 92, rmid + 1));
  c->FillRect(vcl::Rect(100, rmid - 12, 108, rmid - 6));
  // Treble and bass clef over the stubs of the ten staff lines; middle C
  // lies 84 pixels below the cell's top.
  const int cx = 128;
  const int cc = 84;
  for (int j = 0; j <= 10; ++j) {
    if (j == 5) continue;
    const int y = cc - 60 + 12 * j;
    if (y >= 0 && y < 144) ScoreLine(c, vcl::clBlack, cx, y, cx + 40, y);
  }
  // Treble: a curl round the G line (cc - 30) with the long stroke.
  c->Pen()->SetWidth(2);
  c->Polyline({{cx + 20, cc - 18}, {cx + 14, cc - 22}, {cx + 14, cc - 34}, {cx + 22, cc - 38}, {cx + 28, cc - 32},
               {cx + 26, cc - 24}, {cx + 16, cc - 20}, {cx + 10, cc - 30}, {cx + 14, cc - 46}, {cx + 22, cc - 62},
               {cx + 24, cc - 74}, {cx + 18, cc - 70}, {cx + 18, cc - 50}, {cx + 22, cc - 10}, {cx + 18, cc - 6},
               {cx + 14, cc - 8}});
  // Bass: the curl from the F line (cc + 30) and its two dots.
  c->Polyline({{cx + 12, cc + 30}, {cx + 16, cc + 22}, {cx + 24, cc + 22}, {cx + 28, cc + 30}, {cx + 24, cc + 42},
               {cx + 12, cc + 52}});
  c->Pen()->SetWidth(1);
  c->FillRect(vcl::Rect(cx + 31, cc + 24, cx + 34, cc + 27));
  c->FillRect(vcl::Rect(cx + 31, cc + 33, cx + 34, cc + 36));
}

// ---------------------------------------------------------------- paint

void TFo_SRoll::FormPaint(vcl::TObject* /*Sender*/, int Mode) {
  if (Closing || BackBuffer == nullptr || !ready_) return;
  vcl::TBitmap& buffer = *BackBuffer;
  vcl::TCanvas* c = buffer.Canvas();
  const bool rebuild = Mode == 0 || Mode == 2 || Mode == 4 || Mode == 5 || Mode == 6;
  if (rebuild) {
    if (!SizeBackBuffer()) return;
    const int width = buffer.Width();
    const int height = buffer.Height();
    Song& s = song();
    const int tpp = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
    const int first = Sc_Time->Position() + 1;
    // The time range: whole bars, up to 32 of them, and no further than the
    // next key change.
    ViewEnd = (width - NoteLeft) * tpp + ViewStart;
    DrawEnd = ViewEnd;
    int beat = 0, tickInBeat = 0;
    s.TickToMBT(ViewEnd, ViewEndMeasure, beat, tickInBeat);
    DrawEndMeasure = ViewEndMeasure;
    const int oldTimeTag = Sc_Time->Tag();
    Sc_Time->SetTag(1);
    Sc_Time->SetLargeChange(std::clamp(ViewEndMeasure - Sc_Time->Position() - 1, 1, 8));
    Sc_Time->SetTag(oldTimeTag);
    if (beat == 1 && tickInBeat == 0) {
      LastMeasureStart = ViewEnd;
    } else {
      DrawEnd = s.MBTToTick(DrawEndMeasure + 1, 1, 0);
      LastMeasureStart = s.MBTToTick(DrawEndMeasure, 1, 0);
      ++DrawEndMeasure;
    }
    if (DrawEndMeasure >= first + kScoreMaxBars) {
      // The accidental memory holds 32 bars: the view draws no further.
      DrawEndMeasure = first + kScoreMaxBars - 1;
      DrawEnd = std::min(DrawEnd, s.MBTToTick(first + kScoreMaxBars, 1, 0));
    }
    ViewKey = kScoreDefaultKey;
    for (int i = 0; i < KeyChangeCount; ++i) {
      const int bar = KeyChangeBars[static_cast<size_t>(i)];
      if (bar <= first) {
        ViewKey = KeyChangeKeys[static_cast<size_t>(i)];
        continue;
      }
      if (bar <= DrawEndMeasure) {
        DrawEndMeasure = ViewEndMeasure = bar;
        DrawEnd = s.MBTToTick(bar, 1, 0);
      }
      break;
    }
    if (Mode != 4 && Mode != 5) RefreshViewEvent();

    // The rows that fit.
    const int H = StaffHeight();
    const int rows = GridBottom / H;
    LastRow = rows + Sc_Key->Position();
    if (rows != Sc_Key->LargeChange()) LayoutScrollBars();
    LastRow = std::min(LastRow, static_cast<int>(ShownTrackList.size()) - 1);

    // Background, ruler and staves.
    c->Pen()->SetMode(vcl::pmCopy);
    c->Pen()->SetWidth(1);
    c->SetCopyMode(vcl::cmSrcCopy);
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(vcl::clWhite);
    c->FillRect(vcl::Rect(TrackListWidth, 19, width, height));
    ScoreLine(c, vcl::clBtnShadow, TrackListWidth, 19, TrackListWidth, height);
    c->Brush()->SetColor(vcl::clBtnFace);
    c->FillRect(vcl::Rect(TrackListWidth, 0, width, 18));
    ScoreLine(c, vcl::clBtnShadow, TrackListWidth, 0, TrackListWidth, 18);
    ScoreLine(c, vcl::clBtnShadow, 0, 0, width, 0);
    ScoreLine(c, vcl::clBtnShadow, TrackListWidth, 18, width, 18);
    SetColor(MeanColor(vcl::cl3DDkShadow, vcl::clBtnShadow));
    for (int r = Sc_Key->Position(); r <= LastRow; ++r) {
      const int yC = RowMiddleC(r - Sc_Key->Position());
      for (int j = 0; j <= 10; ++j) {
        if (j == 5) continue;
        const int y = yC - 60 + 12 * j;
        if (y < GridBottom) ScoreLine(c, vcl::clBlack, TrackListWidth, y, width, y);
        ScoreYield();
      }
    }

    // Bars and beats.
    const vcl::TColor beatColour = MeanColor(vcl::clBtnFace, vcl::clBtnShadow);
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(vcl::clBlack);
    ForEachBar(DrawEnd, [&](int m, int start) {
      const int x = TickX(start);
      c->TextOut(x + 4, 3, std::to_string(m));
      ScoreLine(c, vcl::clBlack, x, 0, x, 19);
      if (start != ViewStart) {
        // Half a grid step before the bar, so that notes on the bar start
        // stand right of it.
        const int bx = (start - ViewStart - GridTicks / 2) / tpp + NoteLeft;
        for (int r = Sc_Key->Position(); r <= LastRow; ++r) {
          const int yC = RowMiddleC(r - Sc_Key->Position());
          ScoreLine(c, vcl::clBlack, bx, yC - 60, bx, std::min(GridBottom, yC + 61));
        }
      }
      ScoreLine(c, beatColour, x, 19, x, GridBottom);
    });
    c->Brush()->SetStyle(vcl::bsSolid);
    ScoreYield();

    // The notation of every drawn row, then the track list, then the
    // clefs, signatures and labels over the margin.
    PlayingTick = -1;
    BarLength = std::max(1, s.MBTToTick(first + 1, 1, 0) - s.MBTToTick(first, 1, 0));
    BeatLength = s.MBTToTick(first, 2, 0) - s.MBTToTick(first, 1, 0);
    if (BeatLength <= 0 || BeatLength > BarLength) BeatLength = BarLength;
    BeamGroupLength = BeatLength;
    DrawRows(rows);
    if (Bu_Tr->Down()) DrawTrackList();
    ScoreYield();
  }
  if (rebuild || Mode == 7) {
    if (Bu_Vel->Down() && GridBottom < buffer.Height()) DrawLane();
    c->Pen()->SetMode(vcl::pmCopy);
    ScoreLine(c, vcl::clBtnShadow, NoteLeft, GridBottom, NoteLeft, buffer.Height());
    HoverTick = -1;
  }
  CopyToScreen(Mode);
}

void TFo_SRoll::DrawRows(int /*rows*/) {
  Song& s = song();
  vcl::TCanvas* c = BackBuffer->Canvas();
  vcl::TCanvas* sheet = Im_SRoll->Canvas();
  const bool playing = seq().transport.GetPlaying();
  const int position = s.GetSongPosition();
  ScoreView view;
  view.viewStart = ViewStart;
  view.drawEnd = DrawEnd;
  view.ticksPerPixel = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
  view.noteLeft = NoteLeft;
  view.grid = GridTicks;
  view.gridColumn = GridColumn;
  view.gridRow = GridRow;
  view.barLength = BarLength;
  view.beatLength = BeamGroupLength;
  view.key = ViewKey;
  const int events = s.GetEventCount();
  for (int r = Sc_Key->Position(); r <= LastRow; ++r) {
    const int slot = ShownTrackList[static_cast<size_t>(r)];
    view.middleC = RowMiddleC(r - Sc_Key->Position());
    std::vector<ScoreNote> notes;
    for (int i = 0; i < VisibleEvents.Count(); ++i) {
      const int index = VisibleEvents.Get(i);
      if (index >= events) break;
      const EventPack* e = s.GetEvent(index);
      if (e->Track != slot || !IsNoteOn(e->Message)) continue;
      ScoreNote n;
      n.tick = e->Tick;
      n.gate = e->Gate;
      n.key = static_cast<int>((e->Message >> 8) & 0x7F);
      n.selected = e->Selected != 0;
      n.playing = playing && e->Tick <= position && position < e->Tick + e->Gate;
      n.track = e->Track;
      notes.push_back(n);
    }
    ScorePaintMarks(c, sheet, LayoutScoreRow(view, notes));
    ScoreYield();
  }
  for (int r = Sc_Key->Position(); r <= LastRow; ++r) {
    const int slot = ShownTrackList[static_cast<size_t>(r)];
    const int yC = RowMiddleC(r - Sc_Key->Position());
    ScorePaintMarks(c, sheet, LayoutClefAndKey(TrackListWidth, yC, ViewKey));
    std::string label = slot == 0   ? "Tempo Track"
                        : slot == 1 ? "Meter Track"
                        : slot == 2 ? "Key Track"
                                    : "Track " + std::to_string(slot - 2);
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(static_cast<vcl::TColor>(TrackColor(slot)));
    c->TextOut(TrackListWidth + 4, yC - 116, label);
    c->TextOut(TrackListWidth + 12, yC - 100, Cp932ToUtf8(s.GetTrackName(slot)));
    c->Brush()->SetStyle(vcl::bsSolid);
  }
  c->SetCopyMode(vcl::cmSrcCopy);
  c->Font()->SetColor(vcl::clBlack);
}

int32_t TFo_SRoll::ShowPlayingNotes() {
  Song& s = song();
  const int P = seq().transport.GetPlaying() ? s.GetSongPosition() : -1;
  bool changed = false;
  const int events = s.GetEventCount();
  for (int i = 0; i < VisibleEvents.Count() && !changed; ++i) {
    const int index = VisibleEvents.Get(i);
    if (index >= events) break;
    const EventPack* e = s.GetEvent(index);
    if (!IsNoteOn(e->Message)) continue;
    const bool now = P >= 0 && e->Tick <= P && P < e->Tick + e->Gate;
    const bool before = PlayingTick >= 0 && e->Tick <= PlayingTick && PlayingTick < e->Tick + e->Gate;
    changed = now != before;
  }
  if (changed) {
    const int hover = HoverTick;
    MoveHoverLine(-1);
    FormPaint(this, 0);
    // The caller's poll draws the play cursor anew.
    if (CursorTick >= 0) {
      const int top = ToolbarHeight();
      XorLine(TickX(CursorTick), top + 19, TickX(CursorTick), top + GridBottom - 1);
      CursorTick = -1;
    }
    HoverTick = hover;
    MoveHoverLine(-1);
  }
  PlayingTick = P;
  return P;
}

}  // namespace tw
