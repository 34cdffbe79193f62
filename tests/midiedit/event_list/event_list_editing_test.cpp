// Editing in the event list: presses on the table's zones, selection, the
// in-place editors and what they store, the event dialog on a row and below
// the list, the keys, and the commands of the menus and the tool bar.

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/sequencer_options.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "midiedit/track_sheet/track_init_events.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/main/window_registry.h"
#include "shell/pickers/patch_picker.h"
#include "tests/midiedit/event_list/event_list_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Each test gets the two music tracks the base case sets up: tracks 3 and 4 on output 0, channels
// 1 and 2. This case adds helpers that press a cell, type into the value editor and read the event
// behind a listed row.
class EventListEditing : public test::EventListCase {
 protected:
  // The centre C octave is a global setting that one test changes to 3. Putting it back to 4 keeps
  // note names such as "D 6" right in the tests that run after it.
  void TearDown() override { SetCenterCOctave(4); }
  // Presses and releases at x in row slot of the list.
  static void Press(TFo_Event* w, int x, int slot, vcl::TShiftState shift = 0) {
    // Slot 0 is the header, so slot 1 is the first listed row. The point is the middle of that
    // row's height.
    const vcl::TPoint p = Cell(x, slot);
    // Down and up at the same point, so the list sees a plain press and not a drag.
    tk::MouseDown(w->PB_Event, p.X, p.Y, vcl::mbLeft, shift);
    tk::MouseUp(w->PB_Event, p.X, p.Y, vcl::mbLeft, shift);
  }
  // Types text into the value editor a press at x on row slot 1 opened, and
  // commits it with Enter.
  static void EditValue(TFo_Event* w, int x, const std::string& text) {
    // Row slot 1 is the first listed row, so every case edits row 0.
    Press(w, x, 1);
    // The x is streamed so that a failed case names the column it pressed.
    ASSERT_TRUE(w->Ed_Value->Visible()) << x;
    w->Ed_Value->SetText(text);
    // Enter commits the editor's text into the event.
    tk::PressKey(w->Ed_Value, vcl::VK_RETURN);
    EXPECT_FALSE(w->Ed_Value->Visible());
    // The list only picks up song changes on its timer tick, so the stored value shows in the row
    // only after this call.
    Tick(w);
  }
  // Maps a listed row to its song index and returns a reference into the song. It is valid only
  // until the song's events change again.
  static const EventPack& Row(TFo_Event* w, int row) { return *LiveSong().GetEvent(w->RowIndex(row)); }
};

