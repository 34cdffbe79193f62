/*
 * Checks the song's undo ring through the EditTest fixture, which is also each song's owner. Steps
 * are stored by SaveUndo or by event edits, and UndoRedo walks them back or forward. The tests
 * cover the ten-step limit, how a new edit ends a redo series, step codes and their lock, per-step
 * identities, and SysEx bank entries kept through delete, undo and paste. Images from SongImage
 * taken after each edit are the yardstick: an undo or redo must give back the stored image
 * exactly. EDIT runs each mutating call and then checks the song's invariants.
 */
#include "core/song/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "core/edit/edit_operations.h"
#include "core/song/song_invariants.h"
#include "core/song/sysex_chain.h"
#include "core/edit/track_operations.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::EditTest;
using test::NoteOn;
using test::SongImage;

// Fixture whose calls vector records what the song asks of its owner, compared in the first test.
class Undo : public EditTest {
 protected:
  // Edit number i: a note on track 3 and a name change, under its own step.
  void Edit(Song& song, int i) {
    // The step comes first so one undo takes back both the note and the rename; code 100 + i lets
    // GetLastUndoCode and GetRedoKind tell edit i's step from the others.
    EDIT(song, SaveUndo(song, 100 + i));
    // Tick i * 100 and key 60 + i % 12 make each edit's note different, so every image in the
    // tests is distinct.
    EDIT(song, song.InsertEvent(3, i * 100, 50, 50, NoteOn(60 + i % 12, 100), 0, false));
    EDIT(song, song.SetTrackName(3, "edit " + std::to_string(i)));
  }
};

TEST_F(Undo, UndoUndoRedoRedoGivesBackTheSongExactly) {
  Song song{this};
  test::AddTracks(song, 3, 5);
  // A solo set before any step; GetSoloCount at the end shows undo and redo leave it counted once.
  song.SetTrackSolo(4, true);
  // images[k] is the song after k edits, images[0] the song before any.
  std::vector<std::string> images{SongImage(song)};
  for (int i = 1; i <= 3; ++i) {
    Edit(song, i);
    images.push_back(SongImage(song));
  }
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(SongImage(song), images[2]);
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(SongImage(song), images[1]);
  // The steps of edits 3 and 2 now wait on the redo side.
  EXPECT_EQ(GetRedoCount(song), 2);
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(SongImage(song), images[2]);
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(SongImage(song), images[3]) << "the anchor holds the state after the last edit";
  EXPECT_EQ(GetRedoCount(song), 0);
  EXPECT_EQ(GetUndoCount(song), 3);
  EXPECT_EQ(song.GetSoloCount(), 1);
  // A fifth UndoRedo call with nothing left to redo.
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(SongImage(song), images[3]) << "nothing to redo changes nothing";
  // Two undos and three redos make five UndoRedo calls, the no-op redo among them, and the
  // fixture's calls hold exactly those five releases.
  EXPECT_EQ(calls, std::vector<std::string>(5, "ReleaseAllNotes")) << "every call releases the notes";
}

TEST_F(Undo, ElevenEditsKeepTenStepsAndTenUndosReachTheOldest) {
  Song song{this};
  test::AddTracks(song, 3, 3);
  std::vector<std::string> images{SongImage(song)};
  // Eleven edits go into a ring that keeps ten steps.
  for (int i = 1; i <= 11; ++i) {
    Edit(song, i);
    images.push_back(SongImage(song));
  }
  // Edit 11's step pushed out the step of edit 1.
  EXPECT_EQ(GetUndoCount(song), 10);
  for (int u = 1; u <= 10; ++u) {
    // Before undo u the newest step is edit 12 - u's: u = 1 reads 111 (edit 11), u = 10 reads 102
    // (edit 2).
    EXPECT_EQ(GetLastUndoCode(song), 100 + 12 - u);
    EDIT(song, UndoRedo(song, false));
    // Undo u restores the song before edit 12 - u, images[11 - u]; the tenth undo lands on
    // images[1], the song after edit 1.
    ASSERT_EQ(SongImage(song), images[11 - u]) << "undo " << u;
  }
  EXPECT_EQ(GetUndoCount(song), 0);
  EXPECT_EQ(GetLastUndoCode(song), 0);
  // With the ring empty, undo leaves the song as it is.
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(SongImage(song), images[1]) << "the step before the first edit is gone";
  for (int r = 1; r <= 10; ++r) {
    // Redo r replays edit 1 + r: code 102 for r = 1 up to 111 for r = 10, each ending on images[1
    // + r].
    EXPECT_EQ(GetRedoKind(song), 100 + 1 + r);
    EDIT(song, UndoRedo(song, true));
    ASSERT_EQ(SongImage(song), images[1 + r]) << "redo " << r;
  }
  EXPECT_EQ(GetRedoKind(song), 0);
}

