// A song through the ASIO bridge on a real JACK server (dummy backend) whose MIDI track plays on our JACK MIDI output the notes a soft
// synth plays on an audio track: each note-on reaches the server at most three
// periods after the frame where the synth sounds it, never before: the clock
// sends a note in the cycle in which it falls due (up to a period after its
// frame), our JACK MIDI output puts what it is handed at the start of its
// next cycle (another period), and the order in which the server runs the
// clients may add one more. The program's time is the
// server's frame time, and the MIDI clock's passes of each millisecond run in
// a client's cycle, so what is checked is frames, the same on a loaded
// machine.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "core/playback/midi_clock.h"
#include "platform/mm/mm_time.h"
#include "platform/mm/rtmidi_devices.h"
#include "tests/audio/devices/asio_world.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace {

constexpr int kBeats = 8;

struct FrameClock {
  std::atomic<int64_t> nowMs{0};
  static int64_t Read(void* self) { return static_cast<FrameClock*>(self)->nowMs.load(); }
};

TEST(AsioMidiTimingJack, TheMidiTracksNoteOnsArriveWithinThreePeriodsAfterTheSynthsSound) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  FrameClock time;
  std::atomic<bool> driving{false};
  std::unique_ptr<TTimerThread> timer;
  JackTestClient midi("twtest");
  ASSERT_TRUE(midi.Ok());
  // Each cycle: the program's time is the end of this cycle in ms, then one
  // pass of the clock thread.
  midi.OnCycle([&](JackTestClient::Cycle& c) {
    const int64_t end = static_cast<int64_t>((c.frame + c.frames) * 1000 / JackServer::kRate);
    if (!driving.load()) {
      time.nowMs.store(end);
      return;
    }
    // The clock thread's passes of this cycle's milliseconds, one by one.
    for (int64_t ms = time.nowMs.load() + 1; ms <= end; ++ms) {
      time.nowMs.store(ms);
      timer->Step();
    }
  });
  ASSERT_TRUE(midi.Activate());
  AddSystemMidiDevices();
  JackAudioClient capture("twcapture", 1, 0, 60 * kRate);
  ASSERT_TRUE(capture.Activate());

  auto world = std::make_unique<AsioWorld>(server.Name());
  AsioWorld& w = *world;
  SetTimeSource(&FrameClock::Read, &time);  // in place of the world's clock
  w.shared.ASampleRate.store(kRate);
  w.Register("Dc", "TstDc|Test Dc", 1);
  w.PluginTrack(0, "Test Dc");
  w.SetPluginValue(0, 0, 0.25f);
  w.project.SetATrackPan(0, -256, 0);
  w.SynthTrack(3, 0);
  w.song.CreateTrack(5);
  w.song.SetTrackPort(5, 0);
  w.song.SetTrackChannel(5, 0);
  for (int beat = 1; beat <= kBeats; ++beat) {
    w.Note(3, beat * 960, 60, 100, 480);
    w.Note(5, beat * 960, 60, 100, 480);
  }
  w.song.CommitSongChanges();
  // Port 0 is the test client's MIDI input, the only port open.
  w.ports.MapPortsToDevices();
  int device = -1;
  for (int d = 0; d < w.ports.DeviceCount(); ++d)
    if (w.ports.DeviceName(d) == "JACK: twtest:in") device = d;
  ASSERT_GE(device, 0);
  for (int p = 0; p < kMidiPortCount; ++p) w.ports.SetPortDevice(p, -1);
  w.ports.SetPortDevice(0, device);
  w.ports.Open();
  ASSERT_TRUE(w.ports.IsPortOpen(0));
  ASSERT_TRUE(midi.WaitUntilConnected(true));

  ASSERT_TRUE(w.OpenForDriver()) << w.host.LastError();
  ASSERT_TRUE(capture.Connect("tonwerk-asio:out_1", capture.InPort(0)));
  const uint64_t cycles = capture.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.Cycles() > cycles + 4; }));
  // Not started: its steps run in the test client's cycles, the first one
  // from the timer's time 0. On a loaded machine that first step may come
  // only after the engine has mixed its first buffer and set the MIDI start
  // time; the clock then moves by the step's milliseconds from that time on
  // only, as it does when the program's clock thread is kept from running
  // across a start.
  timer = std::make_unique<TTimerThread>(w.sequencer);
  // The server keeps its own pace (the file service, a thread sleeping 1 ms
  // between rounds as in the program, keeps up with it), waiting each cycle
  // for every client however loaded the machine is.
  capture.StartCapture();
  driving.store(true);
  w.sequencer.transport.SetPlaying(true);
  auto noteOns = [&] {
    std::vector<uint64_t> frames;
    for (const CapturedMidi& m : midi.Captured())
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) frames.push_back(m.frame);
    return frames;
  };
  const bool heard = JackTestClient::WaitFor(
      [&] {
        const std::vector<uint64_t> sent = noteOns();
        return sent.size() >= static_cast<size_t>(kBeats) &&
               capture.CaptureStart() + capture.CapturedFrames() > sent.back() + JackServer::kRate / 10;
      },
      60000);
  driving.store(false);
  const uint64_t after = midi.Cycles();
  JackTestClient::WaitFor([&] { return midi.Cycles() > after + 2; });  // no step in flight
  timer.reset();
  w.sequencer.transport.SetPlaying(false);
  w.ports.Close(true);
  ASSERT_TRUE(heard);

  // The synth's note-ons: where the left side rises from silence.
  const std::vector<float> left = capture.Captured(0);
  std::vector<uint64_t> sounded;
  for (size_t i = 1; i < left.size(); ++i)
    if (left[i - 1] == 0.0f && left[i] != 0.0f) sounded.push_back(capture.CaptureStart() + i);
  const std::vector<uint64_t> sent = noteOns();
  ASSERT_EQ(sounded.size(), static_cast<size_t>(kBeats));
  ASSERT_EQ(sent.size(), static_cast<size_t>(kBeats));
  for (int beat = 0; beat < kBeats; ++beat) {
    const int64_t late = static_cast<int64_t>(sent[beat]) - static_cast<int64_t>(sounded[beat]);
    EXPECT_GE(late, 0) << "beat " << beat + 1;
    EXPECT_LE(late, 3 * JackServer::kPeriod) << "beat " << beat + 1;
  }
}

}  // namespace
}  // namespace tw::test