// Each case starts from a song holding exactly one event, types text into the column at x, and
// checks what the event then holds. Out-of-range and unreadable text must both end up inside the
// field's range.
TEST_F(EventListEditing, ValueCellsStoreTheirValuesWithinTheirRanges) {
  struct Case {
    // The event is packed with the status in the low byte: 0x403C90 is a note on, channel 1, note
    // 0x3C, velocity 0x40.
    uint32_t msg;  // the event on track 3 at tick 0 (0xFF: a tempo event on track 0)
    // For a note this is its length. For the tempo case it is the stored tempo value.
    int gate;
    // The pixel column pressed. The same x can edit a different field for a different kind: at 430
    // it is the top byte of a note but the value of a controller.
    int x;
    std::string text;
    std::function<bool(const EventPack&)> check;
  };
  // Picks one byte out of Message: shift 8 is the first data byte, 16 the second, 24 the byte
  // above them. For 0x403C90 and shift 16 it gives 0x40.
  const auto data = [](const EventPack& e, int shift) { return static_cast<int>(e.Message >> shift & 0xFF); };
  // Worked cases: a velocity of 300 is held at 127, and -5 or "abc" both give 1. A length of 0
  // becomes 1. Channel "16" gives status 0x9F and "0" gives 0x90. Measure 20000 is held at 9999.
  // Beat 3 is two beats of 960 ticks in, so tick 1920. A bend of 9000 is held at 8191, both 7-bit
  // bytes 0x7F. A tempo of 600 is held at 500.
  const std::vector<Case> cases = {
      {0x403C90, 480, 300, "300", [&](const EventPack& e) { return data(e, 16) == 127; }},
      {0x403C90, 480, 300, "-5", [&](const EventPack& e) { return data(e, 16) == 1; }},
      {0x403C90, 480, 300, "abc", [&](const EventPack& e) { return data(e, 16) == 1; }},
      {0x403C90, 480, 370, "0", [](const EventPack& e) { return e.Gate == 1; }},
      {0x403C90, 480, 370, "50000", [](const EventPack& e) { return e.Gate == 50000; }},
      {0x403C90, 480, 430, "200", [&](const EventPack& e) { return data(e, 24) == 127; }},
      {0x403C90, 480, 50, "16", [](const EventPack& e) { return (e.Message & 0xFF) == 0x9F; }},
      {0x403C90, 480, 50, "0", [](const EventPack& e) { return (e.Message & 0xFF) == 0x90; }},
      {0x403C90, 480, 70, "20000", [](const EventPack& e) { return e.Tick == LiveSong().MBTToTick(9999, 1, 0); }},
      {0x403C90, 480, 100, "3", [](const EventPack& e) { return e.Tick == 1920; }},
      {0x403C90, 480, 120, "0", [](const EventPack& e) { return e.Tick == 0; }},
      {0x4000E0, 0, 240, "9000", [&](const EventPack& e) { return data(e, 8) == 0x7F && data(e, 16) == 0x7F; }},
      {0x4000E0, 0, 240, "-8192", [&](const EventPack& e) { return data(e, 8) == 0 && data(e, 16) == 0; }},
      {0x5007B0, 0, 430, "128", [&](const EventPack& e) { return data(e, 16) == 127 && data(e, 8) == 7; }},
      {0x0005C0, 0, 240, "-1", [&](const EventPack& e) { return data(e, 8) == 0; }},
      {0x0020D0, 0, 300, "99", [&](const EventPack& e) { return data(e, 8) == 99; }},
      {0x0351FF, 100, 240, "600", [](const EventPack& e) { return e.Gate == 500; }},
      // Numbers beyond int's range are held at its end, then limited.
      {0x403C90, 480, 70, "99999999999", [](const EventPack& e) { return e.Tick == LiveSong().MBTToTick(9999, 1, 0); }},
      {0x403C90, 480, 300, "99999999999", [&](const EventPack& e) { return data(e, 16) == 127; }},
      {0x4000E0, 0, 240, "-99999999999", [&](const EventPack& e) { return data(e, 8) == 0 && data(e, 16) == 0; }},
      {0x0351FF, 100, 240, "+99999999999", [](const EventPack& e) { return e.Gate == 500; }},
      {0x403C90, 480, 300, "99999x", [&](const EventPack& e) { return data(e, 16) == 1; }},
  };
  // The loop closes every window at the end of each pass, so each case lists only its own event.
  for (const Case& c : cases) {
    Song& song = LiveSong();
    // Clears the previous case's event so the window lists a single row.
    song.DeleteEventsIf([](const EventPack&) { return true; });
    // The tempo event lives on track 0 and the others on track 3, so the window is opened on that
    // same track.
    const int track = c.msg == 0x0351FF ? 0 : 3;
    Add(track, 0, c.gate, c.msg);
    // Committed before opening, so the first tick of the new window already lists the event.
    song.CommitSongChanges();
    TFo_Event* w = Open(track);
    ASSERT_EQ(w->EventCount, 1);
    EditValue(w, c.x, c.text);
    // An edit must neither add nor drop events.
    ASSERT_EQ(w->EventCount, 1);
    EXPECT_TRUE(c.check(Row(w, 0))) << std::hex << c.msg << std::dec << " x " << c.x << " " << c.text;
    // The edited event becomes selected.
    EXPECT_EQ(Row(w, 0).Selected, 1);
    w->Close();
    // Lets the close finish before the next case opens a new window.
    tk::ProcessEvents();
  }
  // Each cell edit is recorded under the event edit undo code; only the last one is checked here.
  EXPECT_EQ(GetLastUndoCode(LiveSong()), kEventEditUndoCode);
}

