// Editing in the piano roll: the mouse over the track list, the keyboard
// column, the ruler and the note area (selection, insert, move, copy and
// length drags), the audition of notes, the computer keyboard, step insert
// from MIDI input and the pop-up menu's commands.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "midiedit/dialogs/select_filter.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "midiedit/piano_roll/piano_roll_parts.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/keyboard/soft_keyboard.h"
#include "shell/main/main_window.h"
#include "shell/main/window_registry.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// True when any bit of flag is set in s; a test such as Held(Shift, ssCtrl) ignores the other
// modifiers.
bool Held(vcl::TShiftState s, vcl::TShiftState flag) { return (s & flag) != 0; }

// The key is bits 8 to 15 of the packed message, masked to 0..127; for 0x403C90 it gives 0x3C,
// that is 60.
int KeyOf(uint32_t message) { return static_cast<int>((message >> 8) & 0x7F); }

// Replaces only the key byte and keeps status, velocity and the top byte; the key is clamped
// first, so a transpose to 130 gives 127 and to -3 gives 0.
uint32_t WithKey(uint32_t message, int key) {
  return (message & ~0xFF00u) | (static_cast<uint32_t>(std::clamp(key, 0, 127)) << 8);
}

// Returns the first TFo_SoftKey among the screen's forms, or nullptr when none is open; callers
// test the result before forwarding keys.
TFo_SoftKey* SoftKeyboard() {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    if (auto* k = dynamic_cast<TFo_SoftKey*>(vcl::Screen->Forms(i))) return k;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- audition

void TFo_PRoll::NoteOn() {
  // AuditionMsg of zero means nothing is sounding, so a NoteOn without a prepared message sends
  // nothing.
  if (AuditionMsg != 0) seq_.output.SendTrackMessage(AuditionTrack, AuditionMsg);
}

void TFo_PRoll::NoteOff() {
  if (AuditionMsg == 0) return;
  // The mask keeps the channel nibble, key and velocity and clears the status nibble, which 0x80
  // then sets to note-off; 0x403C91 becomes 0x403C81.
  seq_.output.SendTrackMessage(AuditionTrack, (AuditionMsg & 0xFFFF0Fu) | 0x80u);
  // Clearing the message makes a second NoteOff a no-op, so the many callers can release freely
  // before starting a new note.
  AuditionMsg = 0;
}

void TFo_PRoll::AuditionDragged() {
  NoteOff();
  AuditionTrack = PressedEvent.Track;
  // The top byte is masked off so only a three-byte message is sent, with the pressed note's
  // channel and velocity at the dragged key.
  AuditionMsg = WithKey(PressedEvent.Message, DragA) & 0xFFFFFFu;
  NoteOn();
  PrintSubKey(true, DragA);
}

// Keeps Sounding equal to the notes covering tick, starting new ones and releasing old ones; tick
// -1 releases everything, which the ruler drag's release uses.
void TFo_PRoll::AuditionAt(int32_t tick) {
  auto release = [this](const std::pair<uint32_t, int32_t>& pair) {
    // Rebuilds a note-off message from a stored four-byte note so that NoteOff can send it and
    // then clear AuditionMsg.
    AuditionTrack = pair.second;
    // The note-off velocity as data2.
    AuditionMsg = (pair.first & 0xFFFFu) | (((pair.first >> 24) & 0xFF) << 16);
    NoteOff();
  };
  if (tick == -1) {
    for (int i = 0; i < SoundingCount; ++i) release(Sounding[static_cast<size_t>(i)]);
    SoundingCount = 0;
    return;
  }
  std::array<std::pair<uint32_t, int32_t>, kRollMaxSounding> now{};
  int count = 0;
  Song& s = song();
  // Scans from the last visible event and stops at kRollMaxSounding notes, so in a dense chord the
  // notes beyond the limit are not auditioned.
  for (int i = VisibleEvents.Count() - 1; i >= 0 && count < kRollMaxSounding; --i) {
    const EventPack* e = s.GetEvent(VisibleEvents.Get(i));
    if (e == nullptr || !IsNoteOn(e->Message)) continue;
    // A note covers tick from its start up to but not including Tick + Gate; a note at 960 with
    // gate 480 sounds for ticks 960..1439.
    if (e->Tick <= tick && tick < e->Tick + e->Gate) now[static_cast<size_t>(count++)] = {e->Message, e->Track};
  }
  // Pairs compare by the full message and the track, so the same key on two tracks or with two
  // velocities counts as two notes.
  auto contains = [](const auto& list, int n, const std::pair<uint32_t, int32_t>& p) {
    for (int i = 0; i < n; ++i) {
      if (list[static_cast<size_t>(i)] == p) return true;
    }
    return false;
  };
  for (int i = 0; i < count; ++i) {
    const auto& p = now[static_cast<size_t>(i)];
    // Notes that were already sounding are left alone, so moving within a held note does not
    // restart it.
    if (contains(Sounding, SoundingCount, p)) continue;
    AuditionTrack = p.second;
    AuditionMsg = p.first & 0xFFFFFFu;
    NoteOn();
    // Zeroed after sending so a later NoteOff does not stop this note; it is tracked in Sounding
    // and released through release().
    AuditionMsg = 0;
  }
  for (int i = 0; i < SoundingCount; ++i) {
    const auto& p = Sounding[static_cast<size_t>(i)];
    // Notes no longer under the tick get their note-off before the new list replaces the old one.
    if (!contains(now, count, p)) release(p);
  }
  Sounding = now;
  SoundingCount = count;
}

// ---------------------------------------------------------------- selection

void TFo_PRoll::PRResetEventSelect() {
  song().ClearEventSelection();
  // ForcePoll runs the poll at once; FormMouseDown clears before it sets a rubber band's start for
  // this reason.
  ForcePoll();
}

void TFo_PRoll::ClearSelectionUnlessHeld(vcl::TShiftState Shift) {
  // Ctrl or Shift keeps the current selection, so a gesture can add to it or narrow it.
  if (!Held(Shift, vcl::ssCtrl) && !Held(Shift, vcl::ssShift)) PRResetEventSelect();
}

bool TFo_PRoll::TrackMatches(int track) const {
  // EditTrack -1 means every shown track is edited, so the slot must be in range and shown;
  // otherwise only the one edit track matches.
  if (EditTrack == -1) return track >= 0 && track < kTrackSlots && ShownTracks[static_cast<size_t>(track)];
  return track == EditTrack;
}

bool TFo_PRoll::WritesToShownSlot(int slot) const {
  return slot >= 0 && slot < kTrackSlots && ShownTracks[static_cast<size_t>(slot)] && song().TrackExists(slot);
}

// Commits pending song changes, then marks the matches among ShownEvents while holding
// SequencerBusy. Without Shift, matches are added and other events keep their state; with Shift,
// non-matches are cleared, which leaves the old selection intersected with the gesture.
template <class Match>
void TFo_PRoll::ApplySelection(vcl::TShiftState Shift, Match match) {
  Song& s = song();
  s.CommitSongChanges();
  EditGuard guard(s.SequencerBusy);
  const int n = s.GetEventCount();
  for (int p = 0; p < ShownEvents.Count(); ++p) {
    const int index = ShownEvents.Get(p);
    // Stops at the first shown index that is not below the song's event count, so no out-of-range
    // event is read.
    if (index >= n) break;
    EventPack* e = s.GetEvent(index);
    const bool m = TrackMatches(e->Track) && match(*e);
    if (!Held(Shift, vcl::ssShift)) {
      if (m) e->Selected = 1;
    } else if (!m) {
      e->Selected = 0;
    }
  }
  // The selection flag is raised only after the loop has released the guard's scope over the
  // events.
  s.SetMidiEditFlag(MidiEditFlag::Selection, 2, true);
}

void TFo_PRoll::PE_SelectAllClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  PRResetEventSelect();
  // The reset first drops selections outside the shown events, so afterwards exactly the shown
  // events are selected.
  for (int p = 0; p < ShownEvents.Count(); ++p) song().SetEventSelected(ShownEvents.Get(p), 1);
}