TEST_F(Undo, AnEditAfterAnUndoClearsTheRedoSteps) {
  Song song{this};
  test::AddTracks(song, 3, 3);
  Edit(song, 1);
  Edit(song, 2);
  EDIT(song, UndoRedo(song, false));
  ASSERT_EQ(GetRedoCount(song), 1);
  Edit(song, 3);
  // Edit 3's SaveUndo drops the undone step of edit 2, leaving the steps of edits 1 and 3.
  EXPECT_EQ(GetRedoCount(song), 0);
  EXPECT_EQ(GetUndoCount(song), 2);
  const std::string after = SongImage(song);
  // The undo stores the song after edit 3 as the new series' anchor, so the redo returns there and
  // not to edit 2's state.
  EDIT(song, UndoRedo(song, false));
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(SongImage(song), after) << "a new series stores a new anchor";
}

// Consecutive event edits share one step; after an undo the first event edit
// stores a step of its own, so a redo cannot overwrite it.
TEST_F(Undo, TheFirstEventEditAfterAnUndoStoresItsOwnStep) {
  Song song{this};
  test::AddTracks(song, 3, 3);
  // Index -1 adds an event; with no SaveUndo before it, the edit stores a kEventEdit step by
  // itself.
  EDIT(song, song.SetEventData(-1, 3, 0, 10, 10, NoteOn(60, 100), 0, false));
  EDIT(song, song.SetEventData(-1, 3, 100, 10, 10, NoteOn(62, 100), 0, false));
  EXPECT_EQ(GetUndoCount(song), 1) << "the second edit joined the first step";
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kEventEdit);
  EDIT(song, SaveUndo(song, 41));
  EDIT(song, song.SetEventData(0, 3, 0, 20, 20, NoteOn(60, 90), 0, false));
  // One undo puts one step on the redo side.
  EDIT(song, UndoRedo(song, false));
  ASSERT_EQ(GetRedoCount(song), 1);
  EDIT(song, song.SetEventData(0, 3, 0, 30, 30, NoteOn(60, 80), 0, false));
  EXPECT_EQ(GetRedoCount(song), 0);
  const std::string edited = SongImage(song);
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(SongImage(song), edited) << "nothing to redo over the edit";
}

// Once every undone step is redone, the series is over: a change made then
// without a step of its own (an event edit that joins the newest step, a
// rename, a selection) is part of the present that the next undo stores, so
// redo gives it back.
TEST_F(Undo, AChangeAfterTheLastRedoIsKeptByTheNextRedo) {
  // what names the case in SCOPED_TRACE; run makes the change.
  struct Change {
    const char* what;
    std::function<void(Song&)> run;
  };
  const Change changes[] = {
      {"event edit", [](Song& s) { s.SetEventData(-1, 3, 480, 20, 20, NoteOn(64, 90), 0, false); }},
      {"rename", [](Song& s) { s.SetTrackName(3, "Renamed"); }},
      {"selection", [](Song& s) { s.SetEventSelected(0, 1); }},
  };
  for (const Change& change : changes) {
    // series is the number of undos, then as many redos, made before the change; 0 puts the change
    // straight after the event edit.
    for (int series : {0, 1, 2}) {
      SCOPED_TRACE(std::string(change.what) + " after " + std::to_string(series) + " undos and redos");
      Song song{this};
      test::AddTracks(song, 3, 3);
      // A step of code 41, then an event edit adding the song's first event.
      EDIT(song, SaveUndo(song, 41));
      EDIT(song, song.SetEventData(-1, 3, 0, 10, 10, NoteOn(60, 100), 0, false));
      for (int i = 0; i < series; ++i) EDIT(song, UndoRedo(song, false));
      for (int i = 0; i < series; ++i) EDIT(song, UndoRedo(song, true));
      EDIT(song, change.run(song));
      const std::string changed = SongImage(song);
      // Two steps whichever change ran, so neither the rename nor the selection stores one.
      EXPECT_EQ(GetUndoCount(song), 2) << "the event edit joins the newest step";
      EDIT(song, UndoRedo(song, false));
      // One undo takes the song back to before its first event, so an event added by the change
      // goes too.
      EXPECT_EQ(song.GetEventCount(), 0);
      EDIT(song, UndoRedo(song, true));
      // Redo returns the image taken after the change: the change was in the state kept by that
      // undo.
      EXPECT_EQ(SongImage(song), changed);
    }
  }
}