// A note's length typed as large as an int goes, or a move of such a note to
// a later measure, keeps the note's end within the ticks an int holds: the
// piano roll adds the two up as it draws the note.
TEST_F(EventListEditing, ALengthTypedTooLongEndsWithinTheTicksAnIntHolds) {
  // A note at tick 480, 60 ticks long.
  Add(3, 480, 60, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  const auto type = [&](int x, const std::string& text) {
    Press(w, x, 1);
    ASSERT_TRUE(w->Ed_Value->Visible()) << x;
    w->Ed_Value->SetText(text);
    tk::PressKey(w->Ed_Value, vcl::VK_RETURN);
    Tick(w);
  };
  // A length of INT32_MAX is cut to INT32_MAX - 480, so that tick plus gate is exactly INT32_MAX.
  type(370, "2147483647");
  EXPECT_EQ(Row(w, 0).Tick, 480);
  EXPECT_EQ(Row(w, 0).Gate, INT32_MAX - 480);
  // Moving to measure 9999 keeps beat 1 and tick 480 within the beat. The length shrinks again so
  // that the end still fits in an int.
  type(70, "9999");
  EXPECT_EQ(Row(w, 0).Tick, LiveSong().MBTToTick(9999, 1, 480));
  EXPECT_EQ(Row(w, 0).Gate, INT32_MAX - Row(w, 0).Tick);
  // Moving back to measure 1 does not give back the ticks cut off; the shorter length stays.
  type(70, "1");
  EXPECT_EQ(Row(w, 0).Gate, INT32_MAX - LiveSong().MBTToTick(9999, 1, 480)) << "a move back keeps the length";
  type(370, "480");
  EXPECT_EQ(Row(w, 0).Gate, 480);

  type(370, "2147483647");
  // The track set is written before opening, as the fixture's Open does for the list.
  AppStatus->EditorTrackSet = 3;
  harness.main()->OpenWindow(WindowKind::PianoRoll);
  tk::ProcessEvents();
  auto* roll = dynamic_cast<TFo_PRoll*>(harness.windows.Find(WindowKind::PianoRoll));
  ASSERT_NE(roll, nullptr);
  // The roll's timer reads the song first, then the paint must show the one huge note without its
  // end overflowing.
  roll->Ti_CheckTimer(roll);
  roll->FormPaint(roll, 0);
  EXPECT_EQ(roll->VisibleEvents.Count(), 1);
}

TEST_F(EventListEditing, TheNoteEditorTakesNameKeysAndSoundsTheNote) {
  // With centre C in octave 4, note 0x56 (86) is named "D 6".
  Add(3, 0, 480, 0x405690);  // D 6
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Drains what was sent before the press, so the next take sees only the press.
  test::TakeShortMessages(0);
  Press(w, 240, 1);
  ASSERT_TRUE(w->Ed_NoteNO->Visible());
  EXPECT_TRUE(w->Sc_NoteNO->Visible());
  EXPECT_EQ(w->Ed_NoteNO->Text(), "D 6");
  // The bar runs from high notes at the top: its position is 127 minus the note number, here 127 -
  // 86 = 41.
  EXPECT_EQ(w->Sc_NoteNO->Position(), 127 - 86);
  // Drained again, so the take below holds only what the typing sounds.
  test::TakeShortMessages(0);  // the press sounded the event
  // A digit changes only the octave: D 4 is note 62 (0x3E). It sounds as 0x403E90, the same
  // channel and velocity as before.
  tk::TypeText(w->Ed_NoteNO, "4");
  EXPECT_EQ(w->Ed_NoteNO->Text(), "D 4");
  EXPECT_EQ(test::TakeShortMessages(0), std::vector<uint32_t>{0x403E90});
  // Focus may move from the editor to its bar without the editor closing.
  w->Sc_NoteNO->SetFocus();
  EXPECT_TRUE(w->Ed_NoteNO->Visible()) << "the bar belongs to the editor";
  w->Ed_NoteNO->SetFocus();
  tk::PressKey(w->Ed_NoteNO, vcl::VK_RETURN);
  Tick(w);
  // Enter stores the note and leaves the velocity byte 0x40 untouched.
  EXPECT_EQ(Row(w, 0).Message, 0x403E90u);

  // With centre C in octave 3, the same note 62 now reads "D 3".
  SetCenterCOctave(3);
  Press(w, 240, 1);
  EXPECT_EQ(w->Ed_NoteNO->Text(), "D 3");
  // E sharp is spelled F by the editor. F 3 under this octave numbering is note 65.
  tk::TypeText(w->Ed_NoteNO, "e#");
  EXPECT_EQ(w->Ed_NoteNO->Text(), "F 3");
  tk::PressKey(w->Ed_NoteNO, vcl::VK_RETURN);
  Tick(w);
  // Only the note byte is checked; 65 << 8 masks it out of Message.
  EXPECT_EQ(Row(w, 0).Message & 0xFF00, 65u << 8);
  Press(w, 240, 1);
  w->Sc_NoteNO->SetFocus();
  // Moving focus from the bar to any other control cancels the edit and hides both the editor and
  // its bar.
  w->Sc_Dummy->SetFocus();
  EXPECT_FALSE(w->Ed_NoteNO->Visible()) << "leaving the bar for elsewhere cancels";
  EXPECT_FALSE(w->Sc_NoteNO->Visible());
}

// Two controller events, 7 at tick 0 and 10 at tick 10, on track 3.
TEST_F(EventListEditing, TheControllerListCommitsOrCancelsAndTheKeysWorkAfterwards) {
  Add(3, 0, 0, 0x5007B0);
  Add(3, 10, 0, 0x500AB0);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  Press(w, 240, 1);
  ASSERT_TRUE(w->Co_Control->Visible());
  // The list's item index is the controller number, 7 here.
  EXPECT_EQ(w->Co_Control->ItemIndex(), 7);
  // KeyPreview is off while the list is open, so arrow keys reach the list and not the window's
  // cursor keys.
  EXPECT_FALSE(w->KeyPreview());
  w->Sc_Dummy->SetFocus();  // closed without Enter
  EXPECT_FALSE(w->Co_Control->Visible());
  EXPECT_TRUE(w->KeyPreview());
  // Closing without Enter leaves the message as it was.
  EXPECT_EQ(Row(w, 0).Message, 0x5007B0u);
  // With KeyPreview back on, Down moves the window's cursor row.
  tk::PressKey(w, vcl::VK_DOWN);
  EXPECT_EQ(w->CursorRow, 1);

  Press(w, 240, 2);
  ASSERT_TRUE(w->Co_Control->Visible());
  // Item 91 is controller 0x5B. Bu_Input commits the choice the same way Enter does, and the value
  // byte 0x50 is kept.
  w->Co_Control->SetItemIndex(91);
  w->Bu_InputClick(w->Bu_Input);
  Tick(w);
  EXPECT_EQ(Row(w, 1).Message, 0x505BB0u);
  EXPECT_TRUE(w->KeyPreview());
}

// Twelve notes, ten ticks apart. x 30 is in the track column and x 8 is in the marker column.
TEST_F(EventListEditing, TrackAndMarkerColumnsSelect) {
  for (int i = 0; i < 12; ++i) Add(3, i * 10, 60, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  Press(w, 30, 4);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{3}));
  // Shift extends from the row pressed last (row 3) to the row at slot 10 (row 9).
  Press(w, 30, 10, vcl::ssShift);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
  Press(w, 30, 6);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{5})) << "a selected row pressed again is selected alone";
  // Ctrl toggles a single row and keeps the rest of the selection.
  Press(w, 30, 8, vcl::ssCtrl);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{5, 7}));
  Press(w, 30, 6, vcl::ssCtrl);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{7}));
  // A press in the marker column toggles the row alone and keeps the other selected rows.
  Press(w, 8, 2);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{1, 7}));
  Press(w, 8, 2);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{7}));
  // Row 1's event sits at tick 10, since the notes are i * 10 ticks apart.
  EXPECT_EQ(GetInsertPosition(LiveSong()), 10) << "the insert position follows the pressed event";
  EXPECT_EQ(w->CursorRow, 1);
}

