// The score window on the running main window: opening with a track set,
// its caption, rows and scroll bars, zoom and staff height, the key changes
// that end the view, the notation in the picture, the pitch under the
// pointer, and editing: hitting heads, moving and lengthening notes,
// selecting by the clef margin and inserting.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/texts/ui_text.h"
#include "midiedit/score/score_roll.h"
#include "shell/main/main_window.h"
#include "tests/midiedit/piano_roll/piano_roll_case.h"

namespace tw {
namespace {

// Builds on the piano roll case and adds helpers that open a score window, turn ticks and pitches
// into window coordinates, and drive the left mouse button straight through the form's handlers.
class ScoreWindow : public test::PianoRollCase {
 protected:
  // The app-wide editor track set is written before the window opens, because the tests read the
  // shown rows from it afterwards. The cast gives null for a window of another type, so the timer
  // tick only runs on a real score.
  TFo_SRoll* OpenScore(int set) {
    AppStatus->EditorTrackSet = set;
    WindowRequest r;
    r.owner = m;
    auto* score = dynamic_cast<TFo_SRoll*>(h->windows.Open(WindowKind::ScoreRoll, r));
    // Drains queued events so the new window has finished showing before its timer tick runs.
    vcl::testkit::ProcessEvents();
    if (score != nullptr) score->Ti_CheckTimer(score);
    return score;
  }
  // A wide, tall window at 10 ticks a pixel.
  TFo_SRoll* OpenWide(int set) {
    // No null check here: callers assume the score opened.
    TFo_SRoll* score = OpenScore(set);
    score->SetClientSize(1400, 700);
    vcl::testkit::ProcessEvents();
    // FormResize is called by hand after the resize so rows, the lane and the note area are laid
    // out for 1400 by 700 before any test reads them.
    score->FormResize(score);
    return score;
  }
  // The key index goes in the upper byte (k << 8), the same form as ViewKey. For example, k = 9
  // gives 0x900.
  void KeyChange(int tick, int k) { Event(kKeyTrack, tick, 0x0259FFu, k << 8); }
  // Window coordinates of a tick and of a pitch's staff height in row r.
  static int SX(TFo_SRoll* s, int tick) { return s->TickX(tick); }
  // Middle C of row `row`, shifted by the toolbar, less 42 pixels an octave spread linearly over
  // semitones. For example, pitch 64 gives 4*42/12 = 14 pixels up, and pitch 59 gives -42/12 = -3
  // (truncated), so 3 pixels down.
  static int SY(TFo_SRoll* s, int row, int pitch) {
    return s->ToolbarHeight() + s->RowMiddleC(row) - (pitch - 60) * 42 / 12;
  }
  // Calls the handler directly, without the event queue, with an optional shift state such as
  // Ctrl.
  void Press(TFo_SRoll* s, int x, int y, vcl::TShiftState shift = 0) { s->FormMouseDown(s, vcl::mbLeft, shift, x, y); }
  void Move(TFo_SRoll* s, int x, int y, vcl::TShiftState shift = 0) { s->FormMouseMove(s, shift, x, y); }
  void Release(TFo_SRoll* s, int x, int y, vcl::TShiftState shift = 0) {
    s->FormMouseUp(s, vcl::mbLeft, shift, x, y);
  }
};

TEST_F(ScoreWindow, OpensWithTheTrackSetAsAScore) {
  TFo_SRoll* one = OpenScore(3);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Name(), "Fo_SRoll");
  EXPECT_EQ(one->Caption(), GetUIText(0x40220F01) + GetUITextArg(0x40150F05, "1"));
  ASSERT_NE(one->MenuItem, nullptr);
  EXPECT_EQ(one->MenuItem->Caption(), one->Caption());
  EXPECT_EQ(one->ShownTrackList, std::vector<int32_t>{3});
  EXPECT_EQ(one->Sc_Key->Max(), 0) << "one row";
  EXPECT_EQ(one->ZoomIndex, 4);
  EXPECT_EQ(one->StaffIndex, 1);
  EXPECT_EQ(one->GridTicks, 240);
  EXPECT_EQ(one->Ed_STick->Text(), "480");
  EXPECT_EQ(one->NoteLeft, one->TrackListWidth + 128);
  EXPECT_TRUE(one->Bu_Free->Down());
  EXPECT_FALSE(one->Bu_Dul->Down());
  EXPECT_FALSE(one->Bu_Stripe->Visible());