void TFo_PRoll::PE_ClearSelClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  song().ClearEventSelection();
}

void TFo_PRoll::PE_SelectChangeClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  // Toggles each shown event separately: selected ones are cleared and the rest are selected.
  for (int p = 0; p < ShownEvents.Count(); ++p) {
    const int index = ShownEvents.Get(p);
    song().SetEventSelected(index, song().IsEventSelected(index) ? 0 : 1);
  }
}

void TFo_PRoll::PE_FilterClick(vcl::TObject* /*Sender*/) {
  SetTag(0);
  RunSelectByFilter(this, ShownTracks, song());
}

// ---------------------------------------------------------------- feedback

void TFo_PRoll::XorRect(int x1, int y1, int x2, int y2) {
  vcl::TCanvas* c = BackBuffer->Canvas();
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetColor(vcl::clWhite);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1);
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
}

void TFo_PRoll::ShowFeedback(const vcl::TRect& r) {
  // The outline is in the back buffer only while FormPaint runs; the second XOR takes it out
  // again, so the next feedback does not leave traces.
  XorRect(r.Left, r.Top, r.Right, r.Bottom);
  FormPaint(this, 1);
  XorRect(r.Left, r.Top, r.Right, r.Bottom);
  // The rectangle and flag are stored; the move and length drags test feedbackShown_ so that their
  // first move draws even when nothing has changed.
  feedback_ = r;
  feedbackShown_ = true;
}

// The key under the pointer, scrolling the rows when the pointer is above or
// below them (modes 1 and 3).
int TFo_PRoll::DragKeyWithScroll() {
  // Above the rows, the view scrolls up one key for each mouse-move event until the top position
  // is reached.
  if (PointerY < 0) {
    if (Sc_Key->Position() > 0) {
      // Tag is 1 only around the position change.
      Sc_Key->SetTag(1);
      Sc_Key->SetPosition(Sc_Key->Position() - 1);
      Sc_Key->SetTag(0);
      FormPaint(this, 5);
      // PrevDragA of -1 makes the caller's equality check fail, so the band is redrawn after the
      // scroll.
      PrevDragA = -1;
    }
    // Above the rows the result is the top visible key, 127 minus the scroll position.
    return 127 - Sc_Key->Position();
  }
  if (PointerY > GridBottom - 18) {
    // The largest position is Max - PageSize + 1; with Max 127 and PageSize 40 the rows stop at
    // 88.
    if (Sc_Key->Position() < Sc_Key->Max() - Sc_Key->PageSize() + 1) {
      Sc_Key->SetTag(1);
      Sc_Key->SetPosition(Sc_Key->Position() + 1);
      Sc_Key->SetTag(0);
      FormPaint(this, 5);
      PrevDragA = -1;
    }
    // Below the rows the result is the bottom visible key, 127 minus BottomRow.
    return 127 - BottomRow;
  }
  return std::clamp(PointerKey(), 0, 127);
}

// The tick under the pointer, scrolling a measure when the pointer is left
// or right of the note area (modes 2, 3 and 14).
int TFo_PRoll::DragTickWithScroll() {
  auto scroll = [this](int step) {
    Sc_Time->SetTag(1);
    // During playback, auto-scroll is unchecked so the manual measure scroll is not followed by
    // it.
    if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
    Sc_Time->SetPosition(Sc_Time->Position() + step);
    Sc_Time->SetTag(0);
    // The scroll position is a zero-based measure, and MBTToTick takes measure Position + 1, beat
    // 1, tick 0 as the new view start.
    ViewStart = song().MBTToTick(Sc_Time->Position() + 1, 1, 0);
    FormPaint(this, 6);
    // PrevSelStart of -1 forces the caller to redraw the selection after the view has moved.
    PrevSelStart = -1;
  };
  if (PointerX < 0) {
    if (Sc_Time->Position() > 0) scroll(-1);
    return ViewStart;
  }
  // Past the right edge the result is ViewEnd, and past the left edge ViewStart, so the selection
  // extends to the visible border while the view scrolls.
  if (PointerX > BackBuffer->Width() - NoteLeft) {
    if (Sc_Time->Position() < Sc_Time->Max()) scroll(1);
    return ViewEnd;
  }
  return PointerTick();
}

// ---------------------------------------------------------------- press

void TFo_PRoll::ClickTrackList(vcl::TMouseButton Button, int y) {
  // Rows are 14 pixels and the first row holds the up arrow, hence the -1: with TrackListTop 0, y
  // 30 gives slot 1.
  const int slot = y / 14 + TrackListTop - 1;
  if (slot < 0 || slot >= kTrackSlots) return;
  auto& shown = ShownTracks[static_cast<size_t>(slot)];
  if (Button == vcl::mbLeft) {
    // The first left press from idle starts a show drag, so FormMouseMove shows every slot the
    // pointer passes over.
    if (MouseMode == rmIdle) MouseMode = rmShowRows;
    if (!shown) ++ShownCount;
    shown = 1;
    // A left click also makes the slot the single edit track.
    EditTrack = slot;
  } else {
    // A right click hides a shown slot but never the last shown one; ShownCount stays at least 1.
    if (!shown || ShownCount <= 1) return;
    if (MouseMode == rmIdle) MouseMode = rmHideRows;
    shown = 0;
    --ShownCount;
    // Hiding the edit track falls back to EditTrack -1, which edits all shown tracks.
    if (EditTrack == slot) EditTrack = -1;
  }
  // DragB remembers the slot so that the row drag acts on each slot once.
  DragB = slot;
  Ed_Track->SetText(FormatTrackDesignator(EditTrack));
  // The recorder's current track follows a single edit track; -1 leaves it unchanged.
  if (EditTrack >= 0) seq_.recorder.SetCurrentTrack(song(), EditTrack);
  RefreshEvent();
  RefreshViewEvent();
  FormPaint(this, 0);
  RefreshCaption();
}

void TFo_PRoll::PressRuler(vcl::TShiftState Shift) {
  ClearSelectionUnlessHeld(Shift);
  // The start and the end begin at the same processed position, so a click without a drag gives an
  // empty range.
  SelStart = SelEnd = GetProcessPos(std::max(0, PointerTick()));
  PrintSel();
  La_Info1->SetCaption("");
  La_Info2->SetCaption("");
  MouseMode = rmRuler;
  SetMouseCapture(true);
  // Sounds the notes under the start at once; the drag updates them and the release stops them
  // with AuditionAt(-1).
  AuditionAt(SelStart);
}

void TFo_PRoll::PressNote(int index, const EventPack& e, vcl::TShiftState Shift) {
  // In single-track mode, pressing a note on another shown track makes that track the edit track;
  // with EditTrack -1 the mode is kept.
  if (EditTrack >= 0) {
    EditTrack = e.Track;
    Ed_Track->SetText(FormatTrackDesignator(EditTrack));
    RefreshCaption();
  }
  PressedIndex = index;
  PressedEvent = e;
  AuditionTrack = e.Track;
  // The top byte is dropped, so the audition is sent as a three-byte note-on.
  AuditionMsg = e.Message & 0xFFFFFFu;
  NoteOn();
  DragA = PressKey;
  PrintSubKey(true, PressKey);
  // A press on a selected note keeps the selection, so the whole group can be moved; an unselected
  // note clears it unless Ctrl or Shift is held.
  if (!Held(Shift, vcl::ssCtrl) && !Held(Shift, vcl::ssShift) && !e.Selected) PRResetEventSelect();
  SetCursor(vcl::crSizeAll);
}

