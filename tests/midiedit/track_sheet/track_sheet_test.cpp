// The track sheet on the running main window: opening and closing, the
// layout of its columns and splitter, the patch texts, the timer, keys and
// wheel, editing in the list, the measure grid and the popup commands.

#include "midiedit/track_sheet/track_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/mix_records.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/files/song_files.h"
#include "core/files/instrument_definitions.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "midiedit/dialogs/create_control_dialog.h"
#include "midiedit/dialogs/quantize_dialog.h"
#include "midiedit/midiedit_windows.h"
#include "shell/main/ui_captions.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/pickers/channel_dialog.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Message word for the note events inserted into tracks.
constexpr uint32_t kSheetNote = 0x403C90;

// Tracks 3 to 6 on port 0 with channels 0 to 3; the window is opened through the main window with
// its timer off and its client area set to 1000 by 500 so cell positions are fixed.
class TrackSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    RegisterTrackSheetWindows(harness.windows);
    harness.Show();
    for (int t = 3; t <= 6; ++t) {
      song().CreateTrack(t);
      song().SetTrackPort(t, 0);
      song().SetTrackChannel(t, t - 3);
    }
    // The created tracks are committed before the window opens.
    song().CommitSongChanges();
    win = Open();
    ASSERT_NE(win, nullptr);
    win->Ti_Check->SetEnabled(false);  // the test runs the timer itself
    win->SetClientSize(1000, 500);
    tk::ProcessEvents();
  }
  void TearDown() override {
    // Fo_Track is the global pointer to the open sheet; tests that close it themselves leave it
    // null, so nothing is closed twice.
    if (Fo_Track != nullptr) {
      Fo_Track->Close();
      tk::ProcessEvents();
    }
  }
  // Returns the global Fo_Track after queued events run; opening while a sheet exists returns that
  // same window.
  TFo_Track* Open() {
    harness.main()->OpenWindow(WindowKind::TrackSheet);
    tk::ProcessEvents();
    return Fo_Track;
  }
  static Song& song() { return LiveSong(); }
  // Runs one timer pass by hand with the timer enabled only around the call, then switches it off
  // again so no real timer pass runs between test steps.
  void Tick() {
    win->Ti_Check->SetEnabled(true);
    win->Ti_CheckTimer(win->Ti_Check);
    win->Ti_Check->SetEnabled(false);
  }
  // Client point of a list cell: track t, x in list coordinates.
  vcl::TPoint ListPoint(int t, int x) const {
    // Rows are 18 pixels high and the first row below ListTop is the header, so track t is at row
    // t - scroll + 1, and +9 takes its middle; track 3 unscrolled is at ListTop + 81.
    return vcl::Point(x, win->ListTop + 18 * (t - win->Sc_Track->Position() + 1) + 9);
  }
  void PressList(int t, int x, vcl::TShiftState shift = 0) {
    const vcl::TPoint p = ListPoint(t, x);
    tk::Click(win, p.X, p.Y, vcl::mbLeft, shift);
  }
  // Grid columns are 18 pixels wide from ListWidth, one per measure from FirstMeasure; the index
  // is 0-based, so GridPoint(2) is song measure 3.
  vcl::TPoint GridPoint(int measure, int t = 3) const {
    return vcl::Point(win->ListWidth + 18 * (measure - win->FirstMeasure) + 9,
                      win->ListTop + 18 * (t - win->Sc_Track->Position() + 1) + 9);
  }
  // Selected tracks in ascending order over every slot.
  std::vector<int> Selected() const {
    std::vector<int> s;
    for (int t = 0; t < kTrackSlots; ++t) {
      if (song().IsTrackSelected(t)) s.push_back(t);
    }
    return s;
  }
  void ClearSelection() {
    for (int t = 0; t < kTrackSlots; ++t) song().SelectTrack(t, false);
  }

  test::TempHome home;
  test::MainHarness harness;
  TFo_Track* win = nullptr;
};

TEST_F(TrackSheet, OneWindowAtATimeWithItsOpenFlagAndViewSwitchesKeptInTheSettings) {
  EXPECT_TRUE(AppStatus->TrackWindowOpen);
  EXPECT_EQ(win->FormStyle(), vcl::fsMDIChild);
  EXPECT_EQ(win->Tag(), 255);
  EXPECT_EQ(Open(), win) << "a second open brings the same window";
  EXPECT_TRUE(win->Bu_DCView->Down());
  EXPECT_FALSE(win->Bu_PlusView->Down());
  EXPECT_FALSE(win->Bu_EDView->Down());

  // Turns the DC view off and the ED view on; closing writes both states to the settings, and the
  // reopened window restores them.
  tk::Click(win->Bu_DCView);
  tk::Click(win->Bu_EDView);
  win->Close();
  tk::ProcessEvents();
  EXPECT_EQ(Fo_Track, nullptr);
  EXPECT_FALSE(AppStatus->TrackWindowOpen);
  EXPECT_FALSE(IniFile->ReadBool("Tonwerk", "Track_DCView", true));
  EXPECT_TRUE(IniFile->ReadBool("Tonwerk", "Track_EDView", false));

  win = Open();
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->Bu_DCView->Down());
  EXPECT_FALSE(win->Bu_PlusView->Down());
  EXPECT_TRUE(win->Bu_EDView->Down());
}

TEST_F(TrackSheet, AnOlderWindowDestroyedWithoutACloseLeavesTheNewerOnesFlagAndCheckMark) {
  win->Close();
  tk::ProcessEvents();
  win = nullptr;
  // Destroys an older sheet without closing it and checks that the newer window keeps its open
  // flag and MW_Track check mark.
  test::ExpectOpenFlagStaysWithTheNewerWindow(
      harness, [] { return vcl::CreateForm<TFo_Track>(vcl::Application); }, &TAppStatus::TrackWindowOpen,
      &TMain::MW_Track);
}