  // A set of -2 shows every track slot, one row each, and leaves the app-wide set at -1. The first
  // score stays open, so two exist.
  TFo_SRoll* all = OpenScore(-2);
  EXPECT_EQ(all->ShownTrackList.size(), static_cast<size_t>(kTrackSlots));
  EXPECT_EQ(all->Sc_Key->Max(), kTrackSlots - 1);
  EXPECT_EQ(AppStatus->EditorTrackSet, -1);
  EXPECT_EQ(h->windows.OpenWindows(WindowKind::ScoreRoll).size(), 2u);
}

TEST_F(ScoreWindow, TheMainWindowsCommandOpensAScorePerSelectedTrack) {
  // With real commands on, the main window's score item opens one score per selected track, in
  // track order.
  m->realCommands = true;
  song().SelectTrack(3, true);
  song().SelectTrack(4, true);
  m->MWD_ScoreRoll->Click();
  vcl::testkit::ProcessEvents();
  const auto scores = h->windows.OpenWindows(WindowKind::ScoreRoll);
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(dynamic_cast<TFo_SRoll*>(scores[0])->EditTrack, 3);
  EXPECT_EQ(dynamic_cast<TFo_SRoll*>(scores[1])->EditTrack, 4);
}

TEST_F(ScoreWindow, ZoomAndStaffHeightStopAtTheirEnds) {
  TFo_SRoll* s = OpenWide(3);
  // Six clicks are more steps than either end allows, so each control must clamp. Rough stops at 5
  // ticks a pixel and Detail at 30. TRough stops at a staff height of 640 and TDetail at 240.
  for (int i = 0; i < 6; ++i) s->Bu_RoughClick(s);
  EXPECT_EQ(s->TicksPerPixel[static_cast<size_t>(s->ZoomIndex)], 5);
  for (int i = 0; i < 6; ++i) s->Bu_DetailClick(s);
  EXPECT_EQ(s->TicksPerPixel[static_cast<size_t>(s->ZoomIndex)], 30);
  for (int i = 0; i < 6; ++i) s->Bu_TRoughClick(s);
  EXPECT_EQ(s->StaffHeight(), 640);
  for (int i = 0; i < 6; ++i) s->Bu_TDetailClick(s);
  EXPECT_EQ(s->StaffHeight(), 240);
}

TEST_F(ScoreWindow, TheViewEndsAtTheNextKeyChange) {
  KeyChange(0, 9);                              // two sharps from bar 1
  KeyChange(song().MBTToTick(9, 1, 0), 6);      // one flat from bar 9
  // This change lies inside bar 6, so the window must not count it; that is why KeyChangeCount is
  // 2.
  KeyChange(song().MBTToTick(6, 2, 0), 12);     // inside a bar: no key change
  TFo_SRoll* s = OpenWide(3);
  s->Bu_DetailClick(s);
  s->Bu_DetailClick(s);  // 30 ticks a pixel
  s->Sc_Time->SetPosition(4);  // bar 5 first
  // Bars 5 to 12 would fit, but drawing stops at the bar-9 key change. The key in force is the two
  // sharps from bar 1.
  ASSERT_GE(s->ViewEnd, song().MBTToTick(12, 1, 0)) << "bars 5 to 12 would fit";
  EXPECT_EQ(s->KeyChangeCount, 2);
  EXPECT_EQ(s->DrawEnd, song().MBTToTick(9, 1, 0));
  EXPECT_EQ(s->DrawEndMeasure, 9);
  EXPECT_EQ(s->ViewKey, 9 << 8);
  // From bar 9 the one-flat key applies. No counted change follows, so drawing runs past bar 12.
  s->Sc_Time->SetPosition(8);  // bar 9 first
  EXPECT_EQ(s->ViewKey, 6 << 8);
  EXPECT_GT(s->DrawEnd, song().MBTToTick(12, 1, 0));
}

TEST_F(ScoreWindow, ThePictureShowsStavesNotesAndRests) {
  // C5 is one octave, 42 pixels, above middle C. The top staff line is 60 pixels up, and middle C
  // itself only gets a ledger beside a note.
  Note(3, 0, 72, 960);  // C5, a quarter on bar 1
  TFo_SRoll* s = OpenWide(3);
  vcl::TCanvas* c = s->BackBuffer->Canvas();
  const int yC = s->RowMiddleC(0);
  const int x = s->TickX(0);
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x, yC - 42)), vcl::ColorToRGB(vcl::clBlack)) << "the filled head of C5";
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x + 200, yC - 60)), vcl::ColorToRGB(vcl::clBlack)) << "the top staff line";
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x + 200, yC)), vcl::ColorToRGB(vcl::clWhite)) << "no line at middle C";
  // Selected notes are grey.
  song().SetEventSelected(0, 1);
  // Commit and repaint so the selection reaches the back buffer before the grey head is sampled.
  song().CommitSongChanges();
  s->FormPaint(s, 0);
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x + 2, yC - 42)), vcl::RGB(192, 192, 192));
}