TEST_F(Undo, LabelsAndTheirLock) {
  Song song{this};
  test::AddTracks(song, 3, 4);
  song.SelectTrack(4, true);
  EDIT(song, CutSelectedTracks(song));
  EXPECT_EQ(GetLastUndoCode(song), 16) << "the delete step becomes the cut step";
  // With the lock on, the next cut keeps the delete step's code 19.
  SetUndoKindLocked(song, true);
  song.SelectTrack(3, true);
  EDIT(song, CutSelectedTracks(song));
  EXPECT_EQ(GetLastUndoCode(song), 19) << "locked: the delete code stays";
  // Undoing the second cut moves its code 19 to the redo side and shows the first cut's 16 again.
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(GetRedoKind(song), 19);
  EXPECT_EQ(GetLastUndoCode(song), 16);
  // Forgetting clears both sides of the ring.
  ForgetUndoSteps(song);
  EXPECT_EQ(GetUndoCount(song), 0);
  EXPECT_EQ(GetRedoCount(song), 0);
  // Nothing stored: undo changes nothing and the code still reads 0.
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(GetLastUndoCode(song), 0);
}

// Every step has an identity of its own (steps of one code too), kept through
// undo and redo; a step stored after an undo, the wrap of the ring and the
// anchor of an undo series never take an identity seen before.
TEST_F(Undo, EveryStepKeepsAnIdentityOfItsOwn) {
  Song song{this};
  test::AddTracks(song, 3, 3);
  // An empty ring reads id 0, so stored steps must take ids other than 0.
  EXPECT_EQ(GetNewestUndoId(song), 0u) << "no step";
  std::vector<uint64_t> ids;
  for (int i = 1; i <= 3; ++i) {
    EDIT(song, SaveUndo(song, 25));  // one code for all
    ids.push_back(GetNewestUndoId(song));
  }
  EXPECT_NE(ids[0], 0u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  // Undo makes the previous step the newest, with its own id.
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(GetNewestUndoId(song), ids[1]);
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(GetNewestUndoId(song), ids[0]);
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(GetNewestUndoId(song), ids[1]) << "a redone step is the same step";
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(GetNewestUndoId(song), ids[2]);
  // After undoing the step with ids[2], the next SaveUndo must not reuse that id.
  EDIT(song, UndoRedo(song, false));
  EDIT(song, SaveUndo(song, 25));
  const uint64_t after = GetNewestUndoId(song);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), after), 0) << "a step stored after an undo is new";
  ids.push_back(after);
  // 2 * kUndoPositions saves wrap the ring twice, and every id must still be unseen, so ids do not
  // repeat with ring slots.
  for (int i = 0; i < 2 * kUndoPositions; ++i) {
    EDIT(song, SaveUndo(song, 25));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GetNewestUndoId(song)), 0) << "step " << i;
    ids.push_back(GetNewestUndoId(song));
  }
  ForgetUndoSteps(song);
  // Forgetting all steps reads 0 again, as at the start.
  EXPECT_EQ(GetNewestUndoId(song), 0u);
}

// Snapshots and the clipboard keep a SysEx event's bank index; a long
// message's continuation entries stay with its head.
TEST_F(Undo, SysExEventsKeepTheirBankEntriesThroughDeleteUndoAndPaste) {
  Song song{this};
  test::AddTracks(song, 3, 4);
  // Two bytes, then 600 bytes counting 0..127 over and over: 602 bytes, long enough to need
  // continuation entries.
  std::string message("\xF0\x41", 2);
  for (int i = 0; i < 600; ++i) message += static_cast<char>(i % 128);
  // The head entry's index comes back; a negative value would mean the chain was not stored.
  const int head = StoreSysExChain(song, kSysExDataKind, "SysEx", message);
  ASSERT_GE(head, 0);
  // The event refers to the chain by its head index, held in both value fields; the test reads it
  // back through Gate.
  EDIT(song, song.InsertEvent(3, 0, head, head, kSysExMessage, 0, false));
  song.SelectTrack(3, true);
  // Copied before the delete, so the clipboard holds the track for the paste below.
  EDIT(song, CopySelectedTracks(song));
  EDIT(song, DeleteSelectedTracks(song));
  EXPECT_EQ(ReadSysExChain(song, head), message) << "deleting an event frees no bank entry that undo needs";
  EDIT(song, UndoRedo(song, false));
  ASSERT_EQ(song.GetEventCount(), 1);
  // Undo restores the same bank index, not a new copy of the message.
  EXPECT_EQ(song.GetEvent(0)->Gate, head);
  song.SelectTrack(3, false);
  song.SelectTrack(4, true);
  // Only track 4 is selected now, so the paste lands there.
  EDIT(song, PasteTracks(song, true));
  ASSERT_EQ(song.GetTrackEventCount(4), 1);
  // Two events exist now and the pasted one is event 1; it carries the same head index as the
  // original.
  EXPECT_EQ(song.GetEvent(1)->Gate, head);
  // Reading from the pasted event's index gives back all 602 bytes, continuation entries included.
  EXPECT_EQ(ReadSysExChain(song, song.GetEvent(1)->Gate), message);
}

}  // namespace
}  // namespace tw