void TFo_PRoll::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                              int Y) {
  // Moves focus to Bu_Focus; FormKeyDown ignores keys while one of the edit fields has focus.
  if (Bu_Focus->CanFocus()) Bu_Focus->SetFocus();
  // FormDblClick leaves rmDoubleClick, so the mouse-down that follows a double click only returns
  // to idle and starts no gesture.
  if (MouseMode == rmDoubleClick) {
    MouseMode = rmIdle;
    return;
  }
  PointerX = X - NoteLeft;
  // PointerY is measured from the top of the note rows, so negative values are in the ruler.
  PointerY = Y - ToolbarHeight() - kRollRulerHeight;
  feedbackShown_ = false;
  if (X < TrackListWidth) {
    const int y = Y - ToolbarHeight();
    // The bottom 14 pixels and the top 14 pixels of the track list are the scroll arrows, one slot
    // per click within 0..kTrackSlots-1.
    if (y > BackBuffer->Height() - 14) {
      if (TrackListTop < kTrackSlots - 1) {
        MouseMode = rmListDown;
        ++TrackListTop;
        FormResize(this);
      }
    } else if (y <= 13) {
      if (TrackListTop > 0) {
        MouseMode = rmListUp;
        --TrackListTop;
        FormResize(this);
      }
    } else {
      ClickTrackList(Button, y);
    }
    return;
  }
  // Any earlier audition stops; PressedIndex -1 tells a following double click that no note was
  // hit.
  NoteOff();
  PressedIndex = -1;
  if (Button != vcl::mbLeft) return;
  Song& s = song();
  if (X < NoteLeft) {
    // Within the keyboard column, the part above the lane starts a key-range drag; it calls
    // FormMouseMove once so the band and the sound appear at the press.
    if (PointerY >= 0 && PointerY < GridBottom - kRollRulerHeight) {
      ClearSelectionUnlessHeld(Shift);
      DragA = std::clamp(PointerKey(), 0, 127);
      DragB = -1;
      MouseMode = rmKeyRange;
      SetMouseCapture(true);
      FormMouseMove(this, Shift, X, Y);
    } else if (PointerY >= GridBottom - kRollRulerHeight && Bu_Vel->Down()) {
      LaneMouseDown(Shift);
    }
    return;
  }
  if (PointerY < 0) {
    PressRuler(Shift);
    return;
  }
  if (Bu_Vel->Down() && PointerY >= GridBottom - kRollRulerHeight) {
    LaneMouseDown(Shift);
    return;
  }
  PressKey = PointerKey();
  const int t = PointerTick();
  // Scans from the last visible event, so where notes overlap, the later entry in the list is hit;
  // unlike the audition test, the end tick Tick + Gate counts as inside.
  for (int i = VisibleEvents.Count() - 1; i >= 0; --i) {
    const int index = VisibleEvents.Get(i);
    const EventPack* e = s.GetEvent(index);
    if (e == nullptr || !IsNoteOn(e->Message) || KeyOf(e->Message) != PressKey) continue;
    if (!(e->Tick <= t && t <= e->Tick + e->Gate)) continue;
    PressNote(index, *e, Shift);
    PressTick = t;
    // A press in the first half of the note moves it and a press in the second half changes its
    // length: a note at 960 with gate 480 moves when pressed at 1100 (140 < 240) and resizes at
    // 1300 (340 >= 240).
    if (t - PressedEvent.Tick < PressedEvent.Gate / 2) {
      MouseMode = rmMovePressed;
      // DragB holds the value being changed, the start tick for a move and the gate for a length
      // drag, so FormMouseMove and DragResult can compare against it.
      DragB = PressedEvent.Tick;
      La_Info1->SetCaption(FormatTickPosition(PressedEvent.Tick, s));
    } else {
      MouseMode = rmLengthPressed;
      DragB = PressedEvent.Gate;
      La_Info1->SetCaption("Dul=" + std::to_string(PressedEvent.Gate));
    }
    SetMouseCapture(true);
    return;
  }
  // A rubber band clears the selection before it takes its start: the
  // clearing polls, and the idle poll would set the start back to the old
  // insert position.
  if (!Bu_Insert->Down()) ClearSelectionUnlessHeld(Shift);
  SelStart = SelEnd = GetProcessPos(std::max(0, t));
  PrintSel();
  if (Bu_Insert->Down()) {
    MouseMode = rmInsert;
    // The new note's length is the step length scaled by the duration percent: 480 * 80 / 100 =
    // 384 ticks.
    InsertLength = Sc_STick->Position() * Sc_Duration->Position() / 100;
    SetMouseCapture(true);
    PressKey = std::clamp(PressKey, 0, 127);
    const int h = RowHeight();
    // Row 0 is the top visible key; each row is h pixels, starting 19 pixels down in the back
    // buffer.
    const int row = 127 - PressKey - Sc_Key->Position();
    ShowFeedback(vcl::Rect(TickX(SelStart), row * h + 19,
                           TickX(SelStart) + InsertLength / TicksPerPixel[static_cast<size_t>(ZoomIndex)],
                           (row + 1) * h + 18));
    NoteOff();
    // With all tracks shown the audition uses the recorder's current track, and otherwise the
    // track typed in Ed_Track; a slot that does not exist stays silent.
    AuditionTrack = EditTrack == -1 ? seq_.recorder.GetCurrentTrack() : ParseTrackDesignator(Ed_Track->Text());
    if (s.TrackExists(AuditionTrack)) {
      // The note-on is built from status 0x90 plus the channel, the key in byte 1 and the velocity
      // slider in byte 2.
      AuditionMsg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(AuditionTrack)) +
                    (static_cast<uint32_t>(PressKey) << 8) + (static_cast<uint32_t>(Sc_Vel->Position()) << 16);
      NoteOn();
    }
    return;
  }
  // The rectangle starts as a single key at the press; the move handler widens it.
  DragA = DragB = std::clamp(PressKey, 0, 127);
  PrintSubKey(false, DragA);
  PrintSubKey(true, DragB);
  MouseMode = rmRectangle;
  SetMouseCapture(true);
}

// ---------------------------------------------------------------- move

void TFo_PRoll::TakeMovePointer(int X, int Y) {
  PointerX = X - NoteLeft;
  PointerY = Y - ToolbarHeight() - kRollRulerHeight;
  // The previous values are stored before each move, so every mode can skip redrawing when its
  // values are unchanged.
  PrevSelStart = SelStart;
  PrevSelEnd = SelEnd;
  PrevDragA = DragA;
  PrevDragB = DragB;
}

