// The piano roll window: the tracks it opens with, its caption and Window
// menu entry, zoom and row height, the note bars in the picture, the lists of
// shown and visible events, the first paint's centring on the notes, the
// wheel, the lane's room, the poll and following the song position.

#include <gtest/gtest.h>

#include <string>

#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/playback/engine_state.h"
#include "core/playback/transport.h"
#include "core/settings/app_setting.h"
#include "core/settings/sequencer_options.h"
#include "core/texts/ui_text.h"
#include "shell/main/main_window.h"
#include "tests/midiedit/piano_roll/piano_roll_case.h"

namespace tw {
namespace {

using test::PianoRollCase;

// Adds nothing to the shared piano roll case.
class PianoRollWindow : public PianoRollCase {};

TEST_F(PianoRollWindow, OpensWithTheTrackSetAndNamesItself) {
  song().SelectTrack(3, true);
  // With one selected track, Open(-1) takes that track as its edit track.
  TFo_PRoll* one = Open(-1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->EditTrack, 3) << "one selected track becomes the edit track";
  EXPECT_EQ(one->ShownCount, 1);
  // The caption numbers a slot two lower: slot 3 shows as 1, and slot 5 below shows as 3.
  EXPECT_EQ(one->Caption(), GetUIText(0x40220F00) + GetUITextArg(0x40150F05, "1"));

  song().SelectTrack(4, true);
  TFo_PRoll* two = Open(-1);
  EXPECT_EQ(two->EditTrack, -1);
  // Two shown tracks give a caption with their count in place of a track, and Ed_Track reads All.
  EXPECT_EQ(two->Caption(), GetUIText(0x40220F00) + "2" + GetUIText(0x40150F01) + GetUIText(0x40150F0B));
  EXPECT_EQ(two->Ed_Track->Text(), "All");

  // Open(5) shows slot 5 alone, although tracks 3 and 4 are selected.
  TFo_PRoll* five = Open(5);
  EXPECT_EQ(five->EditTrack, 5);
  EXPECT_EQ(five->ShownCount, 1);
  EXPECT_EQ(five->ShownTracks[5], 1);
  EXPECT_EQ(five->ShownTracks[3], 0);
  EXPECT_EQ(five->Caption(), GetUIText(0x40220F00) + GetUITextArg(0x40150F05, "3"));
  EXPECT_EQ(AppStatus->EditorTrackSet, -1) << "the window takes the set and resets it";

  TFo_PRoll* all = Open(-2);
  EXPECT_EQ(all->ShownCount, kTrackSlots);
  EXPECT_EQ(AppStatus->EditorTrackSet, -1);

  // Each window has its entry in the Window menu, captioned like the window.
  ASSERT_NE(five->MenuItem, nullptr);
  EXPECT_EQ(five->MenuItem->Caption(), five->Caption());
  EXPECT_GE(WindowMenu->IndexOf(five->MenuItem), 0);
  // The rolls opened with one, two, five and all make four open windows.
  EXPECT_EQ(h->windows.OpenWindows(WindowKind::PianoRoll).size(), 4u);
}

TEST_F(PianoRollWindow, TheMainWindowsCommandOpensOneRollPerSelectedTrack) {
  // realCommands is set so the click on MWD_PianoRoll goes through the main window's command.
  m->realCommands = true;
  song().SelectTrack(3, true);
  song().SelectTrack(4, true);
  m->MWD_PianoRoll->Click();
  vcl::testkit::ProcessEvents();
  const auto rolls = h->windows.OpenWindows(WindowKind::PianoRoll);
  ASSERT_EQ(rolls.size(), 2u);
  // The rolls come in the order of the selected tracks, each with its own track as edit track.
  EXPECT_EQ(dynamic_cast<TFo_PRoll*>(rolls[0])->EditTrack, 3);
  EXPECT_EQ(dynamic_cast<TFo_PRoll*>(rolls[1])->EditTrack, 4);
}

TEST_F(PianoRollWindow, ClosingTakesTheMenuEntryAway) {
  TFo_PRoll* roll = Open(3);
  vcl::TMenuItem* item = roll->MenuItem;
  // The entry count is taken before closing, so the check below can show a drop of exactly one.
  const int entries = WindowMenu->Count();
  ASSERT_GE(WindowMenu->IndexOf(item), 0);
  roll->Close();
  // The close finishes through the event loop, which runs until no roll is left open.
  vcl::testkit::RunUntil([&] { return h->windows.OpenWindows(WindowKind::PianoRoll).empty(); });
  EXPECT_EQ(WindowMenu->Count(), entries - 1);
}

TEST_F(PianoRollWindow, ZoomAndRowHeightStopAtTheirEnds) {
  TFo_PRoll* roll = Open(3);
  // Each roll opens at 15 ticks a pixel.
  EXPECT_EQ(roll->TicksPerPixel[static_cast<size_t>(roll->ZoomIndex)], 15);
  // Bu_Rough steps toward finer zoom: two clicks go from 15 to 5.
  vcl::testkit::Click(roll->Bu_Rough);
  vcl::testkit::Click(roll->Bu_Rough);
  EXPECT_EQ(roll->TicksPerPixel[static_cast<size_t>(roll->ZoomIndex)], 5);
  vcl::testkit::Click(roll->Bu_Rough);
  EXPECT_EQ(roll->TicksPerPixel[static_cast<size_t>(roll->ZoomIndex)], 5) << "5 ticks a pixel is the finest";
  // Bu_Detail steps the other way. Five clicks from 5 reach 120, and a sixth leaves ZoomIndex at
  // 0, the entry that holds 120.
  for (int i = 0; i < 5; ++i) roll->Bu_DetailClick(roll);
  EXPECT_EQ(roll->TicksPerPixel[static_cast<size_t>(roll->ZoomIndex)], 120);
  roll->Bu_DetailClick(roll);
  EXPECT_EQ(roll->ZoomIndex, 0);
  // Nine clicks each way reach the row height's ends: 16 on the rough side and 2 on the fine side.
  for (int i = 0; i < 9; ++i) roll->Bu_TRoughClick(roll);
  EXPECT_EQ(roll->RowHeight(), 16);
  for (int i = 0; i < 9; ++i) roll->Bu_TDetailClick(roll);
  EXPECT_EQ(roll->RowHeight(), 2);
}

TEST_F(PianoRollWindow, NotesAreDrawnAtLeastTwoPixelsWideAndClippedAtTheKeyboard) {
  // At 15 ticks a pixel, 10 ticks is less than one pixel.
  Note(3, 1920, 60, 10);    // shorter than two pixels at 15 ticks a pixel
  // A note four measures long; ViewStart below shows 3840 ticks to a measure.
  Note(3, 0, 62, 3840);     // starts before the view once it scrolls
  TFo_PRoll* roll = Open(3);
  ShowKey(roll, 62);
  roll->FormPaint(roll, 0);
  vcl::TBitmap& b = *roll->BackBuffer;
  const int h = roll->RowHeight();
  // The middle of key 60's row: 127 - 60 rows down less the scroll position, times the row height,
  // plus 18 and half a row.
  const int y60 = (127 - 60 - roll->Sc_Key->Position()) * h + 18 + h / 2;
  const int x = roll->TickX(1920);
  const vcl::TColor border = vcl::ColorToRGB(TrackColor(3));
  auto rgb = [&](int px, int py) { return vcl::ColorToRGB(b.Canvas()->Pixels(px, py)); };
  EXPECT_EQ(rgb(x, y60), border) << "the bar's left edge";
  const vcl::TColor white = vcl::ColorToRGB(vcl::clWhite);
  // x + 1 is still inside the bar and x + 2 is background, so the bar is two pixels wide.
  EXPECT_NE(rgb(x + 1, y60), white) << "two pixels wide";
  EXPECT_EQ(rgb(x + 2, y60), white);

  // Scrolled one measure on: the long note began before the view and is
  // drawn from the keyboard's edge.
  roll->Sc_Time->SetPosition(1);
  EXPECT_EQ(roll->ViewStart, 3840);
  // A note from 1000 to 4000 is added after the scroll. The poll must take it up, and it is still
  // sounding at the view's start, 3840.
  Note(3, 1000, 62, 3000);
  roll->Ti_CheckTimer(roll);
  bool found = false;
  for (int i = 0; i < roll->VisibleEvents.Count(); ++i) {
    const EventPack* e = song().GetEvent(roll->VisibleEvents.Get(i));
    found = found || (e->Tick == 1000 && e->Gate == 3000);
  }
  EXPECT_TRUE(found) << "a note still sounding at the view's start is visible";
  const int y62 = (127 - 62 - roll->Sc_Key->Position()) * h + 18 + h / 2;
  // On key 62's row the first pixel right of the keyboard has the border colour, so a note that
  // began before the view is drawn from there.
  EXPECT_EQ(rgb(roll->NoteLeft, y62), border) << "clipped at the keyboard";
}

TEST_F(PianoRollWindow, ScrollingRightResumesTheScanAndLeftStartsOver) {
  AppSetting->SetPaintControl(false);
  // Twelve notes, one at the start of each measure.
  for (int m = 0; m < 12; ++m) Note(3, m * 3840, 60, 480);
  TFo_PRoll* roll = Open(3);
  // The scan for position 4 stops at the note of measure 4, tick 4 x 3840 = 15360.
  roll->Sc_Time->SetPosition(4);
  const int index = roll->ScanIndex;
  EXPECT_EQ(song().GetEvent(roll->ShownEvents.Get(index))->Tick, 4 * 3840);
  // A move right by two measures carries on from the stored index and passes exactly two notes.
  roll->Sc_Time->SetPosition(6);
  EXPECT_EQ(roll->ScanIndex, index + 2) << "resumed from the earlier scan";
  roll->Sc_Time->SetPosition(1);
  EXPECT_EQ(roll->ScanIndex, 1) << "started over from the first shown event";
  EXPECT_EQ(song().GetEvent(roll->VisibleEvents.Get(0))->Tick, 3840);
}

TEST_F(PianoRollWindow, FirstPaintCentresTheKeysOnTheNotes) {
  // Notes on keys 60 and 72.
  Note(3, 0, 60, 480);
  Note(3, 480, 72, 480);
  TFo_PRoll* roll = Open(3);
  const int rows = roll->Sc_Key->PageSize();
  ASSERT_GT(rows, 0);
  // Worked: with 20 rows the expected position is (127 - 20) x 62 / 127 = 6634 / 127, which is 52
  // in integer division.
  EXPECT_EQ(roll->Sc_Key->Position(), (127 - rows) * 62 / 127);
  if (rows == 20) {
    EXPECT_EQ(roll->Sc_Key->Position(), 52);
  }
  // Sc_Key's Tag is back at 0 after the first paint.
  EXPECT_EQ(roll->Sc_Key->Tag(), 0);
}

TEST_F(PianoRollWindow, WheelScrollsRowsByNotchesAndZoomsWithKeys) {
  TFo_PRoll* roll = Open(3);
  roll->Sc_Key->SetPosition(40);
  // A delta of -120, one notch, scrolls three rows down from 40 to 43, and +120 scrolls three rows
  // back.
  roll->FormMouseWheel(roll, 0, {}, -120);
  EXPECT_EQ(roll->Sc_Key->Position(), 43) << "a notch is three rows";
  roll->FormMouseWheel(roll, 0, {}, 30);
  EXPECT_EQ(roll->Sc_Key->Position(), 43) << "less than 40 scrolls nothing";
  roll->FormMouseWheel(roll, 0, {}, 120);
  EXPECT_EQ(roll->Sc_Key->Position(), 40);
  // The shift states go straight into FormMouseWheel here: ssShift moves the time bar, ssShift
  // with ssCtrl sets the time zoom, and ssCtrl alone the row height.
  roll->FormMouseWheel(roll, vcl::ssShift, {}, -120);
  EXPECT_EQ(roll->Sc_Time->Position(), 1) << "with the Ctrl key: a measure";
  roll->FormMouseWheel(roll, vcl::ssShift | vcl::ssCtrl, {}, -120);
  EXPECT_EQ(roll->ZoomIndex, 4) << "Ctrl key and left button: time zoom";
  roll->FormMouseWheel(roll, vcl::ssCtrl, {}, -120);
  EXPECT_EQ(roll->RowIndex, 5) << "left button: row height";
  // Through the window layer: the Ctrl key held over the window.
  vcl::testkit::Wheel(roll, 200, 200, -120, vcl::ssCtrl);
  // The same ssCtrl that changed the row height in the direct call moves the time bar here, from 1
  // to 2.
  EXPECT_EQ(roll->Sc_Time->Position(), 2);
}

TEST_F(PianoRollWindow, TheLaneGoesWhenTheWindowIsTooLow) {
  TFo_PRoll* roll = Open(3);
  // Bu_Vel is pressed and its handler called so the lane opens.
  roll->Bu_Vel->SetDown(true);
  roll->Bu_VelClick(roll);
  ASSERT_TRUE(roll->Bu_Vel->Down());
  // With the lane shown, the grid ends kRollLaneHeight above the back buffer's bottom.
  EXPECT_EQ(roll->GridBottom, roll->BackBuffer->Height() - kRollLaneHeight);
  EXPECT_TRUE(roll->Co_View->Visible());
  // The toolbar and the time bar; the room left below them holds the grid and the lane.
  const int chrome = roll->ToolbarHeight() + roll->Sc_Time->Height();
  // With 164 pixels left for the grid and the lane, the lane stays; one pixel less drops it.
  roll->SetClientSize(roll->ClientWidth(), chrome + 164);
  vcl::testkit::ProcessEvents();
  // The resize handler is called after the events are processed, so it sees the new size.
  roll->FormResize(roll);
  EXPECT_TRUE(roll->Bu_Vel->Down()) << "164 pixels hold the lane";
  roll->SetClientSize(roll->ClientWidth(), chrome + 163);
  vcl::testkit::ProcessEvents();
  roll->FormResize(roll);
  EXPECT_FALSE(roll->Bu_Vel->Down());
  EXPECT_FALSE(roll->Co_View->Visible());
  // Without the lane the grid reaches the buffer's bottom.
  EXPECT_EQ(roll->GridBottom, roll->BackBuffer->Height());
}

TEST_F(PianoRollWindow, ThePollRebuildsOnlyWhatMoved) {
  Note(3, 0, 60, 480);
  TFo_PRoll* roll = Open(3);
  ASSERT_EQ(roll->ShownEvents.Count(), 1);
  // A change on a hidden track: the indexes move, the list follows.
  Note(4, 0, 50, 480);
  roll->Ti_CheckTimer(roll);
  ASSERT_EQ(roll->ShownEvents.Count(), 1);
  // The one shown index now points at track 3's note, so the list followed the moved indexes.
  EXPECT_EQ(song().GetEventTrack(roll->ShownEvents.Get(0)), 3);
  // A shown track: visible at once.
  Note(3, 960, 64, 480);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->ShownEvents.Count(), 2);
  // The new note at 960 lies in the view, so VisibleEvents holds both notes.
  EXPECT_EQ(roll->VisibleEvents.Count(), 2);
  // A selection change: the picture shows the selected note white inside.
  song().SetEventSelected(roll->ShownEvents.Get(0), 1);
  roll->Ti_CheckTimer(roll);
  const int h = roll->RowHeight();
  // The middle of key 60's row; 5 pixels into the note, its inside is white once it is selected.
  const int y = (127 - 60 - roll->Sc_Key->Position()) * h + 18 + h / 2;
  EXPECT_EQ(vcl::ColorToRGB(roll->BackBuffer->Canvas()->Pixels(roll->TickX(0) + 5, y)), vcl::ColorToRGB(vcl::clWhite));
}

TEST_F(PianoRollWindow, WindowCommandsInTheTagRunFromThePoll) {
  Note(3, 0, 60, 480);
  Note(3, 480, 62, 480);
  Note(4, 0, 40, 480);
  TFo_PRoll* roll = Open(3);
  // The command waits in the window's Tag until the poll runs it and sets Tag back to 0.
  roll->SetTag(cmdSelectAll);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->Tag(), 0);
  EXPECT_EQ(SelectedCount(), 2) << "the shown events only";
  // Toggling turns both shown notes off and the next toggle turns them on again, so the clear that
  // follows has two notes to clear.
  roll->SetTag(cmdToggleSelection);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(SelectedCount(), 0);
  roll->SetTag(cmdToggleSelection);
  roll->Ti_CheckTimer(roll);
  roll->SetTag(cmdClearSelection);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(SelectedCount(), 0);
  EXPECT_EQ(roll->Tag(), 0);
}