TEST_F(ScoreWindow, PitchUnderThePointerIgnoresTheKey) {
  KeyChange(0, 9);
  TFo_SRoll* s = OpenWide(3);
  const int H = s->StaffHeight();
  const int line = H / 2 - 1;  // PointerY of the drawn middle C line
  struct Case {
    int dy, pitch;
  } cases[] = {{0, 60}, {-6, 62}, {-12, 63}, {1, 60}, {2, 59}, {-42, 72}};
  for (const Case& c : cases) {
    s->PointerY = line + c.dy;
    EXPECT_EQ(s->PitchAtPointer(), c.pitch) << c.dy;
  }
  // One staff height lower is past the only row, so no track is found.
  s->PointerY = H + line;
  EXPECT_EQ(s->RowTrackAtPointer(), -1) << "below the only row";
}

TEST_F(ScoreWindow, APressHitsAHeadFromItsLeftToItsRight) {
  Note(3, 960, 64, 960);
  TFo_SRoll* s = OpenWide(3);
  const int x = SX(s, 960);
  const int y = SY(s, 0, 64);
  struct Case {
    int dx;
    bool hit;
  } cases[] = {{-4, true}, {-10, false}, {12, true}, {0, true}, {20, false}};
  for (const Case& c : cases) {
    Press(s, x + c.dx, y);
    EXPECT_EQ(s->PressedIndex >= 0, c.hit) << c.dx;
    // Releasing after each press ends it, so the next case starts with no note pressed.
    Release(s, x + c.dx, y);
  }
}

TEST_F(ScoreWindow, DraggingAHeadMovesOrSetsTheLength) {
  Note(3, 960, 64, 960);
  TFo_SRoll* s = OpenWide(3);
  const int y = SY(s, 0, 64);
  // Duration tool: a drag of 480 ticks to the right from the head.
  s->Bu_Dul->SetDown(true);
  ASSERT_FALSE(s->Bu_Free->Down());
  Press(s, SX(s, 960), y);
  // With the duration tool down, pressing the head enters the length mode rather than a move. The
  // two Moves step through the drag before release.
  EXPECT_EQ(s->MouseMode, rmLengthPressed);
  Move(s, SX(s, 960 + 240), y);
  Move(s, SX(s, 960 + 480), y);
  Release(s, SX(s, 960 + 480), y);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0]->Gate, 720);
  // Move tool with Ctrl held: the note moves, nothing is copied.
  s->Bu_Free->SetDown(true);
  // The timer tick lets the tool change take effect before the next press.
  s->Ti_CheckTimer(s);
  Press(s, SX(s, 960), y, vcl::ssCtrl);
  ASSERT_EQ(s->MouseMode, rmMovePressed);
  Move(s, SX(s, 960 + 480), y - 12, vcl::ssCtrl);
  Release(s, SX(s, 960 + 480), y - 12, vcl::ssCtrl);
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->Tick, 1440);
  // 12 pixels over 3.5 a semitone rounds to 3, so 64 becomes 67. The note count stays 1, so Ctrl
  // did not copy.
  EXPECT_EQ((notes[0]->Message >> 8) & 0x7F, 67u) << "12 pixels up: three semitones";
}