void TFo_PRoll::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  TakeMovePointer(X, Y);
  Song& s = song();
  const int h = RowHeight();
  const int W = BackBuffer->Width();
  auto keyBand = [&](int hi, int lo) {
    // Converts a key span to pixel rows clamped to the grid: with h 8, scroll 60, hi 64 and lo 60
    // it gives y1 = 8*3+18 = 42 and y2 = 8*8+18 = 82.
    const int y1 = std::max(19, h * (127 - hi - Sc_Key->Position()) + 18);
    const int y2 = std::min(GridBottom - 2, h * (128 - lo - Sc_Key->Position()) + 18);
    return std::pair<int, int>(y1, y2);
  };
  auto timeSpan = [&]() {
    // The time span is clamped to the note area so that a selection reaching off-screen is drawn
    // only up to the border.
    const int x1 = std::max(NoteLeft, TickX(std::min(SelStart, SelEnd)));
    const int x2 = std::min(W, TickX(std::max(SelStart, SelEnd)));
    return std::pair<int, int>(x1, x2);
  };
  auto noteKey = [&]() {
    const int key = PointerKey();
    // A pointer above the visible rows, below them, or in the ruler gives the originally pressed
    // key, not the last dragged key.
    if (key > 127 - Sc_Key->Position() || key < 127 - BottomRow || PointerY < 0) return PressKey;
    return key;
  };
  switch (MouseMode) {
    case rmIdle: {
      if (X < TrackListWidth) {
        // Over the track list the pop-up menu is disabled, so a right click there hides a track
        // instead of opening the menu.
        Po_Event->SetAutoPopup(false);
        const int y = Y - ToolbarHeight();
        const int slot = y / 14 + TrackListTop - 1;
        if (y <= 13 || y > BackBuffer->Height() - 14 || slot < 0 || slot >= kTrackSlots) {
          La_Info1->SetCaption("");
          La_Info2->SetCaption("");
        } else {
          La_Info1->SetCaption(FormatTrackDesignator(slot));
          La_Info2->SetCaption(Cp932ToUtf8(s.GetTrackName(slot)));
        }
        return;
      }
      Po_Event->SetAutoPopup(true);
      if (X < NoteLeft) {
        MoveHoverLine(-2);
        HoverTick = -1;
        La_Info2->SetCaption("");
        // The keyboard column shows the key under the pointer, or the lane value when the lane is
        // visible and the pointer is in it.
        if (PointerY >= 0 && PointerY < GridBottom - kRollRulerHeight) PrintSubKey(false, PointerKey());
        else if (Bu_Vel->Down() && PointerY >= GridBottom - kRollRulerHeight) La_Info1->SetCaption(GetCVString(LaneValueAt(Y)));
        else La_Info1->SetCaption("");
        return;
      }
      if (Bu_Vel->Down() && PointerY >= GridBottom - kRollRulerHeight) {
        LaneIdleMove();
        return;
      }
      const int t = GetProcessPos(std::max(0, PointerTick()));
      La_Info1->SetCaption(FormatTickPosition(t, s));
      MoveHoverLine(t);
      if (PointerY >= 0) PrintSubKey(true, PointerKey());
      else La_Info2->SetCaption("");
      return;
    }
    case rmKeyRange: {
      DragB = DragKeyWithScroll();
      PrintSubKey(false, std::max(DragA, DragB));
      PrintSubKey(true, std::min(DragA, DragB));
      // The sound and feedback change only when an end key has changed.
      if (DragA == PrevDragA && DragB == PrevDragB) return;
      NoteOff();
      AuditionTrack = EditTrack == -1 ? seq_.recorder.GetCurrentTrack() : ParseTrackDesignator(Ed_Track->Text());
      if (s.TrackExists(AuditionTrack)) {
        AuditionMsg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(AuditionTrack)) +
                      (static_cast<uint32_t>(DragB) << 8) + (0x40u << 16);
        NoteOn();
      }
      const auto [y1, y2] = keyBand(std::max(DragA, DragB), std::min(DragA, DragB));
      ShowFeedback(vcl::Rect(NoteLeft, y1, W - 1, y2));
      return;
    }
    case rmRuler: {
      const int t = DragTickWithScroll();
      SelEnd = GetProcessPos(std::max(0, t));
      // Redraws only when an end moved, but the audition below follows every move; AuditionAt
      // itself sends only changes.
      if (SelStart != PrevSelStart || SelEnd != PrevSelEnd) {
        PrintSel();
        const auto [x1, x2] = timeSpan();
        ShowFeedback(vcl::Rect(x1, 19, x2, GridBottom - 1));
      }
      AuditionAt(std::max(0, t));
      return;
    }
    case rmRectangle: {
      DragB = DragKeyWithScroll();
      PrintSubKey(false, std::max(DragA, DragB));
      PrintSubKey(true, std::min(DragA, DragB));
      SelEnd = GetProcessPos(std::max(0, DragTickWithScroll()));
      if (SelStart == PrevSelStart && SelEnd == PrevSelEnd && DragA == PrevDragA && DragB == PrevDragB) return;
      PrintSel();
      const auto [x1, x2] = timeSpan();
      const auto [y1, y2] = keyBand(std::max(DragA, DragB), std::min(DragA, DragB));
      ShowFeedback(vcl::Rect(x1, y1, x2, y2));
      return;
    }
    case rmInsert: {
      const int oldLength = InsertLength;
      const int oldKey = PressKey;
      // The pointer's offset from the start gains one grid step before GetProcessPos; max keeps
      // the length at zero when the pointer is left of the start.
      InsertLength = std::max(0, GetProcessPos(PointerTick() + GridTicks - SelStart));
      PressKey = std::clamp(PointerKey(), 0, 127);
      // A key change re-auditions at the velocity slider's value; a length change alone leaves the
      // sound as it is.
      if (PressKey != oldKey && s.TrackExists(AuditionTrack)) {
        NoteOff();
        AuditionMsg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(AuditionTrack)) +
                      (static_cast<uint32_t>(PressKey) << 8) + (static_cast<uint32_t>(Sc_Vel->Position()) << 16);
        NoteOn();
      }
      if (InsertLength != oldLength || PressKey != oldKey) {
        const int row = 127 - PressKey - Sc_Key->Position();
        const int x = TickX(SelStart);
        ShowFeedback(vcl::Rect(x, row * h + 19, x + InsertLength / TicksPerPixel[static_cast<size_t>(ZoomIndex)],
                               (row + 1) * h + 18));
      }
      return;
    }
    case rmMovePressed:
    case rmMove: {
      // The first move turns a pressed note into a real move; a release without any move stays
      // rmMovePressed and only changes the selection.
      MouseMode = rmMove;
      // The new start is the processed pointer offset added to the note's tick; values outside the
      // view are ignored, so DragB keeps its last value while the view scrolls.
      const int b = GetProcessPos(PointerTick() - PressTick) + PressedEvent.Tick;
      if (b >= ViewStart && b <= ViewEnd) DragB = std::max(0, b);
      DragA = noteKey();
      // The check on feedbackShown_ makes the first move draw even if the pointer has not changed
      // its key or tick.
      if (DragA == PrevDragA && DragB == PrevDragB && feedbackShown_) return;
      if (DragA != PrevDragA) AuditionDragged();
      if (DragB != PrevDragB) La_Info1->SetCaption(FormatTickPosition(DragB, s));
      const int row = 127 - DragA - Sc_Key->Position();
      ShowFeedback(vcl::Rect(TickX(DragB), row * h + 19, TickX(DragB + PressedEvent.Gate), (row + 1) * h + 18));
      return;
    }
    case rmLengthPressed:
    case rmLength: {
      MouseMode = rmLength;
      // The new gate is the processed pointer offset added to the old gate; it may become
      // negative, and it is drawn as zero width.
      DragB = GetProcessPos(PointerTick() - PressTick) + PressedEvent.Gate;
      DragA = noteKey();
      if (DragA == PrevDragA && DragB == PrevDragB && feedbackShown_) return;
      if (DragA != PrevDragA) AuditionDragged();
      if (DragB != PrevDragB) La_Info1->SetCaption("Dul=" + std::to_string(DragB));
      const int row = 127 - DragA - Sc_Key->Position();
      ShowFeedback(vcl::Rect(TickX(PressedEvent.Tick), row * h + 19, TickX(PressedEvent.Tick + std::max(0, DragB)),
                             (row + 1) * h + 18));
      return;
    }
    case rmShowRows:
    case rmHideRows: {
      const int y = Y - ToolbarHeight();
      const int slot = y / 14 + TrackListTop - 1;
      // A slot is toggled once when the pointer enters it; DragB holds the last slot so small
      // moves inside a row do nothing.
      if (slot >= 0 && slot < kTrackSlots && slot != DragB) {
        ClickTrackList(MouseMode == rmShowRows ? vcl::mbLeft : vcl::mbRight, y);
        DragB = slot;
      }
      return;
    }
    default:
      // The lane modes lie in the numeric range from rmLaneValueRange to rmLaneCurveRight, and the
      // lane handlers take them over.
      if (MouseMode >= rmLaneValueRange && MouseMode <= rmLaneCurveRight) LaneMouseMove();
      return;
  }
}

