// The engine playing through the ASIO bridge on a real JACK server (dummy
// backend), mixing inside the server's cycle: what a client of the server
// captures of our outputs equals the offline render of the same song within
// one step of 16 bits, after the latency is taken off, and no drop-out is
// counted; a change of the server's period stops the mixing until the engine
// is opened again with it.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "platform/os/byte_io.h"
#include "tests/audio/devices/asio_world.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw::test {
namespace {

constexpr int kSongFrames = 10 * kRate;  // 10 s of the song

// The offline render of the song's first frames: output 0's samples, left
// and right, as 16-bit integers.
std::vector<int32_t> RenderOffline(int frames) {
  auto world = std::make_unique<EngineWorld>();  // too large for the stack
  EngineWorld& w = *world;
  MakeSong(w);
  w.PlayOffline();
  std::vector<int32_t> out;
  constexpr int kFrames = 8192;
  while (static_cast<int>(out.size()) < 2 * frames) {
    w.Pass();
    for (int i = 0; i < kFrames; ++i) {
      out.push_back(w.OutSample(0, i, 0));
      out.push_back(w.OutSample(0, i, 1));
    }
  }
  out.resize(static_cast<size_t>(2) * frames);
  return out;
}

size_t FirstNonZero(const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != 0.0f) return i;
  return v.size();
}

TEST(AsioPlaybackJack, TheCaptureOfOurOutputsEqualsTheOfflineRender) {
  const std::vector<int32_t> reference = RenderOffline(kSongFrames);
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  JackAudioClient capture("twcapture", 2, 0, kSongFrames + 4 * kRate);
  ASSERT_TRUE(capture.Activate());
  auto world = std::make_unique<AsioWorld>(server.Name());
  AsioWorld& w = *world;
  MakeSong(w);
  ASSERT_TRUE(w.OpenForDriver()) << w.host.LastError();
  const int32_t dropouts = w.PlayCaptured(capture, static_cast<size_t>(kSongFrames + 2 * kRate));
  ASSERT_GE(dropouts, 0) << "connected and captured";
  EXPECT_EQ(dropouts, 0);
  const std::vector<float> left = capture.Captured(0);
  const std::vector<float> right = capture.Captured(1);
  // The latency: where the first note sounds.
  const size_t start = FirstNonZero(left);
  ASSERT_LT(start + kSongFrames, left.size());
  ASSERT_NE(reference[0], 0) << "the song sounds from its first sample";
  int worst = 0;
  size_t worstAt = 0;
  for (int i = 0; i < kSongFrames; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float x = (c == 0 ? left : right)[start + static_cast<size_t>(i)];
      const int d = static_cast<int>(std::lround(std::fabs(x * 32768.0 - reference[2 * static_cast<size_t>(i) + c])));
      if (d > worst) {
        worst = d;
        worstAt = static_cast<size_t>(i);
      }
    }
  }
  EXPECT_LE(worst, 1) << "at frame " << worstAt;
}

// A JACK server, a capture client and an engine on the server, track 5 armed
// on our first input, which our output 0's right side (the melody alone)
// feeds, as it does the capture client's port; Open opens the engine for the
// driver and starts the capture.
struct Loopback {
  explicit Loopback(size_t captureFrames) : capture("twcapture", 1, 0, captureFrames) {}
  void Open() {
    ASSERT_TRUE(server.Running()) << server.Error();
    ASSERT_TRUE(capture.Activate());
    world = std::make_unique<AsioWorld>(server.Name());
    AsioWorld& w = *world;
    MakeSong(w);
    w.host.SetAsioInAssign(0, 0);
    w.project.CreateATrack(5);
    w.project.SetATrackInput(5, 0);
    w.project.SetATrackRecArm(5, true);
    w.sequencer.transport.SetCountInBars(0);
    ASSERT_TRUE(w.OpenForDriver()) << w.host.LastError();
    ASSERT_EQ(w.shared.ARecState.load(), 1);
    ASSERT_TRUE(capture.Connect("tonwerk-asio:out_2", "tonwerk-asio:in_1"));
    ASSERT_TRUE(capture.Connect("tonwerk-asio:out_2", capture.InPort(0)));
    const uint64_t cycles = capture.Cycles();
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.Cycles() > cycles + 4; }));
    capture.StartCapture();
  }
  JackServer server;
  JackAudioClient capture;
  std::unique_ptr<AsioWorld> world;  // too large for the stack
};

