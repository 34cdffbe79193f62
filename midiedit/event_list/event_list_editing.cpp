// Direct editing in the event list: presses, drags and keys on the table,
// the selection, the audition of the pressed event, the in-place editors
// that change one value of one event, and the event dialog on a row.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "midiedit/dialogs/note_field.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "midiedit/event_list/event_list_window.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace evedit_impl {


// The column zone of x in the list: 0 marker, 1 track, 2 channel,
// 3 position, 4 kind, 5..8 the value sub-columns.
int ZoneOf(int x) {
  // Zones 5 to 8 are the four value sub-columns, each 64 pixels wide from x 231.
  if (x < 18) return 0;
  if (x < 43) return 1;
  if (x < 61) return 2;
  if (x < 142) return 3;
  if (x < 231) return 4;
  if (x < 295) return 5;
  if (x < 359) return 6;
  if (x < 423) return 7;
  return 8;
}

// Replaces the byte at shift with the low 8 bits of value: WithByte(0x00403C90, 16, 100) gives
// 0x00643C90.
uint32_t WithByte(uint32_t message, int shift, int value) {
  return (message & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) & 0xFF) << shift;
}

}  // namespace evedit_impl

using namespace evedit_impl;

// The note-off keeps the channel nibble and both data bytes and puts 0x8 in the status's high
// nibble. For example, 0x00643C91 becomes 0x00643C81. SoundingMsg is cleared before sending, so a
// repeated call sends nothing.
void TFo_Event::NoteOff() {
  Ti_NoteOff->SetEnabled(false);
  if (SoundingMsg == 0) return;
  const uint32_t off = (SoundingMsg & 0xFFFF0Fu) | 0x80u;
  SoundingMsg = 0;
  seq_.output.SendTrackMessage(SoundingTrack, off);
}

void TFo_Event::Ti_NoteOffTimer(vcl::TObject* /*Sender*/) { NoteOff(); }

// A change of track only rebuilds the title (mode 4). Note-ons are auditioned and remembered, so
// NoteOff can end them. Other channel messages (0xA0–0xEF) are sent once, with their top byte
// removed. System messages are not sent.
void TFo_Event::CheckEvent(int row) {
  const int index = RowIndex(row);
  const EventPack* e = index >= 0 ? song_.GetEvent(index) : nullptr;
  if (e == nullptr) return;
  if (e->Track != CurrentTrack) {
    CurrentTrack = e->Track;
    RefreshEvent(4);
  }
  seq_.recorder.SetCurrentTrack(song_, e->Track);
  const uint32_t status = e->Message & 0xFF;
  if ((status & 0xF0) == 0x90) {
    NoteOff();
    SoundingMsg = e->Message & 0xFFFFFFu;
    SoundingTrack = e->Track;
    seq_.output.SendTrackMessage(SoundingTrack, SoundingMsg);
  } else if (status >= 0xA0 && status <= 0xEF) {
    seq_.output.SendTrackMessage(e->Track, e->Message & 0xFFFFFFu);
  }
}

void TFo_Event::HideEditors() {
  Ed_Value->SetVisible(false);
  Ed_NoteNO->SetVisible(false);
  Sc_NoteNO->SetVisible(false);
  // The control box's drop-down is closed before the box is hidden, and key preview returns to the
  // form.
  if (Co_Control->Visible()) {
    Co_Control->SetDroppedDown(false);
    Co_Control->SetVisible(false);
  }
  SetKeyPreview(true);
}

void TFo_Event::Ed_ValueExit(vcl::TObject* /*Sender*/) { Ed_Value->SetVisible(false); }

void TFo_Event::Ed_NoteNOExit(vcl::TObject* Sender) {
  // Its bar belongs to the editor.
  if (ActiveControl() == Sc_NoteNO && Sender == Ed_NoteNO) return;
  Ed_NoteNO->SetVisible(false);
  Sc_NoteNO->SetVisible(false);
}

void TFo_Event::Co_ControlExit(vcl::TObject* /*Sender*/) {
  Co_Control->SetVisible(false);
  SetKeyPreview(true);
}

