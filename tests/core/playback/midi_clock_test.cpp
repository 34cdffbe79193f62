// The MIDI clock driven in exact 1 ms steps over small songs: the message
// stream with its times, loop, punch, count-in, clock bytes, song position and
// time code, and the transport's edge cases.
//
// At 120 BPM one ms is 1.92 ticks, so after k steps from tick 0 the cursor
// stands at floor(1.92 k): an event at tick T plays at the first step whose
// position is past T, a note ending at E is released at the first step whose
// position reaches E. The expected times below follow from that.

#include <gtest/gtest.h>

#include "core/song/sysex_chain.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

using MidiClockTest = PlaybackFixture;

TEST_F(MidiClockTest, OneMsStepsAt120BpmAdvanceOneThenTwoTicksAnd1200After625) {
  player.transport.SetPlaying(true);
  Run(1);
  EXPECT_EQ(song.GetSongPosition(), 1);
  EXPECT_EQ(song.PositionFraction(), 575000);
  Run(1);
  EXPECT_EQ(song.GetSongPosition(), 3);
  Run(623);
  EXPECT_EQ(song.GetSongPosition(), 1200);
  EXPECT_EQ(song.TickToTime(1200), 6250);
}

// The four-bar fixture: two notes that meet on a skipped tick, a controller,
// a program change, a note on a second channel, a tempo change to 240 BPM at
// bar 3 with a note on it, and a last note near the end; then the song end
// stops the transport.
TEST_F(MidiClockTest, FourBarSongGivesTheExactMessageStream) {
  song.SetTrackMute(kTempoTrack, false);
  Event(kTempoTrack, 0, kTempoMessage, 120);
  Event(kTempoTrack, 7680, kTempoMessage, 240);
  MakeTrack(3, 0);
  MakeTrack(4, 1);
  Note(3, 0, 60, 100, 959);   // ends on tick 959, which the cursor jumps over
  Note(3, 959, 62, 90, 481);  // so its note-off and the next note-on share a step
  Event(3, 1920, 0x6407B0);
  Event(3, 3840, 0x05C0);
  Note(4, 2000, 48, 80, 100);
  Note(3, 7680, 64, 100, 960);  // 250 ms at 240 BPM
  Note(3, 14000, 67, 100, 400);
  song.CommitSongChanges();

  player.transport.SetPlaying(true);
  Run(6100);

  const std::vector<Sent> expected = {
      {1, "90 3C 64"},    {500, "80 3C 00"},  {500, "90 3E 5A"},  {750, "80 3E 00"},
      {1001, "B0 07 64"}, {1043, "91 30 50"}, {1094, "81 30 00"}, {2001, "C0 05"},
      {4001, "90 40 64"}, {4251, "80 40 00"}, {5647, "90 43 64"}, {5751, "80 43 00"},
  };
  EXPECT_EQ(Only(Take(), {0x80, 0x90, 0xB0, 0xC0}), expected);  // active sensing has its own test
  EXPECT_EQ(song.GetTempo(), 240);
  // Bar 5 starts at 15360: the step that reaches it (6001) stops the transport.
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(song.GetSongPosition(), 15361);
}

TEST_F(MidiClockTest, TransposeAndVelocityOffsetApplyToNoteOnAndItsNoteOff) {
  MakeTrack(3, 0);
  song.SetTrackTranspose(3, 12);
  song.SetTrackVelocityOffset(3, 10);
  Note(3, 0, 60, 120, 10, 0x40);
  player.transport.SetPlaying(true);
  Run(10);
  const std::vector<Sent> expected = {{1, "90 48 7F"}, {6, "80 48 4A"}};
  EXPECT_EQ(Take(), expected);
}

