// Keys still held when a recording ends: at a stop or a punch-out they end
// there and belong to the take, in its merge and its undo step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/song/undo.h"
#include "tests/core/held_notes_fixture.h"

namespace tw::test {
namespace {

constexpr uint32_t kOnC = 0x643C90;   // key 60, velocity 100
constexpr uint32_t kOffC = 0x3C80;
constexpr uint32_t kOnE = 0x504090;   // key 64, velocity 80
constexpr uint32_t kOffE = 0x4080;

using HeldNotesRecording = HeldNotesFixture;

// Every way a recording stops: the held key ends at the stop, a key released
// before keeps its own end, and both land in one undo step.
TEST_F(HeldNotesRecording, AKeyHeldOverAStopEndsThereInTheSameTake) {
  struct Case {
    std::string name;
    bool endRecording;  // the Stop button while recording; else play switched off
  };
  const std::vector<Case> cases = {{"Stop while recording", true}, {"play switched off while recording", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note(3, 0, 0x30, 90, 100);  // an older note outside the take's range stays
    const size_t before = song.SongEvents().size();
    const int undoSteps = GetUndoCount(song);
    player.transport.StartMidiRecording();
    ASSERT_TRUE(rec.IsRecording());
    Run(50);
    const int startE = Pos();
    Input(kOnE);
    Run(50);
    const int startC = Pos();
    Input(kOnC);
    Run(50);
    const int endE = Pos();
    Input(kOffE);  // released before the stop: as always
    Run(100);
    const int stopAt = Pos();
    if (c.endRecording) {
      player.transport.EndRecording(false);
    } else {
      player.transport.SetPlaying(false);
    }
    EXPECT_FALSE(player.transport.GetPlaying());
    EXPECT_EQ(HeldCount(), 0);
    std::vector<TakeNote> notes = Notes(3);
    ASSERT_EQ(notes.size(), before + 2);
    notes.erase(notes.begin());  // the older note
    EXPECT_EQ(notes, (std::vector<TakeNote>{{startE, endE - startE, 0x50504090u},
                                          {startC, stopAt - startC, 0x64643C90u}}));
    EXPECT_EQ(GetUndoCount(song), undoSteps + 1) << "one step for the whole take";
    EXPECT_EQ(GetLastUndoCode(song), undo_code::kRecording);
    EDIT(song, UndoRedo(song, false));
    EXPECT_EQ(song.SongEvents().size(), before) << "undo takes the whole take back, the held note too";
    EDIT(song, song.DeleteEventsIf([](const EventPack&) { return true; }));
    player.transport.Locate(0, false);
  }
}

TEST_F(HeldNotesRecording, AKeyHeldOverThePunchOutEndsAtThePunchOutPoint) {
  player.transport.SetPunchPoint(1, 100);
  player.transport.SetAutoPunchOut(true);
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();
  Run(20);
  const int start = Pos();
  Input(kOnC);
  Run(40);  // crosses tick 100
  ASSERT_GT(Pos(), 100);
  EXPECT_FALSE(rec.IsRecording());
  EXPECT_TRUE(player.transport.GetPlaying()) << "playback goes on";
  EXPECT_EQ(HeldCount(), 0);
  player.transport.MergeSealedRecording();
  EXPECT_EQ(Notes(3), (std::vector<TakeNote>{{start, 100 - start, 0x64643C90u}}));
  Input(kOffC);  // the key's own release later records nothing more
  player.transport.SetPlaying(false);
  EXPECT_EQ(Notes(3).size(), 1u);
}

// The clock stops at the preview's stop tick within one of its steps: a key
// held there ends at the stop tick, not where the step began; a key released
// before keeps its own end, and the take is one undo step.
TEST_F(HeldNotesRecording, AKeyHeldOverThePreviewStopEndsAtTheStopTick) {
  const int undoSteps = GetUndoCount(song);
  player.transport.StartMidiRecording();
  Run(20);
  const int startE = Pos();
  Input(kOnE);
  Run(20);
  const int startC = Pos();
  Input(kOnC);
  Run(20);
  const int endE = Pos();
  Input(kOffE);
  const int stopTick = Pos() + 40;
  player.output.SetPlayStopTick(stopTick);
  Run(1, 100);  // one step of 192 ticks, past the stop tick
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(Pos(), stopTick);
  EXPECT_EQ(player.output.GetPlayStopTick(), 0);
  EXPECT_EQ(HeldCount(), 0);
  player.transport.MergeSealedRecording();
  EXPECT_EQ(Notes(3), (std::vector<TakeNote>{{startE, endE - startE, 0x50504090u},
                                           {startC, stopTick - startC, 0x64643C90u}}));
  EXPECT_EQ(GetUndoCount(song), undoSteps + 1) << "one step for the whole take";
}

// Without a recording the preview's stop records nothing, and a key held
// stays held: only the sounding notes are released there.
TEST_F(HeldNotesRecording, ThePreviewStopWithoutRecordingLeavesAHeldKeyHeld) {
  player.transport.SetPlaying(true);
  Run(20);
  Input(kOnC);
  player.output.SetPlayStopTick(Pos() + 40);
  Run(1, 100);
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(HeldCount(), 1);
  player.transport.MergeSealedRecording();
  EXPECT_TRUE(Notes(3).empty());
  Input(kOffC);
  EXPECT_EQ(HeldCount(), 0);
  EXPECT_TRUE(Notes(3).empty());
}

TEST_F(HeldNotesRecording, APunchOutByHandEndsHeldKeysAtTheCursor) {
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();
  Run(20);
  const int start = Pos();
  Input(kOnC);
  Run(30);
  const int at = Pos();
  player.transport.EndRecording(true);
  EXPECT_TRUE(player.transport.GetPlaying());
  EXPECT_EQ(Notes(3), (std::vector<TakeNote>{{start, at - start, 0x64643C90u}}));
}

TEST_F(HeldNotesRecording, WithoutRecordingOrOnAnUnarmedTrackHeldKeysAreOnlyReleased) {
  struct Case {
    std::string name;
    bool record;
    bool armed;
  };
  for (const Case& c : {Case{"playing, not recording", false, true}, Case{"recording, track unarmed", true, false}}) {
    SCOPED_TRACE(c.name);
    song.SetTrackRecArm(3, c.armed);
    player.transport.SetPlaying(true);
    if (c.record) player.transport.StartMidiRecording();
    Input(kOnC);
    Run(30);
    if (c.record) {
      player.transport.EndRecording(false);
    } else {
      player.transport.SetPlaying(false);
    }
    EXPECT_EQ(HeldCount(), 0) << "the stop releases the key";
    EXPECT_TRUE(Notes(3).empty());
    player.transport.Locate(0, false);
  }
}

}  // namespace
}  // namespace tw::test
