// The sequencer's MIDI ports on a real JACK server (dummy backend, freewheel)
// with a JACK test client: a song played through our output arrives at the
// frames its timing gives, the client's notes are recorded at the right ticks
// in record modes 1 and 3 with a 600-byte SysEx message whole, and song
// position, start and stop from the client move our transport.
//
// The MIDI clock runs on the server's frame time: its time source is the
// frame time of the client's cycle in ms, and the clock thread's step
// (TTimerThread::Step) runs in the client's process callback once per cycle.
// In freewheel mode every client finishes a cycle before the next begins, so
// what is checked here is frames and ticks, the same on a loaded machine.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/edit/edit_operations.h"
#include "core/song/sysex_chain.h"
#include "tests/core/midi_ports_fixture.h"
#include "platform/mm/rtmidi_devices.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace {

constexpr uint64_t kFramesPerMs = JackServer::kRate / 1000;
// Cycles where both the frame and the ms count are whole: 3 periods.
constexpr uint64_t kAlignedFrames = 768;

class MidiJack : public MidiPortsFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << server.Error();
    client = std::make_unique<JackTestClient>("twtest");
    ASSERT_TRUE(client->Ok());
    client->OnCycle([this](JackTestClient::Cycle& c) { OnCycle(c); });
    ASSERT_TRUE(client->Activate());
    AddSystemMidiDevices();
    midi.ReadDevices();
    UnmapAll();
    int out = -1, in = -1;
    for (int d = 0; d < midi.OutDeviceCount(); ++d) {
      if (midi.OutDeviceName(d) == "JACK: twtest:in") out = d;
    }
    for (int d = 0; d < midi.InDeviceCount(); ++d) {
      if (midi.InDeviceName(d) == "JACK: twtest:out") in = d;
    }
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    midi.SetOutDevice(0, out);
    midi.SetInDevice(0, in);
    ASSERT_TRUE(midi.Open(0));
    ASSERT_TRUE(midi.out.IsPortOpen(0));
    ASSERT_TRUE(midi.IsInPortOpen(0));
    input = midi.InDeviceHandle(in);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(client->WaitUntilConnected(true));
    ASSERT_TRUE(client->WaitUntilConnected(false));
    SetTimeSource(&MidiJack::FrameTimeMs, this);
    ASSERT_TRUE(client->SetFreewheel(true));
  }

  void TearDown() override {
    driving.store(false);
    if (client) client->SetFreewheel(false);
    midi.Close(true);  // while the server still runs
    client.reset();
  }

  static int64_t FrameTimeMs(void* self) { return static_cast<MidiJack*>(self)->nowMs.load(); }

  // Runs in the client's process callback. While driving: from the first
  // aligned cycle on, the clock steps to this cycle's start (stepAtEnd off)
  // or end, and the scheduled messages go out at their frames.
  void OnCycle(JackTestClient::Cycle& c) {
    {
      std::lock_guard lock(sendMutex);
      for (const auto& m : toSend) c.Send(0, m);
      toSend.clear();
    }
    if (!driving.load()) return;
    // Our input hands messages on from a thread of its own: what came in the
    // last cycle is recorded at that cycle's time, before the clock moves on.
    midiInWaitHandedOn(input, 5000);
    if (startFrame.load() == 0) {
      // An aligned cycle a second or more into the server's time, so that the
      // first step (from the timer's time 0) is dropped as a stall and only
      // sets the clock's time.
      if (c.frame % kAlignedFrames != 0 || c.frame < JackServer::kRate) return;
      startFrame.store(c.frame);
    }
    const uint64_t f = c.frame + (stepAtEnd ? c.frames : 0);
    nowMs.store(static_cast<int64_t>((f + kFramesPerMs - 1) / kFramesPerMs));
    timer->Step();
    if (startMs.load() == 0) startMs.store(nowMs.load());
    const uint64_t s = startFrame.load();
    for (const auto& [rel, bytes] : schedule) {
      const uint64_t at = s + rel;
      if (at >= c.frame && at < c.frame + c.frames) c.Send(static_cast<uint32_t>(at - c.frame), bytes);
    }
    if (c.frame >= s + endFrame) {
      driving.store(false);
      done.store(true);
    }
  }

  // Drives the clock from the next aligned cycle until endFrame frames later.
  void Drive(uint64_t frames) {
    endFrame = frames;
    timer = std::make_unique<TTimerThread>(player);
    done.store(false);
    startFrame.store(0);
    startMs.store(0);
    driving.store(true);
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return done.load(); }));
  }

  void ClientSends(std::vector<uint8_t> bytes) {
    std::lock_guard lock(sendMutex);
    toSend.push_back(std::move(bytes));
  }

  std::vector<EventPack> Events(int track) const {
    std::vector<EventPack> out;
    for (const EventPack& e : song.SongEvents()) {
      if (e.Track == track) out.push_back(e);
    }
    return out;
  }

  JackServer server;
  std::unique_ptr<JackTestClient> client;
  MidiInHandle* input = nullptr;
  // Not started: its step runs in the client's cycle. A new one for every
  // drive, so that its first step (from time 0) is dropped as a stall.
  std::unique_ptr<TTimerThread> timer;
  std::atomic<int64_t> nowMs{0};
  std::atomic<bool> driving{false};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> startFrame{0};
  std::atomic<int64_t> startMs{0};
  bool stepAtEnd = true;
  uint64_t endFrame = 0;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> schedule;  // set before driving
  std::mutex sendMutex;
  std::vector<std::vector<uint8_t>> toSend;
};