// Whichever in-place editor is open is applied through Bu_InputClick.
void TFo_Event::CommitInPlaceEdit() {
  if (Ed_Value->Visible() || Ed_NoteNO->Visible() || Co_Control->Visible()) Bu_InputClick(this);
}

void TFo_Event::FormDeactivate(vcl::TObject* /*Sender*/) { CommitInPlaceEdit(); }

// The edit box is one row tall, with its text selected, so typing replaces the old value.
void TFo_Event::OpenValueEditor(int left, int width, int top, const std::string& text) {
  Ed_Value->SetBounds(left, top, width, kEventRowHeight);
  Ed_Value->SetText(text);
  Ed_Value->SetVisible(true);
  Ed_Value->SetFocus();
  Ed_Value->SelectAll();
}

void TFo_Event::PB_EventMouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  // A press elsewhere cancels an open editor (its exit hides it).
  if (Sc_Dummy->CanFocus()) Sc_Dummy->SetFocus();
  CommitInPlaceEdit();
  // Only left presses inside the list go on; row a = 0 is the header.
  if (Button != vcl::mbLeft || X < 0 || X >= ListWidth || Y < 0 || Y >= ListHeight) return;
  PB_Event->SetMouseCapture(true);
  const int zone = ZoneOf(X);
  const int a = Y / kEventRowHeight;
  if (a <= 0) return;
  // p is the 1-based row number, so its row index is p − 1. For example, ScrollPos 10 and screen
  // row a = 2 give p 12 and CursorRow 11.
  const int p = ScrollPos() + a;
  const bool wasDown = MouseIsDown;
  MouseIsDown = true;
  Ti_Check->SetEnabled(false);
  // A press below the last event marks the click for Bu_InputClick, which then inserts an event
  // rather than opening one.
  if (p > EventCount) {
    ClickedBelow = true;
    return;
  }
  ClickedBelow = false;
  Ti_CheckTimer(this);
  CursorRow = p - 1;
  // Pressing the same row again while the mouse is already down does not audition it again.
  if (!(wasDown && LastPressRow == p)) CheckEvent(p - 1);
  const int index = RowIndex(p - 1);
  const EventPack* e = index >= 0 ? song_.GetEvent(index) : nullptr;
  if (e == nullptr) return;
  const bool ctrl = (Shift & vcl::ssCtrl) != 0;
  const auto selectAlone = [this, index] {
    song_.ClearEventSelection();
    song_.SetEventSelected(index, 1);
  };
  // Editors are placed in form coordinates: the row's top plus the list's offset and one pixel.
  const int top = a * kEventRowHeight + ListTop + 1;
  if (zone == 0) {
    song_.SetEventSelected(index, song_.IsEventSelected(index) != 0 ? 0 : 1);
  } else if (zone == 1) {
    if (song_.IsEventSelected(index) != 0) {
      if (ctrl) {
        song_.SetEventSelected(index, 0);
      } else {
        selectAlone();
      }
    } else if ((Shift & vcl::ssShift) != 0 && LastPressRow > 0) {
      const int from = std::min(LastPressRow, p);
      const int to = std::max(LastPressRow, p);
      for (int r = from; r <= to; ++r) song_.SetEventSelected(RowIndex(r - 1), 1);
    } else {
      if (!ctrl) song_.ClearEventSelection();
      song_.SetEventSelected(index, 1);
    }
  } else if (zone == 4) {
    selectAlone();
    OpenDialogPending = true;
  } else {
    selectAlone();
    // EditCopy is a snapshot of the event. Bu_InputClick writes only if the event still equals it,
    // and applies the edit to this copy.
    EditCopy = *song_.GetEvent(index);
    const uint32_t status = EditCopy.Message & 0xFF;
    const int data1 = static_cast<int>(EditCopy.Message >> 8 & 0xFF);
    const int data2 = static_cast<int>(EditCopy.Message >> 16 & 0xFF);
    if (zone == 2) {
      // System messages have no channel, so the channel column opens the dialog for them instead.
      if (status >= 0xF0) {
        OpenDialogPending = true;
      } else {
        EditKind = 3;
        OpenValueEditor(42, 21, top, std::to_string((status & 0x0F) + 1));
      }
    } else if (zone == 3) {
      int measure = 1;
      int beat = 1;
      int inBeat = 0;
      song_.TickToMBT(EditCopy.Tick, measure, beat, inBeat);
      // The position column splits at x 95 and 116 into measure, beat and tick fields.
      if (X < 95) {
        EditKind = 4;
        OpenValueEditor(61, 34, top, std::to_string(measure));
      } else if (X < 116) {
        EditKind = 5;
        OpenValueEditor(95, 21, top, std::to_string(beat));
      } else {
        EditKind = 6;
        OpenValueEditor(116, 27, top, std::to_string(inBeat));
      }
    } else {
      EditKind = 0;
      // EditSub picks the sub-column from the zone: zone 5 is 0 and zone 8 is 3. Some kinds below
      // move it to their one editable field.
      EditSub = zone - 5;
      int shown = data2;
      bool valueEditor = true;
      const uint32_t nibble = status >> 4;
      const bool tempo = status == 0xFF && (EditCopy.Message >> 8 & 0xFF) == 0x51 && (EditCopy.Message >> 16 & 0xFF) == 3;
      // Notes and key pressure edit their note number in the first value column with a text box
      // and a bar. The bar is reversed (position 127 − note), so higher notes sit higher.
      // openingEditor_ keeps this set-up from sounding the note in Sc_NoteNOChange.
      if ((nibble == 9 || nibble == 0xA) && zone == 5) {
        EditKind = 1;
        valueEditor = false;
        Ed_NoteNO->SetBounds(231, top, 64 - Sc_NoteNO->Width(), kEventRowHeight);
        Sc_NoteNO->SetBounds(231 + Ed_NoteNO->Width(), top, Sc_NoteNO->Width(), kEventRowHeight);
        openingEditor_ = true;
        Sc_NoteNO->SetPosition(127 - data1);
        openingEditor_ = false;
        Ed_NoteNO->SetText(NoteName(data1));
        Ed_NoteNO->SetVisible(true);
        Sc_NoteNO->SetVisible(true);
        Ed_NoteNO->SetFocus();
        Ed_NoteNO->SelectAll();
      } else if (nibble == 9) {
        // For notes, zone 6 keeps the velocity (data2), zone 7 shows the gate and zone 8 the top
        // byte.
        if (zone == 7) shown = EditCopy.Gate;
        if (zone == 8) shown = static_cast<int>(EditCopy.Message >> 24 & 0x7F);
      } else if (nibble == 0xA) {
        EditSub = 1;
      } else if (nibble == 0xB && zone < 8) {
        EditKind = 2;
        EditSub = 0;
        valueEditor = false;
        Co_Control->SetBounds(231, top - 1, 192, Co_Control->Height());
        Co_Control->SetItemIndex(data1 & 0x7F);
        Co_Control->SetVisible(true);
        Co_Control->SetFocus();
        SetKeyPreview(false);
        Co_Control->SetDroppedDown(true);
      } else if (nibble == 0xB) {
        EditSub = 3;
      } else if (nibble == 0xC || nibble == 0xD) {
        EditSub = 0;
        shown = data1;
      } else if (nibble == 0xE) {
        EditSub = 0;
        // Pitch bend is shown signed, from −8192 to 8191.
        shown = data1 + data2 * 128 - 8192;
      } else if (tempo) {
        EditSub = 0;
        shown = EditCopy.Gate;
      } else {
        valueEditor = false;
        OpenDialogPending = true;
      }
      if (valueEditor) {
        OpenValueEditor(231 + SubColumnX[static_cast<size_t>(EditSub)], 64, top, std::to_string(shown));
      }
    }
  }
  // Presses from the channel column rightwards remember the row and the dialog field (zone − 2).
  // All of them except the kind column end the drag here.
  if (zone >= 2) {
    EditRow = p - 1;
    EditFocus = zone - 2;
    if (zone != 4) MouseIsDown = false;
  }
  SetInsertPosition(song_, e->Tick);
  SetEventCopyRange(song_, -1, 0);
  LastPressRow = p;
  LastPressZone = static_cast<uint32_t>(zone);
  Ti_CheckTimer(this);
  // Only the cursor rows are repainted; max keeps a fuller mode that is already pending.
  if (CursorRow != PrevCursorRow) {
    PaintMode = std::max(PaintMode, 2);
    PB_EventPaint();
  }
}