TEST_F(TrackSheet, ColumnsFollowTheViewButtonsAndTheSplitterKeepsWithinTheFullWidth) {
  win->SetClientSize(1200, 500);
  // With DC, Plus and ED all on, the list is 816 wide; the x values below are probes inside each
  // column.
  tk::Click(win->Bu_PlusView);
  tk::Click(win->Bu_EDView);
  EXPECT_EQ(win->ListWidth, 816);
  EXPECT_EQ(win->ListBitmap->Height(), win->ClientHeight() - win->ListTop);
  struct Cell {
    int x, kind;
  };
  const Cell cells[] = {{5, kCellMark},     {20, kCellNumber},  {45, kCellRecord},   {60, kCellMute},
                        {70, kCellSolo},    {100, kCellName},   {207, kCellDevice},  {420, kCellChannel},
                        {451, kCellKey},    {500, kCellVelocity}, {548, kCellPatch}, {730, kCellVolume},
                        {771, kCellPan}};
  for (const Cell& c : cells) EXPECT_EQ(win->CellKindAt(c.x), c.kind) << c.x;
  tk::Click(win->Bu_DCView);
  // DC off leaves 207 + 97 + 268: Plus adds 97 and ED 268, so DC had added 816 - 572 = 244. Key
  // now starts at 207 and Patch at 304.
  EXPECT_EQ(win->ListWidth, 207 + 97 + 268);
  EXPECT_EQ(win->CellKindAt(207), kCellKey);
  EXPECT_EQ(win->CellKindAt(304), kCellPatch);

  // The splitter: narrower than 207 gives 207, wider than the full width
  // gives the full width; a view button discards it.
  const int y = win->ListTop + 40;
  // Drags from the splitter's last pixel; 100 is held to 207 and 1000 to the full 572.
  tk::Drag(win, vcl::Point(win->ListWidth - 1, y), vcl::Point(100, y));
  EXPECT_EQ(win->ListWidth, 207);
  tk::Drag(win, vcl::Point(win->ListWidth - 1, y), vcl::Point(300, y));
  EXPECT_EQ(win->ListWidth, 300);
  // The grid takes what the list and the track scroll bar leave.
  EXPECT_EQ(win->GridWidth, win->ClientWidth() - 300 - win->Sc_Track->Width());
  tk::Drag(win, vcl::Point(win->ListWidth - 1, y), vcl::Point(1000, y));
  EXPECT_EQ(win->ListWidth, 207 + 97 + 268);
  tk::Drag(win, vcl::Point(win->ListWidth - 1, y), vcl::Point(250, y));
  // After a drag to 250, turning Plus off discards it and the width becomes the full width of the
  // remaining columns, 207 + 268.
  tk::Click(win->Bu_PlusView);
  EXPECT_EQ(win->ListWidth, 207 + 268);

  // Header texts map to column numbers; the empty text gives 0 and an unknown one -1.
  EXPECT_EQ(TFo_Track::GetColType("Tr."), 1);
  EXPECT_EQ(TFo_Track::GetColType("Pan"), 12);
  EXPECT_EQ(TFo_Track::GetColType(""), 0);
  EXPECT_EQ(TFo_Track::GetColType("x"), -1);
}

TEST_F(TrackSheet, PatchTextsShowTheBankBytesWithoutADefinitionAndTheSynthOnASynthPort) {
  struct Case {
    int msb, lsb, program;
    const char* text;
  };
  // Without a definition the bank bytes and program are shown, each 255 as "-"; all three unset
  // gives a bare "-".
  const Case cases[] = {{0, 0, 5, "(#0=0:#32=0:PRG=5)"},
                        {0xFF, 0xFF, 5, "(#0=-:#32=-:PRG=5)"},
                        {1, 0xFF, 0xFF, "(#0=1:#32=-:PRG=-)"},
                        {0xFF, 0xFF, 0xFF, "-"}};
  for (const Case& c : cases) {
    SetTrackSceneByte(song(), 3, 0, static_cast<uint8_t>(c.msb));
    SetTrackSceneByte(song(), 3, 4, static_cast<uint8_t>(c.lsb));
    SetTrackSceneByte(song(), 3, 8, static_cast<uint8_t>(c.program));
    // The checks run only when port 0 has no definition loaded.
    if (AppStatus->DefinitionFor(0) == nullptr) {
      EXPECT_EQ(win->PatchText(3), c.text);
    }
  }
  // 64 + 2 is the synth port of audio track 2, which holds no synth.
  song().SetTrackPort(4, 64 + 2);
  EXPECT_EQ(win->PatchText(4), "----") << "no synth in audio track 2";
}

TEST_F(TrackSheet, TheTimerFollowsTitleEventCountRangeAndCurrentTrack) {
  song().SetSongTitle("Lied");
  song().InsertEvent(3, 0, 10, 10, kSheetNote, 0, false);
  song().InsertEvent(4, 3 * 3840, 10, 10, kSheetNote, 0, false);
  // The events appear in the maps only after the tracks are marked changed, published and
  // committed, then picked up by a timer pass.
  song().MarkTrackDataChanged(3);
  song().MarkTrackDataChanged(4);
  song().PublishTrackChanges();
  song().CommitSongChanges();
  Tick();
  EXPECT_EQ(win->Caption(), UITextOr(0x40330F00, "Track - ") + "Lied");
  EXPECT_EQ(win->La_ENum->Caption(), "2" + UITextOr(0x40330F01, " event(s)"));
  EXPECT_TRUE(win->Maps.Has(3, 0));
  EXPECT_TRUE(win->Maps.Has(4, 3));
  EXPECT_FALSE(win->Maps.Has(4, 2));

  // Range 3 to 6 is kept 0-based as 2 to 5; the label shows the current measure, 1, then the
  // range.
  song().SetMeasureRange(3, 6);
  Tick();
  EXPECT_EQ(win->RangeStart, 2);
  EXPECT_EQ(win->RangeEnd, 5);
  EXPECT_EQ(win->La_Measure->Caption(), "1(3-6)");

  // Step recording is enabled only while the current track is not a conductor track.
  LiveRecorder().SetCurrentTrack(song(), 5);
  Tick();
  EXPECT_EQ(win->DrawnCurrentTrack, 5);
  EXPECT_TRUE(win->Bu_StepRec->Enabled());
  LiveRecorder().SetCurrentTrack(song(), 1);
  Tick();
  EXPECT_FALSE(win->Bu_StepRec->Enabled()) << "not on a conductor track";

  // While the sequencer is busy nothing is redrawn; the next tick catches up.
  song().SetSongTitle("Zwei");
  // While the sequencer is locked the pass skips redrawing, so the caption stays "Lied" until the
  // next unlocked pass.
  song().LockSequencer(true);
  Tick();
  EXPECT_EQ(win->Caption(), UITextOr(0x40330F00, "Track - ") + "Lied");
  song().LockSequencer(false);
  Tick();
  EXPECT_EQ(win->Caption(), UITextOr(0x40330F00, "Track - ") + "Zwei");
}

