// Editing in the piano roll: hitting notes, the click and drag selection
// rules, moving, copying and lengthening notes, inserting by mouse, the ruler
// with the loop locators, double clicks, step insert from MIDI input (chords,
// the sustain pedal, the pitch wheel, Backspace) and the pop-up commands.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/settings/app_setting.h"
#include "core/song/undo.h"
#include "midiedit/dialogs/select_filter.h"
#include "shell/dialogs/range_dialog.h"
#include "midiedit/event_list/event_edit_dialog.h"
#include "tests/midiedit/piano_roll/piano_roll_case.h"

namespace tw {
namespace {

using test::PianoRollCase;

// Fixture for the edit tests; it adds only a reader for the song position, which the tests keep
// apart from the insert position that GetInsertPosition reports.
class PianoRollEdit : public PianoRollCase {
 protected:
  // Song position, as moved by step insert, by double clicks and by the Q, W, R and Backspace keys
  // below.
  int Position() { return song().GetSongPosition(); }
};

// OpenFine gives one tick a pixel, so the key-60 note at 960 with gate 480 covers x 960..1440. The
// end tick still hits and 1441 misses. The two key-64 notes span 2000..2960 and 2400..3360, so
// both lie under 2600, and the later one must win.
TEST_F(PianoRollEdit, APressHitsTheLatestNoteUnderThePointerUpToItsEnd) {
  Note(3, 960, 60, 480);
  const int early = Note(3, 2000, 64, 960);
  Note(3, 2400, 64, 960);
  TFo_PRoll* roll = OpenFine(3);
  ShowKey(roll, 64);
  Press(roll, X(roll, 1440), Y(roll, 60));
  ASSERT_GE(roll->PressedIndex, 0);
  EXPECT_EQ(song().GetEvent(roll->PressedIndex)->Tick, 960) << "the end tick still hits";
  Release(roll, X(roll, 1440), Y(roll, 60));
  Press(roll, X(roll, 1441), Y(roll, 60));
  EXPECT_EQ(roll->PressedIndex, -1);
  Release(roll, X(roll, 1441), Y(roll, 60));
  Press(roll, X(roll, 2600), Y(roll, 64));
  EXPECT_NE(roll->PressedIndex, early);
  ASSERT_GE(roll->PressedIndex, 0);
  EXPECT_EQ(song().GetEvent(roll->PressedIndex)->Tick, 2400) << "the later of two overlapping notes";
  Release(roll, X(roll, 2600), Y(roll, 64));
}

// The note spans 960..1440, so its halves split at 960+240. A press at +239 is in the first half
// (move) and the info caption shows the start position. A press at +240 is in the second half
// (length) and the caption shows the gate. Release returns the roll to rmIdle.
TEST_F(PianoRollEdit, TheFirstHalfOfANoteMovesItTheSecondHalfChangesItsLength) {
  Note(3, 960, 60, 480);
  TFo_PRoll* roll = OpenFine(3);
  Press(roll, X(roll, 960 + 239), Y(roll, 60));
  EXPECT_EQ(roll->MouseMode, rmMovePressed);
  EXPECT_EQ(roll->La_Info1->Caption(), "0001:02:000");
  Release(roll, X(roll, 960 + 239), Y(roll, 60));
  Press(roll, X(roll, 960 + 240), Y(roll, 60));
  EXPECT_EQ(roll->MouseMode, rmLengthPressed);
  EXPECT_EQ(roll->La_Info1->Caption(), "Dul=480");
  Release(roll, X(roll, 960 + 240), Y(roll, 60));
  EXPECT_EQ(roll->MouseMode, rmIdle);
}

// Each click goes through Press and Release at the same point, so no drag mode starts. The
// sequence walks the plain, Shift and Ctrl rules on two notes of track 3.
TEST_F(PianoRollEdit, ClickingNotesFollowsTheSelectionRules) {
  const int a = Note(3, 0, 60, 480);
  const int b = Note(3, 960, 62, 480);
  TFo_PRoll* roll = OpenFine(3);
  Click(roll, X(roll, 100), Y(roll, 60));
  EXPECT_TRUE(song().IsEventSelected(a)) << "an unselected note becomes the selection";
  Click(roll, X(roll, 1000), Y(roll, 62), vcl::ssShift);
  EXPECT_TRUE(song().IsEventSelected(a));
  EXPECT_TRUE(song().IsEventSelected(b)) << "Shift adds";
  Click(roll, X(roll, 1000), Y(roll, 62), vcl::ssCtrl);
  EXPECT_TRUE(song().IsEventSelected(a));
  EXPECT_FALSE(song().IsEventSelected(b)) << "Ctrl on a selected note deselects it alone";
  Click(roll, X(roll, 1000), Y(roll, 62));
  EXPECT_EQ(SelectedCount(), 1);
  EXPECT_TRUE(song().IsEventSelected(b)) << "a plain click makes it the only selection";
  Click(roll, X(roll, 1000), Y(roll, 62));
  EXPECT_EQ(SelectedCount(), 0) << "a plain click on a selected note deselects every event";
}

// With the default grid, a drag of 200 ticks snaps to no move. A drag of 500 ticks and three keys
// snaps the offset to 480 (960 to 1440, key 60 to 63) and records one event-edit undo step.
TEST_F(PianoRollEdit, MovesSnapTheOffsetToTheGrid) {
  const int a = Note(3, 960, 60, 480);
  TFo_PRoll* roll = OpenFine(3);
  Press(roll, X(roll, 1000), Y(roll, 60));
  Move(roll, X(roll, 1200), Y(roll, 60));
  EXPECT_EQ(roll->MouseMode, rmMove);
  Release(roll, X(roll, 1200), Y(roll, 60));
  EXPECT_EQ(song().GetEvent(a)->Tick, 960) << "less than a grid step moves nothing";

  Press(roll, X(roll, 1000), Y(roll, 60));
  Move(roll, X(roll, 1000 + 500), Y(roll, 63));
  Release(roll, X(roll, 1000 + 500), Y(roll, 63));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0]->Tick, 1440);
  EXPECT_EQ((Notes()[0]->Message >> 8) & 0x7F, 63u);
  EXPECT_EQ(GetLastUndoCode(song()), undo_code::kEventEdit);

