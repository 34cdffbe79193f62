// The transport with the audio engine in the loop (its requests and calls),
// the recording steps, and the clock's hand-shakes with the engine: the start
// hold, the busy wait, the clock correction and the ASIO buffer check.

#include <gtest/gtest.h>

#include "platform/rt/status_messages.h"
#include "core/song/undo.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

// Tests for the playback transport. They use an engine double that logs each hook it receives by
// name, in order, and reports a wave output position the test sets. The fixture installs the
// double as the player's engine service when built and clears the services when torn down. Tests
// set the engine's atomics (state, play mode, pending requests, busy counters, clock fields),
// drive the transport through SetPlaying, Locate, the recording calls and the fixture's Run steps,
// then check the logged calls, song position, request flags, recorder state and status messages.
class EngineCalls : public SequencerEngine {
 public:
  void APlayStandby1() override { calls.push_back("standby"); }
  void APlay() override { calls.push_back("play"); }
  void APlayBeginStop() override { calls.push_back("begin stop"); }
  void APlayEndStop() override { calls.push_back("end stop"); }
  void ServiceAudioMix() override { calls.push_back("service"); }
  void FinishAudioRecording() override { calls.push_back("finish recording"); }
  void SuspendPlaying(bool wait) override { calls.push_back(wait ? "suspend wait" : "suspend"); }
  void ResumePlaying() override { calls.push_back("resume"); }
  // Ignores the device, always succeeds and reports `position`, so a test moves the wave output by
  // assigning that field.
  bool WaveOutPositionMs(int /*device*/, int64_t& ms) override {
    ms = position;
    return true;
  }
  // Hook names in call order; tests clear it between phases so each comparison sees only the calls
  // of one transport step.
  std::vector<std::string> calls;
  int64_t position = 0;
};

class TransportTest : public PlaybackFixture {
 protected:
  TransportTest() { player.SetServices({.engine = &audio}); }
  // Services are emptied here so the player keeps no pointer to `audio` once this member is
  // destroyed.
  ~TransportTest() override { player.SetServices({}); }
  // Track 3 armed and current, thru off: what input plays is recorded.
  void ArmTrack3() {
    MakeTrack(3, 0);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    rec.SetMidiThru(song, false);
  }
  EngineCalls audio;
};

TEST_F(TransportTest, WithTheEngineOnStartAndStopGoThroughIt) {
  engine.PlayModeValue.store(1);
  engine.AEngineState.store(kEngineOpen);
  player.transport.SetPlaying(true);
  EXPECT_TRUE(player.transport.GetPlaying());
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"standby"}));
  // A plain start leaves the recording markers unset: no start tick and no undo point.
  EXPECT_EQ(rec.RecFromTick.load(), -1);
  EXPECT_FALSE(rec.RecUndoSaved.load());

  // Cleared so the comparison below sees only the calls made by the stop.
  audio.calls.clear();
  player.transport.SetPlaying(false);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"begin stop", "end stop"}));
  EXPECT_TRUE(engine.AStopRequest.load());
  EXPECT_TRUE(engine.AFileRepositionRequest.load());

  // A pending stop is served first; a pending re-position ends the request.
  audio.calls.clear();
  engine.AStopRequest.store(true);
  engine.ARepositionRequest.store(true);
  player.transport.SetPlaying(true);
  // The start itself never reaches standby: the two service calls are all that is logged, and the
  // transport stays stopped.
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"service", "service"}));
  EXPECT_FALSE(player.transport.GetPlaying());
}

TEST_F(TransportTest, AStopFinishesARunningAudioRecording) {
  player.transport.SetPlaying(true);
  // No play mode is set, so the start logs nothing and the only call comes from the stop seeing
  // ARecState at 2.
  engine.ARecState.store(2);
  player.transport.SetPlaying(false);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"finish recording"}));
}

TEST_F(TransportTest, SetPlayingWaitsForTheEnginesBusyCountersAndGoesOnAfterTheBound) {
  // A 3 ms bound with a busy counter held at 1: SetPlaying gives up waiting, posts the timeout
  // message and still starts.
  engine.WaitBoundMs.store(3);
  engine.AEngineBusy[kBusyFileStandby].Set(1);
  ClearStatusMessages();
  player.transport.SetPlaying(true);
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetPlaying()");
  EXPECT_TRUE(player.transport.GetPlaying());
  // Reset so the held counter does not stay set after the test.
  engine.AEngineBusy[kBusyFileStandby].Set(0);
}