TEST_F(ScoreWindow, ADraggedHeadSoundsAtEachNewPitch) {
  Note(3, 960, 64, 960);
  TFo_SRoll* s = OpenWide(3);
  const int y = SY(s, 0, 64);
  s->Bu_Free->SetDown(true);
  s->Ti_CheckTimer(s);
  Press(s, SX(s, 960), y, vcl::ssCtrl);
  ASSERT_EQ(s->MouseMode, rmMovePressed);
  // Each new pitch during the drag is auditioned on the note's track. The status sits in the low
  // byte and the key in bits 8 to 14. For example, dy -4 is 4/3.5 ≈ 1.1, so one semitone up gives
  // 65.
  for (const auto& [dy, key] : {std::pair{-12, 67u}, std::pair{-4, 65u}}) {
    Move(s, SX(s, 960), y + dy, vcl::ssCtrl);
    EXPECT_EQ(s->AuditionTrack, 3) << dy;
    EXPECT_EQ(s->AuditionMsg & 0xF0u, 0x90u) << dy;
    EXPECT_EQ((s->AuditionMsg >> 8) & 0x7Fu, key) << dy;
  }
  Release(s, SX(s, 960), y - 4, vcl::ssCtrl);
}

TEST_F(ScoreWindow, TheClefMarginSelectsThatRowsTrackOnly) {
  Note(3, 0, 60, 480);
  Note(4, 0, 60, 480);
  Note(4, 480, 80, 480);
  TFo_SRoll* s = OpenWide(-2);
  // With slot 3 scrolled to the top, row 1 belongs to slot 4.
  s->Sc_Key->SetPosition(3);  // rows: track 3 (slot 3), then slot 4
  ASSERT_EQ(s->ShownTrackList[3], 3);
  EXPECT_EQ(s->EditTrack, -1);
  // 40 pixels past the track list is left of NoteLeft (TrackListWidth + 128), so the press falls
  // in the clef margin.
  const int x = s->TrackListWidth + 40;
  Press(s, x, SY(s, 1, 64));
  Move(s, x, SY(s, 1, 57));
  // A drag from pitch 64 down to 57 selects track 4's C4 but not its pitch 80. Track 3's C4 sits
  // on another row and stays unselected.
  Release(s, x, SY(s, 1, 57));
  int selected3 = 0, selected4 = 0;
  for (const EventPack* e : Notes()) {
    if (e->Selected && e->Track == 3) ++selected3;
    if (e->Selected && e->Track == 4) ++selected4;
  }
  EXPECT_EQ(selected3, 0);
  EXPECT_EQ(selected4, 1) << "only the second row's C4";
}

TEST_F(ScoreWindow, InsertingTakesTheRowsTrackAndPitch) {
  TFo_SRoll* s = OpenWide(-2);
  s->Sc_Key->SetPosition(3);
  s->Bu_Insert->SetDown(true);
  s->Bu_InsertClick(s);
  // Pressing on row 1 makes that row's track the edit track. The new note takes the pointer's
  // pitch and the 480-tick step length shown in Ed_STick.
  Press(s, SX(s, 960), SY(s, 1, 62));
  EXPECT_EQ(s->MouseMode, rmInsert);
  EXPECT_EQ(s->EditTrack, 4);
  Release(s, SX(s, 960), SY(s, 1, 62));
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->Track, 4);
  EXPECT_EQ(notes[0]->Tick, 960);
  EXPECT_EQ((notes[0]->Message >> 8) & 0x7F, 62u);
  EXPECT_EQ(notes[0]->Gate, 480);
}

