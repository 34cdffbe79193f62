// MIDI input from the devices, fed through the virtual inputs: the input
// filter, the monitor message, recording and thru, SysEx gathered across the
// device's buffers, and external clock moving the transport.

#include "core/ports/midi_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/edit/edit_operations.h"
#include "core/edit/interleave_points.h"
#include "platform/rt/status_messages.h"
#include "core/song/sysex_chain.h"
#include "tests/core/midi_ports_fixture.h"
#include "tests/core/song_test_support.h"

namespace tw {
namespace {
std::atomic<std::function<void(InterleavePoint)>*> gInterleave{nullptr};
}  // namespace

// The test executable's handler of the interleave points: the one a test
// installed, if any.
void InterleaveAt(InterleavePoint point) {
  if (auto* f = gInterleave.load()) (*f)(point);
}
}  // namespace tw

namespace tw::test {
namespace {

// Runs fn the first time the point is passed, for the scope.
class AtInterleavePoint {
 public:
  AtInterleavePoint(InterleavePoint point, std::function<void()> fn)
      : handler_([this, point, fn = std::move(fn)](InterleavePoint p) {
          if (p == point && !fired_.exchange(true)) fn();
        }) {
    gInterleave.store(&handler_);
  }
  ~AtInterleavePoint() { gInterleave.store(nullptr); }
  bool Fired() const { return fired_.load(); }

 private:
  std::atomic<bool> fired_{false};
  std::function<void(InterleavePoint)> handler_;
};

// Waits at most ms for done, polling.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class MidiInputTest : public MidiPortsFixture {
 protected:
  MidiInputTest() {
    midi.SetInDevice(0, 0);
    midi.SetInDevice(1, 1);
    midi.SetOutDevice(0, 0);
    EXPECT_TRUE(midi.Open(0));
    MakeTrack(3, 5, 0);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    ClearVirtualMidiOut(0);
  }
  ~MidiInputTest() override { SetClockType(0); }

  bool Feed(std::vector<uint8_t> bytes, int device = 0) { return FeedVirtualMidiIn(device, bytes); }
  MidiInHandle* In(int device) const { return midi.InDeviceHandle(device); }
  // Plays from the song's start with recording running.
  void Record() {
    player.transport.Locate(0, false);
    player.transport.SetPlaying(true);
    rec.RecFromTick.store(0);
    rec.SetRecording(true);
  }
  void Stop() {
    rec.SetRecording(false);
    player.transport.SetPlaying(false);
  }
  std::vector<EventPack> Events(int track) const {
    std::vector<EventPack> out;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) out.push_back(e);
    }
    return out;
  }
  int UsedEntries() const {
    int n = 0;
    for (int i = 0; i < kSysExEntries; ++i) n += song.IsSysExEntryUsed(i) ? 1 : 0;
    return n;
  }
  static std::vector<uint8_t> SysEx(size_t n) {
    std::vector<uint8_t> m(n);
    m.front() = 0xF0;
    for (size_t i = 1; i + 1 < n; ++i) m[i] = static_cast<uint8_t>(i % 0x7F);
    m.back() = 0xF7;
    return m;
  }
};

TEST_F(MidiInputTest, TheInputFilter) {
  SetClockType(1);
  midi.SetClockInPort(0);
  struct Case {
    const char* name;
    uint32_t msg;
    int device;
    bool passes;
    int filterOff = -1;  // this switch turned off for the case
    bool bendBlocked = false;
    int clockType = 1;
  };
  const Case cases[] = {
      {"note on", 0x643C90, 0, true},
      {"note off", 0x003C80, 0, true},
      {"notes switched off", 0x643C90, 0, false, 0},
      {"polyphonic pressure", 0x103CA0, 0, true},
      {"pressure switched off", 0x103CA0, 0, false, 1},
      {"controller 7", 0x6407B0, 0, true},
      {"controller 7 switched off", 0x6407B0, 0, false, kFilterFirstController + 7},
      {"control changes switched off", 0x6407B0, 0, false, 2},
      {"controller 102 (off by default)", 0x6466B0, 0, false},
      {"program change", 0x05C0, 0, true},
      {"channel pressure switched off", 0x20D0, 0, false, 4},
      {"pitch bend", 0x4000E0, 0, true},
      {"pitch bend with the lever blocked", 0x4000E0, 0, false, -1, true},
      {"a data byte alone", 0x3C, 0, false},
      {"clock from the clock input", 0xF8, 0, true},
      {"clock from another input", 0xF8, 1, false},
      {"clock with the internal clock", 0xFA, 0, false, -1, false, 0},
      {"SysEx", 0xF0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.filterOff >= 0) rec.SetInputFilter(c.filterOff, false);
    rec.SetBendInBlocked(c.bendBlocked);
    SetClockType(c.clockType);
    EXPECT_EQ(InputPassesFilter(midi, In(c.device), c.msg), c.passes);
    if (c.filterOff >= 0) rec.SetInputFilter(c.filterOff, true);
  }
  rec.SetBendInBlocked(false);
}