// While the button is held over the rows, the cursor follows the mouse. Every x from 231 counts as
// zone 5. Nothing happens until the row or zone changes. Above or below the rows, each move
// scrolls one row, and auto-scroll is switched off during playback.
void TFo_Event::PB_EventMouseMove(vcl::TShiftState /*Shift*/, int X, int Y) {
  if (!MouseIsDown || EventCount == 0 || X < 0) return;
  const int a = Y < 0 ? -1 : Y / kEventRowHeight;
  if (a > 0 && a < RowSlots - 1 && Y < ListHeight) {
    const int p = ScrollPos() + a;
    if (p > EventCount) return;
    Ti_CheckTimer(this);
    CursorRow = p - 1;
    const int zone = X >= 231 ? 5 : ZoneOf(X);
    if (p == LastPressRow && static_cast<uint32_t>(zone) == LastPressZone) return;
    OpenDialogPending = false;
    if (p != LastPressRow) CheckEvent(p - 1);
    const int index = RowIndex(p - 1);
    // Dragging over the marker or track column toggles the selection of each row or zone entered.
    if (zone <= 1 && index >= 0) song_.SetEventSelected(index, song_.IsEventSelected(index) != 0 ? 0 : 1);
    if (const EventPack* e = song_.GetEvent(index)) SetInsertPosition(song_, e->Tick);
    LastPressRow = p;
    LastPressZone = static_cast<uint32_t>(zone);
    if (CursorRow != PrevCursorRow) {
      PaintMode = std::max(PaintMode, 2);
      PB_EventPaint();
    }
    return;
  }
  if (a >= RowSlots - 1 || Y >= ListHeight) {
    Sc_Event->SetPosition(std::min(ScrollPos() + 1, Sc_Event->Max()));
  } else {
    Sc_Event->SetPosition(std::max(ScrollPos() - 1, 0));
  }
  if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
}

