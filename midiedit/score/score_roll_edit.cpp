// The score's mouse: the pitch comes from the pointer's height in a staff
// row and the track from the row itself. Track list, ruler and lane behave
// as in the piano roll; presses on note heads move a note (Bu_Free) or set
// its length (Bu_Dul), never copy it.

#include <algorithm>
#include <string>

#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "midiedit/piano_roll/piano_roll_parts.h"
#include "midiedit/score/score_roll.h"

namespace tw {

namespace {

// Takes bits 8 to 14 of a packed short message, so a note-on at key 64 gives 64 whatever its
// channel or velocity.
int ScoreKeyOf(uint32_t message) { return static_cast<int>((message >> 8) & 0x7F); }

}  // namespace

// The row is counted from the top of the visible staves and shifted by the Sc_Key scroll position.
// It returns -1 above the first row, past the shown track list or past the scroll maximum, and
// every caller treats a negative result as "no staff here".
int32_t TFo_SRoll::RowTrackAtPointer() const {
  const int row = PointerY / StaffHeight() + Sc_Key->Position();
  if (row < 0 || row >= static_cast<int>(ShownTrackList.size()) || row > Sc_Key->Max()) return -1;
  return ShownTrackList[static_cast<size_t>(row)];
}

// The pitch depends only on the pointer's height within its own row, and the row's middle gives
// 60. For example, 7 pixels above the middle gives (2520 + 84) / 42 = 62, and 1 pixel below gives
// 2508 / 42, which truncates to 59.
int32_t TFo_SRoll::PitchAtPointer() const {
  const int H = StaffHeight();
  return (2520 - ((PointerY % H) - H / 2) * 12) / 42;
}

// This inverts PitchAtPointer but measures from the middle of the pointer's row, not the note's
// row. For example, pitch 72 lies (72 - 60) * 42 / 12 = 42 pixels above that row's middle.
int TFo_SRoll::PitchY(int pitch) const {
  const int H = StaffHeight();
  return RowMiddleC(PointerY / H) - (pitch - 60) * 42 / 12;
}

bool TFo_SRoll::TrackMatches(int track) const {
  // selectTrack_ stays -2 except while FormMouseUp runs a range selection. A row lookup that found
  // no track (-1) then matches no track at all.
  if (selectTrack_ != -2) return track >= 0 && track == selectTrack_;
  return TFo_PRoll::TrackMatches(track);
}

// The XOR outline of a note: 7 pixels high round the pitch's height.
void TFo_SRoll::NotePreview(int tick, int length, int pitch) {
  // The width is the length divided by the ticks per pixel of the current zoom; a negative length
  // is drawn with zero width.
  const int x = TickX(tick);
  const int y = PitchY(pitch);
  ShowFeedback(vcl::Rect(x, y - 3, x + std::max(0, length) / TicksPerPixel[static_cast<size_t>(ZoomIndex)], y + 4));
}

void TFo_SRoll::AuditionRowPitch(int pitch) {
  // The message packs status 0x90 plus the track's channel, the clamped key in bits 8 to 15 and
  // the Sc_Vel velocity in bits 16 to 23.
  Song& s = song();
  // The previous audition is stopped even when the track no longer exists and nothing new sounds.
  NoteOff();
  if (!s.TrackExists(AuditionTrack)) return;
  AuditionMsg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(AuditionTrack)) +
                (static_cast<uint32_t>(std::clamp(pitch, 0, 127)) << 8) +
                (static_cast<uint32_t>(Sc_Vel->Position()) << 16);
  NoteOn();
}

// Inserting: the edit track, the current track and the audition follow the
// row under the pointer.
void TFo_SRoll::FollowRowTrack(int rowTrack) {
  EditTrack = rowTrack;
  seq().recorder.SetCurrentTrack(song(), rowTrack);
  Ed_Track->SetText(FormatTrackDesignator(EditTrack));
  RefreshCaption();
  AuditionTrack = rowTrack;
}

// ---------------------------------------------------------------- press