TEST_F(EventListEditing, TheKindColumnOpensTheDialogOnTheEvent) {
  // The top byte 0x50 rides above the note's three bytes and must survive the dialog's edit.
  Add(3, 0, 480, 0x50403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // The handler runs when the next modal form shows, so it must be set before the click that opens
  // the dialog.
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_EEdit*>(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->FocusField, eefKind);
    d->Ed_NoteOnVel->SetText("100");
    tk::Click(d->Bu_OK);
  });
  // x 150 is in the kind column, on row slot 1.
  tk::Click(w->PB_Event, 150, Cell(150, 1).Y);
  Tick(w);
  // The velocity 100 is stored as 0x64. The top byte 0x50 and the note are kept.
  EXPECT_EQ(Row(w, 0).Message, 0x50643C90u);
  EXPECT_EQ(Row(w, 0).Selected, 1);
}

// The event dialog is modal, but the song may change while it is up (a
// recording merged by the main window's timer): its OK stores onto the event
// it was opened on, found again, or nothing with a message when it has gone.
TEST_F(EventListEditing, TheEventDialogStoresOntoTheEventItWasOpenedOn) {
  // Each case changes the song from inside the modal dialog, then presses OK. The test checks
  // whether exactly the edited event changed.
  struct Case {
    const char* what;
    std::function<void(Song&)> meanwhile;
    bool stored;
  };
  const uint32_t other = 0x204890;  // another note, at tick 0 before the edited one
  // The changed case sets Gate on index 0, which is the only event, so the event no longer matches
  // what the dialog opened on.
  const Case cases[] = {
      {"nothing changed", [](Song&) {}, true},
      {"an event put before it", [&](Song& s) { s.InsertEvent(4, 0, 240, 240, other, 0, true); }, true},
      {"an equal event on another track", [&](Song& s) { s.InsertEvent(4, 100, 480, 480, 0x403C90, 0, true); }, true},
      {"it was deleted", [](Song& s) { s.DeleteEventsIf([](const EventPack& e) { return e.Tick == 100; }); }, false},
      {"it was changed", [](Song& s) { s.GetEvent(0)->Gate = 960; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song& song = LiveSong();
    // Starts each case from one note at tick 100 on track 3.
    song.DeleteEventsIf([](const EventPack&) { return true; });
    Add(3, 100, 480, 0x403C90);
    song.CommitSongChanges();
    TFo_Event* w = Open(3);
    std::vector<EventPack> before;
    // Discards message boxes left from before, so the count taken below belongs to this case.
    tk::TakeMessageBoxes();
    tk::WhenModal([&](vcl::TForm* f) {
      auto* d = dynamic_cast<TFo_EEdit*>(f);
      ASSERT_NE(d, nullptr);
      // The change runs while the dialog is up, then is committed as a merge from elsewhere would
      // be.
      c.meanwhile(song);
      song.CommitSongChanges();
      // The snapshot is taken after the change, so any difference afterwards comes from the OK
      // alone.
      for (int i = 0; i < song.GetEventCount(); ++i) before.push_back(*song.GetEvent(i));
      d->Ed_NoteOnVel->SetText("100");
      tk::Click(d->Bu_OK);
    });
    tk::Click(w->PB_Event, 150, Cell(150, 1).Y);
    Tick(w);
    // OK may change the one event but must not add or delete any.
    ASSERT_EQ(song.GetEventCount(), static_cast<int>(before.size()));
    int edited = 0;
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack& e = *song.GetEvent(i);
      // The edited event is recognised by its track and by velocity 0x64 in its low three bytes.
      if (e.Track == 3 && (e.Message & 0xFFFFFF) == 0x643C90u) {
        ++edited;
        continue;
      }
      // The other events are compared by index. This holds because the edit keeps the song's
      // order.
      EXPECT_EQ(e.Track, before[i].Track) << i;
      EXPECT_EQ(e.Tick, before[i].Tick) << i;
      EXPECT_EQ(e.Gate, before[i].Gate) << i;
      EXPECT_EQ(e.Message, before[i].Message) << i;
    }
    EXPECT_EQ(edited, c.stored ? 1 : 0);
    // A lost event ends in one message box and no store.
    EXPECT_EQ(tk::TakeMessageBoxes().size(), c.stored ? 0u : 1u);
    w->Close();
    tk::ProcessEvents();
  }
}

TEST_F(EventListEditing, EnterBelowTheListComposesANewEventAtTheInsertPosition) {
  Add(3, 0, 480, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Slot 5 lies below the single listed row, so the press is below the list.
  Press(w, 150, 5);
  EXPECT_TRUE(w->ClickedBelow);
  bool shown = false;
  tk::WhenModal([&shown](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_EEdit*>(f);
    ASSERT_NE(d, nullptr);
    shown = true;
    // An EventIndex of -1 marks a new event, composed at the track and insert position shown next.
    EXPECT_EQ(d->EventIndex, -1);
    EXPECT_EQ(d->NewTrack, 3);
    EXPECT_EQ(d->NewTick, 0);
    d->Ed_Duration->SetText("480");
    // Steps the dialog to track 4, which the window did not list yet.
    d->Sc_Track->Step(vcl::btNext);  // onto track 2, which the window does not list
    tk::Click(d->Bu_OK);
  });
  tk::PressKey(w, vcl::VK_RETURN);
  EXPECT_TRUE(shown);
  Tick(w);
  // The insert position moves past the new event, from 0 by its 480 ticks.
  EXPECT_EQ(GetInsertPosition(LiveSong()), 480);
  // The window takes the new event's track into its set, so its title now counts two tracks.
  EXPECT_EQ(w->ShownTrackCount, 2);
  EXPECT_EQ(w->EventCount, 2);
  EXPECT_NE(w->Caption().find("2" + GetUIText(0x40150F01)), std::string::npos) << w->Caption();
  EXPECT_EQ(Row(w, 1).Track, 4);
  EXPECT_EQ(Row(w, 1).Gate, 480);

  // Insert opens the same dialog. Escape closes it without storing anything.
  tk::WhenModal([](vcl::TForm* f) { tk::PressKey(f, vcl::VK_ESCAPE); });
  tk::PressKey(w, vcl::VK_INSERT);
  Tick(w);
  EXPECT_EQ(w->EventCount, 2) << "a cancelled dialog adds nothing";
}

TEST_F(EventListEditing, ADoubleClickOpensTheDialogOnItsRowOrANewEventBelowTheList) {
  // Two notes, at ticks 0 and 10.
  Add(3, 0, 480, 0x50403C90);
  Add(3, 10, 480, 0x50403E90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  std::vector<int> opened;
  // Records the index and focus field each dialog opened with, then closes it with Escape.
  const auto record = [&opened](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_EEdit*>(f);
    ASSERT_NE(d, nullptr);
    opened.push_back(d->EventIndex);
    opened.push_back(d->FocusField);
    tk::PressKey(f, vcl::VK_ESCAPE);
  };
  tk::WhenModal(record);
  // A double click on row 1 opens the dialog on that row's event, focused on its value, and
  // selects only that row.
  tk::DoubleClick(w->PB_Event, 30, Cell(30, 2).Y);
  EXPECT_EQ(opened, (std::vector<int>{w->RowIndex(1), eefValue}));
  EXPECT_EQ(SelectedRows(w), std::vector<int>{1});
  opened.clear();
  tk::WhenModal(record);
  // Slot 6 lies below both rows, so the dialog composes a new event with focus on its kind.
  tk::DoubleClick(w->PB_Event, 30, Cell(30, 6).Y);
  EXPECT_EQ(opened, (std::vector<int>{-1, eefKind}));
}

TEST_F(EventListEditing, DraggingDownTheMarkerColumnPaintsASelection) {
  for (int i = 0; i < 6; ++i) Add(3, i * 10, 60, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Dragging in the marker column from slot 2 to slot 5 covers rows 1 to 4.
  tk::Drag(w->PB_Event, Cell(8, 2), Cell(8, 5), 0, 3);
  Tick(w);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EventListEditing, TheWheelCancelsAnEditorAndLeavingTheWindowCommitsIt) {
  Add(3, 0, 480, 0x403C90);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  Press(w, 300, 1);
  ASSERT_TRUE(w->Ed_Value->Visible());
  w->Ed_Value->SetText("99");
  // The wheel closes the editor without storing: the velocity stays 0x40.
  w->FormMouseWheel(-120);
  EXPECT_FALSE(w->Ed_Value->Visible());
  Tick(w);
  EXPECT_EQ(Row(w, 0).Message >> 16 & 0xFF, 0x40u);
  Press(w, 300, 1);
  w->Ed_Value->SetText("99");
  // Deactivating the window stores the typed 99.
  w->FormDeactivate(w);
  Tick(w);
  EXPECT_EQ(Row(w, 0).Message >> 16 & 0xFF, 99u);
}

TEST_F(EventListEditing, AnEditorCommitsOnlyOntoTheEventItWasOpenedOn) {
  // While an editor is open, a change from elsewhere (an undo from the main
  // menu's shortcut, a recording) may put another event into its row.
  struct Case {
    int x;                 // 300 the velocity editor, 240 the note editor
    int insertTrack;       // the event added meanwhile at tick 0: on the list's track it takes row 0
    bool commits;
  };
  // An event on track 3 at tick 0 takes row 0 and pushes the edited note to row 1, so the editor's
  // row now shows another event and nothing may be stored. An event on track 4 is not listed, so
  // the commit goes through.
  const Case cases[] = {{300, 3, false}, {240, 3, false}, {300, 4, true}, {240, 4, true}};
  for (const Case& c : cases) {
    Song& song = LiveSong();
    song.DeleteEventsIf([](const EventPack&) { return true; });
    Add(3, 100, 480, 0x403C90);
    song.CommitSongChanges();
    TFo_Event* w = Open(3);
    ASSERT_EQ(w->EventCount, 1);
    Press(w, c.x, 1);
    if (c.x == 300) {
      ASSERT_TRUE(w->Ed_Value->Visible());
      w->Ed_Value->SetText("99");
    } else {
      ASSERT_TRUE(w->Ed_NoteNO->Visible());
      // Position 127 - 62 picks note 62 in the bar.
      w->Sc_NoteNO->SetPosition(127 - 62);
    }
    Add(c.insertTrack, 0, 240, 0x204890);
    song.CommitSongChanges();
    // The window relists while the editor is still open, as a timer tick would.
    Tick(w);
    // Bu_Input is the same commit Enter gives.
    w->Bu_InputClick(w->Bu_Input);
    Tick(w);
    EXPECT_FALSE(w->Ed_Value->Visible());
    EXPECT_FALSE(w->Ed_NoteNO->Visible());
    int edited = 0, added = 0;
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack& e = *song.GetEvent(i);
      if (e.Tick == 100 && e.Track == 3) ++edited;
      // The meanwhile event must still hold its tick, track, message and gate exactly.
      if (e.Tick == 0 && e.Track == c.insertTrack && e.Message == 0x204890u && e.Gate == 240) ++added;
    }
    EXPECT_EQ(song.GetEventCount(), 2) << c.x << " " << c.insertTrack;
    EXPECT_EQ(added, 1) << "the event added meanwhile stays as it is: " << c.x << " " << c.insertTrack;
    EXPECT_EQ(edited, 1) << c.x << " " << c.insertTrack;
    // On track 3 the edited note has moved to row 1.
    const int row = c.insertTrack == 3 ? 1 : 0;
    // Without a commit the note stays 0x403C90. Velocity 99 (0x63) gives 0x633C90, and note 62
    // gives 0x403E90.
    const uint32_t expected = !c.commits ? 0x403C90u : c.x == 300 ? 0x633C90u : 0x403E90u;
    EXPECT_EQ(Row(w, row).Message, expected) << c.x << " " << c.insertTrack;
    w->Close();
    tk::ProcessEvents();
  }
}

TEST_F(EventListEditing, KeysMoveTheCursorToggleAndDelete) {
  AddNotes(40);
  // Forty notes in a window of ten rows.
  TFo_Event* w = Open(3, 10);
  const int page = w->Sc_Event->LargeChange();
  tk::PressKey(w, vcl::VK_DOWN);
  tk::PressKey(w, vcl::VK_DOWN);
  EXPECT_EQ(w->CursorRow, 2);
  tk::PressKey(w, vcl::VK_UP);
  EXPECT_EQ(w->CursorRow, 1);
  // From row 1, Page Down lands on row page. That is one below the last row shown at the top, so
  // the list scrolls by one.
  tk::PressKey(w, vcl::VK_NEXT);
  EXPECT_EQ(w->CursorRow, page);
  EXPECT_EQ(w->ScrollPos(), 1);
  // End goes to the last of the 40 rows and shows the last full page.
  tk::PressKey(w, vcl::VK_END);
  EXPECT_EQ(w->CursorRow, 39);
  EXPECT_EQ(w->ScrollPos(), 40 - page);
  // Page Up moves back page - 1 rows and scrolls so that the cursor row is the top one.
  tk::PressKey(w, vcl::VK_PRIOR);
  EXPECT_EQ(w->CursorRow, 39 - (page - 1));
  EXPECT_EQ(w->ScrollPos(), w->CursorRow);
  tk::PressKey(w, vcl::VK_HOME);
  EXPECT_EQ(w->CursorRow, 0);
  EXPECT_EQ(w->ScrollPos(), 0);

  LiveSong().ClearEventSelection();
  w->FormActivate(w);
  // Delete acts on the selection, not on the cursor row.
  tk::PressKey(w, vcl::VK_DELETE);
  Tick(w);
  EXPECT_EQ(w->EventCount, 40) << "nothing selected: nothing deleted";
  // Space toggles the selection of the cursor row, row 0.
  tk::PressKey(w, vcl::VK_SPACE);
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{0}));
  tk::PressKey(w, vcl::VK_DELETE);
  Tick(w);
  EXPECT_EQ(w->EventCount, 39);
}

TEST_F(EventListEditing, TheInsertRangeSelectsTheListedEventsInIt) {
  // Five notes on track 3; the one at 5000 starts out selected.
  for (int tick : {0, 1000, 3839, 3840, 5000}) Add(3, tick, 60, 0x403C90, tick == 5000 ? 1 : 0);
  // A selected event on track 4, which the window does not list.
  Add(4, 100, 60, 0x403C91, 1);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_Sel*>(f);
    ASSERT_NE(d, nullptr);
    // Sets the range's end to measure 2, beat 1, tick 0, which is tick 3840.
    d->MBT[1][TFo_Sel::kMeasure].edit->SetText("2");
    d->MBT[1][TFo_Sel::kBeat].edit->SetText("1");
    d->MBT[1][TFo_Sel::kTick].edit->SetText("0");
    tk::Click(d->Bu_OK);
  });
  tk::Click(w->Bu_SetInsL);
  Tick(w);
  // The notes at 0, 1000 and 3839 are selected. The one at 3840, on the end, is not, and the one
  // at 5000 loses its selection.
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(GetInsertPosition(LiveSong()), 0);
  int track = 0, tick = 0, gate = 0, gate2 = 0, selected = 0;
  uint32_t msg = 0;
  for (int i = 0; i < LiveSong().GetEventCount(); ++i) {
    // GetEventData fills its arguments by reference for the event at index i.
    LiveSong().GetEventData(i, track, tick, gate, gate2, msg, selected);
    if (track == 4) {
      EXPECT_EQ(selected, 1) << "events of tracks not listed keep theirs";
    }
  }
}

