// Keys still held when a recording pass ends by a route other than the Stop
// button: the play switch of a remote stop, a locate while the audio engine
// plays, the clock's stop at the song end. Each ends the held key where the
// recording ended and keeps it in the take, in the take's own undo step.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/song/undo.h"
#include "tests/core/held_notes_fixture.h"

namespace tw::test {
namespace {

constexpr uint32_t kHeldKeyOn = 0x643C90;  // key 60, velocity 100

class HeldNotesStopRoutes : public HeldNotesFixture {
 protected:
  ~HeldNotesStopRoutes() override {
    engine.AStopRequest.store(false);
    engine.ARepositionRequest.store(false);
    engine.AFileRepositionRequest.store(false);
    engine.PlayModeValue.store(0);
  }
};

struct Route {
  std::string name;
  int playMode;     // 0 MIDI only, 1 the audio engine plays
  bool nearTheEnd;  // the recording runs in the song's last measure
  // Ends the pass; returns the tick where the recording ended. None: the
  // clock runs on to the song end.
  std::function<int(HeldNotesStopRoutes& f, Sequencer& p)> stop;
};

std::ostream& operator<<(std::ostream& os, const Route& r) { return os << r.name; }

const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"the play switch off (remote stop)", 0, false,
       [](HeldNotesStopRoutes&, Sequencer& p) {
         const int at = p.song.GetSongPosition();
         p.transport.SwitchPlaying(false);
         return at;
       }},
      {"a locate while the engine plays", 1, false,
       [](HeldNotesStopRoutes&, Sequencer& p) {
         const int at = p.song.GetSongPosition();
         p.transport.Locate(0, false);
         return at;
       }},
      {"a jump forward while the engine plays", 1, false,
       [](HeldNotesStopRoutes&, Sequencer& p) {
         const int at = p.song.GetSongPosition();
         p.transport.Locate(at + 5000, false);
         return at;
       }},
      {"the clock's stop at the song end", 0, true, nullptr},
  };
  return routes;
}

class HeldNotesStopRoute : public HeldNotesStopRoutes, public ::testing::WithParamInterface<Route> {
 protected:
  // Starts the recording; in the song's last measure when the route wants it.
  void StartRecording(const Route& r) {
    engine.PlayModeValue.store(r.playMode);
    if (r.nearTheEnd) {
      song.SetEndMeasure(10000);
      player.transport.Locate(song.GetSongEnd() - 100, false);
    }
    player.transport.StartMidiRecording();
  }
  // The route's stop; the song end is the clock's, run step by step.
  int Stop(const Route& r) {
    if (!r.nearTheEnd) return r.stop(*this, player);
    for (int i = 0; i < 10000 && player.transport.GetPlaying(); ++i) Run(1);
    EXPECT_FALSE(player.transport.GetPlaying()) << "the clock stops at the song end";
    EXPECT_FALSE(rec.IsRecording());
    player.transport.MergeSealedRecording();
    return rec.RecToTick.load();  // where the step that reached the end put the cursor
  }
};

TEST_P(HeldNotesStopRoute, AKeyHeldWhenThePassEndsEndsThereInTheTake) {
  const Route& r = GetParam();
  const int undoSteps = GetUndoCount(song);
  StartRecording(r);
  ASSERT_TRUE(rec.IsRecording());
  ASSERT_TRUE(player.transport.GetPlaying());
  Run(40);
  const int start = Pos();
  Input(kHeldKeyOn);
  Run(60);
  const int end = Stop(r);
  ASSERT_GT(end, start);
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(HeldCount(), 0);
  EXPECT_EQ(Notes(3), (std::vector<TakeNote>{{start, end - start, 0x64643C90u}}));
  EXPECT_EQ(GetUndoCount(song), undoSteps + 1) << "the held key is in the take's one step";
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kRecording);
  EDIT(song, UndoRedo(song, false));
  EXPECT_TRUE(Notes(3).empty()) << "undo takes the held key back with the take";
}

// Not recording, or recording on an unarmed track: the key is only released.
TEST_P(HeldNotesStopRoute, WithoutRecordingOrOnAnUnarmedTrackTheKeyIsOnlyReleased) {
  const Route& r = GetParam();
  struct Case {
    std::string name;
    bool record;
    bool armed;
  };
  for (const Case& c : {Case{"playing, not recording", false, true}, Case{"recording, track unarmed", true, false}}) {
    if (r.nearTheEnd && !c.record) continue;  // the song end stops only a recording in its last measure
    SCOPED_TRACE(c.name);
    song.SetTrackRecArm(3, c.armed);
    engine.PlayModeValue.store(r.playMode);
    if (c.record) {
      StartRecording(r);
    } else {
      player.transport.SetPlaying(true);
    }
    ASSERT_TRUE(player.transport.GetPlaying());
    Input(kHeldKeyOn);
    Run(30);
    Stop(r);
    EXPECT_EQ(HeldCount(), 0) << "the stop releases the key";
    EXPECT_TRUE(Notes(3).empty());
    if (rec.IsRecording()) player.transport.EndRecording(false);
    engine.AStopRequest.store(false);
    engine.ARepositionRequest.store(false);
    engine.AFileRepositionRequest.store(false);
    engine.PlayModeValue.store(0);
    player.transport.SetPlaying(false);
    player.transport.Locate(0, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, HeldNotesStopRoute, ::testing::ValuesIn(Routes()),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           std::string name;
                           for (char ch : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

}  // namespace
}  // namespace tw::test