TEST_F(PianoRollWindow, FollowsTheSongPositionAMeasureAtATime) {
  TFo_PRoll* roll = Open(3);
  // With Ch_AutoScroll off and no insert mode, CheckScroll answers false.
  EXPECT_FALSE(roll->CheckScroll()) << "neither follow nor insert mode";
  roll->Ch_AutoScroll->SetChecked(true);
  // The song position is 100 ticks into measure 5.
  seq().transport.Locate(5 * 3840 + 100, false);
  SetScrollType(0);
  EXPECT_TRUE(roll->CheckScroll());
  EXPECT_EQ(roll->Sc_Time->Position(), 5) << "the current measure is the first shown";
  // With scroll type 1 and the position moved back to 3840, the view starts at or before that
  // tick.
  SetScrollType(1);
  seq().transport.Locate(3840, false);
  EXPECT_TRUE(roll->CheckScroll());
  EXPECT_LE(roll->ViewStart, 3840);
  // Scroll type 0 is set back for later tests.
  SetScrollType(0);
}

TEST_F(PianoRollWindow, NoteValuePickersFollowTheTable) {
  TFo_PRoll* roll = Open(3);
  // The grid and the insert value both start at 480 ticks.
  EXPECT_EQ(roll->GridTicks, 480);
  EXPECT_EQ(roll->Ed_STick->Text(), "480");
  struct Case {
    vcl::WORD key;
    int row, column, ticks;
  };
  // Each key sets a row, a column and the ticks. '3' flips the row between 1 and 2 (960 to 640 and
  // back), row 0 is one and a half times row 1 (1440), '5' gives row 3 at 384, '9' column 0 at 60,
  // '1' column 6 at 3840, and minus column 7, the one-tick entry.
  const Case grid[] = {{'4', 1, 4, 960}, {'3', 2, 4, 640}, {'3', 1, 4, 960}, {'5', 3, 4, 384},
                       {vcl::VK_DECIMAL, 0, 4, 1440}, {'P', 1, 4, 960}, {'9', 1, 0, 60},
                       {vcl::VK_SUBTRACT, 1, 7, 1}, {'1', 1, 6, 3840}};
  for (const Case& c : grid) {
    vcl::WORD k = c.key;
    roll->SC_OnpuTKeyDown(roll, k, 0);
    // A handled key is cleared to 0.
    EXPECT_EQ(k, 0) << c.key;
    EXPECT_EQ(roll->GridRow, c.row) << c.key;
    EXPECT_EQ(roll->GridColumn, c.column) << c.key;
    EXPECT_EQ(roll->GridTicks, c.ticks) << c.key;
  }
  vcl::WORD minus = vcl::VK_SUBTRACT;
  // The insert picker leaves minus as it is, so it did not handle that key.
  roll->SC_OnpuKeyDown(roll, minus, 0);
  EXPECT_EQ(minus, vcl::VK_SUBTRACT) << "the insert picker has no 'no grid'";
  vcl::WORD two = vcl::VK_NUMPAD2;
  roll->SC_OnpuKeyDown(roll, two, 0);
  EXPECT_EQ(roll->Ed_STick->Text(), "1920") << "keypad digits act like the main row";
  // The up-down: up is shorter, the grid stops at "no grid".
  roll->SC_OnpuTScroll(roll, vcl::btNext);
  EXPECT_EQ(roll->GridColumn, 5);
  for (int i = 0; i < 5; ++i) roll->SC_OnpuTScroll(roll, vcl::btPrev);
  EXPECT_EQ(roll->GridColumn, 7);
  EXPECT_EQ(roll->GridTicks, 1);
}