  // Without a grid moves are exact.
  vcl::WORD minus = vcl::VK_SUBTRACT;
  // VK_SUBTRACT on the step-length control lowers the grid; the assert pins it to one tick, so the
  // later drag of 7 moves the note from 1440 to exactly 1447.
  roll->SC_OnpuTKeyDown(roll, minus, 0);
  ASSERT_EQ(roll->GridTicks, 1);
  Press(roll, X(roll, 1450), Y(roll, 63));
  Move(roll, X(roll, 1450 + 7), Y(roll, 63));
  Release(roll, X(roll, 1450 + 7), Y(roll, 63));
  EXPECT_EQ(Notes()[0]->Tick, 1447);
}

// Both notes are selected first. A press at 400 lies in the second half of note a (0..480), so the
// drag is a length change. Adding 480 ticks takes every selected gate from 480 to 960, and a
// single undo restores both.
TEST_F(PianoRollEdit, LengthDragsChangeEverySelectedNote) {
  const int a = Note(3, 0, 60, 480);
  const int b = Note(3, 960, 62, 480);
  song().SetEventSelected(a, 1);
  song().SetEventSelected(b, 1);
  TFo_PRoll* roll = OpenFine(3);
  Press(roll, X(roll, 400), Y(roll, 60));
  Move(roll, X(roll, 400 + 480), Y(roll, 60));
  EXPECT_EQ(roll->La_Info1->Caption(), "Dul=960");
  Release(roll, X(roll, 400 + 480), Y(roll, 60));
  for (const EventPack* e : Notes()) EXPECT_EQ(e->Gate, 960);
  UndoRedo(song(), false);
  for (const EventPack* e : Notes()) EXPECT_EQ(e->Gate, 480) << "one undo step";
}

// A Ctrl drag by +480 ticks and +2 keys copies each selected note: (0,60) becomes (480,62) and
// (480,64) becomes (960,66). The copies end up as the only selected notes. DrawnEvents must be
// freed once the drag ends, and one undo removes both copies.
TEST_F(PianoRollEdit, ACtrlDragCopiesTheSelectedNotesAndOneUndoTakesThemBack) {
  const int a = Note(3, 0, 60, 480);
  const int b = Note(3, 480, 64, 480);
  song().SetEventSelected(a, 1);
  song().SetEventSelected(b, 1);
  TFo_PRoll* roll = OpenFine(3);
  Press(roll, X(roll, 100), Y(roll, 60), vcl::ssCtrl);
  Move(roll, X(roll, 100 + 480), Y(roll, 62), vcl::ssCtrl);
  Release(roll, X(roll, 100 + 480), Y(roll, 62), vcl::ssCtrl);
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  std::vector<std::pair<int, int>> copies;
  for (const EventPack* e : notes) {
    if (e->Selected) copies.emplace_back(e->Tick, static_cast<int>((e->Message >> 8) & 0x7F));
  }
  EXPECT_EQ(copies, (std::vector<std::pair<int, int>>{{480, 62}, {960, 66}}));
  EXPECT_EQ(roll->DrawnEvents, nullptr);
  UndoRedo(song(), false);
  EXPECT_EQ(Notes().size(), 2u);
}

