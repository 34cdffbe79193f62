// The engine on its threads against edits: the mix service and the file
// service on threads of their own, the virtual device's pump, the MIDI
// clock's thread, and the user-interface thread changing volumes, mutes,
// solos, effect slots, automation and regions, starting and stopping the
// transport and running the hand-off, for a bounded number of rounds. A
// soft synth, a take's region and a plug-in that throws in PostWave play
// meanwhile. Afterwards the engine's counts are within their bounds, no wait
// timed out, and it still plays.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "audio/engine/automation_capture.h"
#include "platform/rt/status_messages.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

// A 16-bit take of seconds of a slow ramp.
std::string TakeBytes(int rate, int seconds) {
  std::string b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
  };
  put(static_cast<uint32_t>(rate), 4);
  put(0, 4);
  for (int i = 0; i < rate * seconds; ++i) put(static_cast<uint32_t>(static_cast<int16_t>((i % 2000) - 1000)), 2);
  return b;
}

class EngineThreads : public EngineTest {
 protected:
  void SetUp() override {
    SetTimeSource(nullptr, nullptr);  // the real clock: the device plays at its own pace
    SetVirtualWavePumpThread(true);
    ClearStatusMessages();
    shared.ASampleRate.store(48000);
    shared.WaitBoundMs.store(kWaitBoundMs);
    engine.SetPlayBufSize(512);  // 256 frames: 5.3 ms a buffer
    engine.SetPlayBufCount(4);
    Register("Dc", "TstDc|Test Dc", 1);
    Register("Gain", "TstGain|Test Gain");
    Register("Thrower", "TstThrow|Test Thrower", 1);
    PluginTrack(0, "Test Dc");
    SetPluginValue(0, 0, 0.1f);
    SynthTrack(3, 0);
    for (int k = 0; k < 200; ++k) Note(3, 96 * k, 60, 100, 48);
    PluginTrack(1, "Test Thrower");
    SynthTrack(4, 1);
    Note(4, 960, 62, 100, 960);
    ASSERT_TRUE(WriteFile(home.File("T0.WAF"), TakeBytes(48000, 3)));
    ASSERT_TRUE(project.AddAudioEntry("T0.WAF"));
    project.PlaceAudioRegion(5, 0, 0, 0, 20000);
    for (int t = 2; t < 6; ++t)
      if (!project.ATrackExists(t)) project.CreateATrack(t);
    // Track 2 monitors a tone on the first virtual input.
    VirtualWaveInSource tone;
    tone.kind = VirtualWaveSource::kTone;
    tone.frequency = 440;
    SetVirtualWaveInSource(0, tone);
    project.SetWaveInSlot(0, 0);
    project.SetATrackInput(2, 0);
    project.SetATrackMonitor(2, true);
    project.SetATrackEffect(2, 1, PluginSlot("Test Gain"));
    project.SetBusEnabled(0, true);
    project.SetATrackSend(5, 0, 150, 0);
    project.SetATrackAutoRead(0, true);
    engine.APlayInitialize();
  }
  void TearDown() override {
    SetVirtualWaveInSource(0, {});
    SetTimeSource(nullptr, nullptr);
  }
};

TEST_F(EngineThreads, TheServicesTheDeviceAndTheClockAgainstEdits) {
  std::atomic<bool> stop{false};
  std::thread mix([&] {
    while (!stop.load()) {
      engine.ServiceAudioMix();
      SleepMs(1);
    }
  });
  std::thread files([&] {
    while (!stop.load()) {
      engine.ServiceAudioFiles();
      SleepMs(1);
    }
  });
  sequencer.clock.StartTimerThread();

  std::mt19937 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  sequencer.transport.SetPlaying(true);
  for (int round = 0; round < 600; ++round) {
    const int t = pick(6);
    switch (pick(9)) {
      case 0:
        project.SetATrackVolume(t, 100 + pick(93), 0);
        break;
      case 1:
        project.SetATrackMute(t, pick(4) == 0);
        break;
      case 2:
        project.SetATrackSolo(t, pick(8) == 0);
        break;
      case 3:
        if (pick(2) == 0)
          project.SetATrackEffect(t, 1, PluginSlot("Test Gain"));
        else
          project.SetATrackEffect(t, 1, TEffectSlot{});
        break;
      case 4:
        if (pick(16) == 0) {
          const int32_t from = 1000 * pick(30);
          DrawAutomationLine(project, 0, from, from + 5000, pick(3), AutomationLane(kAutoVolume), 150 + pick(40), 192);
        }
        break;
      case 5:
        project.InsertAudioEvent(0, 1000 * pick(40), 0, 0, AutomationPointWord(kAutoPan, pick(512) - 256));
        break;
      case 6:
        project.PlaceAudioRegion(5, 2000 * pick(10), 500 * pick(4), 0, 5000 + 1000 * pick(5));
        break;
      case 7:
        project.SetBusSolo(0, pick(3) == 0);
        break;
      default:
        project.SetATrackSend(5, 0, pick(193), 0);
        break;
    }
    if (round % 150 == 149) sequencer.transport.SetPlaying(!sequencer.transport.GetPlaying());
    engine.RunUiRequests();
    engine.UpdateMeters();
    engine.GetAudioLevel(t);
    engine.GetAudioSignal(t);
    project.StoreMixerValues();
    SleepMs(2);
  }
  stop.store(true);
  mix.join();
  files.join();
  sequencer.clock.StopTimerThread();
  // A restart asked for before the stop (a resume after an edit) runs up to
  // its first buffer, then the transport stops (waited for at most 20 s: a
  // safety net, not a timing check).
  for (int i = 0; i < 20000 && (shared.ARepositionRequest.load() || shared.AStartPending.load() ||
                              shared.AFileRepositionRequest.load());
       ++i) {
    engine.ServiceAudioFiles();
    engine.ServiceAudioMix();
    engine.RunUiRequests();
    SleepMs(1);
  }
  sequencer.transport.SetPlaying(false);
  engine.ServiceAudioFiles();
  engine.ServiceAudioMix();
  engine.RunUiRequests();

  const int count = shared.EngineBufCount.load();
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_GE(engine.MixedCount(), 0);
  EXPECT_LE(engine.MixedCount(), count);
  const int free = engine.WaveOutSlot(0).FreeCount.load();
  EXPECT_GE(free, 0);
  EXPECT_LE(free, count);
  EXPECT_GT(engine.PassesMixed(), 50);
  EXPECT_GT(engine.Plugins().Calls(), 10);
  for (int i = 0; i < kStatusMessageCount; ++i)
    EXPECT_EQ(GetStatusMessage(i).find("Timeout"), std::string::npos) << GetStatusMessage(i);

  // It still plays: the mix position moves on.
  sequencer.transport.Locate(0, false);
  sequencer.transport.SetPlaying(true);
  const double before = shared.APlayPos.load();
  for (int i = 0; i < 20000 && shared.APlayPos.load() == before; ++i) {  // at most 20 s
    engine.ServiceAudioFiles();
    engine.ServiceAudioMix();
    SleepMs(1);
  }
  EXPECT_GT(shared.APlayPos.load(), before);
  sequencer.transport.SetPlaying(false);
}

}  // namespace
}  // namespace tw::test