TEST_F(TrackSheet, KeysActOnTheCursorTrack) {
  LiveRecorder().SetCurrentTrack(song(), 3);
  Tick();
  // Space, M, S and R each act on the cursor track 3.
  tk::PressKey(win, vcl::VK_SPACE);
  EXPECT_TRUE(song().IsTrackSelected(3));
  tk::PressKey(win, 'M');
  EXPECT_TRUE(song().GetTrackMute(3));
  tk::PressKey(win, 'S');
  EXPECT_TRUE(song().GetTrackSolo(3));
  tk::PressKey(win, 'R');
  EXPECT_TRUE(song().GetTrackRecArm(3));

  // Shift+M: every selected track takes the opposite of the cursor's state.
  song().SelectTrack(4, true);
  song().SelectTrack(5, true);
  song().SetTrackMute(5, true);
  // Track 3 was just muted, so every selected track, including already muted 5, is set to unmuted.
  tk::PressKey(win, 'M', vcl::ssShift);
  EXPECT_FALSE(song().GetTrackMute(3));
  EXPECT_FALSE(song().GetTrackMute(4));
  EXPECT_FALSE(song().GetTrackMute(5));
  EXPECT_TRUE(win->Ti_Check->Enabled()) << "the key's release lets the timer run again";
  win->Ti_Check->SetEnabled(false);

  // Down moves from 3 to 4; two Ups then reach 2.
  tk::PressKey(win, vcl::VK_DOWN);
  EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 4);
  tk::PressKey(win, vcl::VK_UP);
  tk::PressKey(win, vcl::VK_UP);
  EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 2);
  // Page Down near the end stops at the last track.
  LiveRecorder().SetCurrentTrack(song(), 250);
  // DrawnCurrentTrack is set by hand so the key acts from 250 without a timer pass; Page Down
  // stops at 258 and scrolls so it stays visible.
  win->DrawnCurrentTrack = 250;
  tk::PressKey(win, vcl::VK_NEXT);
  EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 258);
  EXPECT_GE(win->Sc_Track->Position() + win->Sc_Track->LargeChange(), 258);

  tk::PressKey(win, vcl::VK_RIGHT);
  EXPECT_EQ(win->Sc_Measure->Position(), 1);
  // The measure bar stops at 0, so the second Left changes nothing.
  tk::PressKey(win, vcl::VK_LEFT);
  tk::PressKey(win, vcl::VK_LEFT);
  EXPECT_EQ(win->Sc_Measure->Position(), 0);

  // Delete: the selected tracks of the track target.
  song().InsertEvent(4, 0, 10, 10, kSheetNote, 0, false);
  ClearSelection();
  song().SelectTrack(4, true);
  // Target 0 makes Delete act on the selected tracks, removing track 4.
  song().SetMidiEditTarget(0);
  tk::PressKey(win, vcl::VK_DELETE);
  EXPECT_FALSE(song().TrackExists(4));
}

TEST_F(TrackSheet, TheWheelScrollsTracksAndWithShiftMeasures) {
  song().SetEndMeasure(40);
  Tick();
  // One wheel notch of -120 scrolls three tracks down; upward stops at 0. With Shift it scrolls
  // measures, and FirstMeasure follows the bar.
  tk::Wheel(win, 300, 100, -120);
  EXPECT_EQ(win->Sc_Track->Position(), 3);
  tk::Wheel(win, 300, 100, 120);
  EXPECT_EQ(win->Sc_Track->Position(), 0);
  tk::Wheel(win, 300, 100, 120);
  EXPECT_EQ(win->Sc_Track->Position(), 0);
  tk::Wheel(win, 300, 100, -120, vcl::ssShift);
  EXPECT_EQ(win->Sc_Measure->Position(), 3);
  EXPECT_EQ(win->FirstMeasure, 3);
  // The registered roll message: distance in the low word, keys in the high.
  vcl::SendMessage(win->Handle(), WheelRollMsg, static_cast<vcl::WPARAM>(1u << 16 | (0x10000 - 80)), 0);
  EXPECT_EQ(win->Sc_Measure->Position(), 5);
}

TEST_F(TrackSheet, PressesSelectTracksAsTheColumnSays) {
  // The mark column toggles one track; Ctrl on a selected number unselects
  // only it; Shift on an unselected one adds the run from the last press.
  PressList(4, 5);
  EXPECT_EQ(Selected(), (std::vector<int>{4}));
  PressList(6, 20, vcl::ssShift);
  EXPECT_EQ(Selected(), (std::vector<int>{4, 5, 6}));
  PressList(5, 20, vcl::ssCtrl);
  EXPECT_EQ(Selected(), (std::vector<int>{4, 6}));
  PressList(6, 20, vcl::ssShift);
  EXPECT_EQ(Selected(), (std::vector<int>{6})) << "Shift on a selected number selects it alone";
  EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 6);

  // The header selects nothing, also scrolled down.
  win->Sc_Track->SetPosition(3);
  // ListTop + 9 is the middle of the header row.
  tk::Click(win, 20, win->ListTop + 9);
  EXPECT_EQ(Selected(), (std::vector<int>{6}));
  win->Sc_Track->SetPosition(0);

  // Conductor rows: only the tempo and meter tracks' mute toggles; the
  // cells of other columns only select.
  PressList(kTempoTrack, 60);
  EXPECT_FALSE(song().GetTrackMute(kTempoTrack)) << "the tempo track starts muted";
  PressList(kMeterTrack, 60);
  EXPECT_FALSE(song().GetTrackMute(kMeterTrack));
  const bool keyMute = song().GetTrackMute(kKeyTrack);
  PressList(kKeyTrack, 60);
  EXPECT_EQ(song().GetTrackMute(kKeyTrack), keyMute);
  EXPECT_EQ(Selected(), (std::vector<int>{kKeyTrack}));
  PressList(kMeterTrack, 45);
  EXPECT_FALSE(song().GetTrackRecArm(kMeterTrack));
  // The name column on a conductor row opens no name editor.
  PressList(kKeyTrack, 100);
  EXPECT_FALSE(win->Ed_TrackName->Visible());
  PressList(kTempoTrack, 45);
  EXPECT_TRUE(song().GetTrackRecArm(kTempoTrack));

  // Music tracks: mute, solo, arm toggle.
  PressList(3, 60);
  PressList(3, 70);
  PressList(8, 45);
  EXPECT_TRUE(song().GetTrackMute(3));
  EXPECT_TRUE(song().GetTrackSolo(3));
  EXPECT_TRUE(song().TrackExists(8)) << "arming a missing track creates it";
  EXPECT_TRUE(song().GetTrackRecArm(8));
}