// Open(-1) shows the selected tracks 3 and 4. Setting the button down and calling its handler
// enters insert mode. A click at 1000 snaps down to the grid point 960 and writes one note to each
// shown track.
TEST_F(PianoRollEdit, InsertByMousePutsANoteOnEveryShownMusicTrack) {
  song().SelectTrack(3, true);
  song().SelectTrack(4, true);
  TFo_PRoll* roll = OpenFine(-1);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  Click(roll, X(roll, 1000), Y(roll, 60));
  auto notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  for (const EventPack* e : notes) {
    EXPECT_EQ(e->Tick, 960) << "at the grid point";
    EXPECT_EQ(e->Gate, 480) << "step length x duration percent";
    EXPECT_EQ(e->Selected, 1);
    EXPECT_EQ(e->Message & 0x0F, static_cast<uint32_t>(e->Track - 2)) << "the track's own channel";
    EXPECT_EQ(e->Message >> 24, 100u) << "note-off velocity = insert velocity";
  }
  // A move turns to the grid cell's length; a zero length inserts nothing.
  Press(roll, X(roll, 2000), Y(roll, 62));
  // A drag from 2000 (grid 1920) to 2500 ends inside the next grid cell, so the inserted note
  // reaches 2880: a gate of 960. The later drag from 4000 back to 3000 has no positive length and
  // inserts nothing.
  Move(roll, X(roll, 2000 + 500), Y(roll, 62));
  Release(roll, X(roll, 2000 + 500), Y(roll, 62));
  notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[2]->Gate, 960);
  Press(roll, X(roll, 4000), Y(roll, 62));
  Move(roll, X(roll, 3000), Y(roll, 62));
  Release(roll, X(roll, 3000), Y(roll, 62));
  EXPECT_EQ(Notes().size(), 4u);
}

// The main window's all-tracks command shows every slot: a click or a played
// key writes a note to each shown slot that holds a track and makes none.
TEST_F(PianoRollEdit, AnAllTracksRollWritesOnlyToShownSlotsThatHoldATrack) {
  // Open(-2) shows every slot, and no single edit track is chosen. The track list is taken first
  // so the test can prove that inserting creates no track in the empty slots.
  const std::vector<int> tracks = Tracks();
  TFo_PRoll* roll = OpenFine(-2);
  ASSERT_EQ(roll->ShownCount, kTrackSlots);
  ASSERT_EQ(roll->EditTrack, -1);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  const int undo = GetUndoCount(song());
  Click(roll, X(roll, 1000), Y(roll, 60));
  EXPECT_EQ(NotesPerTrack(), (std::map<int, int>{{3, 1}, {4, 1}}));
  EXPECT_EQ(Tracks(), tracks) << "no track made";
  EXPECT_EQ(GetUndoCount(song()), undo + 1);
  // Step insert from MIDI input.
  roll->MidiInMessage(0x90 | 64 << 8 | 90 << 16);
  roll->MidiInMessage(0x80 | 64 << 8);
  EXPECT_EQ(NotesPerTrack(), (std::map<int, int>{{3, 2}, {4, 2}}));
  EXPECT_EQ(Tracks(), tracks);
  UndoRedo(song(), false);
  EXPECT_TRUE(Notes().empty()) << "one undo takes every inserted note back";
  // A named edit track takes the note, and is made when it holds no track.
  roll->Bu_Tr->SetDown(true);
  roll->Bu_TrClick(roll);
  // Y of slot 10 in the track list: rows 14 pixels high, counted from TrackListTop with one extra
  // row above the first slot, plus 7 for the middle of the row. A click at x 5 makes slot 10 the
  // edit track, which creates it on the next insert.
  const int row = roll->ToolbarHeight() + 14 * (10 - roll->TrackListTop + 1) + 7;
  Click(roll, 5, row);
  ASSERT_EQ(roll->EditTrack, 10);
  Click(roll, X(roll, 2000), Y(roll, 60));
  EXPECT_EQ(NotesPerTrack(), (std::map<int, int>{{10, 1}}));
  EXPECT_TRUE(song().TrackExists(10));
}