void TFo_SRoll::FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  // Presses on the track list, and any press while a double-click is being handled, are left to
  // the piano roll.
  if (X < TrackListWidth || MouseMode == rmDoubleClick) {
    TFo_PRoll::FormMouseDown(Sender, Button, Shift, X, Y);
    return;
  }
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  PointerX = X - NoteLeft;
  // PointerY is measured from below the ruler, so negative values mean the ruler and the lane
  // starts at GridBottom - kRollRulerHeight.
  PointerY = Y - ToolbarHeight() - kRollRulerHeight;
  NoteOff();
  PressedIndex = -1;
  if (Button != vcl::mbLeft) return;
  Song& s = song();
  const bool lane = PointerY >= GridBottom - kRollRulerHeight;
  if (lane) {
    if (Bu_Vel->Down()) LaneMouseDown(Shift);
    return;
  }
  // A press between the track list and the note area starts a key-range drag over pitches.
  if (X < NoteLeft) {
    if (PointerY < 0) return;
    ClearSelectionUnlessHeld(Shift);
    DragA = std::clamp(PitchAtPointer(), 0, 127);
    DragB = -1;
    MouseMode = rmKeyRange;
    // A key-range press outside every staff row drops the edit track, so later auditions fall back
    // to the recorder's current track.
    if (EditTrack >= 0 && RowTrackAtPointer() < 0) {
      EditTrack = -1;
      Ed_Track->SetText(FormatTrackDesignator(EditTrack));
      RefreshCaption();
    }
    SetMouseCapture(true);
    // Running the move handler at once draws the first band and sounds the first pitch without
    // waiting for motion.
    FormMouseMove(this, Shift, X, Y);
    return;
  }
  if (PointerY < 0) {
    PressRuler(Shift);
    return;
  }
  const int rowTrack = RowTrackAtPointer();
  if (rowTrack < 0) return;
  PressKey = PitchAtPointer();
  const int t = PointerTick();
  const int tpp = TicksPerPixel[static_cast<size_t>(ZoomIndex)];
  // The scan runs backwards, so among overlapping candidates the last entry of VisibleEvents wins.
  // Only note-ons on the row's own track within one key of the pointer's pitch are considered.
  for (int i = VisibleEvents.Count() - 1; i >= 0; --i) {
    const int index = VisibleEvents.Get(i);
    const EventPack* e = s.GetEvent(index);
    if (e == nullptr || e->Track != rowTrack || !IsNoteOn(e->Message)) continue;
    if (std::abs(ScoreKeyOf(e->Message) - PressKey) >= 2) continue;
    // The head lies from 16 pixels left to 8 pixels right of the pointer.
    const int head = GetProcessPos(e->Tick + GridTicks / 2);
    // For example, with 10 ticks per pixel and the pointer at tick 1000, heads from tick 840 to
    // 1080 are hit.
    if (head < t - 16 * tpp || head > t + 8 * tpp) continue;
    // PressKey snaps to the note's real key, so a drag starts from the note and not from the
    // pointer's rounded pitch.
    PressKey = ScoreKeyOf(e->Message);
    PressNote(index, *e, Shift);
    if (Bu_Free->Down()) {
      MouseMode = rmMovePressed;
      PressTick = t;
      DragB = PressedEvent.Tick;
      La_Info1->SetCaption(FormatTickPosition(PressedEvent.Tick, s));
    } else {
      MouseMode = rmLengthPressed;
      // In length mode PressTick includes the gate. The move handler subtracts it again when it
      // turns pointer travel into a new length.
      PressTick = t + PressedEvent.Gate;
      DragB = PressedEvent.Gate + GridTicks;
      La_Info1->SetCaption("Dul=" + std::to_string(DragB));
    }
    SetMouseCapture(true);
    return;
  }
  // Insert mode keeps the selection; otherwise it is cleared unless the shift state holds it.
  if (!Bu_Insert->Down()) ClearSelectionUnlessHeld(Shift);
  SelStart = SelEnd = GetProcessPos(std::max(0, t));
  PrintSel();
  PressKey = std::clamp(PressKey, 0, 127);
  if (Bu_Insert->Down()) {
    MouseMode = rmInsert;
    // Sc_Duration acts as a percentage of Sc_STick; for example, 480 * 80 / 100 gives a length of
    // 384.
    InsertLength = Sc_STick->Position() * Sc_Duration->Position() / 100;
    NotePreview(SelStart, InsertLength, PressKey);
    FollowRowTrack(rowTrack);
    AuditionRowPitch(PressKey);
    SetMouseCapture(true);
    return;
  }
  // A rectangle starts with both pitch ends on the pressed key and grows as the pointer moves.
  DragA = DragB = PressKey;
  PrintSubKey(false, DragA);
  PrintSubKey(true, DragB);
  MouseMode = rmRectangle;
  SetMouseCapture(true);
}

