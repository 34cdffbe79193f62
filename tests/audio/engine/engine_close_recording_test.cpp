// The engine closed or opened again while a recording writes its takes (a
// file command, a song load, a window): the recording ends as at a stop
// first, so its takes become entries and regions instead of files nobody
// finds.

#include <gtest/gtest.h>

#include <string>

#include "core/playback/transport.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

class EngineCloseWhileRecording : public EngineTest {
 protected:
  void SetUp() override {
    RecordDcSynthFromBus0();
    sequencer.transport.SetCountInBars(0);
    engine.APlayInitialize();
  }
  int RegionsOf(int track) const {
    int n = 0;
    for (int i = 0; i < project.GetAudioEventCount(); ++i) {
      const TAEvent& e = project.GetAudioEvent(i);
      n += (e.Track == track && IsRegion(e)) ? 1 : 0;
    }
    return n;
  }
};

TEST_F(EngineCloseWhileRecording, TheTakesBecomeEntriesBeforeTheEngineCloses) {
  struct Case {
    std::string name;
    bool reopen;  // APlayInitialize; else APlayDestroy
    int from;     // the tick the recording starts at: each its own place
  };
  for (const Case& c : {Case{"closed", false, 0}, Case{"opened again", true, 7680}}) {
    SCOPED_TRACE(c.name);
    if (shared.AEngineState.load() != kEngineOpen) engine.APlayInitialize();
    RunFor(100);
    sequencer.transport.Locate(c.from, false);
    ASSERT_EQ(song.GetSongPosition(), c.from);
    const int entries = project.GetAudioEntryCount();
    const int regions = RegionsOf(10);
    engine.StartAudioRecording();
    RunFor(1500);
    ASSERT_EQ(engine.GetARecState(), 2);
    if (c.reopen) {
      engine.APlayInitialize();
    } else {
      engine.APlayDestroy();
    }
    ASSERT_EQ(project.GetAudioEntryCount(), entries + 1) << "the take is an entry";
    const TAudioEntry& entry = project.GetAudioEntry(entries);
    EXPECT_GT(entry.DataBytes, 48000);
    EXPECT_EQ(ReadFile(home.File(entry.FileName.Str())).size(), 8u + static_cast<size_t>(entry.DataBytes));
    EXPECT_EQ(RegionsOf(10), regions + 1);
    EXPECT_TRUE(engine.RecordingProblems().empty()) << engine.RecordingProblems()[0];
    EXPECT_FALSE(sequencer.transport.GetPlaying()) << "stopped as by the Stop button";
    EXPECT_EQ(shared.AEngineState.load(), c.reopen ? kEngineOpen : kEngineClosed);
    EXPECT_EQ(engine.GetARecState(), c.reopen ? 1 : 0);
  }
}

TEST_F(EngineCloseWhileRecording, WithoutARecordingACloseIsAsBefore) {
  sequencer.transport.SetPlaying(true);
  RunFor(200);
  sequencer.transport.SetPlaying(false);
  engine.APlayDestroy();
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
  EXPECT_EQ(project.GetAudioEntryCount(), 0);
  engine.APlayInitialize();
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_EQ(engine.GetARecState(), 1);
}

}  // namespace
}  // namespace tw::test
