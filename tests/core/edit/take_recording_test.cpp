// Recording across passes and recordings: a loop recorded in new-track mode
// gives every pass a take of its own, and every recording stores its own undo
// step, also one that follows a take or a cancelled count-in in the same run
// of the transport.

#include <gtest/gtest.h>

#include "core/song/undo.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

class TakeRecording : public PlaybackFixture {
 protected:
  TakeRecording() {
    MakeTrack(3, 0);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    rec.SetMidiThru(song, false);
  }
  std::vector<int> Keys(int track) const {
    std::vector<int> keys;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) keys.push_back(static_cast<int>((e.Message >> 8) & 0x7F));
    }
    return keys;
  }
  std::vector<int> Ticks(int track) const {
    std::vector<int> ticks;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) ticks.push_back(e.Tick);
    }
    return ticks;
  }
  // A note of key on the current track over the next 200 ms (384 ticks).
  void PlayNote(int key) {
    Input(0x640090u | static_cast<uint32_t>(key) << 8);
    Run(200);
    Input(0x000090u | static_cast<uint32_t>(key) << 8);
  }
};

TEST_F(TakeRecording, EachPassOfALoopLandsInATakeOfItsOwn) {
  ASSERT_TRUE(rec.SetRecMode(kRecNewTrack));
  Transport& tr = player.transport;
  tr.SetLocator(kLoopStartLocator, 0);
  tr.SetLocator(kLoopEndLocator, 3840);  // one bar: 2000 ms
  tr.SetLoopStartIndex(kLoopStartLocator);
  tr.SetLoopEndIndex(kLoopEndLocator);
  tr.SetCountInBars(0);
  const int undoBefore = GetUndoCount(song);
  tr.StartMidiRecording();
  ASSERT_EQ(rec.GetCurrentTrack(), 4);
  for (int pass = 0; pass < 3; ++pass) {
    Run(100);  // tick 192 of the pass
    PlayNote(60 + pass);
    Run(1700);  // the wrap
    tr.MergeSealedRecording();  // the user-interface thread's merge of the pass
  }
  Run(300);
  PlayNote(70);  // the fourth pass stops in the middle
  tr.SetPlaying(false);
  for (int take = 1; take <= 4; ++take) {
    const int track = 3 + take;
    SCOPED_TRACE(track);
    ASSERT_TRUE(song.TrackExists(track));
    EXPECT_EQ(song.GetTrackName(track), "Track1,Take-" + std::to_string(take));
    EXPECT_EQ(song.GetTrackRecArm(track), take == 4) << "only the newest take stays armed";
  }
  EXPECT_EQ(Keys(4), std::vector<int>{60});
  EXPECT_EQ(Keys(5), std::vector<int>{61});
  EXPECT_EQ(Keys(6), std::vector<int>{62});
  EXPECT_EQ(Keys(7), std::vector<int>{70});
  EXPECT_EQ(Ticks(5), std::vector<int>{192});
  EXPECT_TRUE(Keys(3).empty());
  EXPECT_FALSE(song.GetTrackRecArm(3));
  EXPECT_EQ(GetUndoCount(song), undoBefore + 1) << "one step for the whole loop recording";
}

TEST_F(TakeRecording, EveryRecordingStoresItsOwnUndoStep) {
  Transport& tr = player.transport;
  struct Case {
    const char* name;
    int mode;
    bool cancelledCountIn;  // the run starts with a count-in that is cancelled
  };
  const Case cases[] = {
      {"a second take in the same run", kRecNewTrack, false},
      {"after a cancelled count-in, started from outside", kRecStandard, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tr.SetPlaying(false);
    ASSERT_TRUE(rec.SetRecMode(c.mode));
    if (c.cancelledCountIn) {
      tr.StartMidiRecording();  // count-in of two bars
      ASSERT_TRUE(tr.IsCountingIn());
      Run(100);
      tr.EndRecording(false);  // cancelled: nothing to store
      tr.SwitchPlaying(true);  // an external start: no start of the transport's own
    } else {
      tr.SetPlaying(true);
      tr.StartMidiRecording();  // punch-in: the first take
      Run(100);
      PlayNote(60);
      tr.EndRecording(true);  // punch-out
    }
    ASSERT_TRUE(tr.GetPlaying());
    const int before = GetUndoCount(song);
    tr.StartMidiRecording();  // punch-in again in the same run
    Run(100);
    PlayNote(62);
    tr.EndRecording(true);
    EXPECT_EQ(GetUndoCount(song), before + 1);
  }
}

}  // namespace
}  // namespace tw::test