TEST_F(MidiInputTest, EveryMessageIsPostedAndWhatPassesIsRecordedOnTheTracksChannelAndEchoed) {
  song.SetOwner(&player);  // thru goes out through the sequencer
  rec.SetInputFilter(1, false);  // polyphonic pressure
  Record();
  Run(250);  // tick 480
  ASSERT_TRUE(Feed({0x90, 0x3C, 0x64, 0xA0, 0x3C, 0x10}));
  Run(500);  // tick 1440
  ASSERT_TRUE(Feed({0x90, 0x3C, 0x00}));  // note-on with velocity 0 ends the note
  Stop();
  EXPECT_EQ(shell.posts,
            (std::vector<std::pair<intptr_t, intptr_t>>{{reinterpret_cast<intptr_t>(In(0)), 0x643C90},
                                                        {reinterpret_cast<intptr_t>(In(0)), 0x103CA0},
                                                        {reinterpret_cast<intptr_t>(In(0)), 0x003C90}}))
      << "also the message the filter stops";
  const std::vector<EventPack> got = Events(3);
  ASSERT_EQ(got.size(), 1u) << "the pressure did not pass";
  EXPECT_EQ(got[0].Tick, 480);
  EXPECT_EQ(got[0].Gate, 960);
  EXPECT_EQ(got[0].Message, 0x64643C95u) << "channel 6 of the track; release velocity = attack";
  const std::vector<Sent> thru = Only(Take(0), {0x80, 0x90});
  ASSERT_EQ(thru.size(), 2u);
  EXPECT_EQ(thru[0].hex, "95 3C 64");
  EXPECT_EQ(thru[1].hex, "85 3C 64");
}

TEST_F(MidiInputTest, SysExIsGatheredAcrossBuffersAndRecordedAsOneEvent) {
  for (size_t n : {6u, 256u, 257u, 600u, 3000u}) {
    SCOPED_TRACE(n);
    song.ClearSysExBank();
    Record();
    Run(100);
    const std::vector<uint8_t> m = SysEx(n);
    ASSERT_TRUE(Feed(m));
    Stop();
    const std::vector<EventPack> got = Events(3);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Message, kSysExMessage);
    EXPECT_EQ(got[0].Tick, 192);
    const std::string stored = ReadSysExChain(song, got[0].Gate);
    EXPECT_EQ(stored, std::string(m.begin(), m.end() - 1)) << "from F0 on, without the F7";
    EXPECT_EQ(UsedEntries(), static_cast<int>((n - 1 + 254) / 255));
    EXPECT_EQ(song.GetSysExName(got[0].Gate), "SysEx");
    EDIT(song, song.DeleteEventsIf([](const EventPack&) { return true; }));
  }
}

TEST_F(MidiInputTest, BrokenSysExAndSysExNotToBeRecordedLeaveTheBankAlone) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int sysExFilter = 1;
    bool recording = true;
    bool armed = true;
    int recorded = 0;
  };
  const Case cases[] = {
      {"a message cut off by the next", {0xF0, 0x01, 0x02, 0xF0, 0x03, 0x04, 0xF7}, 1, true, true, 1},
      {"a status byte inside", {0xF0, 0x01, 0x90, 0x02, 0xF7}},
      {"the SysEx switch off", {0xF0, 0x01, 0xF7}, 0},
      {"not recording", {0xF0, 0x01, 0xF7}, 1, false},
      {"the track not armed", {0xF0, 0x01, 0xF7}, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    song.ClearSysExBank();
    rec.SetInputFilter(6, c.sysExFilter != 0);
    song.SetTrackRecArm(3, c.armed);
    Record();
    rec.SetRecording(c.recording);
    ASSERT_TRUE(Feed(c.bytes));
    Stop();
    EXPECT_EQ(static_cast<int>(Events(3).size()), c.recorded);
    EXPECT_EQ(UsedEntries(), c.recorded);
    if (c.recorded == 1) {
      EXPECT_EQ(ReadSysExChain(song, Events(3)[0].Gate), std::string("\xF0\x03\x04"));
    }
    EDIT(song, song.DeleteEventsIf([](const EventPack&) { return true; }));
  }
  rec.SetInputFilter(6, true);
  song.SetTrackRecArm(3, true);
}

