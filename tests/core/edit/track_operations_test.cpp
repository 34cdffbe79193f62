/*
 * Tests of the track and measure clipboard operations on the selected tracks: cutting, copying,
 * deleting and pasting whole tracks, copying, cutting, deleting and pasting measure ranges, and
 * inserting or deleting time. Each test builds the same song with Fill, picks tracks with Select,
 * runs the operation inside EDIT, then checks the undo code stored, the clipboard's kind and
 * extent, the ticks left on each track and the note releases logged in calls. A paste or time edit
 * needs a clipboard made earlier in the same test.
 */
#include "core/edit/track_operations.h"

#include <gtest/gtest.h>

#include "core/song/undo.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::Control;
using test::EditTest;
using test::NoteOn;
using test::Ticks;

class TrackOperations : public EditTest {
 protected:
  // Tracks 3..5, each with a note at the start of measures 1..6 (ticks 0,
  // 3840, ... 19200) whose key is the track number, and a controller on track
  // 3 at tick 100.
  void Fill(Song& song) {
    // Track 3 ends up with seven events (six notes and the controller), tracks 4 and 5 with six
    // each; later counts such as 7 and 13 follow from this.
    test::AddTracks(song, 3, 5);
    std::vector<EventPack> events;
    for (int t = 3; t <= 5; ++t) {
      for (int m = 0; m < 6; ++m) events.push_back({m * 3840, 100, 100, NoteOn(t, 100), static_cast<int16_t>(t), 0});
    }
    events.push_back({100, 0, 0, Control(7, 90), 3, 0});
    EDIT(song, song.InsertEvents(events, false));
  }
  void Select(Song& song, std::initializer_list<int> tracks) {
    // Every slot is cleared first, so only the listed tracks stay selected whatever an earlier
    // call left.
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
    for (int t : tracks) song.SelectTrack(t, true);
  }
};

TEST_F(TrackOperations, CuttingTwoTracksAndPastingOntoOneTakesTheFirst) {
  Song song{this};
  Fill(song);
  song.SetTrackName(3, "Piano");
  song.SetTrackName(4, "Bass");
  Select(song, {3, 4});
  EDIT(song, CutSelectedTracks(song));
  EXPECT_EQ(GetLastUndoCode(song), 16);
  EXPECT_FALSE(song.TrackExists(3));
  EXPECT_FALSE(song.TrackExists(4));
  EXPECT_EQ(song.GetSelectedTrackCount(), 2) << "the emptied slots stay selected";
  EXPECT_EQ(song.GetClipKind(), kClipTracks);
  EXPECT_EQ(song.GetClipTrackCount(), 2);
  EXPECT_TRUE(song.CanPaste(0));
  // One release per cut track, in track order.
  EXPECT_EQ(calls, (std::vector<std::string>{"ReleaseTrackNotes 3", "ReleaseTrackNotes 4"}));

  // A single target slot: only the first of the two clipboard tracks finds a place.
  Select(song, {10});
  EDIT(song, PasteTracks(song, false));
  EXPECT_EQ(GetLastUndoCode(song), 18);
  ASSERT_TRUE(song.TrackExists(10));
  EXPECT_EQ(song.GetTrackName(10), "Piano");
  EXPECT_EQ(song.GetTrackEventCount(10), 7);
  // These are track 3's seven ticks, so the header and the events both come from the first
  // clipboard track.
  EXPECT_EQ(Ticks(song, 10), (std::vector<int>{0, 100, 3840, 7680, 11520, 15360, 19200}));
  for (const EventPack& e : song.SongEvents()) EXPECT_EQ(e.Selected, e.Track == 10 ? 1 : 0);
  EXPECT_FALSE(song.TrackExists(11)) << "the second clipboard track has no target";
}

TEST_F(TrackOperations, PasteReplacesTheTargetAndMergeKeepsIt) {
  struct Case {
    bool merge;
    int undoCode;
    std::string name;
    int events;
  };
  // Replacing gives track 3's 7 events and its name; merging keeps track 4's 6 and adds 7 (13),
  // and the name stays track 4's empty one.
  for (const Case& c : {Case{false, 18, "Lead", 7}, Case{true, 20, "", 13}}) {
    Song song{this};
    Fill(song);
    song.SetTrackName(3, "Lead");
    Select(song, {3});
    EDIT(song, CopySelectedTracks(song));
    Select(song, {4});
    EDIT(song, PasteTracks(song, c.merge));
    EXPECT_EQ(GetLastUndoCode(song), c.undoCode);
    EXPECT_EQ(song.GetTrackName(4), c.name) << "a paste of tracks takes the header over";
    EXPECT_EQ(song.GetTrackEventCount(4), c.events);
    if (c.merge) {
      // At one tick the song's event comes first.
      std::vector<std::pair<uint32_t, int>> atZero;
      for (const EventPack& e : song.SongEvents()) {
        if (e.Track == 4 && e.Tick == 0) atZero.emplace_back(e.Message, e.Selected);
      }
      // Track 4's own note stays unselected and the pasted one is selected.
      EXPECT_EQ(atZero, (std::vector<std::pair<uint32_t, int>>{{NoteOn(4, 100), 0}, {NoteOn(3, 100), 1}}))
          << "the old note before the pasted one";
    }
  }
}