TEST_F(TrackSheet, DraggingDownTheNumbersTogglesEachRowAndPastTheListScrolls) {
  const vcl::TPoint from = ListPoint(3, 30), to = ListPoint(6, 30);
  // The drag runs down the number column from track 3 to 6, so every row it crosses is toggled on.
  tk::Drag(win, from, to, 0, 3);
  EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5, 6}));
  // Pressing at ListTop + 40 and moving below the list bitmap twice leaves the track bar at 2.
  tk::MouseDown(win, 30, win->ListTop + 40);
  tk::MouseMove(win, 30, win->ListTop + win->ListBitmap->Height() + 5);
  tk::MouseMove(win, 30, win->ListTop + win->ListBitmap->Height() + 6);
  tk::MouseUp(win, 30, win->ListTop + win->ListBitmap->Height() + 6);
  EXPECT_EQ(win->Sc_Track->Position(), 2);
}

TEST_F(TrackSheet, TheNameAndValueEditorsCommitOnAnyOtherAction) {
  PressList(3, 100);
  // While an editor is shown, KeyPreview is off so keys go to the edit box.
  ASSERT_TRUE(win->Ed_TrackName->Visible());
  EXPECT_FALSE(win->KeyPreview());
  win->Ed_TrackName->SetText("ピアノ");
  // EraseInputBoxes commits and hides an open editor and returns true; with none open it returns
  // false.
  EXPECT_TRUE(win->EraseInputBoxes(win));
  EXPECT_FALSE(win->Ed_TrackName->Visible());
  EXPECT_TRUE(win->KeyPreview());
  EXPECT_EQ(song().GetTrackName(3), "\x83\x73\x83\x41\x83\x6D") << "stored as code page 932";
  EXPECT_FALSE(win->EraseInputBoxes(win));

  tk::Click(win->Bu_PlusView);
  // Key+: 200 is out of range and leaves the bar; -5 commits -5.
  PressList(3, win->PlusLeft() + 10);
  ASSERT_TRUE(win->Ed_ValueEdit->Visible());
  win->Ed_ValueEdit->SetText("3");
  win->Ed_ValueEdit->SetText("200");
  // Pressing another cell commits; 200 is out of range, so the value from "3" stays.
  PressList(4, 5);
  EXPECT_EQ(song().GetTrackTranspose(3), 3);
  PressList(3, win->PlusLeft() + 10);
  win->Ed_ValueEdit->SetText("-5");
  win->EraseInputBoxes(win);
  EXPECT_EQ(song().GetTrackTranspose(3), -5);
  // 60 pixels in is the velocity column, whose editor has Tag 2.
  PressList(3, win->PlusLeft() + 60);
  EXPECT_EQ(win->Sc_ValueEdit->Tag(), 2);
  // The bar runs inverted: position -12 shows and commits 12.
  win->Sc_ValueEdit->SetPosition(-12);
  EXPECT_EQ(win->Ed_ValueEdit->Text(), "12");
  win->EraseInputBoxes(win);
  EXPECT_EQ(song().GetTrackVelocityOffset(3), 12);
}

// An editor left open while its track goes (the main window's Edit menu, an
// undo) or while another song is loaded writes nothing when it commits: it
// would bring the removed track back or write into the new song. Other
// tracks going, or a track that was missing when the editor opened, change
// nothing in what the commit does.
TEST_F(TrackSheet, AnEditorLeftOpenWritesNothingOnceItsTrackOrTheSongIsGone) {
  // Builds a callable that selects exactly the given tracks and runs the main window's Delete on
  // edit target 0.
  auto deleteTracks = [this](std::vector<int> tracks) {
    return [this, tracks] {
      ClearSelection();
      for (int t : tracks) song().SelectTrack(t, true);
      song().SetEditTarget(0);
      harness.main()->RunEditCommand(EditCommand::Delete);
    };
  };
  struct Case {
    const char* what;
    int track;
    std::function<void()> meanwhile;
    bool stored;  // the typed name lands on the track
  };
  const std::vector<Case> cases = {
      {"its track deleted", 5, deleteTracks({5}), false},
      {"its track undone", 7, [] { UndoRedo(LiveSong(), false); }, false},
      {"another song loaded", 5, [] { NewSong(); }, false},
      {"another track deleted", 5, deleteTracks({6}), true},
      {"a missing track named", 9, [] {}, true},
  };
  // Each case recreates track 5, and for track 7 saves an undo step before creating it so UndoRedo
  // removes it again. Then it opens the name editor, types "Lead", runs the event in between,
  // takes a timer pass and commits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    song().CreateTrack(5);
    if (c.track == 7) {
      SaveUndo(song(), undo_code::kTracks + undo_code::kPaste);
      song().CreateTrack(7);
    }
    song().CommitSongChanges();
    Tick();
    PressList(c.track, 100);
    ASSERT_TRUE(win->Ed_TrackName->Visible());
    win->Ed_TrackName->SetText("Lead");
    c.meanwhile();
    Tick();
    win->EraseInputBoxes(win);
    // A stored name also means the track exists: track 9, missing when the editor opened, is
    // created by the commit.
    EXPECT_EQ(song().TrackExists(c.track), c.stored);
    EXPECT_EQ(song().GetTrackName(c.track), c.stored ? "Lead" : "");
    // Clears the name so the next case starts from an empty one.
    song().SetTrackName(c.track, "");
  }

  // The value editor of a deleted track.
  song().CreateTrack(5);
  tk::Click(win->Bu_PlusView);
  PressList(5, win->PlusLeft() + 10);
  ASSERT_TRUE(win->Ed_ValueEdit->Visible());
  // The bar is moved before the track goes, so the commit has a value to write.
  win->Sc_ValueEdit->SetPosition(-7);
  deleteTracks({5})();
  win->EraseInputBoxes(win);
  EXPECT_FALSE(song().TrackExists(5));
}