TEST_F(MidiInputTest, AFullBankDropsTheMessageAndTheBuffersStayInTurn) {
  for (int i = 0; i < kSysExEntries; ++i) song.SetSysExEntry(i, 0, "x", "\xF0\x01");
  Record();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Feed(SysEx(600)));  // 60 buffers: the eight went round
  EXPECT_EQ(rec.PendingEventCount(), 0);
  for (int i = 0; i < 3; ++i) song.DeleteSysExEntry(100 + i);
  ASSERT_TRUE(Feed(SysEx(600)));
  Stop();
  ASSERT_EQ(Events(3).size(), 1u);
  EXPECT_EQ(Events(3)[0].Gate, 100);
}

TEST_F(MidiInputTest, ExternalSongPositionStartAndStopMoveTheTransport) {
  SetClockType(1);
  midi.SetClockInPort(0);
  Transport& tr = player.transport;
  ASSERT_TRUE(Feed({0xF2, 0x02, 0x00}));
  EXPECT_EQ(song.GetSongPosition(), 480) << "a MIDI beat is 240 ticks";
  ASSERT_TRUE(Feed({0xF2, 0x00, 0x01}));
  EXPECT_EQ(song.GetSongPosition(), 128 * 240);
  ASSERT_TRUE(Feed({0xF2, 0x10, 0x00}));
  EXPECT_EQ(song.GetSongPosition(), 3840);
  ASSERT_TRUE(Feed({0xFA}));
  EXPECT_TRUE(tr.GetPlaying());
  ASSERT_TRUE(Feed({0xF8, 0xF8}));
  EXPECT_TRUE(tr.GetPlaying()) << "clock bytes change nothing";
  ASSERT_TRUE(Feed({0xFC}));
  EXPECT_FALSE(tr.GetPlaying());
  ASSERT_TRUE(Feed({0xFB}));
  EXPECT_TRUE(tr.GetPlaying()) << "continue";
  ASSERT_TRUE(Feed({0xFC}));

  struct Case {
    const char* name;
    std::function<void()> set, reset;
    int device = 0;
  };
  const Case ignored[] = {
      {"from another input", [] {}, [] {}, 1},
      {"with the internal clock", [] { SetClockType(0); }, [] { SetClockType(1); }},
      {"with the audio engine on", [&] { engine.PlayModeValue.store(1); }, [&] { engine.PlayModeValue.store(0); }},
      {"while recording", [&] { rec.SetRecording(true); }, [&] { rec.SetRecording(false); }},
      {"during the wave editor's preview", [&] { engine.AudioLayer.store(12); }, [&] { engine.AudioLayer.store(0); }},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.name);
    c.set();
    ASSERT_TRUE(Feed({0xFA, 0xF2, 0x04, 0x00}, c.device));
    EXPECT_FALSE(tr.GetPlaying());
    EXPECT_EQ(song.GetSongPosition(), 3840);
    c.reset();
  }
}

TEST_F(MidiInputTest, NothingWhileShuttingDownAndNothingFromClosedPorts) {
  song.SetShuttingDown(true);
  ASSERT_TRUE(Feed({0x90, 0x3C, 0x64}));
  EXPECT_TRUE(shell.posts.empty());
  song.SetShuttingDown(false);
  ASSERT_TRUE(midi.Close(true));
  EXPECT_FALSE(Feed({0x90, 0x3C, 0x64}));
  EXPECT_TRUE(shell.posts.empty());
}