// A double click is only noted by FormDblClick and is applied here, after capture and the
// auditioned note are released.
void TFo_Event::PB_EventMouseUp(vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  PB_Event->SetMouseCapture(false);
  NoteOff();
  MouseIsDown = false;
  Ti_Check->SetEnabled(true);
  if (DblClickPending) {
    DblClickPending = false;
    Bu_InputClick(this);
  }
}

void TFo_Event::FormDblClick() { DblClickPending = true; }

// Every click makes the event list the edit target and applies its track mask. A dialog marked by
// the press then opens on the row remembered at that press, with that row turned back into an
// index here.
void TFo_Event::PB_EventClick() {
  NoteOff();
  song_.SetMidiEditTarget(kEventTarget);
  SetEditorTrackMask(song_, ShownTracks);
  if (!OpenDialogPending) return;
  OpenDialogPending = false;
  EditIndex = RowIndex(EditRow);
  if (EditIndex >= 0) OpenEventDialog(EditIndex, EditFocus);
}

// An index of −1 adds a new event. Otherwise, the edited event is looked up again from
// result.opened and is written back only if it is found. A new event moves the insert position
// past itself: for a note at tick 480 with value 240, the position becomes 720.
void TFo_Event::OpenEventDialog(int index, int focus) {
  EventEditResult result;
  if (!RunEventEditDialog(this, index, focus, CurrentTrack, InsertPos, result)) return;
  if (index >= 0) {
    index = FindEditedEvent(song_, index, result.opened);
    if (index < 0) {
      ShowEditedEventGone();
      return;
    }
  }
  song_.ClearEventSelection();
  ShowTrack(result.track);
  if (index >= 0) {
    song_.SetEventData(index, result.track, result.tick, result.value, result.value2, result.message, 1, false);
    return;
  }
  int next = result.tick;
  if ((result.message & 0xF0) == 0x90) next += result.value;
  SetInsertPosition(song_, next);
  song_.SetEventData(-1, result.track, result.tick, result.value, result.value2, result.message, result.selected,
                     false);
}