TEST_F(TrackSheet, TheVolumeEditorSendsItsControllerOnEveryStepAndStartsAt64WithoutAValue) {
  tk::Click(win->Bu_EDView);
  // 255 marks an unset volume byte, so the editor starts at 64.
  SetTrackSceneByte(song(), 3, 12, 255);
  PressList(3, win->PatchLeft() + 190);
  ASSERT_TRUE(win->Ed_ValueEdit->Visible());
  EXPECT_EQ(win->Ed_ValueEdit->Text(), "64");
  // Max 0 with negative positions: position -90 stands for 90, written at once.
  EXPECT_EQ(win->Sc_ValueEdit->Max(), 0);
  win->Sc_ValueEdit->SetPosition(-90);
  EXPECT_EQ(GetTrackSceneByte(song(), 3, 12), 90) << "sent at once";
  win->Ed_ValueEdit->SetText("100");
  EXPECT_EQ(GetTrackSceneByte(song(), 3, 12), 90) << "typing sends nothing";
  win->EraseInputBoxes(win);
  EXPECT_EQ(GetTrackSceneByte(song(), 3, 12), 100);
}

// Typing 5 stores channel 4: the displayed number is one more than the stored one.
TEST_F(TrackSheet, TheChannelDialogChangesTheChannelAndOnlyTheChannelMessages) {
  song().InsertEvent(3, 0, 10, 10, 0x403C90, 0, false);
  song().InsertEvent(3, 0, 0, 0, 0x0051FF | 3 << 16, 0, false);
  const int undo = GetUndoCount(song());
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_ChCh*>(f);
    ASSERT_NE(d, nullptr);
    d->Ed_Ch->SetText("5");
    d->Ch_Change->SetChecked(true);
    d->Bu_OK->Click();
  });
  // x = 430 is the channel column.
  PressList(3, 430);
  tk::ProcessEvents();
  EXPECT_EQ(song().GetTrackChannel(3), 4);
  EXPECT_EQ(GetUndoCount(song()), undo + 1);
  int track = 0, tick = 0, gate = 0, gate2 = 0, selected = 0;
  uint32_t message = 0;
  std::vector<uint32_t> messages;
  for (int i = 0; i < song().GetEventCount(); ++i) {
    song().GetEventData(i, track, tick, gate, gate2, message, selected);
    messages.push_back(message);
  }
  // The note's word now carries the new channel; the second event is not a channel message and
  // keeps its word.
  EXPECT_EQ(messages, (std::vector<uint32_t>{0x403C94, 0x0351FF}));

  // A cancelled dialog changes nothing and stores no step.
  tk::WhenModal([](vcl::TForm* f) { f->Close(); });
  PressList(3, 430);
  tk::ProcessEvents();
  EXPECT_EQ(song().GetTrackChannel(3), 4);
  EXPECT_EQ(GetUndoCount(song()), undo + 1);
}

// The "Ch" cell of a music track that does not exist yet: the channel chosen
// makes the track with it, in the one undo step of the change; Cancel makes
// nothing and stores no step.
TEST_F(TrackSheet, TheChannelDialogOnAMissingTrackMakesItWithTheChannel) {
  ASSERT_FALSE(song().TrackExists(9));
  const int undo = GetUndoCount(song());
  // Cancel runs first so the track is still missing for the OK pass; 12 typed is channel 11, and a
  // missing track reports -1.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    tk::WhenModal([ok](vcl::TForm* f) {
      auto* d = dynamic_cast<TFo_ChCh*>(f);
      ASSERT_NE(d, nullptr);
      d->Ed_Ch->SetText("12");
      (ok ? d->Bu_OK : d->Bu_Cancel)->Click();
    });
    PressList(9, 430);
    tk::ProcessEvents();
    EXPECT_EQ(song().TrackExists(9), ok);
    EXPECT_EQ(song().GetTrackChannel(9), ok ? 11 : -1);
    EXPECT_EQ(GetUndoCount(song()), undo + (ok ? 1 : 0));
  }
  // The track is made inside the channel-change step, so one undo removes it.
  EXPECT_EQ(GetLastUndoCode(song()), undo_code::kChannelChange);
  UndoRedo(song(), false);
  EXPECT_FALSE(song().TrackExists(9));
}

TEST_F(TrackSheet, TheGridChoosesTheMeasureRangeAndTheLoop) {
  song().SetEndMeasure(30);
  // With loop select on, grid presses also set the loop locators 11 and 12.
  AppSetting->SetLoopSelect(true);
  Tick();
  // A press selects one measure; the loop locators are cleared.
  tk::Click(win, GridPoint(2).X, GridPoint(2).Y);
  int first = 0, last = 0;
  song().GetMeasureRange(first, last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 3);
  // A grid press switches the edit target to measures (1).
  EXPECT_EQ(song().GetMidiEditTarget(), 1);
  EXPECT_EQ(LiveSequencer().transport.GetLocator(11), 0);
  // Dragging from the last selected measure to the right extends the end.
  tk::Drag(win, GridPoint(2), GridPoint(5));
  song().GetMeasureRange(first, last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(LiveSequencer().transport.GetLocator(11), song().MBTToTick(3, 1, 0));
  EXPECT_EQ(LiveSequencer().transport.GetLocator(12), song().MBTToTick(6, 1, 0));
  // From the first selected measure to the left extends the start.
  tk::Drag(win, GridPoint(2), GridPoint(0));
  song().GetMeasureRange(first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 6);
  EXPECT_TRUE(win->Ti_Check->Enabled()) << "enabled again at the release";
  win->Ti_Check->SetEnabled(false);

  // A double-click locates to the range's first measure.
  song().SetMeasureRange(4, 4);
  Tick();
  // Double-clicking column 3 locates to measure 4's start, the first of the range, set to 4..4.
  tk::DoubleClick(win, GridPoint(3).X, GridPoint(3).Y);
  EXPECT_EQ(song().GetSongPosition(), song().MBTToTick(4, 1, 0));
}

TEST_F(TrackSheet, DraggingPastTheGridsRightEdgeScrollsOneMeasureAMove) {
  song().SetEndMeasure(200);
  Tick();
  // Just past the last whole 18-pixel column of the grid.
  const int right = win->ListWidth + (win->GridWidth / 18) * 18 + 5;
  const int y = GridPoint(0).Y;
  tk::MouseDown(win, GridPoint(1).X, y);
  tk::MouseMove(win, right, y);
  tk::MouseMove(win, right + 1, y);
  // Two moves beyond the edge leave the measure bar at 2.
  tk::MouseUp(win, right + 1, y);
  EXPECT_EQ(win->Sc_Measure->Position(), 2);
}

TEST_F(TrackSheet, JewelsMarkTheMeasuresWithEventsAndDrawSpaceTheEmptyOnesBefore) {
  AppSetting->SetDrawSpace(true);
  AppSetting->SetTTWall(false);
  win->FormPaint(win);  // a changed wall setting lays the window out again
  song().InsertEvent(3, 0, 10, 10, kSheetNote, 0, false);
  song().InsertEvent(3, 3 * 3840, 10, 10, kSheetNote, 0, false);
  song().MarkTrackDataChanged(3);
  song().PublishTrackChanges();
  song().CommitSongChanges();
  Tick();
  song().SetMeasureRange(20, 20);  // keep the range off the measured cells
  Tick();
  auto cell = [this](int measure) {
    // Middle pixel of track 3's row in a measure's column: 18 * 3 + 27 = 81 lies in row 4, which
    // after the header is track 3.
    return win->GridBitmap->Canvas()->Pixels(18 * measure + 9, 18 * 3 + 27) & 0xFFFFFF;
  };
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace) & 0xFFFFFF;
  const vcl::TColor used = cell(0);
  EXPECT_NE(used, face);
  EXPECT_EQ(cell(3), used);
  // Measures 1 and 2, empty but before the last used measure 3, share the empty face that differs
  // from the used one.
  EXPECT_NE(cell(1), used);
  EXPECT_EQ(cell(1), cell(2)) << "the empty face";
  EXPECT_EQ(cell(4), face) << "nothing beyond the last used measure";

}