// ---------------------------------------------------------------- release

void TFo_PRoll::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState Shift, int /*X*/,
                            int /*Y*/) {
  // Releases in idle, which include the one after a double click, do nothing.
  if (MouseMode == rmIdle) return;
  EndDrag(Shift);
}

void TFo_PRoll::EndDrag(vcl::TShiftState Shift) {
  SetMouseCapture(false);
  SetCursor(vcl::crDefault);
  NoteOff();
  Song& s = song();
  const int mode = MouseMode;
  if (mode == rmKeyRange || mode == rmRectangle || mode == rmLaneValueRange || mode == rmLaneRectangle) {
    // After the swap, DragA is the higher key and DragB the lower, for the key filters below and
    // the lane handlers.
    if (DragA < DragB) std::swap(DragA, DragB);
  }
  // The drag may end left of its start, so the ends are sorted before they become loop points and
  // the insert position.
  if (SelStart > SelEnd) std::swap(SelStart, SelEnd);
  // With loop selection on, every gesture except the track-list ones copies the range into
  // locators 11 and 12; an empty range zeroes both.
  if (mode != rmShowRows && mode != rmHideRows && mode != rmListUp && mode != rmListDown && AppSetting != nullptr &&
      AppSetting->GetLoopSelect()) {
    if (SelStart == SelEnd) {
      seq_.transport.SetLocator(11, 0);
      seq_.transport.SetLocator(12, 0);
    } else {
      seq_.transport.SetLocator(11, SelStart);
      seq_.transport.SetLocator(12, SelEnd);
      if (seq_.transport.GetLoopEndIndex() == 12) seq_.transport.Locate(seq_.transport.GetLocator(11), false);
    }
  }
  // The sorted bounds are copied before the filters run, which keep every note with lo <= key <=
  // hi and from <= tick < to.
  const int hi = DragA;
  const int lo = DragB;
  const int from = SelStart;
  const int to = SelEnd;
  switch (mode) {
    case rmKeyRange:
      ApplySelection(Shift, [&](const EventPack& e) {
        return IsNoteOn(e.Message) && KeyOf(e.Message) >= lo && KeyOf(e.Message) <= hi;
      });
      break;
    case rmRuler: {
      AuditionAt(-1);
      // With both Bu_Vel and Bu_Sel down, a ruler range selects only what the current lane shows:
      // notes in the note views, otherwise events that LaneValue accepts.
      const bool laneOnly = Bu_Vel->Down() && Bu_Sel->Down();
      const int view = LaneView();
      ApplySelection(Shift, [&](const EventPack& e) {
        if (e.Tick < from || e.Tick >= to) return false;
        if (!laneOnly) return true;
        int v = 0;
        if (view <= lvBoth) return IsNoteOn(e.Message);
        return LaneValue(e, view, v, true);
      });
      break;
    }
    case rmRectangle:
      ApplySelection(Shift, [&](const EventPack& e) {
        return IsNoteOn(e.Message) && e.Tick >= from && e.Tick < to && KeyOf(e.Message) >= lo && KeyOf(e.Message) <= hi;
      });
      break;
    case rmInsert:
      InsertByMouse();
      break;
    case rmMovePressed:
    case rmLengthPressed:
      // A click without a drag on a selected note clears the whole selection, or with Ctrl
      // deselects only that note; on an unselected note it adds the note.
      if (PressedIndex >= 0 && s.IsEventSelected(PressedIndex)) {
        if (Held(Shift, vcl::ssCtrl)) s.SetEventSelected(PressedIndex, 0);
        else PRResetEventSelect();
      } else if (PressedIndex >= 0) {
        s.SetEventSelected(PressedIndex, 1);
      }
      break;
    case rmMove:
    case rmLength:
      DragResult(Shift);
      break;
    default:
      if (mode >= rmLaneValueRange && mode <= rmLaneCurveRight) LaneMouseUp(Shift);
      break;
  }
  // Every gesture ends by setting the insert position and the copy range from the sorted
  // selection, so a plain click in the grid moves the insert position.
  SetInsertPosition(s, SelStart);
  SetEventCopyRange(s, SelStart, SelEnd);
  MouseMode = rmIdle;
  feedbackShown_ = false;
}

void TFo_PRoll::InsertByMouse() {
  // The selection is cleared before the length check, so a zero-length insert still clears it.
  PRResetEventSelect();
  Song& s = song();
  const uint32_t v = static_cast<uint32_t>(Sc_Vel->Position());
  auto message = [&](int slot) {
    return 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(slot)) + (static_cast<uint32_t>(PressKey) << 8) +
           (v << 16) + (v << 24);
  };
  if (InsertLength < 1) return;
  if (EditTrack == -1) {
    // With all tracks shown, one copy goes to each shown, existing music track from
    // kFirstMusicTrack on.
    for (int slot = kFirstMusicTrack; slot < kTrackSlots; ++slot) {
      if (WritesToShownSlot(slot)) s.SetEventData(-1, slot, SelStart, InsertLength, InsertLength, message(slot), 1, false);
    }
  } else {
    const int slot = ParseTrackDesignator(Ed_Track->Text());
    // A single edit track below kFirstMusicTrack receives no note.
    if (slot >= kFirstMusicTrack && slot < kTrackSlots) {
      s.SetEventData(-1, slot, SelStart, InsertLength, InsertLength, message(slot), 1, false);
    }
  }
}

void TFo_PRoll::DragResult(vcl::TShiftState Shift) {
  Song& s = song();
  if (PressedIndex < 0 || PressedIndex >= s.GetEventCount()) return;
  {
    EditGuard guard(s.SequencerBusy);
    // The pressed note is marked selected under the guard, so it takes part in the group edit even
    // if the click did not select it.
    s.GetEvent(PressedIndex)->Selected = 1;
  }
  const bool keyChanged = DragA != PressKey;
  const bool moved = MouseMode == rmMove && DragB != PressedEvent.Tick;
  const bool resized = MouseMode == rmLength && DragB != PressedEvent.Gate;
  // One undo point is saved, and only if the key, start or gate changed, so a drag back to its
  // start adds nothing to the undo list.
  if (keyChanged || moved || resized) SaveUndo(s, undo_code::kEventEdit);
  const int k = DragA - PressKey;
  // Ctrl during a move copies instead of moving: the shifted copies are collected in DrawnEvents,
  // the selection is cleared, and the copies are added as new selected events while the originals
  // stay.
  if (MouseMode == rmMove && (keyChanged || moved) && Held(Shift, vcl::ssCtrl)) {
    DrawnEvents = std::make_unique<TEventList>();
    const int d = DragB - PressedEvent.Tick;
    for (int p = 0; p < ShownEvents.Count(); ++p) {
      const EventPack* e = s.GetEvent(ShownEvents.Get(p));
      if (e == nullptr || !e->Selected || !IsNoteOn(e->Message)) continue;
      // Each copy is shifted by the same tick offset d and key offset k; ticks below zero become
      // 0, and keys are clamped to 0..127 by WithKey.
      ICEvent(e->Track, std::max(0, e->Tick + d), e->Gate, e->Gate2, WithKey(e->Message, KeyOf(e->Message) + k), 1);
    }
    s.ClearEventSelection();
    for (const EventPack& e : *DrawnEvents) {
      s.SetEventData(-1, e.Track, e.Tick, e.Gate, e.Gate2, e.Message, 1, false);
    }
    DrawnEvents.reset();
  } else {
    if (keyChanged) {
      EditGuard guard(s.SequencerBusy);
      for (int p = 0; p < ShownEvents.Count(); ++p) {
        EventPack* e = s.GetEvent(ShownEvents.Get(p));
        if (e == nullptr || !e->Selected || !IsNoteOn(e->Message)) continue;
        // A key change is applied in place to every selected shown note, with clamping at 0 and
        // 127.
        e->Message = WithKey(e->Message, KeyOf(e->Message) + k);
        s.MarkTrackChanged(e->Track);
        s.MarkTrackDataChanged(e->Track);
      }
    }
    if (resized) {
      // A length drag passes the gate difference to QuantizeNormal: a gate changed from 480 to 720
      // gives 240.
      QuantizeNormal(s, kScopeEvents + kScopePreview, 960, 0, 0, 100, 0, true, 1, 0, DragB - PressedEvent.Gate, 100, 0);
    }
    if (moved) {
      // A move passes the tick difference, DragB minus the original tick, in the same way.
      QuantizeNormal(s, kScopeEvents + kScopePreview, 960, 0, DragB - PressedEvent.Tick, 100, 0, false, 960, 0, 0, 100,
                     0);
    }
  }
  s.PublishTrackChanges();
  s.CommitSongChanges();
}