TEST_F(PianoRollWindow, TheEditTrackStepsThroughTheShownTracks) {
  song().SelectTrack(3, true);
  song().SelectTrack(5, true);
  TFo_PRoll* roll = Open(-1);
  // From All, btNext goes to the first shown slot, 3.
  roll->Sc_TrackScroll(roll, vcl::btNext);
  EXPECT_EQ(roll->EditTrack, 3);
  roll->Sc_TrackScroll(roll, vcl::btNext);
  EXPECT_EQ(roll->EditTrack, 5) << "hidden slot 4 is skipped";
  // Ed_Track shows slot 5 as 3, two lower.
  EXPECT_EQ(roll->Ed_Track->Text(), "3");
  roll->Sc_TrackScroll(roll, vcl::btNext);
  EXPECT_EQ(roll->EditTrack, 5) << "no shown slot above keeps the old one";
  // Two steps back pass through 3 to -1, which is All, and the caption returns to the two-track
  // form.
  roll->Sc_TrackScroll(roll, vcl::btPrev);
  roll->Sc_TrackScroll(roll, vcl::btPrev);
  EXPECT_EQ(roll->EditTrack, -1);
  EXPECT_EQ(roll->Caption(), GetUIText(0x40220F00) + "2" + GetUIText(0x40150F01) + GetUIText(0x40150F0B));
}