TEST_F(TrackSheet, MenuCommandsAndTheMainWindowsSelectionHandlers) {
  song().SelectTrack(3, true);
  song().SetMidiEditTarget(0);
  Tick();
  // Cut needs a selection; Paste stays disabled until something has been cut.
  EXPECT_TRUE(win->PT_Cut->Enabled());
  EXPECT_FALSE(win->PT_Paste->Enabled());
  win->PT_Cut->Click();
  EXPECT_FALSE(song().TrackExists(3));
  Tick();
  EXPECT_TRUE(win->PT_Undo->Enabled());
  // Both undo items carry the caption built from the last undo code.
  EXPECT_EQ(win->PT_Undo->Caption(), UndoMenuCaption(GetLastUndoCode(song()), false));
  EXPECT_EQ(win->PM_Undo->Caption(), win->PT_Undo->Caption());
  EXPECT_TRUE(win->PT_Paste->Enabled());
  win->PT_Undo->Click();
  EXPECT_TRUE(song().TrackExists(3));

  // The main window's Edit menu for the track target.
  ClearSelection();
  song().SetEditTarget(0);
  harness.main()->RunEditCommand(EditCommand::SelectAll);
  // Select All on the track target selects every existing track, 0 to 6.
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  harness.main()->RunEditCommand(EditCommand::ToggleSelection);
  EXPECT_EQ(Selected(), (std::vector<int>{}));
  // The popup's select-change inverts the empty selection back to all seven.
  win->PT_SelectChangeClick(win);
  EXPECT_EQ(Selected().size(), 7u);
  harness.main()->RunEditCommand(EditCommand::ClearSelection);
  EXPECT_EQ(Selected(), (std::vector<int>{}));
  // And for the measure target: the whole song.
  song().SetEndMeasure(12);
  song().SetMidiEditTarget(1);
  // On the measure target Select All takes measures 1 to the end measure, 12.
  harness.main()->RunEditCommand(EditCommand::SelectAll);
  int first = 0, last = 0;
  song().GetMeasureRange(first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 12);
}

TEST_F(TrackSheet, DoubleClickOnATrackNumberOpensTheChosenEditorForThatTrackAlone) {
  std::vector<int> opened;
  // Registers a piano roll factory that only counts opens and creates no window.
  harness.windows.Register(WindowKind::PianoRoll, [&opened](const WindowRequest&) -> vcl::TForm* {
    opened.push_back(1);
    return nullptr;
  });
  AppSetting->SetOpenOnDblClick(true);
  // With OpenWindowOnDblClick set to 1, a number double-click opens the piano roll registered
  // above.
  AppSetting->SetOpenWindowOnDblClick(1);
  song().SelectTrack(5, true);
  const vcl::TPoint p = ListPoint(4, 30);
  tk::DoubleClick(win, p.X, p.Y);
  Tick();
  // The double-click drops track 5 from the selection and opens one editor for track 4 alone.
  EXPECT_EQ(Selected(), (std::vector<int>{4}));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TrackSheet, TheDeviceListCommitsTheChosenPortAndEnterCommitsTheNameEditor) {
  // x = 250 is the device column; its list holds 320 ports with port 0 at index 0.
  PressList(3, 250);
  ASSERT_TRUE(win->Co_DeviceName->Visible());
  EXPECT_EQ(win->Co_DeviceName->Items()->Count(), 320);
  EXPECT_EQ(win->Co_DeviceName->ItemIndex(), 0);
  // Item 64 + 7 becomes port 71, and the list hides once chosen.
  tk::ChooseComboItem(win->Co_DeviceName, 64 + 7);
  tk::ProcessEvents();
  EXPECT_FALSE(win->Co_DeviceName->Visible());
  EXPECT_EQ(song().GetTrackPort(3), 64 + 7);

  PressList(4, 100);
  ASSERT_TRUE(win->Ed_TrackName->Visible());
  tk::TypeText(win->Ed_TrackName, "Bass");
  // Enter in the name editor commits and hides it.
  tk::PressKey(win->Ed_TrackName, vcl::VK_RETURN);
  tk::ProcessEvents();
  EXPECT_FALSE(win->Ed_TrackName->Visible());
  EXPECT_EQ(song().GetTrackName(4), "Bass");
}