TEST_F(TrackOperations, PasteWithAnEmptyClipboardDoesNothing) {
  Song song{this};
  Fill(song);
  Select(song, {3});
  // A snapshot of the whole song, so any change at all by the two pastes fails the test.
  const std::string before = test::SongImage(song);
  EDIT(song, PasteTracks(song, false));
  EDIT(song, PasteMeasures(song, false));
  EXPECT_EQ(test::SongImage(song), before);
  EXPECT_EQ(GetUndoCount(song), 0);
}

TEST_F(TrackOperations, DeletingConductorTracksKeepsTheirHeaders) {
  Song song{this};
  Fill(song);
  // A tempo event at tick 0 gives the tempo track a header and one event to lose.
  EDIT(song, song.InsertEvent(kTempoTrack, 0, 140, 140, kTempoMessage, 1, false));
  Select(song, {kTempoTrack, 5});
  song.SetEventSelected(0, 1);
  EDIT(song, DeleteSelectedTracks(song));
  EXPECT_TRUE(song.TrackExists(kTempoTrack));
  EXPECT_EQ(song.GetTrackEventCount(kTempoTrack), 0);
  EXPECT_FALSE(song.TrackExists(5));
  EXPECT_EQ(calls, std::vector<std::string>{"ReleaseTrackNotes 5"}) << "only music tracks sound";
  // Deleting also clears every event selection, including the one set just above.
  for (const EventPack& e : song.SongEvents()) EXPECT_EQ(e.Selected, 0);
}

TEST_F(TrackOperations, MeasureRangesCopyDeleteAndPasteWholeMeasures) {
  Song song{this};
  Fill(song);
  Select(song, {3});
  // Measures 2..3 span ticks 3840..11519, hence origin 3840 and length 2 × 3840 = 7680.
  song.SetMeasureRange(2, 3);
  EDIT(song, CopyMeasureRange(song));
  EXPECT_EQ(song.Edits.ClipOrigin, 3840);
  EXPECT_EQ(song.Edits.ClipLength, 7680);
  EXPECT_EQ(song.GetClipKind(), kClipMeasures);
  EXPECT_TRUE(song.CanPaste(1));
  EXPECT_TRUE(song.CanInsert(1));

  song.SetMeasureRange(2, 2);
  EDIT(song, DeleteMeasureRange(song));
  EXPECT_EQ(GetLastUndoCode(song), 35);
  // Only the note at 3840 (measure 2) goes, and the later notes keep their ticks.
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 100, 7680, 11520, 15360, 19200}));
  EXPECT_EQ(Ticks(song, 4).size(), 6u) << "unselected tracks keep their measures";

  song.SetMeasureRange(5, 5);
  EDIT(song, PasteMeasures(song, false));
  EXPECT_EQ(GetLastUndoCode(song), 34);
  // Measure 5 starts at 15360, so the block is shifted by 15360 − 3840 = 11520.
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 100, 7680, 11520, 15360, 19200}))
      << "measures 2 and 3 (3840, 7680) land on 15360 and 19200, replacing what was there";
  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  // 5 plus the two pasted measures gives 7.
  EXPECT_EQ(first, 7) << "repeat paste: the range moves behind the pasted block";
  EXPECT_EQ(last, 7);

  SetRepeatPaste(song, false);
  song.SetMeasureRange(1, 1);
  EDIT(song, PasteMeasures(song, true));
  EXPECT_EQ(GetLastUndoCode(song), 36);
  // At measure 1 the clip's 3840 lands on 0 and its 7680 on 3840, so tick 0 holds two notes and
  // 3840 comes back.
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 0, 100, 3840, 7680, 11520, 15360, 19200}))
      << "merged at measure 1: the old events stay";
  song.GetMeasureRange(first, last);
  EXPECT_EQ(first, 1);
}