void TFo_PRoll::ICEvent(int track, int tick, int gate, int gate2, uint32_t message, uint8_t selected) {
  // Works only while DrawnEvents exists; track -1 is allowed but marks no track as changed.
  if (DrawnEvents == nullptr || track < -1 || track >= kTrackSlots) return;
  EventPack e;
  e.Track = static_cast<int16_t>(track);
  e.Tick = std::max(0, tick);
  e.Gate = gate;
  e.Gate2 = gate2;
  e.Message = message;
  e.Selected = selected;
  // upper_bound keeps the list sorted by tick and puts new events after others with the same tick,
  // so equal ticks keep their insertion order.
  auto at = std::upper_bound(DrawnEvents->begin(), DrawnEvents->end(), e.Tick,
                             [](int t, const EventPack& x) { return t < x.Tick; });
  DrawnEvents->insert(at, e);
  if (track >= 0) {
    song().MarkTrackChanged(track);
    song().MarkTrackDataChanged(track);
  }
}

void TFo_PRoll::FormDblClick(vcl::TObject* /*Sender*/) {
  Song& s = song();
  if (PressedIndex < 0) {
    // A double click on empty space moves the song position to the insert position that the
    // click's release has just set.
    seq_.transport.Locate(GetInsertPosition(s), false);
  } else {
    auto* dialog = new TFo_EEdit(this, seq_);
    dialog->EventIndex = PressedIndex;
    dialog->FocusField = eefValue;
    dialog->ShowModal();
    // The song may have changed while the dialog was up.
    const int index = dialog->Cancelled ? -1 : FindEditedEvent(s, PressedIndex, dialog->Opened);
    if (!dialog->Cancelled && index < 0) {
      ShowEditedEventGone();
    } else if (!dialog->Cancelled) {
      PRResetEventSelect();
      const int track = dialog->ResultTrack;
      // If the event was moved to a hidden track, that track is shown so the edited note stays
      // visible.
      if (track >= 0 && track < kTrackSlots && !ShownTracks[static_cast<size_t>(track)]) {
        ShownTracks[static_cast<size_t>(track)] = 1;
        ++ShownCount;
      }
      s.SetEventData(index, track, dialog->ResultTick, dialog->ResultValue, dialog->ResultValue2,
                     dialog->ResultMessage, 1, false);
    }
    dialog->Release();
  }
  // Marks the double click so that the mouse-down which follows is ignored.
  MouseMode = rmDoubleClick;
}

// ---------------------------------------------------------------- keys

bool TFo_PRoll::StepMode() const {
  if (!Bu_Insert->Down()) return false;
  // Step input needs the insert button down, and during playback a stop tick of at least 1.
  return !seq_.transport.GetPlaying() || seq_.output.GetPlayStopTick() >= 1;
}

int TFo_PRoll::StepLength() const {
  const std::string text = Ed_STick->Text();
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a decimal number, otherwise 960 is used: "480" gives 480, while "48a"
  // and "" give 960.
  if (text.empty() || end == nullptr || *end != '\0') return 960;
  return static_cast<int>(v);
}

void TFo_PRoll::PickerKey(bool grid, vcl::WORD& Key) {
  int& row = grid ? GridRow : NoteRow;
  int& column = grid ? GridColumn : NoteColumn;
  // Number-pad keys are moved down by 0x30 onto the digit codes, so numpad 4 and '4' pick the same
  // item.
  const vcl::WORD k = (Key >= vcl::VK_NUMPAD0 && Key <= vcl::VK_NUMPAD9) ? static_cast<vcl::WORD>(Key - 0x30) : Key;
  bool used = true;
  switch (k) {
    case '1': column = 6; break;
    case '2': column = 5; break;
    case '4': column = 4; break;
    case '8': column = 3; break;
    case '6': column = 2; break;
    case '7': column = 1; break;
    case '9': column = 0; break;
    case '0': row = 1; break;
    // Keys 3 and 5 switch between their own row and row 1, and P or the decimal key switch between
    // row 0 and row 1.
    case '3': row = row == 2 ? 1 : 2; break;
    case '5': row = row == 3 ? 1 : 3; break;
    case 'P':
    case vcl::VK_DECIMAL: row = row != 0 ? 0 : 1; break;
    case vcl::VK_SUBTRACT:
    case 0xBD:  // the main row's minus
      // Minus clears the grid picker's column to kNoGridColumn; in the note picker it is left
      // unused, so FormKeyDown can use it for velocity.
      if (grid) column = kNoGridColumn;
      else used = false;
      break;
    default: used = false; break;
  }
  if (!grid && column > 6) column = 6;
  // A used key is zeroed, which tells FormKeyDown to stop; both pickers are redrawn and checked
  // either way.
  if (used) Key = 0;
  if (grid) {
    DrawOnpuT();
    CheckSTickT();
  } else {
    DrawOnpu();
    CheckSTick();
  }
}

void TFo_PRoll::SC_OnpuKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  PickerKey(false, Key);
}

void TFo_PRoll::SC_OnpuTKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  PickerKey(true, Key);
}