TEST_F(TrackSheet, ThePatchCellOpensThePickerOnAMidiPortAndTheSynthMenuOnASynthPort) {
  tk::Click(win->Bu_EDView);
  std::string opened;
  tk::WhenModal([&opened](vcl::TForm* f) {
    opened = f->Caption();
    f->Close();
  });
  // On a MIDI port the patch cell opens the modal picker, and PatchPickerPending is 0 again once
  // it closes.
  PressList(3, win->PatchLeft() + 10);
  tk::ProcessEvents();
  EXPECT_FALSE(opened.empty()) << "the patch picker came up";
  EXPECT_EQ(win->PatchPickerPending, 0);

  // A synth port: the popup acts on slot 0 of the synth's audio track.
  AudioProject& project = harness.main()->Project();
  ASSERT_TRUE(project.CreateATrack(2));
  TEffectSlot slot;
  ASSERT_TRUE(project.GetATrackEffect(2, 0, slot));
  // Slot 0 is switched on with an effect type that is not a synth plug-in, so the library item
  // stays disabled.
  slot.On = 1;
  slot.EffectType = 0x0100;
  project.SetATrackEffect(2, 0, slot);
  song().SetTrackPort(5, 64 + 2);
  // Picks "no assign" in the popup, which clears the slot to EFX_NONE and turns it off.
  tk::ChooseInNextPopup(win->PP_NoAssign);
  PressList(5, win->PatchLeft() + 10);
  tk::ProcessEvents();
  EXPECT_EQ(win->PlugInSynth, 2);
  EXPECT_FALSE(win->PP_Library->Enabled()) << "no synth plug-in in the slot";
  ASSERT_TRUE(project.GetATrackEffect(2, 0, slot));
  EXPECT_EQ(slot.EffectType, EFX_NONE);
  EXPECT_EQ(slot.On, 0);
  // The popup appears at the patch column's left edge, at the top of track 5's row (ListTop + 18 *
  // 6).
  EXPECT_EQ(tk::LastPopupPoint(), win->ClientToScreen(vcl::Point(win->PatchLeft(), win->ListTop + 18 * 6)));
}

TEST_F(TrackSheet, ASynthChosenFromThePopupIsStoredByItsCodePage932NameWithinTheSlotsBytes) {
  AudioProject& project = harness.main()->Project();
  ASSERT_TRUE(project.CreateATrack(2));
  // Set by hand, so the menu acts on audio track 2 without opening the popup.
  win->PlugInSynth = 2;
  struct Case {
    std::string caption;
    std::string stored;
  };
  std::string longName, longStored;
  // 200 two-byte characters make 400 bytes; only 127 whole characters, 254 bytes, are stored, so
  // no character is cut in half.
  for (int i = 0; i < 200; ++i) longName += "音";
  for (int i = 0; i < 127; ++i) longStored += "\x89\xb9";
  const Case cases[] = {{"Test Synth", "Test Synth"},
                        {"音源", "\x89\xb9\x8c\xb9"},
                        {longName, longStored}};
  for (const Case& c : cases) {
    TEffectSlot slot;
    ASSERT_TRUE(project.GetATrackEffect(2, 0, slot));
    vcl::TMenuItem item(nullptr);
    item.SetCaption(c.caption);
    win->PlugInMenuClick(&item);
    ASSERT_TRUE(project.GetATrackEffect(2, 0, slot));
    EXPECT_EQ(slot.EffectType, EFX_PLUGIN) << c.caption;
    EXPECT_EQ(slot.Plug.Name.Str(), c.stored) << c.caption;
  }
}

TEST_F(TrackSheet, AutoScrollKeepsThePlayPositionsMeasureVisible) {
  song().SetEndMeasure(100);
  Tick();
  LiveSequencer().transport.Locate(song().MBTToTick(30, 1, 0), false);
  // Scroll type 0 puts measure 30's column, index 29, first.
  SetScrollType(0);
  win->CheckScroll();
  EXPECT_EQ(win->Sc_Measure->Position(), 29);
  // Scroll type 1 moves by whole pages: the position becomes a multiple of the page and keeps
  // index 29 in view.
  SetScrollType(1);
  const int page = win->Sc_Measure->LargeChange();
  win->Sc_Measure->SetPosition(0);
  win->CheckScroll();
  EXPECT_LE(win->Sc_Measure->Position(), 29);
  EXPECT_GT(win->Sc_Measure->Position() + page - 1, 28);
  EXPECT_EQ(win->Sc_Measure->Position() % page, 0) << "page-wise";
}

TEST_F(TrackSheet, TheRangeIsInvertedOnTheWayToTheScreenAndMeasureNumbersShowTwoDigits) {
  AppSetting->SetTTWall(false);
  win->FormPaint(win);
  song().SetEndMeasure(300);
  Tick();
  auto header = [this](int column) {
    std::vector<vcl::TColor> pixels;
    for (int y = 0; y < 18; ++y) {
      for (int x = 18 * column; x < 18 * column + 18; ++x) pixels.push_back(win->GridBitmap->Canvas()->Pixels(x, y));
    }
    return pixels;
  };
  const std::vector<vcl::TColor> first = header(0);
  // Only some columns carry a number: measure 1's header differs from measure 2's.
  EXPECT_NE(first, header(1)) << "measure 1 is numbered, measure 2 is not";
  win->Sc_Measure->SetPosition(100);
  EXPECT_EQ(win->FirstMeasure, 100);
  // Headers show two digits, so measure 101 draws exactly as measure 1.
  EXPECT_EQ(header(0), first) << "measure 101 reads 01";
  EXPECT_EQ(win->La_Measure->Caption().substr(0, 4), "101(");

  // The bitmap keeps the plain grid; the form shows the range inverted.
  win->Sc_Measure->SetPosition(0);
  song().SetMeasureRange(2, 3);
  Tick();
  // Measure 2's column (x = 27) on row 8, drawn plainly on the grid bitmap.
  const int x = 18 + 9, y = 18 * 8 + 9;
  const vcl::TColor plain = win->GridBitmap->Canvas()->Pixels(x, y) & 0xFFFFFF;
  EXPECT_EQ(plain, vcl::ColorToRGB(vcl::clBtnFace) & 0xFFFFFF);
  // On the form the range cells are the bitmap color XOR 0xFFFFFF.
  EXPECT_EQ(win->Canvas()->Pixels(win->ListWidth + x, win->ListTop + y) & 0xFFFFFF, plain ^ 0xFFFFFF);
  // A range outside the shown columns inverts nothing.
  song().SetMeasureRange(250, 260);
  Tick();
  EXPECT_EQ(win->Canvas()->Pixels(win->ListWidth + x, win->ListTop + y) & 0xFFFFFF, plain);
}