// Only slots 20 and 21 are selected and neither holds a track, so both the click and the MIDI note
// find no target. The undo count must stay the same, because an empty edit records no step.
TEST_F(PianoRollEdit, ARollOfSlotsWithoutTracksWritesNothing) {
  song().SelectTrack(20, true);
  song().SelectTrack(21, true);
  const std::vector<int> tracks = Tracks();
  TFo_PRoll* roll = OpenFine(-1);
  ASSERT_EQ(roll->ShownCount, 2);
  ASSERT_EQ(roll->EditTrack, -1);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  const int undo = GetUndoCount(song());
  Click(roll, X(roll, 1000), Y(roll, 60));
  roll->MidiInMessage(0x90 | 64 << 8 | 90 << 16);
  roll->MidiInMessage(0x80 | 64 << 8);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(Tracks(), tracks);
  EXPECT_EQ(GetUndoCount(song()), undo) << "no undo step for nothing";
}

// Slot 0 is a conductor track: insert mode is on, yet a click writes no note.
TEST_F(PianoRollEdit, NoNotesOnTheConductorTracks) {
  TFo_PRoll* roll = OpenFine(0);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  Click(roll, X(roll, 1000), Y(roll, 60));
  EXPECT_TRUE(Notes().empty());
}

// Track 4's key-61 note is not on the edit track, so no range selection on track 3 may take it.
// ShowKey(70) keeps keys 60..71 on screen.
TEST_F(PianoRollEdit, RangeDragsSelectByKeyByTimeAndByBoth) {
  Note(3, 0, 60, 480);
  Note(3, 960, 62, 480);
  Note(3, 1920, 70, 480);
  Note(4, 0, 61, 480);
  TFo_PRoll* roll = OpenFine(3);
  ShowKey(roll, 70);
  // The keyboard column: keys 60..62 of the edit track.
  Press(roll, roll->NoteLeft - 5, Y(roll, 62));
  // A drag in the keyboard column (left of NoteLeft) from key 62 to 60 selects the track-3 notes
  // in that key range: the ones at keys 60 and 62.
  Move(roll, roll->NoteLeft - 5, Y(roll, 60));
  Release(roll, roll->NoteLeft - 5, Y(roll, 60));
  EXPECT_EQ(SelectedCount(), 2);
  // A rectangle around the second and third note with Shift narrows; it
  // starts where it was pressed, wherever the insert position was.
  SetInsertPosition(song(), 3000);
  // The timer lets the roll pick up the insert position of 3000. The Shift rectangle that follows
  // must still start at the press, and SelStart must be 480 rather than 3000.
  roll->Ti_CheckTimer(roll);
  // The rectangle covers ticks 480..2500 and keys 61..71, so it holds the second and third notes.
  // Shift keeps only what was already selected, leaving the second.
  Press(roll, X(roll, 900), Y(roll, 71), vcl::ssShift);
  Move(roll, X(roll, 2500), Y(roll, 61), vcl::ssShift);
  EXPECT_EQ(roll->SelStart, 480) << "the grid point left of the press";
  Release(roll, X(roll, 2500), Y(roll, 61), vcl::ssShift);
  EXPECT_EQ(SelectedCount(), 1) << "only the second stays";
  // The ruler: every event in the time range, a new selection.
  Press(roll, X(roll, 100), roll->ToolbarHeight() + 5);
  Move(roll, X(roll, 2000), roll->ToolbarHeight() + 5);
  Release(roll, X(roll, 2000), roll->ToolbarHeight() + 5);
  EXPECT_EQ(SelectedCount(), 2) << "0 <= tick < 1920 on track 3";
  EXPECT_EQ(GetInsertPosition(song()), 0);
}

// AppSetting is global, so LoopSelect is switched back off at the end to keep the other tests
// unaffected.
TEST_F(PianoRollEdit, TheRulerSetsTheLoopLocatorsWithLoopSelect) {
  AppSetting->SetLoopSelect(true);
  TFo_PRoll* roll = Open(3);
  roll->Bu_DetailClick(roll);
  roll->Bu_DetailClick(roll);
  const int y = roll->ToolbarHeight() + 5;
  // A ruler drag from 3840 to 11520 with LoopSelect on writes locators 11 and 12. A later click
  // without a drag sets both back to 0.
  Press(roll, X(roll, 3840), y);
  Move(roll, X(roll, 11520), y);
  Release(roll, X(roll, 11520), y);
  EXPECT_EQ(seq().transport.GetLocator(11), 3840);
  EXPECT_EQ(seq().transport.GetLocator(12), 11520);
  Click(roll, X(roll, 3840), y);
  EXPECT_EQ(seq().transport.GetLocator(11), 0);
  EXPECT_EQ(seq().transport.GetLocator(12), 0);
  AppSetting->SetLoopSelect(false);
}