TEST_F(TrackOperations, CuttingMeasuresCopiesThemAndLeavesAGap) {
  Song song{this};
  Fill(song);
  Select(song, {3});
  song.SetMeasureRange(2, 3);
  EDIT(song, CutMeasureRange(song));
  // A cut stores 32 where a plain delete stores 35.
  EXPECT_EQ(GetLastUndoCode(song), 32) << "the delete step becomes the cut step";
  EXPECT_EQ(song.GetClipKind(), kClipMeasures);
  EXPECT_EQ(song.Edits.ClipOrigin, 3840);
  EXPECT_EQ(song.Edits.ClipLength, 7680);
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 100, 11520, 15360, 19200})) << "nothing moves up";
  EXPECT_EQ(Ticks(song, 4).size(), 6u);
  // Undo brings back the two cut notes but not the clipboard.
  EDIT(song, UndoRedo(song, false));
  EXPECT_EQ(Ticks(song, 3).size(), 7u);
  EXPECT_EQ(song.GetClipKind(), kClipMeasures) << "the clipboard stays for a paste";
  song.SetMeasureRange(2, 3);
  SetUndoKindLocked(song, true);
  EDIT(song, CutMeasureRange(song));
  EXPECT_EQ(GetLastUndoCode(song), 35) << "locked: the delete code stays";
}

TEST_F(TrackOperations, InsertAndDeleteTimeMoveTheSelectedTracksLaterMaterial) {
  struct Case {
    const char* what;
    int mode, first, last;
    int undoCode;
    std::vector<int> track3;
  };
  // Each case starts from a clipboard of measures 1..2 (origin 0, length 7680). Blank measures
  // 2..3 shift everything from 3840 on by 7680, and deleting 2..3 drops 3840 and 7680 and pulls
  // 11520..19200 back by 7680.
  const Case cases[] = {
      // The clipboard holds track 3's measures 1 and 2 (its notes at 0 and
      // 3840 and the controller at 100): inserted at measure 3 they fill
      // 7680..15359 and push everything from 7680 on by 7680.
      {"insert the clipboard at 3", 0, 3, 3, 37, {0, 100, 3840, 7680, 7780, 11520, 15360, 19200, 23040, 26880}},
      {"insert blank measures 2..3", 1, 2, 3, 39, {0, 100, 11520, 15360, 19200, 23040, 26880}},
      {"delete measures 2..3", 2, 2, 3, 38, {0, 100, 3840, 7680, 11520}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song{this};
    Fill(song);
    Select(song, {3});
    song.SetMeasureRange(1, 2);
    EDIT(song, CopyMeasureRange(song));
    const TEventList clipEvents = song.Slot(kClipboardSlot)->Events;
    song.SetMidiEditFlag(MidiEditFlag::TimeEdit, 4, true);
    song.SetMeasureRange(c.first, c.last);
    EDIT(song, InsertDeleteTime(song, c.mode));
    EXPECT_EQ(GetLastUndoCode(song), c.undoCode);
    EXPECT_EQ(Ticks(song, 3), c.track3);
    EXPECT_EQ(Ticks(song, 4).size(), 6u);
    EXPECT_EQ(Ticks(song, 4).back(), 19200) << "unselected tracks stay";
    EXPECT_EQ(song.GetClipKind(), kClipMeasures) << "the clipboard is kept";
    EXPECT_EQ(song.Slot(kClipboardSlot)->Events.size(), clipEvents.size());
    EXPECT_EQ(song.Edits.ClipOrigin, 0);
    EXPECT_EQ(song.Edits.ClipLength, 7680);
    EXPECT_TRUE(song.CanInsert(1)) << "the edit flags come back";
    // The furthest moved tick (up to 26880) must still lie within the song's end.
    EXPECT_GE(song.GetSongEnd(), c.track3.back()) << "moved material stays inside the song";
    EDIT(song, UndoRedo(song, false));
    // One undo gives back track 3's seven events.
    EXPECT_EQ(Ticks(song, 3).size(), 7u);
  }
}

// A selected track without a header must not receive the next track's
// material when time moves.
TEST_F(TrackOperations, TimeMovesEachTrackOntoItself) {
  Song song{this};
  Fill(song);
  // Track 7 gets its header from this single note; slot 6 stays without one.
  EDIT(song, song.InsertEvent(7, 3840, 10, 10, NoteOn(7, 100), 0, false));
  Select(song, {3, 6, 7});
  song.SetMeasureRange(1, 1);
  // One blank measure (3840 ticks) at measure 1: track 7's note moves 3840 → 7680, track 3's first
  // note 0 → 3840, and slot 6 gets no events.
  EDIT(song, InsertDeleteTime(song, 1));
  EXPECT_FALSE(song.TrackExists(6));
  EXPECT_EQ(Ticks(song, 7), std::vector<int>{7680});
  EXPECT_EQ(Ticks(song, 3).front(), 3840);
}

TEST_F(TrackOperations, InsertingTheClipboardNeedsAClipboardOfMeasures) {
  Song song{this};
  Fill(song);
  Select(song, {3});
  // The clipboard now holds tracks, not measures.
  EDIT(song, CopySelectedTracks(song));
  EDIT(song, InsertDeleteTime(song, 0));
  EDIT(song, InsertDeleteTime(song, 3));
  // Neither call stores an undo step.
  EXPECT_EQ(GetUndoCount(song), 0);
}

}  // namespace
}  // namespace tw