// Our outputs into our inputs: an armed track records what we play. With
// holdFiles, an edit holds the file service's pass off for two seconds in the
// middle of the recording (the driver's thread goes on writing the input) and
// the take's ring holds a sixth of a second: the take still loses nothing.
enum class Hold { kNothing, kFiles, kSlots };

void LoopbackTakeEqualsWhatWasPlayed(Hold what) {
  const bool holdFiles = what == Hold::kFiles;
  Loopback loop(8 * kRate);
  loop.Open();
  if (::testing::Test::HasFatalFailure()) return;
  AsioWorld& w = *loop.world;
  JackAudioClient& capture = loop.capture;
  if (holdFiles) w.engine.Takes().SetFileBufSize(16384);
  w.engine.StartAudioRecording();
  ASSERT_EQ(w.shared.ARecState.load(), 2);
  if (holdFiles) {
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= static_cast<size_t>(kRate); }));
    EditGuard edit(w.shared.ProjectBusy);
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= static_cast<size_t>(3 * kRate); }));
  }
  if (what == Hold::kSlots) {
    // An edit of the slots (a plug-in loaded, a save) holds the mix off for
    // a third of a second after the take's anchor (while held, the driver
    // repeats one buffer): nothing is mixed, the input still reaches the take.
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= static_cast<size_t>(2 * kRate); }));
    EditGuard edit(w.shared.Busy(kBusySlot));
    const size_t from = capture.CapturedFrames();
    ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= from + kRate / 3; }));
  }
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= static_cast<size_t>(4 * kRate); }));
  w.engine.FinishAudioRecording();
  EXPECT_TRUE(w.engine.RecordingProblems().empty()) << w.engine.RecordingProblems()[0];
  ASSERT_GE(w.project.Live().Entries.Count(), 1) << "the take became an entry";
  const TAudioEntry& entry = w.project.Live().Entries.Get(w.project.Live().Entries.Count() - 1);
  EXPECT_EQ(entry.Bits, 16);
  std::vector<uint8_t> file;
  ASSERT_TRUE(ReadWholeFile(w.project.GetAudioFolder() + entry.FileName.Str(), file));
  ASSERT_GT(file.size(), 8u);
  std::vector<int32_t> take;
  for (size_t i = 8; i + 1 < file.size(); i += 2) take.push_back(static_cast<int16_t>(file[i] | file[i + 1] << 8));
  ASSERT_GE(take.size(), static_cast<size_t>(2 * kRate)) << "two seconds at least";
  const std::vector<float> played = capture.Captured(0);
  // The take's place in what was played: where a stretch of 2000 samples
  // from a second into the take (the melody sounds there, no constant) matches.
  auto matches = [&](size_t at, size_t from, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (at + i >= played.size()) return false;
      if (std::fabs(played[at + i] * 32768.0 - take[from + i]) > 1.0) return false;
    }
    return true;
  };
  const size_t anchor = kRate;
  size_t offset = played.size();
  for (size_t at = anchor; at + 2000 < played.size() && offset == played.size(); ++at)
    if (matches(at, anchor, 2000)) offset = at - anchor;
  ASSERT_LT(offset, played.size()) << "the take is found in what was played";
  const size_t n = std::min(take.size(), played.size() - offset);
  size_t bad = n;
  for (size_t i = 0; i < n && bad == n; ++i)
    if (std::fabs(played[offset + i] * 32768.0 - take[i]) > 1.0) bad = i;
  EXPECT_EQ(bad, n) << "every sample within one step of " << n << "; offset " << offset
                    << (bad < n ? " take " + std::to_string(take[bad]) + " played " + std::to_string(played[offset + bad] * 32768.0) : "");
}

TEST(AsioPlaybackJack, ALoopbackTakeEqualsWhatWasPlayed) { LoopbackTakeEqualsWhatWasPlayed(Hold::kNothing); }

TEST(AsioPlaybackJack, ALoopbackTakeLosesNothingWhileAnEditHoldsTheFileServiceOff) {
  LoopbackTakeEqualsWhatWasPlayed(Hold::kFiles);
}

TEST(AsioPlaybackJack, ALoopbackTakeLosesNothingWhileAnEditHoldsTheSlotsOff) {
  LoopbackTakeEqualsWhatWasPlayed(Hold::kSlots);
}