TEST_F(ScoreWindow, WindowCommandsInTheTagRunOnTheNextTick) {
  Note(3, 0, 60, 480);
  Note(3, 480, 62, 480);
  TFo_SRoll* s = OpenWide(3);
  // The tag holds a window command (1 selects all). The timer tick runs it and clears the tag to
  // 0.
  s->SetTag(1);  // select all
  s->Ti_CheckTimer(s);
  EXPECT_EQ(SelectedCount(), 2);
  EXPECT_EQ(s->Tag(), 0);
}

TEST_F(ScoreWindow, StepInsertReachesTheActiveScoreThroughTheMainWindow) {
  TFo_SRoll* s = OpenWide(3);
  s->Bu_Insert->SetDown(true);
  s->Bu_InsertClick(s);
  s->FormActivate(s);
  ASSERT_TRUE(AppStatus->MidiForward);
  // Messages are packed as status, then key << 8, then velocity << 16. Both keys land at tick 0,
  // and the song position advances by one 480-tick step.
  for (int key : {60, 64}) m->MidiIn(0, 0x90 | key << 8 | 90 << 16);
  vcl::testkit::ProcessEvents();
  const auto notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  for (const EventPack* e : notes) {
    EXPECT_EQ(e->Tick, 0);
    EXPECT_EQ(e->Gate, 480) << "the score's eighth";
    EXPECT_EQ(e->Track, 3);
  }
  EXPECT_EQ(song().GetSongPosition(), 480);
}

TEST_F(ScoreWindow, StepInsertInAnAllTracksScoreWritesOnlyToItsTracks) {
  const std::vector<int> tracks = Tracks();
  TFo_SRoll* s = OpenWide(-2);
  ASSERT_EQ(s->EditTrack, -1);
  s->Bu_Insert->SetDown(true);
  s->Bu_InsertClick(s);
  s->FormActivate(s);
  // A score showing all tracks, with no edit track, writes one note to each of tracks 3 and 4 and
  // creates no track.
  m->MidiIn(0, 0x90 | 60 << 8 | 90 << 16);
  vcl::testkit::ProcessEvents();
  EXPECT_EQ(NotesPerTrack(), (std::map<int, int>{{3, 1}, {4, 1}}));
  EXPECT_EQ(Tracks(), tracks) << "no track made";
}