TEST_F(MidiClockTest, LoopWrapsAtItsEndKeepingSoundingNotes) {
  MakeTrack(3, 0);
  Note(3, 3840, 60, 100, 100);   // at the loop start: plays on both passes
  Note(3, 7000, 64, 100, 1000);  // sounds across the wrap and ends 160 ticks after it
  Note(3, 7679, 67, 100, 10);    // on the tick the last step before the wrap jumps over
  song.CommitSongChanges();
  player.transport.SetLocator(kLoopStartLocator, 3840);
  player.transport.SetLocator(kLoopEndLocator, 7680);
  player.transport.SetLoopStartIndex(kLoopStartLocator);
  player.transport.SetLoopEndIndex(kLoopEndLocator);

  player.transport.SetPlaying(true);
  Run(4200);

  const std::vector<Sent> expected = {
      {2001, "90 3C 64"}, {2053, "80 3C 00"}, {3647, "90 40 64"}, {4000, "90 43 64"},
      {4001, "90 3C 64"}, {4005, "80 43 00"}, {4053, "80 3C 00"}, {4167, "80 40 00"},
  };
  EXPECT_EQ(Only(Take(), {0x80, 0x90}), expected);
  EXPECT_TRUE(player.transport.GetPlaying());
}

// Loop recording in overdub: at each wrap the clock sets the pass aside
// (it never edits the song itself); the user-interface thread merges it.
TEST_F(MidiClockTest, LoopRecordingSetsEachPassAsideForTheUserInterfaceToMerge) {
  MakeTrack(3, 0);
  song.SetTrackRecArm(3, true);
  rec.SetCurrentTrack(song, 3);
  rec.SetMidiThru(song, false);
  ASSERT_TRUE(rec.SetRecMode(kRecOverdub));
  player.transport.SetLocator(kLoopEndLocator, 960);
  player.transport.SetLoopEndIndex(kLoopEndLocator);  // no loop start: back to 0
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();  // punch-in while playing
  ASSERT_TRUE(rec.IsRecording());

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Run(100);
    Input(0x643C90 + static_cast<uint32_t>(pass) * 0x200);  // keys 60 and 62
    Run(100);
    Input(0x3C80 + static_cast<uint32_t>(pass) * 0x200);
    Run(300);  // the wrap: 960 ticks take 500 ms
    EXPECT_TRUE(rec.HasSealedEvents());
    EXPECT_EQ(song.GetTrackEventCount(3), pass) << "not merged by the clock";
    player.transport.MergeSealedRecording();
    EXPECT_EQ(song.GetTrackEventCount(3), pass + 1);
  }
  int track = 0, tick = 0, gate = 0, gate2 = 0, selected = 0;
  uint32_t msg = 0;
  song.GetEventData(0, track, tick, gate, gate2, msg, selected);
  EXPECT_EQ(tick, 192);
  EXPECT_EQ(gate, 192);
  EXPECT_EQ(msg & 0xFFFFFF, 0x643C90u);
  song.GetEventData(1, track, tick, gate, gate2, msg, selected);
  EXPECT_EQ(tick, 192);
  EXPECT_EQ(msg & 0xFFFFFF, 0x643E90u);
  EXPECT_EQ(rec.RecFromTick.load(), 0);
}

