// Keys still held when a recording ends: at a stop or a punch-out they end
// there and belong to the take, in its merge and its undo step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/song/undo.h"
#include "tests/core/playback_fixture.h"
#include "tests/core/song_test_support.h"

namespace tw::test {
namespace {

constexpr uint32_t kOnC = 0x643C90;   // key 60, velocity 100
constexpr uint32_t kOffC = 0x3C80;
constexpr uint32_t kOnE = 0x504090;   // key 64, velocity 80
constexpr uint32_t kOffE = 0x4080;

struct Played {
  int tick;
  int gate;
  uint32_t msg;
  bool operator==(const Played&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Played& n) {
  return os << "{" << n.tick << ", " << n.gate << ", 0x" << std::hex << n.msg << std::dec << "}";
}

class HeldNotesRecording : public PlaybackFixture {
 protected:
  HeldNotesRecording() {
    MakeTrack(3, 0);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    rec.SetMidiThru(song, false);
    player.transport.SetCountInBars(0);
    rec.SetRecMode(kRecOverdub);  // what the track held before stays beside the take
  }
  std::vector<Played> Notes(int track) const {
    std::vector<Played> out;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) out.push_back({e.Tick, e.Gate, e.Message});
    }
    return out;
  }
  int HeldCount() const {
    int n = 0;
    HeldNotePack h;
    for (int s = 0; s < kHeldNoteSlots; ++s) n += rec.GetHeldNote(s, h) ? 1 : 0;
    return n;
  }
  int Pos() const { return song.GetSongPosition(); }
};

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
    std::vector<Played> notes = Notes(3);
    ASSERT_EQ(notes.size(), before + 2);
    notes.erase(notes.begin());  // the older note
    EXPECT_EQ(notes, (std::vector<Played>{{startE, endE - startE, 0x50504090u},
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
  EXPECT_EQ(Notes(3), (std::vector<Played>{{start, 100 - start, 0x64643C90u}}));
  Input(kOffC);  // the key's own release later records nothing more
  player.transport.SetPlaying(false);
  EXPECT_EQ(Notes(3).size(), 1u);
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
  EXPECT_EQ(Notes(3), (std::vector<Played>{{start, at - start, 0x64643C90u}}));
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