// A playback, then two recordings, each started in the same pass as the one
// before was stopped, with the mix service on a thread of its own as in the
// program (the stop's request still waits for its pass): the engine runs each
// of them, and each take holds its two seconds.
TEST(AsioPlaybackJack, ARecordingStartedAsAPlaybackOrRecordingStoppedRecords) {
  Loopback loop(12 * kRate);
  loop.Open();
  if (::testing::Test::HasFatalFailure()) return;
  AsioWorld& w = *loop.world;
  JackAudioClient& capture = loop.capture;
  std::atomic<bool> stop{false};
  std::thread mix([&] {
    while (!stop.load()) {
      w.engine.ServiceAudioMix();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<int> states;
  for (const bool record : {false, true, true}) {
    if (record) {
      w.engine.StartAudioRecording();
    } else {
      w.engine.APlayStandby1();
      w.sequencer.transport.SetPlaying(true);
    }
    const size_t from = capture.CapturedFrames();
    const bool waited = JackTestClient::WaitFor([&] { return capture.CapturedFrames() >= from + 2 * kRate; });
    EXPECT_TRUE(waited);
    states.push_back(w.shared.AEngineState.load());
    w.sequencer.transport.SetPlaying(false);
  }
  stop.store(true);
  mix.join();
  EXPECT_EQ(states, (std::vector<int>{kEngineRunning, kEngineRunning, kEngineRunning}));
  EXPECT_TRUE(w.engine.RecordingProblems().empty());
  ASSERT_EQ(w.project.Live().Entries.Count(), 2) << "both takes became entries";
  for (int i = 0; i < 2; ++i) EXPECT_GT(w.project.Live().Entries.Get(i).DataBytes, 2 * kRate * 3 / 2) << i;
}

// The server's period changes from 256 to 512 frames while the song plays:
// the engine mixes nothing until the user-interface thread opens it again at
// the MIDI clock's request; then it runs on 512 frames and the song goes on.
TEST(AsioPlaybackJack, AChangeOfTheServersPeriodReopensTheEngineAtTheClocksRequest) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto world = std::make_unique<AsioWorld>(server.Name());
  AsioWorld& w = *world;
  MakeSong(w);
  ASSERT_TRUE(w.OpenForDriver()) << w.host.LastError();
  w.StartServices();
  w.sequencer.transport.SetPlaying(true);
  const bool played = JackTestClient::WaitFor(
      [&] { return w.shared.AEngineState.load() == kEngineRunning && w.shared.APlayPos.load() > 2000; });
  JackAudioClient other("twperiod", 0, 0, 0);
  const bool changed = played && other.Activate() && other.SetBufferSize(512) == 0 &&
                       JackTestClient::WaitFor([&] { return w.shared.AsioDriverBufSamples.load() == 1024; });
  // Nothing is mixed while the engine is open for the old period.
  const double held = w.shared.APlayPos.load();
  const uint64_t cycles = other.Cycles();
  const bool waited = changed && JackTestClient::WaitFor([&] { return other.Cycles() > cycles + 8; });
  const double stillHeld = w.shared.APlayPos.load();
  // The clock asks at its next step (on a busy machine maybe many cycles on).
  const bool requested = waited && JackTestClient::WaitFor([&] {
    return (w.engine.PendingUiRequests() & AudioEngine::kUiReopen) != 0;
  });
  // The user-interface thread carries out the request.
  const bool reopened = waited && JackTestClient::WaitFor([&] {
    w.engine.RunUiRequests();
    return w.shared.EngineBufSamples.load() == 1024 && w.shared.AEngineState.load() == kEngineRunning &&
           w.shared.APlayPos.load() > held + 2000;
  });
  w.StopServices();
  ASSERT_TRUE(played);
  ASSERT_TRUE(changed);
  ASSERT_TRUE(waited);
  EXPECT_EQ(stillHeld, held) << "nothing mixed";
  EXPECT_TRUE(requested) << "the clock asked for the reopen";
  EXPECT_TRUE(reopened) << "EngineBufSamples " << w.shared.EngineBufSamples.load() << ", state "
                        << w.shared.AEngineState.load();
  EXPECT_TRUE(w.host.Running());
}

}  // namespace
}  // namespace tw::test