void TFo_PRoll::FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift) {
  vcl::TWinControl* focus = ActiveControl();
  // While a number field or the view box has focus, keys go to that control and no shortcut runs.
  if (focus == Ed_Vel || focus == Ed_STick || focus == Ed_Duration || focus == Co_View) return;
  // Bu_Focus's Tag chooses which picker sees the key first.
  if (Bu_Focus->Tag() == 1) SC_OnpuKeyDown(Sender, Key, Shift);
  else SC_OnpuTKeyDown(Sender, Key, Shift);
  const vcl::WORD key = Key;
  // Key is zeroed so the form consumes the key; only the default branch gives it back.
  Key = 0;
  if (key == 0) return;
  Song& s = song();
  Transport& transport = seq_.transport;
  const bool step = StepMode();
  auto measureOn = [this](int delta) {
    const int pos = std::clamp(Sc_Time->Position() + delta, 0, Sc_Time->Max());
    if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
    if (pos != Sc_Time->Position()) Sc_Time->SetPosition(pos);
  };
  auto afterLocate = [this] {
    song().ClearEventSelection();
    SelectEditEvent();
    CheckScroll();
  };
  switch (key) {
    case vcl::VK_BACK:
      if (!step) break;
      s.ClearEventSelection();
      // Backspace steps back by one step length, selects the notes starting at the new position
      // and deletes them; at the song start it does nothing.
      if (GetEditPosition(seq_) - StepLength() >= 0) {
        const int target = GetEditPosition(seq_) - StepLength();
        if (transport.GetPlaying()) transport.SetPlaying(false);
        transport.Locate(target, false);
        CheckScroll();
        SelectEditEvent();
        DeleteSelectedEvents(s);
        ForcePoll();
      }
      break;
    case vcl::VK_SPACE: {
      if (!step) break;
      bool any = false;
      {
        EditGuard guard(s.SequencerBusy);
        for (int i = 0; i < VisibleEvents.Count(); ++i) {
          EventPack* e = s.GetEvent(VisibleEvents.Get(i));
          if (e == nullptr || !e->Selected) continue;
          // Space lengthens every selected visible note by one step and then advances, which ties
          // the notes over the step.
          e->Gate += StepLength();
          s.MarkTrackDataChanged(e->Track);
          any = true;
        }
      }
      if (any) {
        s.CommitSongChanges();
        StepForward(false);
      }
      break;
    }
    case vcl::VK_LEFT:
      if (step) {
        // In step mode the left arrow goes back one grid step, not below 0, and selects the notes
        // found there.
        const int t = std::max(0, GetProcessPos(GetEditPosition(seq_)) - GridTicks);
        if (transport.GetPlaying()) transport.SetPlaying(false);
        transport.Locate(t, false);
        s.ClearEventSelection();
        SelectEditEvent();
        CheckScroll();
      } else {
        measureOn(-1);
      }
      break;
    case vcl::VK_RIGHT:
      if (step) {
        // StepForward(true) does not move past the song end.
        StepForward(true);
        afterLocate();
      } else {
        measureOn(1);
      }
      break;
    case vcl::VK_UP:
    case vcl::VK_DOWN: {
      const int maxPos = std::max(0, Sc_Key->Max() - Sc_Key->PageSize() + 1);
      // The up and down arrows scroll the rows by one key within 0..Max-PageSize+1.
      const int pos = std::clamp(Sc_Key->Position() + (key == vcl::VK_UP ? -1 : 1), 0, maxPos);
      if (pos != Sc_Key->Position()) Sc_Key->SetPosition(pos);
      break;
    }
    case vcl::VK_DELETE: {
      // Delete acts on the current MIDI edit target: 0 deletes tracks, 1 a measure range and 2
      // events.
      const int target = s.GetMidiEditTarget();
      if (!s.HasSelection(target)) break;
      if (target == 0) DeleteSelectedTracks(s);
      if (target == 1) DeleteMeasureRange(s);
      if (target == 2) DeleteSelectedEvents(s);
      break;
    }
    case 'Q': {
      const int position = s.GetSongPosition();
      if (position == 0) break;
      int m = 0, b = 0, t = 0;
      s.TickToMBT(position, m, b, t);
      int target = s.MBTToTick(m, 1, 0);
      // Q goes to the start of the current measure, or to the previous measure when already on its
      // first tick: 5:1:0 goes to 4:1:0 and 5:2:0 goes to 5:1:0.
      if (b == 1 && t == 0) target = s.MBTToTick(std::max(1, m - 1), 1, 0);
      transport.Locate(target, false);
      afterLocate();
      break;
    }
    case 'W': {
      int m = 0, b = 0, t = 0;
      s.TickToMBT(s.GetSongPosition(), m, b, t);
      transport.Locate(s.MBTToTick(m + 1, 1, 0), false);
      afterLocate();
      break;
    }
    case 'R':
      // R advances one step without inserting, which leaves a rest.
      if (step) StepForward(false);
      break;
    case vcl::VK_MULTIPLY: Sc_Duration->SetPosition(std::min(999, Sc_Duration->Position() + 1)); break;
    case vcl::VK_DIVIDE: Sc_Duration->SetPosition(std::max(1, Sc_Duration->Position() - 1)); break;
    case vcl::VK_ADD: Sc_Vel->SetPosition(std::min(127, Sc_Vel->Position() + 1)); break;
    // Reached only when the note picker left minus unused; velocity stays within 1..127, and the
    // duration percent within 1..999.
    case vcl::VK_SUBTRACT: Sc_Vel->SetPosition(std::max(1, Sc_Vel->Position() - 1)); break;
    default:
      // With MIDI forwarding on, other keys go to the open soft keyboard; otherwise the key is
      // passed on and Ti_Check waits until the key is released.
      if (AppStatus != nullptr && AppStatus->MidiForward) {
        if (AppStatus->SoftKeyOpen) {
          if (TFo_SoftKey* keyboard = SoftKeyboard()) {
            vcl::WORD k = key;
            keyboard->FormKeyDown(keyboard, k, Shift);
          }
        }
      } else {
        Key = key;
        Ti_Check->SetEnabled(false);
      }
      break;
  }
}

void TFo_PRoll::FormKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  const vcl::WORD k = Key;
  // The keys the form handles itself are not sent to the soft keyboard as key-ups.
  const bool own = k == vcl::VK_BACK || k == vcl::VK_SPACE || (k >= vcl::VK_LEFT && k <= vcl::VK_DOWN) ||
                   k == vcl::VK_DELETE || (k >= '0' && k <= '9') || (k >= vcl::VK_NUMPAD0 && k <= vcl::VK_NUMPAD9) ||
                   k == 'P' || k == 'Q' || k == 'R' || k == 'W' || k == vcl::VK_MULTIPLY || k == vcl::VK_DIVIDE ||
                   k == vcl::VK_DECIMAL;
  if (!own && AppStatus != nullptr && AppStatus->SoftKeyOpen) {
    if (TFo_SoftKey* keyboard = SoftKeyboard()) {
      vcl::WORD key = k;
      keyboard->FormKeyUp(keyboard, key, Shift);
    }
  }
  // Re-enables the timer that the default branch of FormKeyDown turned off.
  Ti_Check->SetEnabled(true);
}

void TFo_PRoll::PressKeyOnSelf(vcl::WORD key) {
  // The key is copied again for the key-up because FormKeyDown zeroes it.
  vcl::WORD k = key;
  FormKeyDown(Pa_PRoll, k, 0);
  k = key;
  FormKeyUp(Pa_PRoll, k, 0);
}

// ---------------------------------------------------------------- step insert

void TFo_PRoll::StepForward(bool withinSong) {
  Song& s = song();
  const int e = GetEditPosition(seq_);
  // The next edit position is one step length ahead; with withinSong set, a step past the song end
  // is refused.
  const int n = e + StepLength();
  if (withinSong && n > s.GetSongEnd()) return;
  if (IsStepPreviewActive()) {
    // In preview mode the song grows to the measure after the new position (below 9999), and
    // playback runs from the old position to the stop tick n, so the step just entered is heard.
    if (n > s.GetSongEnd()) {
      int m = 0, b = 0, t = 0;
      s.TickToMBT(n, m, b, t);
      if (m + 1 < 9999) s.SetEndMeasure(m + 1);
    }
    if (s.GetSongPosition() < e) seq_.transport.Locate(e, false);
    seq_.output.SetPlayStopTick(n);
    seq_.transport.SetPlaying(true);
  } else {
    seq_.transport.Locate(n, StepKeepsPlaying());
  }
}

void TFo_PRoll::SelectEditEvent() {
  Song& s = song();
  const int e = GetEditPosition(seq_);
  for (int i = 0; i < VisibleEvents.Count(); ++i) {
    const int index = VisibleEvents.Get(i);
    const EventPack* ev = s.GetEvent(index);
    if (ev == nullptr) continue;
    // Selects notes starting within one grid step of the edit position on matching tracks;
    // existing selections are kept.
    if (ev->Tick >= e && ev->Tick < e + GridTicks && TrackMatches(ev->Track)) s.SetEventSelected(index, 1);
  }
}