// The pop-up opens in the middle of a ruler drag over 10..900. The drag is finished first, which
// selects the note at 0 and leaves MouseMode idle. The edit target becomes 2, the same target the
// command requests below carry.
TEST_F(PianoRollEdit, ThePopUpMenuFirstCompletesARubberBand) {
  Note(3, 0, 60, 480);
  TFo_PRoll* roll = OpenFine(3);
  Press(roll, X(roll, 10), roll->ToolbarHeight() + 5);
  Move(roll, X(roll, 900), roll->ToolbarHeight() + 5);
  roll->Po_EventPopup(roll);
  EXPECT_EQ(roll->MouseMode, rmIdle);
  EXPECT_EQ(SelectedCount(), 1);
  EXPECT_EQ(song().GetMidiEditTarget(), 2);
}

// A single click on an empty spot sets the insert position to the grid point left of it (2000
// snaps to 1920). The double click then moves the song position there. The press that comes with a
// double click is swallowed and only resets the mode.
TEST_F(PianoRollEdit, ADoubleClickOnAnEmptySpotLocatesThere) {
  TFo_PRoll* roll = OpenFine(3);
  Click(roll, X(roll, 2000), Y(roll, 60));
  EXPECT_EQ(GetInsertPosition(song()), 1920);
  roll->FormDblClick(roll);
  EXPECT_EQ(Position(), 1920);
  EXPECT_EQ(roll->MouseMode, rmDoubleClick);
  Press(roll, X(roll, 3000), Y(roll, 60));
  EXPECT_EQ(roll->MouseMode, rmIdle) << "the press of the double click is ignored";
}

// With MidiForward set and the roll's handle as forward window, the main window's MidiIn passes
// input to the roll. ProcessEvents delivers it.
TEST_F(PianoRollEdit, StepInsertTakesChordsFromMidiInput) {
  TFo_PRoll* roll = Open(3);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  AppStatus->MidiForward = true;
  AppStatus->MidiForwardWindow = reinterpret_cast<WindowHandle>(roll->Handle());
  // Through the main window, as MIDI input reaches it.
  for (int key : {60, 64, 67}) m->MidiIn(0, 0x90 | key << 8 | 90 << 16);
  vcl::testkit::ProcessEvents();
  auto notes = Notes();
  ASSERT_EQ(notes.size(), 3u);
  for (const EventPack* e : notes) {
    EXPECT_EQ(e->Tick, 0);
    EXPECT_EQ(e->Gate, 480);
    EXPECT_EQ(e->Message & 0x0F, 1u) << "the track's channel";
  }
  EXPECT_EQ(Position(), 480) << "advanced once for the chord";
  for (int key : {60, 64, 67}) roll->MidiInMessage(0x80 | key << 8);
  EXPECT_EQ(roll->HeldCount, 0);
  roll->MidiInMessage(0x90 | 62 << 8 | 80 << 16);
  // A note-on with velocity 0 is taken as a note-off. The single note lands at 480, the position
  // goes on to 960, and HeldCount returns to 0.
  roll->MidiInMessage(0x90 | 62 << 8);  // velocity 0: a note-off
  notes = Notes();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes.back()->Tick, 480);
  EXPECT_EQ(Position(), 960);
  EXPECT_EQ(roll->HeldCount, 0);
  // Seventeen held keys: the last is ignored.
  for (int key = 30; key < 47; ++key) roll->MidiInMessage(0x90 | key << 8 | 64 << 16);
  EXPECT_EQ(Notes().size(), 4u + 16u);
  // The forward settings are global and are cleared again for the tests that follow.
  AppStatus->MidiForward = false;
  AppStatus->MidiForwardWindow = 0;
}