// Input that edits the song (SysEx into the bank), the clock that edits it at
// every loop wrap (a new take each pass) and the user-interface thread's
// merges all run at once; none waits for another until its bound.
class MidiInputThreads : public MidiInputTest {
 protected:
  // Loop recording in record mode 4 over 0..480 (a pass every 250 ms).
  void RecordLoopTakes() {
    ASSERT_TRUE(rec.SetRecMode(kRecNewTrack));
    Transport& tr = player.transport;
    tr.SetLocator(kLoopStartLocator, 0);
    tr.SetLocator(kLoopEndLocator, 480);
    tr.SetLoopStartIndex(kLoopStartLocator);
    tr.SetLoopEndIndex(kLoopEndLocator);
    tr.SetCountInBars(0);
    tr.StartMidiRecording();
    ASSERT_TRUE(rec.IsRecording());
    ClearStatusMessages();
  }
  // Clock steps of 1 ms until the cursor stands at tick or past it.
  void StepTo(int tick) {
    for (int i = 0; i < 1000 && song.GetSongPosition() < tick; ++i) Step(1);
  }
  // Clock steps of 1 ms for ms.
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.Advance(1);
      player.clock.MidiClockTick();
    }
  }
  // The recorded events of every music track but the recording's own:
  // track, message.
  std::vector<std::pair<int, uint32_t>> TakeEvents() const {
    std::vector<std::pair<int, uint32_t>> out;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track > 3) out.emplace_back(e.Track, e.Message & 0xF0);
    }
    return out;
  }
};

// The two interleavings that lost notes or stalled, forced: a note that
// arrives while a take is being made lands in a take; input that edits and a
// clock step that wraps the loop never wait for each other.
TEST_F(MidiInputThreads, ForcedInterleavingsOfInputAndTakeCreation) {
  {
    SCOPED_TRACE("a note while the clock makes the next take");
    RecordLoopTakes();
    StepTo(470);
    const int firstTake = rec.GetCurrentTrack();
    std::atomic<bool> fed{false};
    std::thread input;
    AtInterleavePoint at(InterleavePoint::kTakeSealed, [&] {
      input = std::thread([&] {
        Feed({0x90, 0x40, 0x64, 0x80, 0x40, 0x00});
        fed.store(true);
      });
      WaitFor([&] { return fed.load(); }, 200);  // the input is held off until the take is made
    });
    Step(20);  // one wrap
    ASSERT_TRUE(at.Fired());
    input.join();
    const int secondTake = rec.GetCurrentTrack();
    EXPECT_NE(secondTake, firstTake);
    Stop();
    EXPECT_EQ(TakeEvents(), (std::vector<std::pair<int, uint32_t>>{{secondTake, 0x90}}))
        << "the note is in the take that was recording when it was merged";
    EXPECT_EQ(LastStatusMessage(), "");
  }
  {
    SCOPED_TRACE("a SysEx message in the input's edit while the clock wraps the loop");
    player.transport.Locate(0, false);
    RecordLoopTakes();
    StepTo(470);
    const int take = rec.GetCurrentTrack();
    std::vector<std::pair<int, uint32_t>> events = TakeEvents();
    player.clock.SetClockStep(20);  // each step crosses the loop end
    std::atomic<bool> stepped{false};
    std::atomic<bool> stepPlayed{true};
    std::thread clockThread;
    AtInterleavePoint at(InterleavePoint::kInputEditPassHeld, [&] {
      clockThread = std::thread([&] {
        stepPlayed.store(player.clock.MidiClockTick());
        stepped.store(true);
      });
      WaitFor([&] { return stepped.load(); }, 1000);
    });
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Feed(SysEx(20)));
    ASSERT_TRUE(at.Fired());
    clockThread.join();
    // (A wait that ran into the bound takes its 5 seconds; a busy machine
    // may take some of them without any wait.)
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nobody waited for the bound";
    EXPECT_FALSE(stepPlayed.load()) << "the step met the input's edit and kept its time";
    EXPECT_EQ(rec.GetCurrentTrack(), take);
    EXPECT_TRUE(player.clock.MidiClockTick()) << "the next step plays the kept time and wraps";
    EXPECT_NE(rec.GetCurrentTrack(), take);
    player.clock.SetClockStep(1);
    Stop();
    events.emplace_back(take, 0xF0);
    EXPECT_EQ(TakeEvents(), events);
    EXPECT_EQ(LastStatusMessage(), "") << "no wait ran into its bound";
  }
}