TEST_F(PianoRollWindow, ActivationMakesTheRollTheEventTargetAndTheMidiReceiver) {
  TFo_PRoll* roll = Open(3);
  // The target is cleared first, so the 2 checked below can only come from activation.
  song().SetMidiEditTarget(0);
  roll->FormActivate(roll);
  EXPECT_EQ(song().GetMidiEditTarget(), 2);
  EXPECT_TRUE(AppStatus->MidiForward);
  // MIDI input goes to this roll's window while it is active, and forwarding stops when it is
  // deactivated.
  EXPECT_EQ(AppStatus->MidiForwardWindow, reinterpret_cast<WindowHandle>(roll->Handle()));
  roll->FormDeactivate(roll);
  EXPECT_FALSE(AppStatus->MidiForward);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Rows in the track list are 14 pixels high, and the top row takes no slot; with TrackListTop at
// 0, RowY puts slot 4's middle at toolbar + 77.
class PianoRollTrackList : public test::PianoRollCase {
 protected:
  // The window y of the middle of a slot's row (the list at its top).
  static int RowY(TFo_PRoll* r, int slot) { return r->ToolbarHeight() + 14 * (slot - r->TrackListTop + 1) + 7; }
};

TEST_F(PianoRollTrackList, RowsShowAndHideTracksAndTheArrowsScroll) {
  Note(3, 0, 60, 480);
  Note(4, 0, 64, 480);
  TFo_PRoll* roll = Open(3);
  // Bu_Tr is pressed and its handler called, which opens the track list and moves the notes right
  // by its width.
  roll->Bu_Tr->SetDown(true);
  roll->Bu_TrClick(roll);
  ASSERT_EQ(roll->TrackListWidth, kRollTrackListWidth);
  EXPECT_EQ(roll->NoteLeft, kRollTrackListWidth + kRollKeyboardWidth);
  // The left button shows a row and makes it the edit track.
  roll->FormMouseDown(roll, vcl::mbLeft, 0, 5, RowY(roll, 4));
  roll->FormMouseUp(roll, vcl::mbLeft, 0, 5, RowY(roll, 4));
  EXPECT_EQ(roll->ShownCount, 2);
  EXPECT_EQ(roll->EditTrack, 4);
  // The recorder's current track follows the edit track.
  EXPECT_EQ(seq().recorder.GetCurrentTrack(), 4);
  EXPECT_EQ(roll->ShownEvents.Count(), 2);
  // Another button hides one, never the last.
  roll->FormMouseDown(roll, vcl::mbRight, 0, 5, RowY(roll, 3));
  roll->FormMouseUp(roll, vcl::mbRight, 0, 5, RowY(roll, 3));
  EXPECT_EQ(roll->ShownCount, 1);
  EXPECT_EQ(roll->ShownTracks[3], 0);
  roll->FormMouseDown(roll, vcl::mbRight, 0, 5, RowY(roll, 4));
  roll->FormMouseUp(roll, vcl::mbRight, 0, 5, RowY(roll, 4));
  EXPECT_EQ(roll->ShownCount, 1) << "the last shown track stays";
  // A drag shows every row it enters.
  roll->FormMouseDown(roll, vcl::mbLeft, 0, 5, RowY(roll, 6));
  roll->FormMouseMove(roll, vcl::ssLeft, 5, RowY(roll, 7));
  roll->FormMouseMove(roll, vcl::ssLeft, 5, RowY(roll, 8));
  roll->FormMouseUp(roll, vcl::mbLeft, 0, 5, RowY(roll, 8));
  // Slots 6, 7 and 8 join slot 4, four in all, and the last row entered becomes the edit track.
  EXPECT_EQ(roll->ShownCount, 4);
  EXPECT_EQ(roll->EditTrack, 8);
  EXPECT_EQ(roll->Caption(), GetUIText(0x40220F00) + "4" + GetUIText(0x40150F01) + GetUITextArg(0x40150F05, "6"));
  // The bottom arrow scrolls, and keeps scrolling from the poll while held.
  const int bottom = roll->ToolbarHeight() + roll->BackBuffer->Height() - 5;
  // A press on the bottom arrow scrolls once at once. MouseMode rmListDown then makes each poll
  // scroll again until the release.
  roll->FormMouseDown(roll, vcl::mbLeft, 0, 5, bottom);
  EXPECT_EQ(roll->TrackListTop, 1);
  EXPECT_EQ(roll->MouseMode, rmListDown);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->TrackListTop, 2);
  roll->FormMouseUp(roll, vcl::mbLeft, 0, 5, bottom);
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->TrackListTop, 2);
  // A click near the list's top scrolls it back by one.
  roll->FormMouseDown(roll, vcl::mbLeft, 0, 5, roll->ToolbarHeight() + 5);
  roll->FormMouseUp(roll, vcl::mbLeft, 0, 5, roll->ToolbarHeight() + 5);
  EXPECT_EQ(roll->TrackListTop, 1);
  // Idle over a row: its designator and name.
  song().SetTrackName(4, "Bass");
  // With no button held, hovering shows the row's slot two lower and its track name.
  roll->FormMouseMove(roll, 0, 5, RowY(roll, 4));
  EXPECT_EQ(roll->La_Info1->Caption(), "2");
  EXPECT_EQ(roll->La_Info2->Caption(), "Bass");
  EXPECT_FALSE(roll->Po_Event->AutoPopup()) << "a right click there hides tracks";
}