// After one entered note, the position is 480 and that note is selected.
TEST_F(PianoRollEdit, PedalAndWheelActAsSpaceAndArrowsOncePerPress) {
  TFo_PRoll* roll = Open(3);
  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  roll->MidiInMessage(0x90 | 60 << 8 | 100 << 16);
  roll->MidiInMessage(0x80 | 60 << 8);
  roll->Ti_CheckTimer(roll);
  ASSERT_EQ(Position(), 480);
  // Sustain pedal down (CC 64, value 127) acts as Space: it lengthens the selected note by one
  // step (480 to 960) and advances the position. A repeat while the pedal is held does nothing
  // until a value of 0 releases it. With nothing selected, a new press does nothing.
  roll->MidiInMessage(0xB0 | 64 << 8 | 127 << 16);
  EXPECT_EQ(Notes()[0]->Gate, 960) << "the entered note lengthened by a step";
  EXPECT_EQ(Position(), 960);
  roll->MidiInMessage(0xB0 | 64 << 8 | 127 << 16);
  EXPECT_EQ(Position(), 960) << "still held: no second press";
  roll->MidiInMessage(0xB0 | 64 << 8 | 0 << 16);
  song().ClearEventSelection();
  roll->MidiInMessage(0xB0 | 64 << 8 | 127 << 16);
  EXPECT_EQ(Position(), 960) << "nothing selected: nothing happens";

  // Pitch bend at the top (both data bytes 0x7F) acts once as Right: one step, 960 to 1440.
  // Repeats at the top, and a value above centre (MSB 0x50), do not count again. Centre (MSB 0x40)
  // re-arms the wheel, and the bottom then acts as Left, back to 960.
  roll->MidiInMessage(0xE0 | 0x7F << 8 | 0x7F << 16);
  EXPECT_EQ(Position(), 1440) << "wheel up: Right";
  roll->MidiInMessage(0xE0 | 0x7F << 8 | 0x7F << 16);
  roll->MidiInMessage(0xE0 | 0 << 8 | 0x50 << 16);
  EXPECT_EQ(Position(), 1440) << "held beyond the bounds counts once";
  roll->MidiInMessage(0xE0 | 0 << 8 | 0x40 << 16);
  roll->MidiInMessage(0xE0 | 0 << 8 | 0 << 16);
  EXPECT_EQ(Position(), 960) << "wheel down: Left, one grid step back";
}

TEST_F(PianoRollEdit, KeysInStepModeAndOutside) {
  Note(3, 0, 60, 480);
  TFo_PRoll* roll = Open(3);
  // The key handlers take the key code by reference, so it is copied fresh before KeyUp as well.
  auto key = [&](vcl::WORD k) {
    vcl::WORD w = k;
    roll->FormKeyDown(roll, w, 0);
    w = k;
    roll->FormKeyUp(roll, w, 0);
  };
  // Outside step mode, the arrows scroll the time bar by one position, a measure. W moves the song
  // position to the next measure start (3840), and Q from a measure start goes back to the
  // previous one.
  key(vcl::VK_RIGHT);
  EXPECT_EQ(roll->Sc_Time->Position(), 1) << "outside step mode: a measure";
  key(vcl::VK_LEFT);
  EXPECT_EQ(roll->Sc_Time->Position(), 0);
  key('W');
  EXPECT_EQ(Position(), 3840);
  key('Q');
  EXPECT_EQ(Position(), 0) << "on a measure start: the previous measure";

  roll->Bu_Insert->SetDown(true);
  roll->Bu_InsertClick(roll);
  // In step mode, Backspace at position 0 has no step before it, so it only clears the selection.
  // After R enters a rest of 480, Backspace steps back to 0 and deletes the note found there.
  key(vcl::VK_BACK);
  EXPECT_EQ(Notes().size(), 1u) << "Backspace at the start only clears the selection";
  key('R');
  EXPECT_EQ(Position(), 480) << "a rest";
  key(vcl::VK_BACK);
  EXPECT_EQ(Position(), 0);
  EXPECT_TRUE(Notes().empty()) << "the note at the step before is deleted";
  // Numpad + raises the insert velocity by one (100 to 101). Numpad / lowers the duration percent
  // by one (to 99).
  key(vcl::VK_ADD);
  EXPECT_EQ(roll->Sc_Vel->Position(), 101);
  key(vcl::VK_DIVIDE);
  EXPECT_EQ(roll->Sc_Duration->Position(), 99);
}