// True only when all five fields still match the snapshot taken at the press.
bool TFo_Event::EditedEventStands(int index) const {
  const EventPack* e = index >= 0 ? song_.GetEvent(index) : nullptr;
  return e != nullptr && e->Track == EditCopy.Track && e->Tick == EditCopy.Tick && e->Gate == EditCopy.Gate &&
         e->Gate2 == EditCopy.Gate2 && e->Message == EditCopy.Message;
}

// The open editor is checked in order: value box, note editor, control drop-down. Each writes to
// EditCopy only if the cursor is still on the edited row and the event is unchanged. With no
// editor open, a row past the events inserts, and any other row opens the dialog.
void TFo_Event::Bu_InputClick(vcl::TObject* /*Sender*/) {
  if (Ed_Value->Visible()) {
    // A number beyond int's range is held at its end and then limited like
    // any other value (as 0 it would put the event at its field's bottom).
    const int n = NumberHeldOr(Ed_Value->Text(), 0);
    Ed_Value->SetVisible(false);
    if (EditRow != CursorRow) return;
    EditIndex = RowIndex(EditRow);
    if (!EditedEventStands(EditIndex)) return;
    EventPack& e = EditCopy;
    const uint32_t status = e.Message & 0xFF;
    const uint32_t nibble = status >> 4;
    switch (EditKind) {
      // Channels are typed as 1 to 16 and stored as 0 to 15.
      case 3: e.Message = (e.Message & ~0x0Fu) | static_cast<uint32_t>(std::min(std::max(n, 1), 16) - 1); break;
      case 4:
      case 5:
      case 6: {
        int measure = 1;
        int beat = 1;
        int inBeat = 0;
        song_.TickToMBT(e.Tick, measure, beat, inBeat);
        // Each field is limited to its range and the tick is rebuilt from measure, beat and tick.
        if (EditKind == 4) measure = std::clamp(n, 1, 9999);
        if (EditKind == 5) beat = std::clamp(n, 1, 99);
        if (EditKind == 6) inBeat = std::clamp(n, 0, 999);
        e.Tick = song_.MBTToTick(measure, beat, inBeat);
        break;
      }
      default:
        if (nibble == 9) {
          // Velocity and the top byte are held at 1 to 127, and a gate below 1 becomes 1.
          if (EditSub == 1) e.Message = WithByte(e.Message, 16, std::clamp(n, 1, 127));
          if (EditSub == 2) e.Gate = n <= 0 ? 1 : n;
          if (EditSub == 3) e.Message = WithByte(e.Message, 24, std::clamp(n, 1, 127));
        } else if (nibble == 0xA || nibble == 0xB) {
          e.Message = WithByte(e.Message, 16, std::clamp(n, 0, 127));
        } else if (nibble == 0xC || nibble == 0xD) {
          e.Message = WithByte(e.Message, 8, std::clamp(n, 0, 127));
        } else if (nibble == 0xE) {
          // The value is turned back into two 7-bit bytes: 0 gives 8192, which is data1 0 and
          // data2 64; −8192 gives 0 and 0; 8191 gives 127 and 127.
          const int v = std::clamp(n, -8192, 8191) + 8192;
          e.Message = WithByte(WithByte(e.Message, 8, v % 128), 16, v / 128);
        } else if (status == 0xFF) {
          // Only tempo events reach here among 0xFF events; their gate is held at 5 to 500.
          e.Gate = std::clamp(n, 5, 500);
        }
        break;
    }
    // A note's end (its tick plus its length, which every editor adds up)
    // stays within the ticks an int holds: a longer typed length, or a move
    // that would carry the end past them, is held there.
    if (nibble == 9) e.Gate = static_cast<int32_t>(std::min<int64_t>(e.Gate, int64_t{INT32_MAX} - e.Tick));
    song_.SetEventData(EditIndex, e.Track, e.Tick, e.Gate, e.Gate2, e.Message, 1, false);
    return;
  }
  if (Ed_NoteNO->Visible()) {
    Ed_NoteNO->SetVisible(false);
    Sc_NoteNO->SetVisible(false);
    if (EditRow != CursorRow || !EditedEventStands(EditIndex = RowIndex(EditRow))) return;
    // The note is read back from the reversed bar position.
    EditCopy.Message = WithByte(EditCopy.Message, 8, 127 - Sc_NoteNO->Position());
    song_.SetEventData(EditIndex, EditCopy.Track, EditCopy.Tick, EditCopy.Gate, EditCopy.Gate2, EditCopy.Message, 1,
                       false);
    return;
  }
  if (Co_Control->Visible()) {
    const int item = Co_Control->ItemIndex();
    Co_Control->SetVisible(false);
    SetKeyPreview(true);
    // With no item chosen, the control number stays as it was.
    if (EditRow != CursorRow || !EditedEventStands(EditIndex = RowIndex(EditRow)) || item < 0) return;
    EditCopy.Message = WithByte(EditCopy.Message, 8, item);
    song_.SetEventData(EditIndex, EditCopy.Track, EditCopy.Tick, EditCopy.Gate, EditCopy.Gate2, EditCopy.Message, 1,
                       false);
    return;
  }
  if (CursorRow >= EventCount || ClickedBelow) {
    PI_EventClick(this);
    return;
  }
  const int index = RowIndex(CursorRow);
  if (index < 0) return;
  song_.ClearEventSelection();
  song_.SetEventSelected(index, 1);
  EditRow = CursorRow;
  EditFocus = 3;
  OpenDialogPending = true;
  PB_EventClick();
}