TEST_F(MidiClockTest, PunchInFiresOnlyOnTheCrossingStepOrAtTheSongStart) {
  struct Case {
    const char* name;
    int punchAt;
    int startAt;
    int steps;  // until recording starts; -1 never
  };
  const Case cases[] = {
      {"crossing", 1000, 0, 521},  // floor(1.92 x 521) = 1000
      {"standing on it", 1000, 1000, -1},
      {"song start", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.transport.SetPunchPoint(0, c.punchAt);
    player.transport.SetAutoPunchIn(true);
    player.transport.Locate(c.startAt, false);
    player.transport.SetPlaying(true);
    int started = -1;
    for (int step = 1; step <= 600 && started < 0; ++step) {
      Run(1);
      if (rec.IsRecording()) started = step;
    }
    EXPECT_EQ(started, c.steps);
    rec.SetRecording(false);
    player.transport.SetPlaying(false);
    player.transport.SetAutoPunchIn(false);
  }
}

TEST_F(MidiClockTest, CountInClicksTwoBarsThenRecordingStartsOnTheDownbeat) {
  player.transport.SetMetroType(0, 1);
  player.transport.SetMetroType(1, 1);
  player.transport.StartMidiRecording();
  EXPECT_EQ(song.GetSongPosition(), -7680);
  EXPECT_TRUE(player.transport.IsCountingIn());
  EXPECT_TRUE(rec.CountingIn.load()) << "input other than notes goes to the recording's start";
  Run(3999);
  EXPECT_FALSE(rec.IsRecording());
  Run(1);
  EXPECT_TRUE(rec.IsRecording()) << "on the downbeat";
  EXPECT_FALSE(player.transport.IsCountingIn());
  EXPECT_FALSE(rec.CountingIn.load());
  EXPECT_EQ(rec.RecFromTick.load(), 0);
  Run(100);

  // Each click sounds at a beat boundary (every 500 ms) and ends 10 ticks
  // later; bar clicks on channel 10 with velocity 127, beat clicks with 80.
  std::vector<Sent> expected;
  for (int n = 0; n <= 8; ++n) {
    const bool bar = n % 4 == 0;
    expected.push_back({n == 0 ? 1 : 500 * n, bar ? "99 25 7F" : "99 25 50"});
    expected.push_back({500 * n + 6, "89 25 00"});
  }
  EXPECT_EQ(Only(Take(), {0x80, 0x90}), expected);
}

TEST_F(MidiClockTest, ThePlayMetronomeBeepsOnEveryBeat) {
  ShellCalls shell;
  player.SetServices({.shell = &shell});
  player.transport.SetPlayMetro(true);  // both sounds of type 0, the system beep
  player.transport.SetPlaying(true);
  Run(1000);  // ticks 0, 960 and 1920
  EXPECT_EQ(shell.beeps, 3);
  EXPECT_TRUE(Only(Take(), {0x90}).empty());
  player.SetServices({});
}

TEST_F(MidiClockTest, ClockPortsGet24ClockBytesPerQuarterNoteAndStartStopBytes) {
  player.output.SetClockOutPort(0, true);
  player.transport.Locate(3840, false);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "F2 10 00"}, {0, "F0 7F 7F 01 01 60 00 02 00 F7"}}));

  player.transport.SetPlaying(true);
  Run(500);  // one quarter note
  const std::vector<Sent> sent = Take();
  EXPECT_EQ(sent[0], (Sent{0, "F2 10 00"}));
  EXPECT_EQ(sent[1], (Sent{0, "FB"}));
  EXPECT_EQ(Only(sent, {0xF8}).size(), 24u);
  EXPECT_EQ(song.GetSongPosition(), 3840 + 960);

  player.transport.SetPlaying(false);
  EXPECT_EQ(Only(Take(), {0xFC}).size(), 1u);
}

TEST_F(MidiClockTest, ClockBytesKeepTheNominalTempoUnderTempoScale) {
  player.output.SetClockOutPort(0, true);
  player.transport.SetTempoScale(0);  // x1/2
  player.transport.SetPlaying(true);
  Run(1000);
  EXPECT_EQ(song.GetSongPosition(), 960);
  EXPECT_EQ(Only(Take(), {0xF8}).size(), 48u);
}

TEST_F(MidiClockTest, TempoScaleAppliesOnlyWithTheAudioEngineOff) {
  player.transport.SetTempoScale(0);
  engine.PlayModeValue.store(1);
  player.transport.SetPlaying(true);
  Run(1000);
  EXPECT_EQ(song.GetSongPosition(), 1920);
}

TEST_F(MidiClockTest, TimeCodeAt30FramesSendsQuarterFramesInOrder) {
  player.output.SetClockOutPort(0, true);
  player.transport.SetMtcOn(true);
  player.transport.SetMtcFrameType(3);
  player.transport.SetPlaying(true);
  Take();
  Run(1000);  // one second: quarter frames 0..120
  const std::vector<Sent> qf = Only(Take(), {0xF1});
  ASSERT_EQ(qf.size(), 121u);
  for (size_t i = 0; i < qf.size(); ++i) {
    EXPECT_EQ(std::stoi(qf[i].hex.substr(3), nullptr, 16) >> 4, static_cast<int>(i % 8)) << i;
  }
  // The first eight pieces say 00:00:00:00 at 30 frames; the next group was
  // latched at 66.7 ms, frame 2.
  EXPECT_EQ(qf[0].hex, "F1 00");
  EXPECT_EQ(qf[7].hex, "F1 76");
  EXPECT_EQ(qf[8].hex, "F1 02");
}