TEST_F(PianoRollEdit, CommandsActOnTheSelectionAndOpenTheirDialogs) {
  std::vector<int> targets;
  // Stub factories stand in for the quantize and note-change dialogs. They record each request's
  // target and open nothing, so no modal form appears.
  for (WindowKind kind : {WindowKind::QuantizeDialog, WindowKind::NoteChangeDialog}) {
    h->windows.Register(kind, [&targets](const WindowRequest& r) -> vcl::TForm* {
      targets.push_back(r.target);
      return nullptr;
    });
  }
  const int a = Note(3, 0, 60, 480);
  TFo_PRoll* roll = Open(3);
  song().SetEventSelected(a, 1);
  roll->PE_QuantizeClick(roll);
  roll->PE_NoteCClick(roll);
  EXPECT_EQ(targets, (std::vector<int>{2, 2}));
  // Activating the roll comes before the clipboard commands. Delete removes the selected note, and
  // undo and redo bring it back and take it away again.
  roll->FormActivate(roll);
  roll->PE_CopyClick(roll);
  roll->PE_DelClick(roll);
  EXPECT_TRUE(Notes().empty());
  roll->PE_UndoClick(roll);
  EXPECT_EQ(Notes().size(), 1u);
  roll->PE_RedoClick(roll);
  EXPECT_TRUE(Notes().empty());
  // The timer refreshes the menu state, so after the edits the Undo item must be enabled.
  roll->Ti_CheckTimer(roll);
  EXPECT_TRUE(roll->PE_Undo->Enabled());
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Fixture for the tests that answer modal dialogs through WhenModal; the roll set-up is the same
// as for the edit tests.
class PianoRollDialogs : public test::PianoRollCase {};

// Event a+1 is selected beforehand. The plain click on note a, which is unselected, makes a the
// only selection. The double click must then open the event dialog on a with the value field
// focused, and OK must change nothing.
TEST_F(PianoRollDialogs, ADoubleClickOnANoteEditsItInTheEventDialog) {
  const int a = Note(3, 0, 60, 480);
  Note(3, 960, 62, 480);
  TFo_PRoll* roll = OpenFine(3);
  song().SetEventSelected(a + 1, 1);
  Click(roll, X(roll, 100), Y(roll, 60));
  bool shown = false;
  vcl::testkit::WhenModal([&](vcl::TForm* f) {
    auto* dialog = dynamic_cast<TFo_EEdit*>(f);
    if (dialog == nullptr) {
      ADD_FAILURE() << "another modal form: " << f->Caption();
      f->Close();
      return;
    }
    shown = true;
    EXPECT_EQ(dialog->EventIndex, a);
    EXPECT_EQ(dialog->FocusField, eefValue);
    vcl::testkit::Click(dialog->Bu_OK);
  });
  roll->FormDblClick(roll);
  EXPECT_TRUE(shown);
  EXPECT_EQ(roll->MouseMode, rmDoubleClick);
  EXPECT_EQ(SelectedCount(), 1);
  EXPECT_TRUE(song().IsEventSelected(a)) << "the edited note is the selection";
  EXPECT_EQ(song().GetEvent(a)->Tick, 0);
  EXPECT_EQ(Notes().size(), 2u);
}

// The song may change while the event dialog is up (a recording merged by
// the main window's timer): OK stores onto the note the double click opened
// it on, found again, or nothing with a message when the note has gone. The
// score edits through the same double click.
TEST_F(PianoRollDialogs, TheEventDialogStoresOntoTheNoteItWasOpenedOn) {
  // Each case changes the song while the dialog is up, in meanwhile, and says whether OK should
  // still store its edit.
  struct Case {
    const char* what;
    std::function<void(Song&)> meanwhile;
    bool stored;
  };
  const Case cases[] = {
      {"nothing changed", [](Song&) {}, true},
      {"a note put before it", [](Song& s) { s.InsertEvent(4, 0, 240, 240, 0x204891, 0, true); }, true},
      {"it was deleted", [](Song& s) { s.DeleteEventsIf([](const EventPack& e) { return e.Track == 3; }); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every event is cleared before each case, so each one starts from a single note at tick 0 on
    // track 3.
    song().DeleteEventsIf([](const EventPack&) { return true; });
    Note(3, 0, 60, 480);
    TFo_PRoll* roll = OpenFine(3);
    Click(roll, X(roll, 100), Y(roll, 60));
    std::vector<EventPack> before;
    // Message boxes from earlier are drained first, so the count taken after OK belongs to this
    // case alone.
    vcl::testkit::TakeMessageBoxes();
    vcl::testkit::WhenModal([&](vcl::TForm* f) {
      auto* dialog = dynamic_cast<TFo_EEdit*>(f);
      ASSERT_NE(dialog, nullptr);
      c.meanwhile(song());
      Commit(3);
      // The snapshot is taken after the change made in meanwhile. After OK, every event other than
      // the edited one must match it at the same index.
      for (int i = 0; i < song().GetEventCount(); ++i) before.push_back(*song().GetEvent(i));
      dialog->Ed_NoteOnVel->SetText("90");
      vcl::testkit::Click(dialog->Bu_OK);
    });
    roll->FormDblClick(roll);
    ASSERT_EQ(song().GetEventCount(), static_cast<int>(before.size())) << "nothing duplicated";
    int edited = 0;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack& e = *song().GetEvent(i);
      // The edited note is recognised as a track-3 event whose note-on velocity is 90, the value
      // typed into the dialog.
      if (e.Track == 3 && ((e.Message >> 16) & 0x7F) == 90) {
        ++edited;
        continue;
      }
      EXPECT_EQ(e.Track, before[i].Track) << i;
      EXPECT_EQ(e.Tick, before[i].Tick) << i;
      EXPECT_EQ(e.Message, before[i].Message) << i;
    }
    EXPECT_EQ(edited, c.stored ? 1 : 0);
    EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), c.stored ? 0u : 1u);
    // Each case opens its own roll, so the previous one is closed and its close is processed.
    roll->Close();
    vcl::testkit::ProcessEvents();
  }
}