// The automatic punch-out ends the keys still held at the punch-out point on
// the clock thread. A punch-in by hand that lands after the step was planned
// leaves the step without the edit gate, and a note of the input may be in
// its pass right then: the keys end within the step's own pass, the clock
// waiting for nobody, and stay in the take.
TEST_F(MidiInputThreads, AKeyHeldAtTheAutomaticPunchOutEndsThereWhileTheInputIsInItsPass) {
  Transport& tr = player.transport;
  tr.SetPunchPoint(1, 200);
  tr.SetAutoPunchOut(true);
  tr.SetPlaying(true);
  StepTo(180);
  const int start = song.GetSongPosition();
  ClearStatusMessages();
  std::atomic<bool> inPass{false};
  std::atomic<bool> leave{false};
  std::thread input;
  AtInterleavePoint at(InterleavePoint::kClockStepPlanned, [&] {
    input = std::thread([&] {
      ReadPass pass(song.SequencerBusy);  // a note on its way to the recorder
      inPass.store(static_cast<bool>(pass));
      while (!leave.load()) std::this_thread::yield();
    });
    ASSERT_TRUE(WaitFor([&] { return inPass.load(); }, 20000));
    tr.StartMidiRecording();  // the Rec button while playing
    ASSERT_TRUE(Feed({0x90, 0x3C, 0x64}));
  });
  player.clock.SetClockStep(20);
  clock.Advance(20);
  player.clock.MidiClockTick();  // 38 ticks, over the punch-out point
  leave.store(true);
  if (input.joinable()) input.join();
  player.clock.SetClockStep(1);
  ASSERT_TRUE(at.Fired());
  EXPECT_GT(song.GetSongPosition(), 200);
  EXPECT_FALSE(rec.IsRecording()) << "punched out";
  EXPECT_EQ(LastStatusMessage(), "") << "the clock waited for no pass";
  tr.MergeSealedRecording();
  const std::vector<EventPack> notes = Events(3);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Tick, start);
  EXPECT_EQ(notes[0].Gate, 200 - start);
  ASSERT_TRUE(Feed({0x80, 0x3C, 0x40}));  // the key's own release records nothing more
  Stop();
  EXPECT_EQ(Events(3).size(), 1u);
}

TEST_F(MidiInputThreads, InputClockAndMergesNeverWaitForEachOtherUntilTheBound) {
  RecordLoopTakes();
  Transport& tr = player.transport;
  // Every 50 ms of song time the clock asks for one feed of input and goes on
  // stepping as soon as it has begun: 60 feeds, each running alongside steps.
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0}, begun{0};
  std::thread clockThread([&] {
    for (int ms = 0; ms < 3000; ++ms) {
      if (ms % 50 == 0) {
        asked.fetch_add(1);
        for (int i = 0; i < 100000 && begun.load() < asked.load(); ++i) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));  // at most 10 s: a safety net
        }
      }
      clock.Advance(1);
      // Like the clock thread, which sleeps 1 ms after every step: a step
      // that found the song busy keeps its time pending in step with real
      // time (a stall of more than 500 pending ms is dropped, not played).
      if (!player.clock.MidiClockTick()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
  });
  std::thread input([&] {
    std::vector<uint8_t> bytes = {0x90, 0x40, 0x64, 0xF0};
    bytes.insert(bytes.end(), 300, 0x22);
    bytes.insert(bytes.end(), {0xF7, 0x80, 0x40, 0x00});
    while (!stop.load()) {
      if (begun.load() == asked.load()) {
        std::this_thread::yield();
        continue;
      }
      begun.fetch_add(1);
      FeedVirtualMidiIn(0, bytes);
    }
  });
  while (!stop.load()) {
    tr.MergeSealedRecording();
    std::this_thread::yield();
  }
  clockThread.join();
  input.join();
  Stop();
  EXPECT_EQ(LastStatusMessage(), "") << "no wait ran into its bound";
  EXPECT_EQ(begun.load(), 60);
  EXPECT_GE(rec.TakeCount.load(), 12);
  int notes = 0, sysex = 0, takesWithInput = 0;
  for (int t = 3; t < kTrackSlots; ++t) {
    const std::vector<EventPack> events = Events(t);
    takesWithInput += events.empty() ? 0 : 1;
    for (const EventPack& e : events) {
      notes += IsNoteOnMessage(e.Message) ? 1 : 0;
      sysex += e.Message == kSysExMessage ? 1 : 0;
    }
  }
  EXPECT_EQ(notes, begun.load()) << "nothing lost to a take's creation";
  EXPECT_EQ(sysex, begun.load());
  EXPECT_GE(takesWithInput, 12);
}

}  // namespace
}  // namespace tw::test
