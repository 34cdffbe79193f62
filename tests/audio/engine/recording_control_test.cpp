// Audio recording control on the virtual device, with the MIDI clock, the two
// service passes and the user-interface hand-off run by hand every
// millisecond of the program's time: a recording of a bus after a count-in,
// a stop during the count-in, a stop on the clock's thread handed over, and
// an entry list that is full.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/playback/transport.h"
#include "platform/rt/status_messages.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/file_size_limit.h"

namespace tw::test {
namespace {

class RecordingControl : public EngineTest {
 protected:
  void SetUp() override {
    RecordDcSynthFromBus0();
    // The Dc synth panned hard left: bus 0's left channel holds 0.25.
    project.SetATrackPan(0, -256, 0);
    sequencer.transport.Locate(7680, false);
    engine.APlayInitialize();
  }
  bool TakeExists(int n) const { return std::filesystem::exists(home.File("REC" + std::to_string(n) + ".WAF")); }
};

TEST_F(RecordingControl, ABusRecordedAfterACountInBecomesAnEntryAndARegionFromItsStart) {
  engine.StartAudioRecording();
  EXPECT_EQ(song.GetSongPosition(), 0) << "two bars of count-in before tick 7680";
  EXPECT_EQ(sequencer.transport.GetCountInTicks(), 7680);
  EXPECT_EQ(engine.GetARecState(), 2);
  EXPECT_TRUE(sequencer.transport.GetPlaying());
  EXPECT_TRUE(TakeExists(0));
  RunFor(6000);
  EXPECT_GT(song.GetSongPosition(), 7680 + 1920);
  // The armed track's meter shows what it takes; the next reading starts
  // from there.
  EXPECT_FLOAT_EQ(engine.GetAudioLevel(10), 0.25f);
  EXPECT_FLOAT_EQ(engine.GetAudioPeakHold(10), 0.25f);
  sequencer.transport.SetPlaying(false);

  ASSERT_EQ(project.GetAudioEntryCount(), 1);
  const TAudioEntry& entry = project.GetAudioEntry(0);
  EXPECT_EQ(entry.FileName.Str(), "REC0.WAF");
  EXPECT_EQ(entry.Bits, 16);
  EXPECT_EQ(entry.Selected, 1);
  // About two seconds of 16-bit samples: what played after the count-in.
  EXPECT_NEAR(entry.DataBytes, 2 * 48000 * 2, 2 * 3 * 2048);
  const std::string take = ReadFile(home.File("REC0.WAF"));
  ASSERT_EQ(take.size(), static_cast<size_t>(8 + entry.DataBytes));
  for (size_t i = 8; i + 1 < take.size(); i += 2) {
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(take[i]) | static_cast<uint8_t>(take[i + 1]) << 8);
    ASSERT_EQ(s, 8192) << "sample " << (i - 8) / 2;
  }
  // Its region starts at the time of tick 7680 (4 s).
  bool region = false;
  for (int i = 0; i < project.GetAudioEventCount(); ++i) {
    const TAEvent& e = project.GetAudioEvent(i);
    if (e.Track == 10 && IsRegion(e)) {
      EXPECT_EQ(e.Start, 40000);
      EXPECT_EQ(e.Word, 0);
      // Up to the song time at the stop: two seconds less the ring's latency.
      EXPECT_GT(e.NextStart, 40000 + 17000);
      EXPECT_LE(e.NextStart, 40000 + 20000);
      region = true;
    }
  }
  EXPECT_TRUE(region);
  EXPECT_EQ(engine.GetARecState(), 1) << "the engine opened again";
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_EQ(song.GetSongPosition(), 7680);
  EXPECT_EQ(project.GetAudioUndoOpCode(), kAUndoRecording);
}

// A take that cannot be made (its folder gone, as the open's folder repair
// can leave it) refuses the whole Record before the count-in: the position
// stays, nothing plays, no MIDI is recorded, and the refusal names the
// folder. With the folder back the same Record counts in and records.
TEST_F(RecordingControl, ATakeThatCannotBeMadeRefusesTheRecordBeforeTheCountIn) {
  const std::string folder = home.File("gone/");
  project.SetAudioFolder(folder);
  EXPECT_FALSE(engine.StartAudioRecording());
  EXPECT_EQ(song.GetSongPosition(), 7680) << "no count-in";
  EXPECT_FALSE(sequencer.transport.GetPlaying());
  EXPECT_FALSE(sequencer.transport.IsCountingIn());
  EXPECT_EQ(sequencer.transport.GetCountInTicks(), 0);
  EXPECT_EQ(engine.GetARecState(), 1);
  EXPECT_NE(engine.RecordRefusal().find("cannot be created in the folder " + folder), std::string::npos)
      << engine.RecordRefusal();
  RunFor(500);
  EXPECT_EQ(song.GetSongPosition(), 7680);

  ASSERT_TRUE(std::filesystem::create_directory(folder));
  EXPECT_TRUE(engine.StartAudioRecording());
  EXPECT_TRUE(engine.RecordRefusal().empty());
  EXPECT_EQ(song.GetSongPosition(), 0) << "two bars of count-in";
  EXPECT_TRUE(sequencer.transport.GetPlaying());
  EXPECT_FALSE(std::filesystem::is_empty(folder)) << "its takes";
  RunFor(500);
  sequencer.transport.SetPlaying(false);
}

// An edit that holds the file service's reading off (a re-position, a rename
// of a take) for longer than a take's ring lasts: the mix pass goes on
// recording the bus, and the takes are still flushed, so nothing is dropped.
TEST_F(RecordingControl, TheTakesAreFlushedWhileAnEditHoldsTheReadingOff) {
  for (const int held : {int{kBusyStreaming}, int{kBusyFileStandby}}) {
    SCOPED_TRACE(held);
    engine.Takes().SetFileBufSize(16384);  // 0.17 s of the bus
    engine.StartAudioRecording();
    RunFor(4500);  // the count-in and half a second
    {
      EditGuard hold(shared.Busy(held));
      RunFor(1000);
    }
    RunFor(500);
    sequencer.transport.SetPlaying(false);
    EXPECT_TRUE(engine.Takes().Recorder().Problems().empty()) << engine.Takes().Recorder().Problems()[0];
    ASSERT_GE(project.GetAudioEntryCount(), 1);
    const TAudioEntry& entry = project.GetAudioEntry(project.GetAudioEntryCount() - 1);
    // The mix pass itself waits once the read-ahead runs dry: of the two
    // seconds it recorded more than one and a half, every byte on file.
    EXPECT_GT(entry.DataBytes, 3 * 48000);
    EXPECT_EQ(ReadFile(home.File(entry.FileName.Str())).size(), 8u + static_cast<size_t>(entry.DataBytes));
  }
}

// The disk fills during the recording: the take keeps what reached its file,
// its entry says no more than the file holds, and the recording's problems
// name the failed write.
TEST_F(RecordingControl, ATakeCutByAFullDiskIsKeptAsFarAsItGotAndReported) {
  engine.StartAudioRecording();
  RunFor(4500);  // the count-in and half a second
  {
    FileSizeLimit limit(100000);
    RunFor(1000);
  }
  sequencer.transport.SetPlaying(false);
  ASSERT_EQ(project.GetAudioEntryCount(), 1);
  const TAudioEntry& entry = project.GetAudioEntry(0);
  EXPECT_EQ(entry.DataBytes, 100000 - 8);
  EXPECT_EQ(ReadFile(home.File("REC0.WAF")).size(), 100000u);
  ASSERT_EQ(engine.RecordingProblems().size(), 1u);
  EXPECT_NE(engine.RecordingProblems()[0].find("writing"), std::string::npos);
  EXPECT_NE(engine.RecordingProblems()[0].find("REC0.WAF failed"), std::string::npos);
}

TEST_F(RecordingControl, AStopDuringTheCountInLeavesNoTake) {
  engine.StartAudioRecording();
  RunFor(1000);
  EXPECT_TRUE(sequencer.transport.IsCountingIn());
  sequencer.transport.SetPlaying(false);
  EXPECT_EQ(project.GetAudioEntryCount(), 0);
  EXPECT_FALSE(TakeExists(0)) << "a take of no data is deleted";
  EXPECT_EQ(sequencer.transport.GetCountInTicks(), 0);
  EXPECT_EQ(engine.GetARecState(), 1);
  EXPECT_EQ(song.GetSongPosition(), 7680);
}

TEST_F(RecordingControl, AStopOnAnotherThreadIsFinishedByTheUserInterfaceThread) {
  engine.StartAudioRecording();
  RunFor(5000);
  engine.SetUiThread(std::thread::id());
  sequencer.transport.SetPlaying(false);
  EXPECT_EQ(engine.GetARecState(), 2) << "only requested";
  EXPECT_EQ(engine.PendingUiRequests() & AudioEngine::kUiFinishRecording, AudioEngine::kUiFinishRecording);
  engine.SetUiThread(std::this_thread::get_id());
  EXPECT_TRUE(engine.RunUiRequests());
  EXPECT_EQ(project.GetAudioEntryCount(), 1);
  EXPECT_EQ(engine.GetARecState(), 1);
}

// A stop leaves its request to the next mix service after the engine has
// already stopped, and every recording's end closes and opens the engine
// again. A start after that (Rec pressed while playing, a start in the same
// pass as a stop, a recording after a recording) counts in from two bars
// before, runs the engine and the clock, and the take holds the two seconds
// after the count-in; a playback started so runs too.
TEST_F(RecordingControl, AStartAfterAStopCountsInRunsAndRecords) {
  enum class Before { kNothing, kRecording, kPlayback };
  struct Case {
    const char* name;
    Before before;   // what ran and was stopped
    int servicedMs;  // the program's time between the stop and the start
    bool record;     // else a playback starts
  };
  const Case cases[] = {
      {"a first recording", Before::kNothing, 0, true},
      {"a recording after a recording, the services run between", Before::kRecording, 100, true},
      {"a recording in the millisecond the last one stopped", Before::kRecording, 0, true},
      {"a recording in the millisecond a playback stopped", Before::kPlayback, 0, true},
      {"a playback after a recording, the services run between", Before::kRecording, 100, false},
      {"a playback in the millisecond a recording stopped", Before::kRecording, 0, false},
      {"a playback in the millisecond a playback stopped", Before::kPlayback, 0, false},
  };
  auto play = [this] {
    engine.APlayStandby1();
    sequencer.transport.SetPlaying(true);
    engine.APlay();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFor(100);
    sequencer.transport.Locate(7680, false);
    if (c.before == Before::kRecording) engine.StartAudioRecording();
    if (c.before == Before::kPlayback) play();
    RunFor(c.before == Before::kNothing ? 0 : 5000);
    sequencer.transport.SetPlaying(false);
    RunFor(c.servicedMs);
    const int from = song.GetSongPosition();
    ASSERT_GE(from, 7680);
    const int entries = project.GetAudioEntryCount();
    if (c.record) {
      engine.StartAudioRecording();
      EXPECT_EQ(song.GetSongPosition(), from - 7680) << "two bars of count-in";
      EXPECT_EQ(engine.GetARecState(), 2);
    } else {
      play();
    }
    RunFor(6000);
    EXPECT_EQ(shared.AEngineState.load(), kEngineRunning);
    EXPECT_TRUE(sequencer.transport.GetPlaying());
    EXPECT_GT(song.GetSongPosition(), from + 1920) << "the clock runs";
    sequencer.transport.SetPlaying(false);
    if (!c.record) continue;
    EXPECT_TRUE(engine.RecordingProblems().empty());
    EXPECT_EQ(project.GetAudioEntryCount(), entries + 1) << "the take became an entry";
    if (project.GetAudioEntryCount() != entries + 1) continue;
    EXPECT_NEAR(project.GetAudioEntry(entries).DataBytes, 2 * 48000 * 2, 2 * 3 * 2048);
  }
}

TEST_F(RecordingControl, ATakeAFullEntryListRefusesKeepsItsFileAndGetsNoRegion) {
  for (int i = 0; i < kMaxAudioEntries; ++i) {
    TAudioEntry e;
    e.FileName = "OLD" + std::to_string(i) + ".WAF";
    project.Live().Entries.Add(e);
  }
  engine.StartAudioRecording();
  RunFor(5000);
  sequencer.transport.SetPlaying(false);
  EXPECT_EQ(project.GetAudioEntryCount(), kMaxAudioEntries);
  EXPECT_TRUE(TakeExists(0)) << "the take stays in the audio folder";
  for (int i = 0; i < project.GetAudioEventCount(); ++i) EXPECT_NE(project.GetAudioEvent(i).Track, 10);
  ASSERT_EQ(engine.RecordingProblems().size(), 1u);
  EXPECT_NE(engine.RecordingProblems()[0].find("REC0.WAF"), std::string::npos);
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// The offline mix-down: master 0's pair recorded by two armed tracks.
class OfflineMixdown : public EngineTest {
 protected:
  void SetUp() override {
    shared.ASampleRate.store(48000);
    Register("Dc", "TstDc|Test Dc", 1);
    PluginTrack(0, "Test Dc");
    SetPluginValue(0, 0, 0.25f);
    project.SetATrackPan(0, 0, 0);
    SynthTrack(3, 0);
    Note(3, 0, 60, 100, 960 * 1000);
    for (int side = 0; side < 2; ++side) {
      project.CreateATrack(20 + side);
      project.SetATrackInput(20 + side, 80 + side);
      project.SetATrackRecArm(20 + side, true);
    }
    engine.SetAudioPunchOutPos(1920);  // 1 s
    engine.APlayInitialize();
  }
};

TEST_F(OfflineMixdown, RendersFromThePositionToThePunchOutIntoTakesThatBecomeRegions) {
  std::vector<int> progress;
  EXPECT_TRUE(engine.RunOfflineMixdown([&](int p) { progress.push_back(p); }, 0));
  ASSERT_EQ(project.GetAudioEntryCount(), 2);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LT(progress.back(), 100);
  for (int side = 0; side < 2; ++side) {
    const TAudioEntry& entry = project.GetAudioEntry(side);
    EXPECT_EQ(entry.FileName.Str(), "REC" + std::to_string(side) + ".WAF");
    EXPECT_EQ(entry.DataBytes, 6 * 8192 * 2) << "whole buffers up to the punch-out";
    const std::string take = ReadFile(home.File(entry.FileName.Str()));
    ASSERT_EQ(take.size(), 8u + static_cast<size_t>(entry.DataBytes));
    EXPECT_EQ(static_cast<int16_t>(static_cast<uint8_t>(take[8]) | static_cast<uint8_t>(take[9]) << 8), 8192);
  }
  int regions = 0;
  for (int i = 0; i < project.GetAudioEventCount(); ++i) {
    const TAEvent& e = project.GetAudioEvent(i);
    if (!IsRegion(e)) continue;
    EXPECT_EQ(e.Start, 0);
    EXPECT_EQ(e.NextStart, 10000) << "the mix-down's length";
    EXPECT_EQ(e.Word, e.Track - 20);
    ++regions;
  }
  EXPECT_EQ(regions, 2);
  EXPECT_EQ(shared.OfflineMix.load(), 0);
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen) << "open again on the devices";
  EXPECT_TRUE(engine.WaveOutSlot(0).Open);
}

TEST_F(OfflineMixdown, NothingToRenderAtOrAfterThePunchOut) {
  engine.SetAudioPunchOutPos(0);
  EXPECT_FALSE(engine.RunOfflineMixdown({}, 0));
  EXPECT_EQ(shared.OfflineMix.load(), 0);
}

// An engine that does not move (its slot gate held up) ends the loop after
// 5000 ms of the program's time without progress; the mix-down still ends.
TEST_F(OfflineMixdown, AMixdownThatDoesNotMoveEndsAfterFiveSeconds) {
  ClearStatusMessages();
  shared.Busy(kBusySlot).Hold();
  clock.Drift(1);
  const int64_t before = clock.Now();
  EXPECT_TRUE(engine.RunOfflineMixdown({}, 0));
  clock.Drift(0);
  shared.Busy(kBusySlot).Lower();
  EXPECT_GE(clock.Now() - before, 5000);
  bool timedOut = false;
  for (int i = 0; i < kStatusMessageCount; ++i) timedOut = timedOut || GetStatusMessage(i) == "Timeout at OfflineMixdown()";
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(shared.OfflineMix.load(), 0) << "SetOfflineMixdown(0) still ran";
  EXPECT_EQ(engine.GetARecState(), 1);
  EXPECT_EQ(project.GetAudioEntryCount(), 0) << "takes without data leave no entry";
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// A recording of the virtual input's tone on armed audio track 0, no
// count-in, the devices and services run by hand every millisecond.
class InputRecording : public EngineTest {
 protected:
  static constexpr double kFrequency = 440.3;  // its phase pattern does not repeat within seconds
  void SetUp() override {
    VirtualWaveInSource tone;
    tone.kind = VirtualWaveSource::kTone;
    tone.frequency = kFrequency;
    SetVirtualWaveInSource(0, tone);
    project.SetWaveInSlot(0, 0);
    project.CreateATrack(0);
    project.SetATrackInput(0, 0);
    project.SetATrackRecArm(0, true);
    sequencer.transport.SetCountInBars(0);
    engine.APlayInitialize();
  }
  void TearDown() override { SetVirtualWaveInSource(0, {}); }
  // The tone's frame k as the device gives it at 16 bits.
  int ToneAt(int64_t k) const {
    const double rate = shared.ASampleRate.load();
    return static_cast<int>(std::nearbyint(
        static_cast<double>(static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * kFrequency * k / rate))) * 32768.0));
  }
};