// The note on the hidden track 4 starts selected. Select-by-filter makes a new selection over the
// shown track 3 only, so that note must lose its selection.
TEST_F(PianoRollDialogs, SelectByFilterWorksOnTheShownTracks) {
  const int shown = Note(3, 0, 60, 480);
  const int hidden = Note(4, 0, 62, 480);
  song().SetEventSelected(hidden, 1);
  TFo_PRoll* roll = Open(3);
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* dialog = dynamic_cast<TFo_SeFilter*>(f);
    if (dialog == nullptr) {
      ADD_FAILURE() << "another modal form: " << f->Caption();
      f->Close();
      return;
    }
    vcl::testkit::Click(dialog->Bu_OK);
  });
  // The command is passed through the form's Tag. The timer runs it and resets Tag to 0.
  roll->SetTag(cmdSelectByFilter);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->Tag(), 0);
  EXPECT_TRUE(song().IsEventSelected(shown));
  EXPECT_FALSE(song().IsEventSelected(hidden)) << "a new selection leaves out the hidden track";
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Fixture for the tests that check the requests and range dialogs the roll opens.
class PianoRollRequests : public test::PianoRollCase {};

// A stub factory records each create-control request. The first request, with the ruler range
// 960..1920 set, carries no preset (-1). The next two carry the controller number 11 and
// kKindPitchBend, taken from the velocity lane's view combo.
TEST_F(PianoRollRequests, CreateControlGetsTheRangeAndTheLanesKind) {
  std::vector<WindowRequest> requests;
  h->windows.Register(WindowKind::CreateControlDialog, [&requests](const WindowRequest& r) -> vcl::TForm* {
    requests.push_back(r);
    return nullptr;
  });
  TFo_PRoll* roll = OpenFine(3);
  // The current track is set to 3, whose channel 1 comes back as the request's slot.
  seq().recorder.SetCurrentTrack(song(), 3);
  roll->SelStart = 960;
  roll->SelEnd = 1920;
  roll->MouseMode = rmRuler;
  roll->PE_CreateCClick(roll);
  roll->Bu_Vel->SetDown(true);
  roll->Bu_VelClick(roll);
  roll->Co_View->SetItemIndex(lvFirstController + 11);
  roll->PE_CreateCClick(roll);
  roll->Co_View->SetItemIndex(lvPitchBend);
  roll->PE_CreateCClick(roll);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].track, 3);
  EXPECT_EQ(requests[0].slot, 1) << "the track's channel";
  EXPECT_EQ(requests[0].target, 2);
  EXPECT_EQ(requests[0].position, 960);
  EXPECT_EQ(requests[0].endPosition, 1920);
  EXPECT_EQ(requests[0].preset, -1);
  EXPECT_EQ(requests[1].preset, 11);
  EXPECT_EQ(requests[2].preset, kKindPitchBend);
}

// Measures 2 to 3 in the range dialog become ticks 3840..7680. Only the note at 3840 falls inside,
// so the one at 0 stays unselected, and the insert position moves to the range start.
TEST_F(PianoRollRequests, TheRangeDialogAddsItsRangeToTheSelection) {
  Note(3, 0, 60, 480);
  const int inside = Note(3, 3840, 62, 480);
  TFo_PRoll* roll = Open(3);
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* dialog = dynamic_cast<TFo_Sel*>(f);
    if (dialog == nullptr) {
      ADD_FAILURE() << "another modal form: " << f->Caption();
      f->Close();
      return;
    }
    dialog->MBT[0][TFo_Sel::kMeasure].edit->SetText("2");
    dialog->MBT[1][TFo_Sel::kMeasure].edit->SetText("3");
    vcl::testkit::Click(dialog->Bu_OK);
  });
  roll->Bu_SetInsLClick(roll);
  EXPECT_EQ(roll->SelStart, 3840);
  EXPECT_EQ(roll->SelEnd, 7680);
  EXPECT_EQ(SelectedCount(), 1);
  EXPECT_TRUE(song().IsEventSelected(inside));
  EXPECT_EQ(GetInsertPosition(song()), 3840);
  EXPECT_EQ(roll->La_SelL->Caption(), "0002:01:000");
  EXPECT_EQ(roll->La_SelR->Caption(), "0003:01:000");
}

}  // namespace
}  // namespace tw