TEST_F(EventListEditing, EditCommandsOfTheContextMenu) {
  // Only the first note is selected.
  Add(3, 0, 60, 0x403C90, 1);
  Add(3, 100, 60, 0x403E90, 0);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Activating and ticking brings the menu items' enabled states up to date.
  w->FormActivate(w);
  Tick(w);
  EXPECT_TRUE(w->PE_Cut->Enabled());
  EXPECT_FALSE(w->PE_Undo->Enabled());
  // Cut removes just the selected note.
  w->PE_CutClick(w->PE_Cut);
  Tick(w);
  EXPECT_EQ(ListedMessages(w), (std::vector<uint32_t>{0x403E90}));
  EXPECT_TRUE(w->PE_Undo->Enabled());
  EXPECT_EQ(w->PE_Undo->Caption(), UndoMenuCaption(48, false));
  // After the cut there is something to paste.
  EXPECT_TRUE(w->PE_Paste->Enabled());
  // Undo brings the cut note back and makes Redo available.
  w->PE_UndoClick(w->PE_Undo);
  Tick(w);
  EXPECT_EQ(w->EventCount, 2);
  EXPECT_TRUE(w->PE_Redo->Enabled());
}

TEST_F(EventListEditing, StepRecordingInANewWindowArmsTheTrackAndOpensAPianoRoll) {
  std::vector<int> opened;
  // The piano roll opener records the track set it was asked for and returns no window.
  harness.windows.Register(WindowKind::PianoRoll, [&opened](const WindowRequest&) -> vcl::TForm* {
    opened.push_back(AppStatus->EditorTrackSet);
    return nullptr;
  });
  AppSetting->SetNewStepRec(true);
  AppSetting->SetStepWindowType(0);
  Song& song = LiveSong();
  // Track 4 starts selected, and track 3 is armed and current.
  song.SelectTrack(4, true);
  song.SetTrackRecArm(3, true);
  LiveSequencer().recorder.SetCurrentTrack(song, 3);
  TFo_Event* w = Open(3);
  EXPECT_TRUE(w->Bu_StepRec->Enabled());
  tk::Click(w->Bu_StepRec);
  // The piano roll is asked for with -1, the selected tracks.
  EXPECT_EQ(opened, std::vector<int>{-1});
  // Step recording makes track 3 the only selected track.
  EXPECT_TRUE(song.IsTrackSelected(3));
  EXPECT_FALSE(song.IsTrackSelected(4));
  EXPECT_TRUE(song.GetTrackRecArm(3));
  // Ctrl+F9 starts step recording as the button does.
  tk::PressKey(w, vcl::VK_F9, vcl::ssCtrl);
  EXPECT_EQ(opened, (std::vector<int>{-1, -1})) << "Ctrl+F9";

  song.SetTrackRecArm(3, false);
  // Once track 3 is disarmed, the next tick disables the button.
  Tick(w);
  EXPECT_FALSE(w->Bu_StepRec->Enabled());
  // AppSetting is global, so the setting is put back for later tests.
  AppSetting->SetNewStepRec(false);
}