TEST_F(MidiJack, ASongPlaysThroughOurOutputAtTheFramesOfItsTiming) {
  // Four bars, a note on every beat; the tempo falls from 120 to 90 at bar 3.
  MakeTrack(3, 2, 0);
  for (int beat = 0; beat < 16; ++beat) Note(3, beat * 960, 48 + beat, 100, 480);
  song.InsertEvent(kTempoTrack, 0, 120, 120, kTempoMessage, 0, false);
  song.InsertEvent(kTempoTrack, 7680, 90, 90, kTempoMessage, 0, false);
  song.SetTrackMute(kTempoTrack, false);
  song.CommitSongChanges();
  player.transport.Locate(0, false);
  player.transport.SetPlaying(true);
  stepAtEnd = true;  // a step ahead of the cycle its notes go out in
  const int64_t songFrames = song.TickToTime(song.GetSongEnd()) * JackServer::kRate / 10000;
  Drive(static_cast<uint64_t>(songFrames) + 4096);
  EXPECT_FALSE(player.transport.GetPlaying()) << "stopped at the song's end";

  std::vector<CapturedMidi> noteOns;
  for (const CapturedMidi& m : client->Captured()) {
    if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) noteOns.push_back(m);
  }
  ASSERT_EQ(noteOns.size(), 16u);
  const double start = static_cast<double>(startMs.load()) * kFramesPerMs;
  for (int beat = 0; beat < 16; ++beat) {
    SCOPED_TRACE(beat);
    EXPECT_EQ(noteOns[beat].bytes, (std::vector<uint8_t>{0x92, static_cast<uint8_t>(48 + beat), 100}));
    const double expected = start + static_cast<double>(song.TickToTime(beat * 960)) * JackServer::kRate / 10000;
    EXPECT_LE(std::fabs(static_cast<double>(noteOns[beat].frame) - expected), JackServer::kPeriod)
        << "within one period of " << expected;
  }
}

TEST_F(MidiJack, TheClientsNotesAreRecordedAtTheirTicksAndSysExWhole) {
  // 125 beats per minute: 2 ticks a ms, half a beat (480 ticks) every 11520
  // frames, which is a cycle whose frame and ms are both whole.
  constexpr uint64_t kHalfBeat = 11520;
  std::vector<uint8_t> sysex(600);
  sysex.front() = 0xF0;
  for (size_t i = 1; i + 1 < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i % 0x7F);
  sysex.back() = 0xF7;
  for (int k = 0; k < 4; ++k) {
    const uint8_t key = static_cast<uint8_t>(60 + k);
    schedule.push_back({(2 * k + 1) * kHalfBeat, {0x90, key, 100}});
    schedule.push_back({(2 * k + 2) * kHalfBeat, {0x80, key, 64}});
  }
  schedule.push_back({9 * kHalfBeat, sysex});
  stepAtEnd = false;

  for (int mode : {kRecStandard, kRecOverdub}) {
    SCOPED_TRACE(mode);
    // Track 3 (channel 4) armed, with a note on every beat of four bars.
    song.ClearSongSlot(kLiveSlot);
    song.CreateConductorTracks();
    song.ClearSysExBank();
    MakeTrack(3, 4, 0);
    for (int beat = 0; beat < 16; ++beat) Note(3, beat * 960, 40, 90, 240);
    song.SetTempo(125);
    song.SetTrackRecArm(3, true);
    rec.SetCurrentTrack(song, 3);
    ASSERT_TRUE(rec.SetRecMode(mode));
    player.transport.SetCountInBars(0);
    player.transport.Locate(3840, false);
    player.transport.StartMidiRecording();  // from bar 2
    ASSERT_TRUE(rec.IsRecording());
    Drive(10 * kHalfBeat);
    player.transport.EndRecording(false);

    std::vector<EventPack> old, recorded;
    for (const EventPack& e : Events(3)) {
      ((e.Message & 0xFFFF) == 0x2894 ? old : recorded).push_back(e);
    }
    EXPECT_EQ(old.size(), mode == kRecStandard ? 4u : 16u) << "standard mode replaces from bar 2 on";
    ASSERT_EQ(recorded.size(), 5u);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(recorded[k].Tick, 3840 + (2 * k + 1) * 480);
      EXPECT_EQ(recorded[k].Gate, 480);
      EXPECT_EQ(recorded[k].Message, 0x40640094u | static_cast<uint32_t>(60 + k) << 8)
          << "the track's channel, the release velocity on top";
    }
    const EventPack& sx = recorded[4];
    EXPECT_EQ(sx.Message, kSysExMessage);
    EXPECT_EQ(sx.Tick, 3840 + 9 * 480);
    EXPECT_EQ(ReadSysExChain(song, sx.Gate), std::string(sysex.begin(), sysex.end() - 1))
        << "the 600 bytes as one message";
  }
}

TEST_F(MidiJack, SongPositionStartAndStopFromTheClientMoveOurTransport) {
  SetClockType(1);
  midi.SetClockInPort(0);
  ASSERT_NE(midi.GetClockInHandle(), nullptr);
  Transport& tr = player.transport;
  ClientSends({0xF2, 0x02, 0x00});
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return song.GetSongPosition() == 480; }));
  ClientSends({0xFA});
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return tr.GetPlaying(); }));
  ClientSends({0xF8});
  ClientSends({0xFC});
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return !tr.GetPlaying(); }));
  ClientSends({0xF2, 0x00, 0x01});
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return song.GetSongPosition() == 128 * 240; }));
  SetClockType(0);
}

}  // namespace
}  // namespace tw::test