void TFo_PRoll::MidiInMessage(uint32_t message) {
  if (!StepMode()) return;
  Song& s = song();
  uint32_t status = message & 0xF0;
  // A note-on with velocity 0 is handled as a note-off.
  if (status == 0x90 && ((message >> 16) & 0x7F) == 0) status = 0x80;
  const int key = KeyOf(message);
  if (status == 0x80) {
    bool found = false;
    for (auto& held : HeldNotes) {
      // A note-off counts only when its key is in HeldNotes, so releases of notes that were never
      // taken are ignored.
      if (held != 0 && KeyOf(held) == key) {
        held = 0;
        found = true;
        break;
      }
    }
    if (!found) return;
    if (HeldCount > 0) --HeldCount;
    CheckScroll();
  } else if (status == 0x90) {
    // The first note of a chord fixes StepTick and advances; notes pressed while others are held
    // go to the same StepTick.
    if (HeldCount == 0) {
      StepTick = GetEditPosition(seq_);
      StepForward(false);
      s.ClearEventSelection();
    }
    auto slot = std::find(HeldNotes.begin(), HeldNotes.end(), 0u);
    // When every held-note slot is taken, the note is ignored.
    if (slot == HeldNotes.end()) return;
    *slot = (message & 0xFFFF00u) | 0x90u;
    ++HeldCount;
    // The length is the step length scaled by the duration percent, the same as for mouse
    // insertion.
    const int L = Sc_STick->Position() * Sc_Duration->Position() / 100;
    const uint32_t velocity = (message >> 16) & 0x7F;
    auto insert = [&](int track) {
      const uint32_t msg = 0x90u + static_cast<uint32_t>(s.GetTrackChannelOrZero(track)) +
                           (static_cast<uint32_t>(key) << 8) + (velocity << 16) + (velocity << 24);
      s.SetEventData(-1, track, StepTick, L, L, msg, 1, false);
    };
    if (L > 0) {
      if (EditTrack == -1) {
        for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
          if (WritesToShownSlot(t)) insert(t);
        }
      } else if (EditTrack >= kFirstMusicTrack) {
        insert(EditTrack);
      }
    }
  } else if (status == 0xB0 && key == 64) {
    const int value = static_cast<int>((message >> 16) & 0x7F);
    // Pressing the sustain pedal (controller 64 at 64 or more) acts as one Space press until the
    // pedal is released.
    if (value >= 64 && !PedalHeld) {
      PressKeyOnSelf(vcl::VK_SPACE);
      PedalHeld = true;
    } else if (value < 64) {
      PedalHeld = false;
    }
  } else if (status == 0xE0) {
    // The 14-bit bend value is the MSB times 128 plus the LSB, with 8192 at rest; above 8704 it
    // steps right and below 7680 it steps left, once until the wheel returns to 7680..8704.
    const int v = static_cast<int>(((message >> 16) & 0x7F) * 128 + ((message >> 8) & 0x7F));
    if (v > 8704 && !BendHeld) {
      PressKeyOnSelf(vcl::VK_RIGHT);
      BendHeld = true;
    } else if (v < 7680 && !BendHeld) {
      PressKeyOnSelf(vcl::VK_LEFT);
      BendHeld = true;
    } else if (v >= 7680 && v <= 8704) {
      BendHeld = false;
    }
  }
  CheckScroll();
}

// ---------------------------------------------------------------- commands

void TFo_PRoll::Po_EventPopup(vcl::TObject* /*Sender*/) {
  // A gesture still under way is finished first, so the menu acts on its result.
  if (MouseMode > 0) FormMouseUp(this, vcl::mbLeft, 0, 0, 0);
  // Sets edit target 2, the events target whose selection the menu's commands test.
  song().SetMidiEditTarget(2);
  SetEditorTrackMask(song(), ShownTracks);
}

void TFo_PRoll::RunEditCommand(bool (*allowed)(Song&), void (*command)(Song&)) {
  Ti_CheckTimer(this);
  // Runs the timer handler first, then the command only when its check passes, with the hourglass
  // cursor held while it runs.
  if (!allowed(song())) return;
  HourGlass wait;
  command(song());
}

void TFo_PRoll::PE_UndoClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return GetUndoCount(s) != 0; }, [](Song& s) { UndoRedo(s, false); });
}

void TFo_PRoll::PE_RedoClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return GetRedoCount(s) != 0; }, [](Song& s) { UndoRedo(s, true); });
}

void TFo_PRoll::PE_CutClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return s.HasSelection(2); }, [](Song& s) { CutSelectedEvents(s); });
}

void TFo_PRoll::PE_CopyClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return s.HasSelection(2); }, [](Song& s) { CopySelectedEvents(s); });
}

void TFo_PRoll::PE_DelClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return s.HasSelection(2); }, [](Song& s) { DeleteSelectedEvents(s); });
}

void TFo_PRoll::PE_PasteClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return s.CanPaste(2); }, [](Song& s) { PasteEvents(s, false); });
}

void TFo_PRoll::PE_MergeClick(vcl::TObject* /*Sender*/) {
  RunEditCommand([](Song& s) { return s.CanPaste(2); }, [](Song& s) { PasteEvents(s, true); });
}

void TFo_PRoll::OpenDialogKind(int kind) {
  if (Main == nullptr) return;
  WindowRequest request;
  request.owner = this;
  request.target = 2;
  // For the create-control dialog, the recorder's track, its channel, the selection range and a
  // preset for the lane on view are filled in.
  if (static_cast<WindowKind>(kind) == WindowKind::CreateControlDialog) {
    request.track = seq_.recorder.GetCurrentTrack();
    request.slot = song().GetTrackChannelOrZero(request.track);
    request.position = SelStart;
    request.endPosition = SelEnd;
    // The lane's kind: channel pressure, pitch bend or its controller.
    if (Co_View->Visible()) {
      const int view = LaneView();
      if (view == lvAftertouch) request.preset = kKindChannelPressure;
      if (view == lvPitchBend) request.preset = kKindPitchBend;
      // A controller view gives its controller number, counted from lvFirstController.
      if (view >= lvFirstController) request.preset = view - lvFirstController;
    }
  }
  Main->Windows().ShowModal(static_cast<WindowKind>(kind), request);
}

void TFo_PRoll::PE_QuantizeClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (song().HasSelection(2)) OpenDialogKind(static_cast<int>(WindowKind::QuantizeDialog));
}

void TFo_PRoll::PE_NoteCClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  if (song().HasSelection(2)) OpenDialogKind(static_cast<int>(WindowKind::NoteChangeDialog));
}

void TFo_PRoll::PE_CreateCClick(vcl::TObject* /*Sender*/) {
  Ti_CheckTimer(this);
  // Checks that the menu item is enabled before the dialog opens.
  if (PE_CreateC->Enabled()) OpenDialogKind(static_cast<int>(WindowKind::CreateControlDialog));
}

void TFo_PRoll::PE_StepRecClick(vcl::TObject* /*Sender*/) {
  // Toggles the insert button and runs its click handler, as a click on the button would.
  Bu_Insert->SetDown(!Bu_Insert->Down());
  Bu_InsertClick(this);
}

void TFo_PRoll::Bu_SetInsLClick(vcl::TObject* /*Sender*/) {
  auto* dialog = new TFo_Sel(this, song());
  dialog->Mode = 0;
  dialog->LeftTick = SelStart;
  dialog->RightTick = SelEnd;
  dialog->ShowModal();
  if (!dialog->Canceled) {
    SelStart = dialog->LeftTick;
    SelEnd = dialog->RightTick;
    PrintSel();
    MouseMode = rmRuler;
    // A confirmed range is finished as a ruler drag, so EndDrag selects the events in the range
    // and sets the loop points, insert position and copy range.
    FormMouseUp(this, vcl::mbLeft, 0, 0, 0);
  }
  dialog->Release();
}

}  // namespace tw