TEST_F(MidiClockTest, TimeCodeJumpOfMoreThanSevenQuarterFramesSendsOnlyTheLastPiece) {
  player.output.SetClockOutPort(0, true);
  player.transport.SetMtcOn(true);
  player.transport.SetPlaying(true);
  Take();
  Run(1, 100);  // 12 quarter frames' worth: only piece 12 & 7 = 4 goes out
  EXPECT_EQ(Only(Take(), {0xF1}), (std::vector<Sent>{{100, "F1 40"}}));
}

TEST_F(MidiClockTest, ActiveSensingEvery250Ms) {
  Run(300);
  EXPECT_EQ(Take(), (std::vector<Sent>{{251, "FE"}}));
}

TEST_F(MidiClockTest, StepsWhileTheSongIsBusyArePlayedLaterWithNoTimeLost) {
  player.transport.SetPlaying(true);
  Run(10);
  const int before = song.GetSongPosition();
  song.LockSequencer(true);
  Run(40);
  EXPECT_EQ(song.GetSongPosition(), before);
  EXPECT_EQ(player.clock.GetPendingMs(), 40);
  song.LockSequencer(false);
  Run(1);
  EXPECT_EQ(song.GetSongPosition(), 97);  // 51 ms at 1.92 ticks
  EXPECT_EQ(player.clock.GetPendingMs(), 0);
}

TEST_F(MidiClockTest, AStepAfterAStallOfMoreThan500MsIsDropped) {
  player.transport.SetPlaying(true);
  Run(1, 501);
  EXPECT_EQ(song.GetSongPosition(), 0);
  Run(1, 500);
  EXPECT_EQ(song.GetSongPosition(), 960);
}

TEST_F(MidiClockTest, TheClockThreadStepsAcrossThe32BitMillisecondWrap) {
  player.transport.SetPlaying(true);
  TTimerThread thread(player);
  clock.Advance((int64_t{1} << 32) - 5);  // 49.7 days of uptime
  thread.Step();                          // the first pass: a stall, dropped
  EXPECT_EQ(song.GetSongPosition(), 0);
  clock.Advance(10);  // across 2^32 ms
  thread.Step();
  EXPECT_EQ(song.GetSongPosition(), 19);
  EXPECT_EQ(thread.LastTime(), (int64_t{1} << 32) + 5);
}

TEST_F(MidiClockTest, PlayAtTheSongEndDoesNothingAndANegativeLocateGoesToZero) {
  player.transport.Locate(song.GetSongEnd(), false);
  player.transport.SetPlaying(true);
  EXPECT_FALSE(player.transport.GetPlaying());
  player.transport.Locate(-500, false);
  EXPECT_EQ(song.GetSongPosition(), 0);
}

TEST_F(MidiClockTest, ShuttleMovesTheCursorWhileStoppedWithoutNotes) {
  MakeTrack(3, 0);
  Note(3, 100, 60, 100, 10);
  player.transport.SetShuttleSpeed(1);  // stopped: 900 + 100 per mille
  Run(100);
  EXPECT_EQ(song.GetSongPosition(), 192);
  player.transport.SetShuttleSpeed(-1);  // -1000 per mille
  Run(200);
  EXPECT_EQ(song.GetSongPosition(), 0);
  EXPECT_TRUE(Only(Take(), {0x80, 0x90}).empty());
}

TEST_F(MidiClockTest, PreviewStopTickStopsAndPlacesTheCursorThere) {
  MakeTrack(3, 0);
  Note(3, 100, 60, 100, 2000);
  Note(3, 600, 62, 100, 10);  // beyond the stop tick: never sounds
  player.output.SetPlayStopTick(500);
  player.transport.SetPlaying(true);
  Run(400);
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(song.GetSongPosition(), 500);
  EXPECT_EQ(player.output.GetPlayStopTick(), 0);
  const std::vector<Sent> notes = Only(Take(), {0x80, 0x90});
  EXPECT_EQ(notes, (std::vector<Sent>{{53, "90 3C 64"}, {261, "80 3C 00"}}));
}

}  // namespace
}  // namespace tw::test