TEST_F(TransportTest, LocateWhilePlayingWithTheEngineAsksItToRepositionAndResume) {
  engine.PlayModeValue.store(1);
  engine.AEngineState.store(kEngineRunning);
  // Clock output on port 0 makes the realtime messages observable; Take() then drops what the
  // start sent.
  player.output.SetClockOutPort(0, true);
  player.transport.SetPlaying(true);
  Take();
  player.transport.Locate(1920, false);
  EXPECT_FALSE(player.transport.GetPlaying()) << "the engine restarts after re-positioning";
  EXPECT_TRUE(engine.AStopRequest.load());
  EXPECT_TRUE(engine.ARepositionRequest.load());
  EXPECT_TRUE(engine.AFileRepositionRequest.load());
  // Only the start, continue, stop and song position bytes are compared. F2 08 00 is position 8
  // (low byte first), and 1920 ticks / 8 = 240 ticks per step.
  const std::vector<Sent> sent = Only(Take(), {0xFA, 0xFB, 0xFC, 0xF2});
  EXPECT_EQ(sent, (std::vector<Sent>{{0, "FC"}, {0, "F2 08 00"}, {0, "FC"}, {0, "FB"}}));

  // With a request pending, a locate that does not keep playing is ignored.
  player.transport.Locate(0, false);
  // The stop and re-position requests from the first locate are still pending, so this one leaves
  // the position at 1920.
  EXPECT_EQ(song.GetSongPosition(), 1920);
}

TEST_F(TransportTest, LocateIsIgnoredWhileTakesAreWritten) {
  // With ARecState at 2 the locate changes nothing, and the position stays 0.
  engine.ARecState.store(2);
  player.transport.Locate(960, false);
  EXPECT_EQ(song.GetSongPosition(), 0);
}

TEST_F(TransportTest, TheClockHoldsWhileTheEngineStarts) {
  player.transport.SetPlaying(true);
  engine.AStartPending.store(true);
  // With the start pending, ten steps move nothing.
  Run(10);
  EXPECT_EQ(song.GetSongPosition(), 0);
  engine.AStartPending.store(false);
  // Start time 5 ms ahead: four 1 ms steps stay before it, and the fifth reaches it and moves one
  // tick, so the held milliseconds are dropped, not caught up.
  engine.AStartTimeMs.store(static_cast<double>(clock.Now() + 5));
  Run(4);
  EXPECT_EQ(song.GetSongPosition(), 0) << "before the MIDI start time";
  Run(1);
  EXPECT_EQ(song.GetSongPosition(), 1) << "the milliseconds held back are not played";
}

// A clock thread kept from running while the engine starts (a loaded
// machine) comes back with one long step that reaches past the MIDI start
// time: only its milliseconds from the start on move the cursor, as far as
// the same milliseconds one by one would have, so the MIDI does not run
// ahead of the audio by the time the thread was kept.
TEST_F(TransportTest, AStepAcrossTheMidiStartTimeAdvancesOnlyFromIt) {
  player.transport.SetPlaying(true);
  engine.AStartPending.store(false);
  engine.AStartTimeMs.store(static_cast<double>(clock.Now()) + 4.5);  // buffer times are fractions of a ms
  // One 30 ms step whose start falls 4.5 ms before the MIDI start time.
  Run(1, 30);
  // Steps of 1 ms would have held back the 4 before the start and played the
  // 26 from it on (1.92 ticks each).
  EXPECT_EQ(song.GetSongPosition(), 49);
  // 26 × 1.92 = 49.92, kept as 49; one more ms gives 27 × 1.92 = 51.84, kept as 51.
  Run(1);
  EXPECT_EQ(song.GetSongPosition(), 51) << "the steps after it are whole";
}

TEST_F(TransportTest, ClockCorrectionFollowsTheWaveOutput) {
  engine.AEngineState.store(kEngineRunning);
  engine.AClockMsRunning.store(true);
  engine.AClockMsCounter.store(100);
  audio.position = 103;  // the output is ahead: one ms more next step
  player.transport.SetPlaying(true);
  Run(1);
  // The output is 3 ms ahead of the 100 ms counter, so the step becomes 2 ms: 2 × 1.92 = 3.84,
  // kept as 3, and the counter goes to 102.
  EXPECT_EQ(song.GetSongPosition(), 3) << "a step of 2 ms";
  EXPECT_EQ(engine.ClockCorrection.load(), 0) << "used by the step";
  // While the engine runs, the clock base stays unset at -1.
  EXPECT_DOUBLE_EQ(engine.AClockBaseMs.load(), -1);
  EXPECT_EQ(engine.AClockMsCounter.load(), 102);
  Run(1);
  // Three ms in all: 3 × 1.92 = 5.76, kept as 5.
  EXPECT_EQ(song.GetSongPosition(), 5) << "the output did not move: no correction";

  // An open, idle engine sets the clock base from the output position.
  engine.AEngineState.store(kEngineOpen);
  audio.position = 500;
  Run(1);
  // The base is the current clock minus the 500 ms output position.
  EXPECT_DOUBLE_EQ(engine.AClockBaseMs.load(), static_cast<double>(clock.Now() - 500));
}