TEST_F(TrackSheet, ScrollingDrawsTheSamePictureAsAFullPaint) {
  AppSetting->SetDrawSpace(true);
  song().SetEndMeasure(120);
  for (int t = 3; t < 40; ++t) {
    song().CreateTrack(t);
    // Scatters events over tracks 3 to 39 in a per-track pattern so scrolled pictures differ.
    for (int m = t % 5; m < 100; m += 3 + t % 7) song().InsertEvent(t, m * 3840 + t, 10, 10, kSheetNote, 0, false);
    song().MarkTrackDataChanged(t);
  }
  song().PublishTrackChanges();
  song().CommitSongChanges();
  Tick();
  auto picture = [this] {
    std::vector<uint32_t> p;
    for (int y = 0; y < win->GridBitmap->Height(); ++y) {
      const uint32_t* line = win->GridBitmap->ScanLine(y);
      p.insert(p.end(), line, line + win->GridBitmap->Width());
    }
    return p;
  };
  for (bool wall : {false, true}) {
    AppSetting->SetTTWall(wall);
    win->FormPaint(win);
    struct Move {
      vcl::TScrollBar* bar;
      int to;
    };
    // Small and large moves of both bars, with and without the wall, each checked against a full
    // paint.
    for (const Move& m : {Move{win->Sc_Track, 5}, Move{win->Sc_Track, 2}, Move{win->Sc_Measure, 7},
                          Move{win->Sc_Measure, 3}, Move{win->Sc_Track, 40}, Move{win->Sc_Measure, 90}}) {
      SCOPED_TRACE(std::to_string(m.to) + (wall ? " wall" : ""));
      m.bar->SetPosition(m.to);
      const std::vector<uint32_t> scrolled = picture();
      // Resets the painted-position markers, then runs a full Pa_MeasurePaint to produce the
      // picture the scroll must have matched.
      win->PaintedFirstMeasure = win->PaintedTrackTop = -9999;
      win->Pa_MeasurePaint(win);
      EXPECT_TRUE(scrolled == picture());
    }
  }
}

TEST_F(TrackSheet, EnterWithoutAnOpenEditorOpensTheEditorOfTheCurrentTrack) {
  LiveRecorder().SetCurrentTrack(song(), 4);
  Tick();
  // With no editor open, Enter only flags a pending open of the current track's editor.
  tk::PressKey(win, vcl::VK_RETURN);
  EXPECT_EQ(win->OpenEditorPending, 1);
}

TEST_F(TrackSheet, ThePatchNameIsTheLastMatchingPatchOfTheTracksDefinition) {
  auto def = std::make_unique<TImdDefinition>();
  // Two entries fit bank 0/0 program 5, the second with "-" bank bytes; the last match, "Second",
  // wins.
  ParseDefinitionBanks("[IMD]\nName=Test\n0=Bank1\n[Bank1]\nName=B\n0=N,0,0,5,First\n1=N,-,-,5,Second\n"
                       "2=N,0,0,6,Other\n",
                       *def);
  ASSERT_EQ(def->BankCount(), 1);
  // Adds the definition, updates the count and maps port 0 to it.
  AppStatus->Definitions.push_back(std::move(def));
  AppStatus->DefinitionCount = static_cast<int32_t>(AppStatus->Definitions.size());
  AppStatus->DefinitionMap->DefIndex[0] = AppStatus->DefinitionCount - 1;
  SetTrackSceneByte(song(), 3, 0, 0);
  SetTrackSceneByte(song(), 3, 4, 0);
  SetTrackSceneByte(song(), 3, 8, 5);
  EXPECT_EQ(win->PatchText(3), "Second");
  // No entry has program 7, so the text falls back to the byte form.
  SetTrackSceneByte(song(), 3, 8, 7);
  EXPECT_EQ(win->PatchText(3), "(#0=0:#32=0:PRG=7)");
}

TEST_F(TrackSheet, TheDialogsOfTheMenusWorkOnTheirScope) {
  RegisterEditDialogs(harness.windows);
  song().SetEndMeasure(12);
  song().InsertEvent(3, 0, 10, 10, kSheetNote, 0, false);
  song().SetMeasureRange(3, 5);
  song().SelectTrack(3, true);
  LiveRecorder().SetCurrentTrack(song(), 4);
  Tick();
  int start = -1, end = -1, scope = -1, track = -1;
  tk::WhenModal([&](vcl::TForm* f) {
    if (auto* d = dynamic_cast<TFo_CreateC*>(f)) {
      start = d->StartTick;
      end = d->EndTick;
      scope = d->Scope;
      track = d->Track;
    }
    f->Close();
  });
  // The measure popup's dialog gets the range from measure 3's start to measure 6's start, the
  // measure scope (1) and the current track 4.
  win->PM_CreateC->Click();
  tk::ProcessEvents();
  EXPECT_EQ(start, song().MBTToTick(3, 1, 0));
  EXPECT_EQ(end, song().MBTToTick(6, 1, 0)) << "the start of the measure after the range";
  EXPECT_EQ(scope, 1);
  EXPECT_EQ(track, 4);

  // The track popup's dialog works at the song position instead: start and end both 1920, scope 0.
  LiveSequencer().transport.Locate(1920, false);
  tk::WhenModal([&](vcl::TForm* f) {
    if (auto* d = dynamic_cast<TFo_CreateC*>(f)) {
      start = d->StartTick;
      end = d->EndTick;
      scope = d->Scope;
    }
    f->Close();
  });
  win->PT_CreateC->Click();
  tk::ProcessEvents();
  EXPECT_EQ(start, 1920);
  EXPECT_EQ(end, 1920);
  EXPECT_EQ(scope, 0);

  tk::WhenModal([&](vcl::TForm* f) {
    if (auto* d = dynamic_cast<TFo_Quantize*>(f)) scope = d->Scope;
    f->Close();
  });
  scope = -1;
  // The measure popup's quantize dialog also opens with the measure scope.
  win->PM_Quantize->Click();
  tk::ProcessEvents();
  EXPECT_EQ(scope, 1);
}

}  // namespace
}  // namespace tw