// Enter passes through. Every other key is swallowed, and only letters listed in kNoteFieldKeys
// (compared in upper case) move the note. NoteFieldKey finds the new note from the current note,
// the key and the centre-C octave setting.
void TFo_Event::Ed_NoteNOKeyPress(vcl::TObject* /*Sender*/, char& Key) {
  const char key = Key;
  if (key == '\r') return;  // Enter commits through the default button
  Key = 0;
  const char upper = static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
  if (upper == '\0' || std::strchr(kNoteFieldKeys, upper) == nullptr) return;
  const int note = NoteFieldKey(127 - Sc_NoteNO->Position(), key, GetCenterCOctave());
  Sc_NoteNO->SetPosition(127 - note);
}

// Each change shows the new note's name and, except during the editor's set-up, sounds it with the
// edited event's message. Only a note-on is remembered for NoteOff and starts the note-off timer;
// key pressure is sent without one.
void TFo_Event::Sc_NoteNOChange(vcl::TObject* /*Sender*/) {
  const int note = 127 - Sc_NoteNO->Position();
  Ed_NoteNO->SetText(NoteName(note));
  if (openingEditor_) return;
  NoteOff();
  const uint32_t msg = WithByte(EditCopy.Message & 0xFFFFFFu, 8, note);
  SoundingMsg = (msg & 0xF0) == 0x90 ? msg : 0;
  SoundingTrack = EditCopy.Track;
  seq_.output.SendTrackMessage(EditCopy.Track, msg);
  if (SoundingMsg != 0) Ti_NoteOff->SetEnabled(true);
}

// A page move sets the scroll position directly and repaints everything. InScrollSetup is set
// around the scroll call. Otherwise, a cursor still within the fully visible rows repaints only
// the cursor rows. A cursor outside them scrolls the list: to the cursor when row is above pos, or
// so that the cursor is the bottom row. Callers pass −1 for up and EventCount for down.
void TFo_Event::MoveCursorTo(int row, bool page) {
  const int large = std::max(1, Sc_Event->LargeChange());
  if (page) {
    InScrollSetup = true;
    Sc_Event->SetPosition(row);
    InScrollSetup = false;
    if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
    PaintMode = 1;
    PB_EventPaint();
    return;
  }
  const int fullRows = std::max(1, ListHeight / kEventRowHeight - 1);
  const int pos = ScrollPos();
  if (CursorRow >= pos && CursorRow < pos + fullRows) {
    PaintMode = 2;
    PB_EventPaint();
    return;
  }
  RefreshEvent(2);
  if (seq_.transport.GetPlaying()) Ch_AutoScroll->SetChecked(false);
  // For example, LargeChange 10 and CursorRow 25 give top row 16, so rows 16 to 25 are shown.
  Sc_Event->SetPosition(row < pos ? CursorRow : std::max(0, CursorRow - large + 1));
}