TEST_F(TransportTest, AChangedAsioBufferRestartsTheEngine) {
  // The engine buffer (1024) differs from the driver's (512) while running, so one step suspends
  // with a wait and then resumes.
  engine.UseAsio.store(true);
  engine.AEngineState.store(kEngineRunning);
  engine.EngineBufSamples.store(1024);
  engine.AsioDriverBufSamples.store(512);
  Run(1);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"suspend wait", "resume"}));
}

TEST_F(TransportTest, AStopMergesWhatWasRecorded) {
  ArmTrack3();
  player.transport.StartMidiRecording();  // count-in of two bars
  // 4000 ms covers the two-bar count-in; the extra 100 ms is recorded.
  Run(4000 + 100);
  Input(0x643C90);
  Run(100);
  Input(0x3C80);
  // Nothing reaches track 3 while recording runs; the merge happens only at the stop.
  EXPECT_EQ(song.GetTrackEventCount(3), 0);
  player.transport.SetPlaying(false);
  EXPECT_EQ(song.GetTrackEventCount(3), 1) << "the user-interface thread merges at once";
  EXPECT_EQ(undo_code::kRecording, GetLastUndoCode(song));
}

TEST_F(TransportTest, AHeldMergeSetsTheRecordingAsideUntilItsLastRelease) {
  ArmTrack3();
  // Holds are counted: two holds need two releases before a merge goes through.
  player.transport.HoldRecordingMerge();
  player.transport.HoldRecordingMerge();
  player.transport.StartMidiRecording();
  Run(4000 + 100);
  Input(0x643C90);
  Run(100);
  Input(0x3C80);
  player.transport.SetPlaying(false);
  EXPECT_EQ(song.GetTrackEventCount(3), 0) << "set aside";
  EXPECT_TRUE(rec.HasSealedEvents());
  // Still held, so the sealed events stay aside.
  player.transport.MergeSealedRecording();
  EXPECT_EQ(song.GetTrackEventCount(3), 0);
  player.transport.ReleaseRecordingMerge();
  player.transport.MergeSealedRecording();
  EXPECT_EQ(song.GetTrackEventCount(3), 0) << "one hold left";
  player.transport.ReleaseRecordingMerge();
  player.transport.ReleaseRecordingMerge();  // one release too many changes nothing
  EXPECT_FALSE(player.transport.RecordingMergeHeld());
  player.transport.MergeSealedRecording();
  EXPECT_EQ(song.GetTrackEventCount(3), 1);
  EXPECT_EQ(undo_code::kRecording, GetLastUndoCode(song));
}

TEST_F(TransportTest, PunchOutOnTheClockSetsTheTakeAsideAndPlaysOn) {
  ArmTrack3();
  player.transport.SetPunchPoint(1, 100);
  player.transport.SetAutoPunchOut(true);
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();
  Input(0x643C90);
  Run(20);
  Input(0x3C80);
  Run(40);  // crosses tick 100 at step 53
  // The punch-out ends recording and seals the take, but playback goes on.
  EXPECT_FALSE(rec.IsRecording());
  EXPECT_FALSE(rec.RecPending.load());
  EXPECT_TRUE(player.transport.GetPlaying());
  EXPECT_TRUE(rec.HasSealedEvents());
  EXPECT_EQ(song.GetTrackEventCount(3), 0);
  player.transport.MergeSealedRecording();
  EXPECT_EQ(song.GetTrackEventCount(3), 1);
}

TEST_F(TransportTest, EndRecordingStopsAndReturnsToWhereRecordingWasAsked) {
  // 1920 is halfway into the first 3840-tick measure; with no count-in, recording starts at once.
  song.AdvancePosition(1920);
  player.transport.SetCountInBars(0);
  player.transport.StartMidiRecording();
  EXPECT_TRUE(rec.IsRecording()) << "no count-in: recording at once";
  Run(100);
  player.transport.EndRecording(false);
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(song.GetSongPosition(), 1920);
  // Recording is moved to the measure start 0; 100 ms × 1.92 = 192 ticks later it ends, and the
  // cursor goes back to 1920.
  EXPECT_EQ(rec.RecFromTick.load(), 0) << "recording starts at the start of the measure";
  EXPECT_EQ(rec.RecToTick.load(), 192);
}