TEST_F(ScoreWindow, ShowingARowFromTheTrackListScrollsToIt) {
  TFo_SRoll* s = OpenWide(3);
  s->SetClientSize(1400, 360);  // one row a page
  vcl::testkit::ProcessEvents();
  s->Bu_Tr->SetDown(true);
  s->Bu_TrClick(s);
  ASSERT_GT(s->TrackListWidth, 0);
  EXPECT_EQ(s->NoteLeft, s->TrackListWidth + 128);
  // Slot 5 lies in list row 6 (row 0 is the scroll button).
  const int y = s->ToolbarHeight() + 14 * 6 + 7;
  s->FormMouseDown(s, vcl::mbLeft, 0, 5, y);
  s->FormMouseUp(s, vcl::mbLeft, 0, 5, y);
  EXPECT_EQ(s->ShownTrackList, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(s->Sc_Key->Max(), 1);
  EXPECT_EQ(s->EditTrack, 5);
  EXPECT_EQ(s->Sc_Key->Position(), 1) << "the new edit track's row at the top";
  // A right click on the same list row removes slot 5 again.
  s->FormMouseDown(s, vcl::mbRight, 0, 5, y);
  s->FormMouseUp(s, vcl::mbRight, 0, 5, y);
  EXPECT_EQ(s->ShownTrackList, std::vector<int32_t>{3});
  EXPECT_EQ(s->Sc_Key->Max(), 0);
}

TEST_F(ScoreWindow, TheLaneTakesItsRoomOnlyWhenThereIsSpace) {
  TFo_SRoll* s = OpenWide(3);
  s->Bu_Vel->SetDown(true);
  s->Bu_VelClick(s);
  const int frame = s->ToolbarHeight() + s->Sc_Time->Height();
  s->SetClientSize(1400, 300 + frame);
  vcl::testkit::ProcessEvents();
  s->FormResize(s);
  EXPECT_TRUE(s->Bu_Vel->Down());
  // With 300 pixels the lane keeps 144 of them. With 160 the lane is switched off and the grid
  // takes all 160.
  EXPECT_EQ(s->GridBottom, 300 - 144);
  EXPECT_EQ(s->Bu_Dul->Left() - s->Bu_Free->Left(), 24) << "the duration tool moves with the others";
  s->SetClientSize(1400, 160 + frame);
  vcl::testkit::ProcessEvents();
  s->FormResize(s);
  EXPECT_FALSE(s->Bu_Vel->Down());
  EXPECT_EQ(s->GridBottom, 160);
}

TEST_F(ScoreWindow, ChordsReachTheDrawingShorterAndHigherFirst) {
  Note(3, 0, 60, 960);
  // Notes at ticks 0 and 10 share a grid position. The order puts the shorter 64 first, then the
  // equal-length 62 before 60, then the later 55.
  Note(3, 10, 64, 480);  // the same grid position once rounded
  Note(3, 0, 62, 960);
  Note(3, 960, 55, 480);
  TFo_SRoll* s = OpenWide(3);
  std::vector<int> keys;
  for (int i = 0; i < s->VisibleEvents.Count(); ++i) {
    keys.push_back(static_cast<int>((song().GetEvent(s->VisibleEvents.Get(i))->Message >> 8) & 0x7F));
  }
  EXPECT_EQ(keys, (std::vector<int>{64, 62, 60, 55}));
}

TEST_F(ScoreWindow, AWideViewDrawsNoMoreThan32Bars) {
  // A manual 1/4 meter with the meter track muted gives one-beat bars. The meter is restored at
  // the end so later tests are not affected.
  song().SetTrackMute(kMeterTrack, true);  // a manual meter of 1/4: short bars
  song().SetMeter(1, 4);
  song().CommitSongChanges();
  TFo_SRoll* s = OpenScore(3);
  s->SetClientSize(2400, 500);
  vcl::testkit::ProcessEvents();
  s->Bu_DetailClick(s);
  // Drawing is capped at 32 bars even though the view reaches past bar 40.
  s->Bu_DetailClick(s);  // 30 ticks a pixel: about 70 bars would fit
  ASSERT_GT(s->ViewEnd, song().MBTToTick(40, 1, 0));
  EXPECT_LE(s->DrawEnd, song().MBTToTick(33, 1, 0));
  EXPECT_EQ(s->DrawEndMeasure, 32);
  song().SetMeter(4, 4);
  song().SetTrackMute(kMeterTrack, false);
}

TEST_F(ScoreWindow, SoundingHeadsTakeTheTracksPlayColourWhilePlaying) {
  Note(4, 0, 72, 3840);  // a whole C5 on the second music track
  TFo_SRoll* s = OpenWide(4);
  seq().transport.Locate(500, false);
  vcl::TCanvas* b = s->BackBuffer->Canvas();
  const int x = s->TickX(0) + 2;
  const int y = s->RowMiddleC(0) - 42 + 4;  // the hollow head's rim, below its middle
  const auto black = vcl::ColorToRGB(vcl::clBlack);
  ASSERT_EQ(vcl::ColorToRGB(b->Pixels(x, y)), black);
  // The engine's Playing flag is set by hand around the call. ShowPlayingNotes then returns the
  // tick it drew, at least the located 500, and recolours sounding heads.
  seq().engine.Playing.store(true);
  const int at = s->ShowPlayingNotes();
  seq().engine.Playing.store(false);
  EXPECT_GE(at, 500);
  EXPECT_EQ(s->PlayingTick, at);
  EXPECT_EQ(vcl::ColorToRGB(b->Pixels(x, y)), vcl::RGB(0, 160, 96)) << "colour 1 for the second music track";
  // Once stopped it returns -1 and puts the heads back to black.
  EXPECT_EQ(s->ShowPlayingNotes(), -1);
  EXPECT_EQ(vcl::ColorToRGB(b->Pixels(x, y)), black) << "stopped: black again";
}

}  // namespace
}  // namespace tw
