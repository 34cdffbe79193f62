// The piano roll's lane: the velocities of notes, channel aftertouch, pitch
// bend, tempo or one controller of the shown tracks, drawn as bars (or, with
// the setting PaintControl, as held levels) in the bottom 144 pixels; picked
// by value and time with the select tool; redrawn with the write tool,
// freehand or as a line or curve.

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "midiedit/piano_roll/piano_roll_parts.h"

namespace tw {

namespace {


// True for the pitch bend view and for controller 10. Their bars grow from the lane's middle (H -
// 74, the height of value 64) rather than from its bottom, and their "empty" marker sits at 64
// instead of 0.
bool Centred(int view) { return view == lvPitchBend || view == lvFirstController + 10; }

// Rounds to the nearest integer under the current rounding mode, which by default sends exact
// halves to the even neighbour.
int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ItemIndex is -1 when nothing is picked, so that case falls back to the first view.
int TFo_PRoll::LaneView() const { return std::max(0, Co_View->ItemIndex()); }

// The item order has to follow the lv numbering: the fixed views come first, then one entry per
// controller. LaneValue reads the controller number as view - lvFirstController.
void TFo_PRoll::FillLaneViews() {
  vcl::TStrings* items = Co_View->Items();
  items->Clear();
  items->Add(GetUIText(0x40220000));
  items->Add(GetUIText(0x40220001));
  items->Add(GetUIText(0x40220002));
  items->Add(GetUIText(0x7F000014));
  items->Add(GetUIText(0x7F000015));
  items->Add(GetUIText(0x7F000018));
  for (int cc = 0; cc < 128; ++cc) items->Add(ControllerName(cc));
}

// Maps an event to its 0..127 height in the given view and returns false when the event does not
// belong there. Note views read the note-on velocity from bits 16..22. lvNoteOff reads the whole
// top byte instead.
bool TFo_PRoll::LaneValue(const EventPack& e, int view, int& value, bool forSelection) const {
  const uint32_t m = e.Message;
  const uint32_t status = m & 0xF0;
  if (view <= lvBoth) {
    if (status != 0x90) return false;
    const bool off = view == lvNoteOff;
    value = static_cast<int>(off ? (m >> 24) & 0xFF : (m >> 16) & 0x7F);
    (void)forSelection;
    return true;
  }
  if (view == lvAftertouch) {
    if (status != 0xD0) return false;
    value = static_cast<int>((m >> 8) & 0x7F);
    return true;
  }
  if (view == lvPitchBend) {
    if (status != 0xE0) return false;
    // Only the coarse byte of the bend is shown, so bends that differ only in the fine byte draw
    // at the same height.
    value = static_cast<int>((m >> 16) & 0x7F);
    return true;
  }
  if (view == lvTempo) {
    if (ConductorKindOf(m) != ConductorKind::Tempo) return false;
    // Tempo is kept in Gate with an offset of 56. A tempo of 120 draws at 64, and anything outside
    // 56..183 is pinned to the lane's edge.
    value = std::clamp(e.Gate - 56, 0, 127);
    return true;
  }
  // Everything else is a controller view. It matches control changes whose number byte equals view
  // - lvFirstController, on any channel.
  if (status != 0xB0 || static_cast<int>((m >> 8) & 0x7F) != view - lvFirstController) return false;
  value = static_cast<int>((m >> 16) & 0x7F);
  return true;
}

std::string TFo_PRoll::GetCVString(int value) const {
  const int view = LaneView();
  // Shows pitch bend as a signed value: 0 gives -8192 and 64 gives 0. 127 is shown as 8191,
  // because 127 * 128 - 8192 = 8064 would never reach the top of the range.
  if (view == lvPitchBend) return std::to_string(value == 127 ? 8191 : value * 128 - 8192);
  if (view == lvTempo) return std::to_string(value + 56);
  return std::to_string(value);
}

// Turns a form y into a lane value. A y that lies GridBottom + 135 below the toolbar gives 0, one
// at GridBottom + 8 gives 127, and anything beyond is pinned.
int TFo_PRoll::LaneValueAt(int y) const { return std::clamp(GridBottom + 135 - (y - ToolbarHeight()), 0, 127); }

void TFo_PRoll::Co_ViewChange(vcl::TObject* /*Sender*/) {
  laneView_ = LaneView();
  FormPaint(this, 7);
}

void TFo_PRoll::Bu_WriteClick(vcl::TObject* /*Sender*/) {
  // Converts the button's bottom-left corner from panel coordinates to screen coordinates, so the
  // menu opens just under the button.
  const vcl::TPoint p = Pa_PRoll->ClientToScreen(vcl::TPoint{Bu_Write->Left(), Bu_Write->Top() + Bu_Write->Height()});
  Po_Write->Popup(p.X, p.Y);
}

void TFo_PRoll::Po_WritePopup(vcl::TObject* /*Sender*/) {
  // Bu_Write's Tag holds the chosen shape (0 free, 1 line, 2 and 3 curves). LaneMouseDown adds it
  // to rmLaneFree, so this order must match the rm constants.
  const vcl::TMenuItem* items[] = {PW_Free, PW_Line, PW_Curb1, PW_Curb2};
  for (int i = 0; i < 4; ++i) const_cast<vcl::TMenuItem*>(items[i])->SetChecked(Bu_Write->Tag() == i);
}

// ---------------------------------------------------------------- drawing

void TFo_PRoll::DrawLane() {
  vcl::TBitmap& buffer = *BackBuffer;
  vcl::TCanvas* c = buffer.Canvas();
  Song& s = song();
  const int L = NoteLeft;
  const int W = buffer.Width();
  const int H = buffer.Height();
  const int view = LaneView();
  // Held levels are only used for non-note views. Velocities always draw as bars.
  const bool levels = RollPaintControl() && view > lvBoth;
  // Bars start from this baseline. Value v tops out at H - v - 10, so a centred value of 64 ends
  // exactly on H - 74.
  const int base = Centred(view) ? H - 74 : H - 9;
  c->Pen()->SetMode(vcl::pmCopy);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clWhite);
  c->FillRect(vcl::Rect(L, GridBottom, W, H));
  c->Brush()->SetStyle(vcl::bsClear);