TEST_F(TransportTest, EndingDuringTheCountInGoesBackWithoutRecording) {
  song.AdvancePosition(2000);  // inside measure 1: the count-in starts at its start
  player.transport.StartMidiRecording();
  // Two 3840-tick bars before the measure start at 0.
  EXPECT_EQ(song.GetSongPosition(), 0 - 7680);
  Run(100);
  player.transport.EndRecording(false);
  EXPECT_FALSE(player.transport.IsCountingIn());
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_EQ(song.GetSongPosition(), 2000);
  // An undo point is taken even though the count-in never reached recording.
  EXPECT_TRUE(rec.RecUndoSaved.load());
  EXPECT_FALSE(rec.IsRecording());
}

TEST_F(TransportTest, NewTrackModeRecordsOnATakeTrack) {
  ArmTrack3();
  // New-track mode: punch-in creates take track 4 and moves the arm and the current track to it.
  ASSERT_TRUE(rec.SetRecMode(kRecNewTrack));
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();  // punch-in while playing
  ASSERT_TRUE(song.TrackExists(4));
  EXPECT_EQ(song.GetTrackName(4), "Track1,Take-1");
  EXPECT_TRUE(song.GetTrackRecArm(4));
  EXPECT_FALSE(song.GetTrackRecArm(3));
  EXPECT_EQ(rec.GetCurrentTrack(), 4);
}

TEST_F(TransportTest, HeldKeysKeepTheirDistanceToTheCursorOverALocate) {
  ArmTrack3();
  player.transport.SetPlaying(true);
  player.transport.StartMidiRecording();
  Run(500);  // tick 960
  Input(0x643C90);
  // The key was pressed at the cursor (960), a distance of 0, so after locating to 3840 it is held
  // at 3840.
  player.transport.Locate(3840, true);
  HeldNotePack held;
  ASSERT_TRUE(rec.GetHeldNote(0, held));
  EXPECT_EQ(held.Tick, 3840);
}

TEST_F(TransportTest, PunchSwitchesAreFixedWhilePlaying) {
  player.transport.SetPlaying(true);
  // While playing, both punch switches refuse to turn on.
  player.transport.SetAutoPunchIn(true);
  player.transport.SetAutoPunchOut(true);
  EXPECT_FALSE(player.transport.GetAutoPunchIn());
  EXPECT_FALSE(player.transport.GetAutoPunchOut());
}

TEST_F(TransportTest, TheLoopIndexesTakeTheSongsMarkersOrTheWaveEditorsOnly) {
  Transport& tr = player.transport;
  tr.SetLocator(kWaveLoopStartLocator, 960);
  // A negative position reads back as 0.
  tr.SetLocator(kWaveLoopEndLocator, -5);
  EXPECT_EQ(tr.GetLocator(kWaveLoopStartLocator), 960);
  EXPECT_EQ(tr.GetLocator(kWaveLoopEndLocator), 0);
  // An index equal to the locator count reads 0.
  EXPECT_EQ(tr.GetLocator(kTransportLocatorCount), 0);
  struct Case {
    int start, end;
    bool taken;
  };
  // Each case first restores the song's loop markers. Matching pairs and -1 are taken; the
  // reversed wave pair, 13 and the offset locator leave the song markers in place.
  for (const Case c : {Case{kLoopStartLocator, kLoopEndLocator, true},
                       Case{kWaveLoopStartLocator, kWaveLoopEndLocator, true}, Case{-1, -1, true},
                       Case{kWaveLoopEndLocator, kWaveLoopStartLocator, false}, Case{13, 13, false},
                       Case{kOffsetLocator, kOffsetLocator, false}}) {
    tr.SetLoopStartIndex(kLoopStartLocator);
    tr.SetLoopEndIndex(kLoopEndLocator);
    tr.SetLoopStartIndex(c.start);
    tr.SetLoopEndIndex(c.end);
    EXPECT_EQ(tr.GetLoopStartIndex(), c.taken ? c.start : kLoopStartLocator) << c.start;
    EXPECT_EQ(tr.GetLoopEndIndex(), c.taken ? c.end : kLoopEndLocator) << c.end;
  }
}

TEST_F(TransportTest, ExternalStartAndStopSwitchThePlayState) {
  engine.AEngineState.store(kEngineOpen);
  // An external start or stop switches the play state directly; the stop also raises AStopRequest.
  player.transport.SwitchPlaying(true);
  EXPECT_TRUE(player.transport.GetPlaying());
  player.transport.SwitchPlaying(false);
  EXPECT_FALSE(player.transport.GetPlaying());
  EXPECT_TRUE(engine.AStopRequest.load());
}

}  // namespace
}  // namespace tw::test