// An edit of the slots (a plug-in loaded, a save) holds the mix off for
// longer than the input device's buffers last: what the device lost meanwhile
// becomes silence of the same length, so everything after stays in time with
// the input, and the recording's problems say so. Without a hold nothing is
// lost and nothing is said.
TEST_F(InputRecording, InputLostWhileTheSlotsAreHeldBecomesSilenceOfItsLengthAndIsReported) {
  for (const int holdMs : {0, 300}) {
    SCOPED_TRACE(holdMs);
    ASSERT_TRUE(engine.StartAudioRecording());
    RunFor(1000);
    {
      EditGuard hold(shared.Busy(kBusySlot));
      RunFor(holdMs);
    }
    RunFor(1000);
    sequencer.transport.SetPlaying(false);
    ASSERT_GE(project.GetAudioEntryCount(), 1);
    const TAudioEntry& entry = project.GetAudioEntry(project.GetAudioEntryCount() - 1);
    const std::string file = ReadFile(home.File(entry.FileName.Str()));
    ASSERT_EQ(file.size(), 8u + static_cast<size_t>(entry.DataBytes));
    std::vector<int> take;
    for (size_t i = 8; i + 1 < file.size(); i += 2)
      take.push_back(static_cast<int16_t>(static_cast<uint8_t>(file[i]) | static_cast<uint8_t>(file[i + 1]) << 8));
    const int64_t rate = shared.ASampleRate.load();
    // The recording ran 2 s plus the hold, less what the ring's latency holds back.
    EXPECT_GT(static_cast<int64_t>(take.size()), (2000 + holdMs - 300) * rate / 1000);
    // The device frame of the take's first sample.
    int64_t first = -1;
    for (int64_t k = 0; k < 4 * rate && first < 0; ++k) {
      bool match = true;
      for (int i = 0; i < 64 && match; ++i) match = std::abs(take[static_cast<size_t>(i)] - ToneAt(k + i)) <= 1;
      if (match) first = k;
    }
    ASSERT_GE(first, 0) << "the take starts with the tone";
    // Every sample is the tone at its own frame, or silence in the one gap.
    int64_t silent = 0, gapStart = -1;
    for (size_t i = 0; i < take.size(); ++i) {
      if (std::abs(take[i] - ToneAt(first + static_cast<int64_t>(i))) <= 1) continue;
      ASSERT_EQ(take[i], 0) << "sample " << i << " is neither the tone in time nor silence";
      if (gapStart < 0) gapStart = static_cast<int64_t>(i);
      ++silent;
    }
    const std::vector<std::string>& problems = engine.RecordingProblems();
    if (holdMs == 0) {
      EXPECT_EQ(silent, 0);
      EXPECT_TRUE(problems.empty()) << problems[0];
    } else {
      // The device's buffers outlasted part of the hold, not all of it.
      EXPECT_GT(silent, 50 * rate / 1000);
      EXPECT_LT(silent, holdMs * rate / 1000);
      EXPECT_GT(gapStart, 700 * rate / 1000) << "the gap is where the hold was";
      ASSERT_FALSE(problems.empty());
      EXPECT_NE(problems[0].find("lost"), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find(entry.FileName.Str()), std::string::npos) << problems[0];
    }
  }
}

}  // namespace
}  // namespace tw::test