TEST_F(EventListEditing, TheInstrumentItemInsertsTheStoredBankAndProgram) {
  // Bank bytes 0xFF and program 5 for track 3. The test expects only a program change to be
  // inserted.
  LiveSequencer().output.SendTrackBankProgram(3, 0xFF | 0xFF << 8 | 5 << 16);
  TFo_Event* w = Open(3);
  // The tick carries the song's insert position into the window.
  SetInsertPosition(LiveSong(), 960);
  Tick(w);
  tk::WhenModal([](vcl::TForm* f) {
    auto* p = dynamic_cast<TFo_Patch*>(f);
    ASSERT_NE(p, nullptr);
    tk::Click(p->Bu_OK);
  });
  // Picks the instrument item in the popup that the Insert button opens next.
  tk::ChooseInNextPopup(w->PT_Ins);
  tk::Click(w->Bu_Insert);
  Tick(w);
  // Program 5 on channel 1, at the insert position, selected.
  ASSERT_EQ(ListedMessages(w), std::vector<uint32_t>{0x05C0});
  EXPECT_EQ(Row(w, 0).Tick, 960);
  EXPECT_EQ(Row(w, 0).Selected, 1);
}

TEST_F(EventListEditing, TrackInitialisationEventsGoToTheCurrentTrackAtTheChosenPosition) {
  LiveSequencer().output.SendTrackBankProgram(3, 0xFF | 0xFF << 8 | 5 << 16);
  Add(3, 0, 60, 0x403C90, 1);
  LiveSong().CommitSongChanges();
  TFo_Event* w = Open(3);
  // Tick 3840 is measure 2, beat 1, which is why the dialog shows measure "2".
  SetInsertPosition(LiveSong(), 3840);
  Tick(w);
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_InsIni*>(f);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->Ed_Pitch->Visible());
    EXPECT_EQ(d->Ed_Meas->Text(), "2");
    for (vcl::TCheckBox* box : d->Mixer) box->SetChecked(false);
    d->Ch_Patch->SetChecked(true);
    d->Ch_RAC->SetChecked(true);
    // Beat 2 of measure 2 is 3840 + 960.
    d->Ed_Beat->SetText("2");
    tk::Click(d->Bu_OK);
  });
  tk::ChooseInNextPopup(w->PT_Ini);
  tk::Click(w->Bu_Insert);
  // The window keeps its own insert position for the new events.
  EXPECT_EQ(w->InsertPos, 3840 + 960);
  Tick(w);
  // The new events are listed after the note: a controller 121 message, then the program change.
  EXPECT_EQ(ListedMessages(w), (std::vector<uint32_t>{0x403C90, 0x79B0, 0x05C0}));
  // Only the two new rows are selected; the note loses its selection.
  EXPECT_EQ(SelectedRows(w), (std::vector<int>{1, 2}));
  EXPECT_EQ(Row(w, 1).Tick, 3840 + 960);
  EXPECT_EQ(GetInsertPosition(LiveSong()), 3840) << "the song's insert position is kept";

  TFo_Event* tempo = Open(0);
  // Nothing is chosen in the tempo window's popup.
  tk::ChooseInNextPopup(nullptr);
  tk::Click(tempo->Bu_Insert);
  // On the tempo track both insert items are disabled.
  EXPECT_FALSE(tempo->PT_Ini->Enabled());
  EXPECT_FALSE(tempo->PT_Ins->Enabled());
}

}  // namespace
}  // namespace tw