  // The last value seen for one track. A value of -1 means the track has no event so far, and its
  // span is drawn hatched instead.
  struct Level {
    int value = -1;
    int tick = 0;
    uint8_t selected = 0;
  };
  std::array<Level, kTrackSlots> last{};
  // Cross-hatches a track's span up to x2 to show that no level is known there yet.
  auto hatch = [&](int track, int x2) {
    c->Brush()->SetStyle(vcl::bsDiagCross);
    c->Brush()->SetColor(TrackColorLight(track));
    c->Pen()->SetStyle(vcl::psClear);
    c->Rectangle(L, GridBottom + 8, x2, GridBottom + 136);
    c->Pen()->SetStyle(vcl::psSolid);
    c->Brush()->SetStyle(vcl::bsClear);
  };
  // Fills from the held level's height to the baseline, between the level's tick and x2. Levels
  // set before the view are drawn from the left edge L.
  auto level = [&](int track, const Level& lv, int x2) {
    const int y = H - lv.value - 9;
    c->Pen()->SetColor(TrackColor(track));
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(lv.selected ? vcl::clWhite : TrackColorLight(track));
    c->Rectangle(std::max(L, TickX(lv.tick)), std::min(y, base), x2, std::max(y, base) + 1);
    c->Brush()->SetStyle(vcl::bsClear);
  };
  for (int i = 0; i < VisibleEvents.Count(); ++i) {
    const EventPack* e = s.GetEvent(VisibleEvents.Get(i));
    if (e == nullptr) continue;
    int value = 0;
    if (!LaneValue(*e, view, value, false)) continue;
    const int track = e->Track;
    // Events before ViewStart are not drawn, but they still update last. That way the level held
    // into the view is known at its left edge.
    if (e->Tick >= ViewStart) {
      if (levels) {
        const Level& lv = last[static_cast<size_t>(track)];
        // In level mode an event ends the previous level of its own track one pixel past its x.
        // The event's own level is drawn only when the next event or the closing pass ends it.
        if (lv.value < 0) hatch(track, TickX(e->Tick) + 1);
        else level(track, lv, TickX(e->Tick) + 1);
      } else {
        const vcl::TColor color = e->Selected ? TrackColorLight(track) : TrackColor(track);
        c->Pen()->SetColor(color);
        c->Pen()->SetWidth(2);
        // Note-off and both views place the bar at the note's end tick (Tick + Gate).
        const int x = (view == lvNoteOff || view == lvBoth) ? TickX(e->Tick + e->Gate) : TickX(e->Tick);
        c->MoveTo(x, base);
        c->LineTo(x, H - value - 10);
        // The both view also joins the note-off bar's top to the note-on height at the note's
        // start, then drops to the bottom. Each note becomes one outline.
        if (view == lvBoth) {
          const int on = static_cast<int>((e->Message >> 16) & 0x7F);
          c->LineTo(TickX(e->Tick), H - on - 10);
          c->LineTo(TickX(e->Tick), H - 9);
        }
        c->Pen()->SetWidth(1);
        // A small circle marks values with no bar height (0, or 64 when centred), which would
        // otherwise be invisible.
        if (value == (Centred(view) ? 64 : 0)) c->Ellipse(x - 3, H - value - 13, x + 4, H - value - 6);
      }
      // Lets other threads run between events during a long redraw.
      std::this_thread::yield();
    }
    Level& lv = last[static_cast<size_t>(track)];
    lv.value = value;
    lv.tick = e->Tick;
    lv.selected = e->Selected;
  }
  // Each shown track's last level runs to the right edge W. A shown track with no event in the
  // loop is hatched across the whole lane.
  if (levels) {
    for (int t = 0; t < kTrackSlots; ++t) {
      if (!ShownTracks[static_cast<size_t>(t)]) continue;
      const Level& lv = last[static_cast<size_t>(t)];
      if (lv.value < 0) hatch(t, W);
      else level(t, lv, W);
    }
  }
  auto line = [&](vcl::TColor color, int y) {
    c->Pen()->SetColor(color);
    c->MoveTo(L, y);
    c->LineTo(W, y);
  };
  // The grid follows LaneValueAt: dark lines at values 127, 64 and 0, light lines at 96 and 32.
  // For example, 96 sits at GridBottom + 135 - 96 = +39.
  line(vcl::clBtnShadow, GridBottom + 8);
  line(vcl::clBtnShadow, GridBottom + 71);
  line(vcl::clBtnShadow, GridBottom + 135);
  line(vcl::clBtnFace, GridBottom + 39);
  line(vcl::clBtnFace, GridBottom + 103);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(vcl::clBtnFace);
  // The label column is filled after the bars, so bars drawn from L leftwards cannot show over the
  // labels.
  c->FillRect(vcl::Rect(TrackListWidth, GridBottom, L, H));
  c->Pen()->SetColor(vcl::clBtnShadow);
  c->MoveTo(TrackListWidth, GridBottom - 1);
  c->LineTo(W, GridBottom - 1);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  const std::pair<const char*, int> labels[] = {{"127", 4}, {"96", 34}, {"64", 66}, {"32", 98}, {"0", 130}};
  for (const auto& [text, dy] : labels) c->TextOut(TrackListWidth + 4, GridBottom + dy, text);
  c->Brush()->SetStyle(vcl::bsSolid);
}

// ---------------------------------------------------------------- mouse

void TFo_PRoll::LaneIdleMove() {
  const int tick = std::max(0, PointerTick());
  // With the select tool, the shown tick is passed through GetProcessPos, the same conversion used
  // for the selection bounds.
  const int shown = Bu_Sel->Down() ? GetProcessPos(tick) : tick;
  La_Info1->SetCaption(FormatTickPosition(shown, song()));
  // Adds the toolbar and ruler heights back to PointerY, giving the form y that LaneValueAt
  // expects.
  La_Info2->SetCaption(GetCVString(LaneValueAt(PointerY + ToolbarHeight() + kRollRulerHeight)));
  MoveHoverLine(tick);
}

void TFo_PRoll::LaneMouseDown(vcl::TShiftState Shift) {
  const int value = LaneValueAt(PointerY + ToolbarHeight() + kRollRulerHeight);
  // A press left of the note area selects by value range across all times. The select tool starts
  // a time-by-value rectangle. Otherwise the press starts a write stroke.
  if (PointerX < 0) {
    ClearSelectionUnlessHeld(Shift);
    DragA = DragB = value;
    La_Info1->SetCaption(GetCVString(value));
    La_Info2->SetCaption(GetCVString(value));
    MouseMode = rmLaneValueRange;
    SetMouseCapture(true);
    return;
  }
  if (Bu_Sel->Down()) {
    ClearSelectionUnlessHeld(Shift);
    SelStart = SelEnd = GetProcessPos(std::max(0, PointerTick()));
    PrintSel();
    DragA = DragB = value;
    La_Info1->SetCaption(std::to_string(value));
    La_Info2->SetCaption(std::to_string(value));
    MouseMode = rmLaneRectangle;
    SetMouseCapture(true);
    return;
  }
  // The write shape chosen in Po_Write picks the mode: rmLaneFree plus 0..3.
  MouseMode = rmLaneFree + Bu_Write->Tag();
  SetMouseCapture(true);
  DragA = std::clamp(PointerTick(), ViewStart, ViewEnd);
  DragB = value;
  La_Info1->SetCaption(FormatTickPosition(DragA, song()));
  // The stroke's start tick and value are parked in the label tags. LaneMouseMove and
  // LaneCurveRelease read them back for line and curve strokes.
  La_Info1->SetTag(DragA);
  La_Info2->SetTag(DragB);
  const int view = LaneView();
  if (view <= lvBoth) {
    // Velocity strokes change events in place while the mouse moves, so the undo point is saved
    // before the first change.
    SaveUndo(song(), undo_code::kEventEdit);
    PRResetEventSelect();
  } else if (MouseMode == rmLaneFree) {
    DrawnEvents = std::make_unique<TEventList>();
    // -1 makes the first LaneMouseMove treat the point as new and write it, so a click without
    // movement still draws one point.
    DragA = DragB = -1;
    LaneMouseMove();
  }
}

void TFo_PRoll::LaneMouseMove() {
  Song& s = song();
  const int value = LaneValueAt(PointerY + ToolbarHeight() + kRollRulerHeight);
  const int H = BackBuffer->Height();
  const int W = BackBuffer->Width();
  const int view = LaneView();
  switch (MouseMode) {
    case rmLaneValueRange: {
      DragB = value;
      const int hi = std::max(DragA, DragB), lo = std::min(DragA, DragB);
      La_Info1->SetCaption(GetCVString(hi));
      La_Info2->SetCaption(GetCVString(lo));
      // The feedback rectangle is redrawn only when the value changed or when it is not showing.
      if (DragB != PrevDragB || !feedbackShown_) {
        // Rows use the same GridBottom + 135 - value mapping as LaneValueAt.
        ShowFeedback(vcl::Rect(NoteLeft, GridBottom - hi + 135, W - 1, GridBottom - lo + 135));
      }
      return;
    }
    case rmLaneRectangle: {
      SelEnd = GetProcessPos(std::max(0, DragTickWithScroll()));
      DragB = value;
      const int hi = std::max(DragA, DragB), lo = std::min(DragA, DragB);
      La_Info1->SetCaption(std::to_string(hi));
      La_Info2->SetCaption(std::to_string(lo));
      if (DragB != PrevDragB || SelEnd != PrevSelEnd || !feedbackShown_) {
        PrintSel();
        // The rectangle's x edges are kept inside the note area and the buffer width.
        const int x1 = std::max(NoteLeft, TickX(std::min(SelStart, SelEnd)));
        const int x2 = std::min(W, TickX(std::max(SelStart, SelEnd)));
        ShowFeedback(vcl::Rect(x1, GridBottom - hi + 135, x2, GridBottom - lo + 135));
      }
      return;
    }
    case rmLaneFree: {
      const int prevA = DragA, prevB = DragB;
      DragA = std::clamp(PointerTick(), ViewStart, ViewEnd);
      DragB = value;
      La_Info1->SetCaption(FormatTickPosition(DragA, s));
      La_Info2->SetCaption(GetCVString(DragB));
      // Velocity strokes interpolate between the previous and current pointer, so fast moves still
      // reach every note passed over. From (tick 100, value 40) to (tick 200, value 80), a note at
      // 150 gets 40 + 40 * 50 / 100 = 60. Results are kept in 1..127.
      if (view <= lvBoth) {
        if (DragA == prevA || VisibleEvents.Count() == 0 || prevA < 0) return;
        const int a = std::min(prevA, DragA), b = std::max(prevA, DragA);
        // When the pointer moves left, the end values are swapped so that va always belongs to the
        // lower tick a.
        const int va = prevA <= DragA ? prevB : DragB, vb = prevA <= DragA ? DragB : prevB;
        auto at = [&](int t) { return std::clamp((vb - va) * (t - a) / std::max(1, b - a) + va, 1, 127); };
        if (SetLaneVelocities(a, b, at)) FormPaint(this, 7);
        return;
      }
      // A new point needs both a new tick and a new value. Otherwise the previous point is
      // restored, so later moves compare against the last point written.
      if (prevA >= 0 && (DragA == prevA || DragB == prevB)) {
        DragA = prevA;
        DragB = prevB;
        return;
      }
      int ch = s.GetTrackChannelOrZero(EditTrack);
      // A channel outside 0..15 is written as 15.
      if (ch < 0 || ch > 15) ch = 15;
      const bool music = EditTrack == -1 || EditTrack >= kFirstMusicTrack;
      uint32_t message = 0;
      int gate = 0;
      if (view == lvAftertouch && music) {
        message = 0xD0u + static_cast<uint32_t>(ch) + (static_cast<uint32_t>(DragB) << 8);
      } else if (view == lvPitchBend && music) {
        // Scales the value to a 14-bit bend, with 127 forced to 16383. The bend is then split into
        // a low byte and a high byte: 64 gives 8192, which is low 0, high 64.
        const int b = DragB == 127 ? 16383 : DragB * 128;
        message = 0xE0u + static_cast<uint32_t>(ch) + (static_cast<uint32_t>(b % 128) << 8) +
                  (static_cast<uint32_t>(b / 128) << 16);
      } else if (view == lvTempo && (EditTrack == -1 || EditTrack == kTempoTrack)) {
        message = kTempoMessage;
        gate = DragB + 56;
      } else if (view >= lvFirstController && music) {
        message = 0xB0u + static_cast<uint32_t>(ch) + (static_cast<uint32_t>(view - lvFirstController) << 8) +
                  (static_cast<uint32_t>(DragB) << 16);
      }
      // The message stays 0 when the view does not fit the edit track, such as tempo on a music
      // track. Nothing is added then.
      if (message == 0 || DrawnEvents == nullptr) return;
      ICEvent(EditTrack, DragA, gate, 0, message, 1);
      vcl::TCanvas* c = BackBuffer->Canvas();
      c->Pen()->SetMode(vcl::pmCopy);
      c->Pen()->SetColor(TrackColor(EditTrack));
      c->Pen()->SetWidth(2);
      // Draws the new bar straight onto the back buffer as immediate feedback, from the same
      // baselines that DrawLane uses.
      c->MoveTo(TickX(DragA), Centred(view) ? H - 74 : H - 9);
      c->LineTo(TickX(DragA), H - DragB - 10);
      c->Pen()->SetWidth(1);
      FormPaint(this, 1);
      return;
    }
    default: {  // line and curves
      DragA = std::clamp(PointerTick(), ViewStart, ViewEnd);
      DragB = value;
      La_Info1->SetCaption(FormatTickPosition(DragA, s));
      La_Info2->SetCaption(GetCVString(DragB));
      const int x1 = TickX(La_Info1->Tag()), y1 = H - La_Info2->Tag() - 10;
      const int x2 = TickX(DragA), y2 = H - DragB - 10;
      vcl::TCanvas* c = BackBuffer->Canvas();
      // Drawing in XOR mode twice restores the pixels. The line shows in the painted frame, then
      // leaves the back buffer as it was.
      auto xorLine = [&] {
        c->Pen()->SetMode(vcl::pmXor);
        c->Pen()->SetColor(vcl::clWhite);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
        c->Pen()->SetMode(vcl::pmCopy);
      };
      xorLine();
      FormPaint(this, 1);
      xorLine();
      return;
    }
  }
}

void TFo_PRoll::LaneMouseUp(vcl::TShiftState Shift) {
  const int view = LaneView();
  switch (MouseMode) {
    case rmLaneValueRange: {
      const int hi = DragA, lo = DragB;
      ApplySelection(Shift, [&](const EventPack& e) {
        int v = 0;
        // Notes are matched by note-off velocity in the note-off view and by note-on velocity in
        // the other note views.
        return LaneValue(e, view == lvNoteOff ? lvNoteOff : (view <= lvBoth ? lvNoteOn : view), v, true) && v >= lo &&
               v <= hi;
      });
      return;
    }
    case rmLaneRectangle: {
      const int hi = DragA, lo = DragB, from = SelStart, to = SelEnd;
      ApplySelection(Shift, [&](const EventPack& e) {
        int v = 0;
        // The rectangle also limits matches by tick: SelStart is included and SelEnd is not.
        return e.Tick >= from && e.Tick < to &&
               LaneValue(e, view == lvNoteOff ? lvNoteOff : (view <= lvBoth ? lvNoteOn : view), v, true) &&
               v >= lo && v <= hi;
      });
      return;
    }
    case rmLaneFree:
      LaneFreeRelease();
      return;
    default:
      LaneCurveRelease();
      return;
  }
}

void TFo_PRoll::LaneFreeRelease() {
  Song& s = song();
  const int view = LaneView();
  if (view > lvBoth && DrawnEvents != nullptr && !DrawnEvents->empty()) {
    TEventList& list = *DrawnEvents;
    // ReplaceMask and ReplaceValue pick which existing events the drawn ones replace. Aftertouch
    // and bend match the status on any channel. Tempo matches the low 24 bits. Controllers match
    // the status and the number byte.
    if (view == lvAftertouch) ReplaceMask = 0xF0, ReplaceValue = 0xD0;
    else if (view == lvPitchBend) ReplaceMask = 0xF0, ReplaceValue = 0xE0;
    else if (view == lvTempo) ReplaceMask = 0xFFFFFF, ReplaceValue = kTempoMessage;
    else ReplaceMask = 0xFFF0, ReplaceValue = 0xB0u + (static_cast<uint32_t>(view - lvFirstController) << 8);
    const int first = list.front().Tick;
    const int lastTick = list.back().Tick;
    const int count = static_cast<int>(list.size());
    const bool tempo = (list.front().Message & 0xFFFFFF) == kTempoMessage;
    // When editing all tracks, the one drawn list is retargeted in place to each shown music slot
    // in turn. The first slot gets kind 2 and every later slot gets 3.
    if (EditTrack == -1) {
      int kind = 2;
      if (!tempo) {
        for (int slot = kFirstMusicTrack; slot < kTrackSlots; ++slot) {
          if (!WritesToShownSlot(slot)) continue;
          const uint32_t ch = static_cast<uint32_t>(std::clamp(s.GetTrackChannelOrZero(slot), 0, 15));
          for (EventPack& e : list) {
            e.Track = static_cast<int16_t>(slot);
            // Keeps the message and swaps only the channel nibble for the slot's channel.
            e.Message = (e.Message & ~0x0Fu) | ch;
          }
          ReplaceControlEvents(s, list, slot, count, first, lastTick, kind, ReplaceMask, ReplaceValue);
          kind = 3;
          s.MarkTrackChanged(slot);
        }
      } else if (WritesToShownSlot(kTempoTrack)) {
        for (EventPack& e : list) e.Track = kTempoTrack;
        ReplaceControlEvents(s, list, kTempoTrack, count, first, lastTick, 2, ReplaceMask, ReplaceValue);
      }
    } else {
      ReplaceControlEvents(s, list, EditTrack, count, first, lastTick, 2, ReplaceMask, ReplaceValue);
    }
  }
  // Runs even when nothing was drawn. Freehand velocity strokes changed notes during the moves,
  // and publish and commit happen here.
  DrawnEvents.reset();
  s.PublishTrackChanges();
  s.CommitSongChanges();
}

void TFo_PRoll::LaneCurveRelease() {
  Song& s = song();
  const int view = LaneView();
  // 0 is a straight line; 1 and 2 are the two curves.
  const int shape = MouseMode - rmLaneLine;
  const int start = La_Info1->Tag(), vs = La_Info2->Tag();
  const int end = DragA, ve = DragB;
  // A stroke that starts and ends on the same tick does nothing.
  if (start == end) return;
  if (view <= lvBoth) {
    LaneVelocityStroke(start, vs, end, ve, shape);
    return;
  }
  auto fit = [&](int v) {
    // Converts lane values to stored values: 14-bit bend with 127 mapped to 16383, and tempo plus
    // 56.
    if (view == lvPitchBend) return v == 127 ? 16383 : v * 128;
    if (view == lvTempo) return v + 56;
    return v;
  };
  int scope = 2;
  bool created = false;
  // Each created curve uses scope 2 for the first slot and 3 for every later one.
  auto curve = [&](int kind, int slot) {
    CreateControlCurve(s, kind, slot, s.GetTrackChannelOrZero(slot), start, end, fit(vs), fit(ve), 0, scope, shape,
                       GridTicks);
    scope = 3;
    created = true;
  };
  const int kind = view == lvAftertouch  ? kKindChannelPressure
                   : view == lvPitchBend ? kKindPitchBend
                   : view == lvTempo     ? kKindTempo
                                         : view - lvFirstController;
  if (EditTrack == -1) {
    if (kind == kKindTempo) {
      if (WritesToShownSlot(kTempoTrack)) curve(kind, kTempoTrack);
    } else {
      for (int slot = kFirstMusicTrack; slot < kTrackSlots; ++slot) {
        if (WritesToShownSlot(slot)) curve(kind, slot);
      }
    }
  } else if ((kind == kKindTempo && EditTrack == kTempoTrack) || (kind != kKindTempo && EditTrack >= kFirstMusicTrack)) {
    curve(kind, EditTrack);
  }
  // Publish and commit run here only when no curve was created.
  if (!created) {
    s.PublishTrackChanges();
    s.CommitSongChanges();
  }
}

// Writes velocityAt(Tick) into the note-on velocity when the note starts in [a, b], unless the
// view is note-off. It writes velocityAt(end) into the top byte when the note ends in [a, b],
// unless the view is note-on. It returns whether any note changed.
bool TFo_PRoll::SetLaneVelocities(int a, int b, const std::function<int(int)>& velocityAt) {
  Song& s = song();
  const int view = LaneView();
  bool changed = false;
  // The guard on SequencerBusy covers the whole loop of in-place changes.
  EditGuard guard(s.SequencerBusy);
  for (int i = 0; i < VisibleEvents.Count(); ++i) {
    EventPack* e = s.GetEvent(VisibleEvents.Get(i));
    if (e == nullptr || !IsNoteOn(e->Message) || !TrackMatches(e->Track)) continue;
    bool hit = false;
    if (view != lvNoteOff && e->Tick >= a && e->Tick <= b) {
      e->Message = (e->Message & ~0x7F0000u) | (static_cast<uint32_t>(velocityAt(e->Tick)) << 16);
      hit = true;
    }
    const int end = e->Tick + e->Gate;
    if (view != lvNoteOn && end >= a && end <= b) {
      e->Message = (e->Message & 0x00FFFFFFu) | (static_cast<uint32_t>(velocityAt(end)) << 24);
      hit = true;
    }
    if (hit) {
      s.MarkTrackChanged(e->Track);
      s.MarkTrackDataChanged(e->Track);
      changed = true;
    }
  }
  return changed;
}

void TFo_PRoll::LaneVelocityStroke(int s0, int vs, int e0, int ve, int shape) {
  Song& s = song();
  const double D = e0 - s0;
  auto f = [&](int t) {
    const double d = t - s0;
    double v = vs;
    // With s0 = 0, e0 = 100, vs = 20 and ve = 120, a note at t = 25 gets 45 from the line (shape
    // 0). It gets 20 + 5 * 100 / 10 = 70 from the square root (shape 1) and 26 from the square
    // (shape 2). D is never 0 here, because LaneCurveRelease returns on equal ticks.
    if (shape == 0) v = vs + static_cast<int>(static_cast<int64_t>(d) * (ve - vs) / static_cast<int64_t>(D));
    else if (shape == 1) v = vs + Round(std::sqrt(std::abs(d)) * (ve - vs) / std::sqrt(std::abs(D)));
    else v = vs + Round(d * d * (ve - vs) / (D * D));
    return std::clamp(static_cast<int>(v), 1, 127);
  };
  // The range is put in order for SetLaneVelocities, while f still measures from the stroke's
  // start s0.
  const int a = std::min(s0, e0), b = std::max(s0, e0);
  SetLaneVelocities(a, b, f);
  s.PublishTrackChanges();
  s.CommitSongChanges();
}

}  // namespace tw