void TFo_Event::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  if (Key == vcl::VK_F9 && (Shift & vcl::ssCtrl) != 0) {  // the hidden step-recording item's shortcut
    Key = 0;
    Bu_StepRecClick(PE_StepRec);
    return;
  }
  // Keys that edit text stay with an open editor.
  const bool editing = Ed_Value->Visible() && ActiveControl() == Ed_Value;
  if (editing && (Key == vcl::VK_SPACE || Key == vcl::VK_HOME || Key == vcl::VK_END || Key == vcl::VK_DELETE ||
                  Key == vcl::VK_INSERT)) {
    return;
  }
  const int large = std::max(1, Sc_Event->LargeChange());
  switch (Key) {
    // Space toggles the cursor row's selection and repaints only the marker and cursor rows (mode
    // 3).
    case vcl::VK_SPACE: {
      const int index = RowIndex(CursorRow);
      if (index >= 0) song_.SetEventSelected(index, song_.IsEventSelected(index) != 0 ? 0 : 1);
      PaintMode = 3;
      PB_EventPaint();
      break;
    }
    case vcl::VK_PRIOR:
      CommitInPlaceEdit();
      // Page Up moves the cursor up LargeChange − 1 rows and scrolls so the cursor is the top row.
      // Page Down and End instead put the cursor on the bottom row.
      CursorRow = std::max(0, CursorRow - (large - 1));
      MoveCursorTo(CursorRow, true);
      break;
    case vcl::VK_NEXT:
      CommitInPlaceEdit();
      CursorRow = std::max(0, std::min(EventCount - 1, CursorRow + large - 1));
      MoveCursorTo(std::max(0, CursorRow - large + 1), true);
      break;
    case vcl::VK_END:
      CommitInPlaceEdit();
      CursorRow = std::max(0, EventCount - 1);
      MoveCursorTo(std::max(0, CursorRow - large + 1), true);
      break;
    case vcl::VK_HOME:
      CommitInPlaceEdit();
      CursorRow = 0;
      MoveCursorTo(0, true);
      break;
    case vcl::VK_UP:
      CommitInPlaceEdit();
      if (CursorRow > 0) --CursorRow;
      MoveCursorTo(-1, false);
      break;
    case vcl::VK_DOWN:
      CommitInPlaceEdit();
      if (CursorRow < EventCount - 1) ++CursorRow;
      MoveCursorTo(EventCount, false);
      break;
    case vcl::VK_INSERT:
      CommitInPlaceEdit();
      PI_EventClick(this);
      break;
    // Delete acts on the current edit target, and only when that target has a selection.
    case vcl::VK_DELETE: {
      CommitInPlaceEdit();
      const int target = song_.GetMidiEditTarget();
      if (!song_.HasSelection(target)) break;
      if (target == kTrackTarget) DeleteSelectedTracks(song_);
      if (target == kRangeTarget) DeleteMeasureRange(song_);
      if (target == kEventTarget) DeleteSelectedEvents(song_);
      break;
    }
    default: return;
  }
  // Handled keys are consumed, and the check timer stays off until the key is released.
  Key = 0;
  Ti_Check->SetEnabled(false);
}

// The check timer restarts on key release unless the mouse is held or the window is closing.
void TFo_Event::FormKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& /*Key*/, vcl::TShiftState /*Shift*/) {
  if (!MouseIsDown && !Closing) Ti_Check->SetEnabled(true);
}

}  // namespace tw