// ---------------------------------------------------------------- move

void TFo_SRoll::FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y) {
  const int mode = MouseMode;
  // Only these modes are handled here. Any other mode, and idle hovering over the track list or
  // over a lane showing velocities, goes to the piano roll.
  const bool own = mode == rmIdle || mode == rmKeyRange || mode == rmRectangle || mode == rmInsert ||
                   mode == rmMovePressed || mode == rmMove || mode == rmLengthPressed || mode == rmLength;
  const bool inLane = Y - ToolbarHeight() - kRollRulerHeight >= GridBottom - kRollRulerHeight;
  if (!own || (mode == rmIdle && (X < TrackListWidth || (inLane && Bu_Vel->Down())))) {
    TFo_PRoll::FormMouseMove(Sender, Shift, X, Y);
    return;
  }
  TakeMovePointer(X, Y);
  Song& s = song();
  const int W = BackBuffer->Width();
  const int H = StaffHeight();
  // The band between two pitches' heights, kept inside the pointer's row.
  auto band = [&](int a, int b) {
    // The band is held at least 19 pixels down and below the current row's top plus 19. The lower
    // edge also stays inside the row, so a band never spills into the next staff.
    const int rowTop = (PointerY / H) * H + 19;
    const int y1 = std::clamp(std::min(PitchY(a), PitchY(b)), std::max(19, rowTop), GridBottom - 2);
    const int y2 = std::clamp(std::max(PitchY(a), PitchY(b)), std::max(19, rowTop), std::min(GridBottom - 2, rowTop + H - 1));
    return std::pair<int, int>(y1, y2);
  };
  auto pitchOrPress = [&]() {
    const int p = PitchAtPointer();
    // When the pointer's height gives a pitch outside 0 to 127, the note keeps the pressed key.
    return (p < 0 || p > 127) ? PressKey : p;
  };
  switch (mode) {
    case rmIdle: {
      Po_Event->SetAutoPopup(true);
      if (X < NoteLeft) {
        MoveHoverLine(-2);
        HoverTick = -1;
        La_Info2->SetCaption("");
        // Over the key column the hover shows only the pitch, and only when the pointer is inside
        // a staff row.
        if (PointerY >= 0 && RowTrackAtPointer() >= 0) PrintSubKey(false, PitchAtPointer());
        else La_Info1->SetCaption("");
        return;
      }
      const int t = GetProcessPos(std::max(0, PointerTick()));
      La_Info1->SetCaption(FormatTickPosition(t, s));
      if (PointerY < 0) {
        La_Info2->SetCaption("");
        MoveHoverLine(t);
      } else if (RowTrackAtPointer() >= 0) {
        PrintSubKey(true, PitchAtPointer());
        MoveHoverLine(t);
      } else {
        La_Info2->SetCaption("");
      }
      return;
    }
    case rmKeyRange: {
      DragB = std::clamp(PitchAtPointer(), 0, 127);
      PrintSubKey(false, std::min(DragA, DragB));
      PrintSubKey(true, std::max(DragA, DragB));
      if (DragA == PrevDragA && DragB == PrevDragB) return;
      if (DragB != PrevDragB) {
        // The audition uses the edit track, or the recorder's current track when there is none. It
        // uses a fixed velocity of 0x40 and sounds only when the upper end changes.
        AuditionTrack = EditTrack == -1 ? seq().recorder.GetCurrentTrack() : EditTrack;
        NoteOff();
        if (s.TrackExists(AuditionTrack)) {
          AuditionMsg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(AuditionTrack)) +
                        (static_cast<uint32_t>(DragB) << 8) + (0x40u << 16);
          NoteOn();
        }
      }
      const auto [y1, y2] = band(DragA, DragB);
      ShowFeedback(vcl::Rect(NoteLeft, y1, W - 1, y2));
      return;
    }
    case rmRectangle: {
      DragB = std::clamp(PitchAtPointer(), 0, 127);
      PrintSubKey(false, std::min(DragA, DragB));
      PrintSubKey(true, std::max(DragA, DragB));
      // DragTickWithScroll is used here, while the other modes use PointerTick.
      SelEnd = GetProcessPos(std::max(0, DragTickWithScroll()));
      if (SelStart == PrevSelStart && SelEnd == PrevSelEnd && DragA == PrevDragA && DragB == PrevDragB) return;
      PrintSel();
      // The rectangle is clipped horizontally to the note area and to the back buffer's width.
      const int x1 = std::max(NoteLeft, TickX(std::min(SelStart, SelEnd)));
      const int x2 = std::min(W, TickX(std::max(SelStart, SelEnd)));
      const auto [y1, y2] = band(DragA, DragB);
      ShowFeedback(vcl::Rect(x1, y1, x2, y2));
      return;
    }
    case rmInsert: {
      const int oldKey = PressKey;
      // Adding GridTicks makes the note reach one grid step past the pointer; the length never
      // drops below zero.
      InsertLength = std::max(0, GetProcessPos(PointerTick() + GridTicks - SelStart));
      PressKey = std::clamp(PitchAtPointer(), 0, 127);
      if (PressKey != oldKey) {
        const int rowTrack = RowTrackAtPointer();
        // Dragging across rows in insert mode moves the edit track to the new row, but only when
        // the pitch value itself changes.
        if (rowTrack >= 0 && rowTrack != EditTrack) FollowRowTrack(rowTrack);
        AuditionRowPitch(PressKey);
      }
      NotePreview(SelStart, InsertLength, PressKey);
      return;
    }
    case rmMovePressed:
    case rmMove: {
      // The first motion turns a pressed state into a drag; FormMouseUp checks for rmMove to keep
      // Ctrl from copying.
      MouseMode = rmMove;
      const int b = PressedEvent.Tick + GetProcessPos(PointerTick() - PressTick);
      // The new start is taken only while it lies inside the visible tick range, so leaving the
      // view freezes the position.
      if (b >= ViewStart && b <= ViewEnd) DragB = std::max(0, b);
      DragA = pitchOrPress();
      if (DragA != PrevDragA) AuditionDragged();
      if (DragB != PrevDragB) La_Info1->SetCaption(FormatTickPosition(DragB, s));
      NotePreview(DragB, PressedEvent.Gate, DragA);
      return;
    }
    case rmLengthPressed:
    case rmLength: {
      MouseMode = rmLength;
      // The length is the snapped pointer travel since the press, plus the original gate.
      DragB = GetProcessPos(PointerTick() + GridTicks - PressTick) + PressedEvent.Gate;
      DragA = pitchOrPress();
      if (DragA != PrevDragA) AuditionDragged();
      La_Info1->SetCaption("Dul=" + std::to_string(DragB));
      NotePreview(PressedEvent.Tick, DragB, DragA);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------- release

void TFo_SRoll::FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  // A release with no press handled here, or after the piano roll already finished, does nothing.
  if (MouseMode == rmIdle) return;
  PointerX = X - NoteLeft;
  // The pointer is recomputed at the release, because the row used for range selections is the one
  // under the release point.
  PointerY = Y - ToolbarHeight() - kRollRulerHeight;
  // Range selections take the notes of the row under the pointer at the
  // release; a note drag never copies.
  if (MouseMode == rmKeyRange || MouseMode == rmRectangle) selectTrack_ = RowTrackAtPointer();
  if (MouseMode == rmMove) Shift &= ~static_cast<vcl::TShiftState>(vcl::ssCtrl);
  TFo_PRoll::FormMouseUp(Sender, Button, Shift, X, Y);
  // The override is reset right after the piano roll's release handling, so TrackMatches falls
  // back to the normal rule for every other caller.
  selectTrack_ = -2;
}

}  // namespace tw