TEST_F(PianoRollTrackList, PointingShowsWhereAndWhichKey) {
  TFo_PRoll* roll = Open(3);
  ShowKey(roll, 60);
  roll->FormMouseMove(roll, 0, X(roll, 3840 + 100), Y(roll, 61));
  // Tick 3940 snaps down to the 480-tick grid at 3840, shown as measure 2, beat 1, tick 0.
  EXPECT_EQ(roll->La_Info1->Caption(), "0002:01:000") << "snapped to the grid";
  EXPECT_EQ(roll->La_Info2->Caption(), "C#4");
  EXPECT_EQ(roll->HoverTick, 3840);
  EXPECT_TRUE(roll->Po_Event->AutoPopup());
  // Four pixels left of NoteLeft is the keyboard, which names the key under the pointer.
  roll->FormMouseMove(roll, 0, roll->NoteLeft - 4, Y(roll, 60));
  EXPECT_EQ(roll->La_Info1->Caption(), "C 4");
  EXPECT_EQ(roll->HoverTick, -1) << "no hover line over the keyboard";
}

TEST_F(PianoRollTrackList, AnArmedCurrentTrackOpensTheRollInStepInsert) {
  // Track 3 is made the recorder's current track and armed, which opens the roll in step insert.
  seq().recorder.SetCurrentTrack(song(), 3);
  song().SetTrackRecArm(3, true);
  TFo_PRoll* roll = Open(3);
  EXPECT_TRUE(roll->Bu_Insert->Down());
  EXPECT_TRUE(roll->Ed_STick->Visible());
  EXPECT_EQ(roll->Bu_Focus->Tag(), 1) << "digits go to the insert note value";
  // In step insert La_SelL sits to the right of La_Duration.
  EXPECT_GT(roll->La_SelL->Left(), roll->La_Duration->Left());
  roll->PE_StepRecClick(roll);
  EXPECT_FALSE(roll->Bu_Insert->Down());
  // Leaving step insert puts La_SelL back at the left edge kept in La_SelR's Tag.
  EXPECT_EQ(roll->La_SelL->Left(), roll->La_SelR->Tag());
  // The arming is undone so later tests open normally.
  song().SetTrackRecArm(3, false);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

class PianoRollLists : public test::PianoRollCase {};

TEST_F(PianoRollLists, ATrackEmptiedOfEventsKeepsNoStaleIndexes) {
  // Track 3's only note, and a note on track 4 after it.
  const int own = Note(3, 0, 60, 480);
  Note(4, 480, 62, 480);
  TFo_PRoll* roll = Open(3);
  ASSERT_EQ(roll->ShownEvents.Count(), 1);
  song().SetEventSelected(own, 1);
  // The deletion empties track 3 and moves track 4's event to the removed note's index.
  DeleteSelectedEvents(song());
  roll->Ti_CheckTimer(roll);
  EXPECT_EQ(roll->ShownEvents.Count(), 0);
  EXPECT_EQ(roll->VisibleEvents.Count(), 0);
  roll->PE_SelectAllClick(roll);
  EXPECT_EQ(SelectedCount(), 0) << "the other track's event, now at the old index, stays unselected";
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

class PianoRollPlaying : public test::PianoRollCase {};

TEST_F(PianoRollPlaying, SoundingNotesAndTheirKeysAreMarkedWhilePlaying) {
  // A note on key 60 that lasts just under 20 measures, so it sounds at any position located
  // below.
  Note(3, 0, 60, 20 * 3840 - 1);
  TFo_PRoll* roll = Open(3);
  ShowKey(roll, 60);
  // This first paint comes before locating, so the picture shows the state when not playing.
  roll->FormPaint(roll, 0);
  seq().transport.Locate(500, false);
  const int h = roll->RowHeight();
  const int row = 127 - 60 - roll->Sc_Key->Position();
  const int y = row * h + 18 + h / 2;
  vcl::TCanvas* b = roll->BackBuffer->Canvas();
  auto rgb = [&](int x, int yy) { return vcl::ColorToRGB(b->Pixels(x, yy)); };
  // Sample points 20 pixels into the note and 20 pixels into key 60 on the keyboard.
  const int noteX = roll->TickX(0) + 20;
  const int keyX = roll->TrackListWidth + 20;
  const int keyY = row * h + 20;
  EXPECT_EQ(rgb(noteX, y), vcl::ColorToRGB(TrackColorLight(3)));
  EXPECT_EQ(rgb(keyX, keyY), vcl::ColorToRGB(vcl::clWhite));

  // Playing is set only around this call. It returns the tick it drew at, 500 or later, and keeps
  // it in PlayingTick.
  seq().engine.Playing.store(true);
  const int at = roll->ShowPlayingNotes();
  seq().engine.Playing.store(false);
  EXPECT_GE(at, 500);
  EXPECT_EQ(roll->PlayingTick, at);
  EXPECT_EQ(rgb(noteX, y), vcl::ColorToRGB(TrackColor(3))) << "a sounding note in the track's colour";
  EXPECT_EQ(rgb(keyX, keyY), vcl::ColorToRGB(TrackColorLight(3))) << "its key lit";

  // With Playing false again, the call returns -1 and draws the note and the key as before.
  EXPECT_EQ(roll->ShowPlayingNotes(), -1);
  EXPECT_EQ(rgb(noteX, y), vcl::ColorToRGB(TrackColorLight(3))) << "stopped: drawn as before";
  EXPECT_EQ(rgb(keyX, keyY), vcl::ColorToRGB(vcl::clWhite));
}

}  // namespace
}  // namespace tw
