// The engine's life on the virtual wave device: open and close, the pre-filled
// ring, the clock's late buffers, suspend and resume, the offline ring, the
// recording format's rate.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "audio/engine/engine_asio.h"
#include "platform/rt/status_messages.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

class EngineLifecycle : public EngineTest {
 protected:
  void SetUp() override {
    shared.ASampleRate.store(48000);
    engine.SetPlayBufSize(4096);  // 2048 frames: 42.67 ms a buffer
    engine.SetPlayBufCount(4);
  }
  // The device plays on: every buffer it finished by now comes back.
  void Pump(int64_t ms) {
    clock.Advance(ms);
    PumpVirtualWaveDevices();
  }
};

TEST_F(EngineLifecycle, PlayModeZeroOpensNothingAndSuspendOnlyStopsTheTransport) {
  shared.PlayModeValue.store(0);
  engine.APlayInitialize();
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
  shared.Playing.store(true);
  engine.SuspendPlaying(true);
  EXPECT_FALSE(shared.Playing.load());
  EXPECT_TRUE(engine.WasPlaying());
  engine.ResumePlaying();
  EXPECT_TRUE(shared.Playing.load()) << "the transport runs again";
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
}

TEST_F(EngineLifecycle, TheFirstPlaySubmitsEveryPrefilledBuffer) {
  engine.APlayInitialize();
  ASSERT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_EQ(shared.EngineBufSamples.load(), 4096);
  EXPECT_EQ(shared.EngineBufCount.load(), 4);
  EXPECT_TRUE(engine.WaveOutSlot(0).Open);
  EXPECT_TRUE(engine.OutputActive(0));
  EXPECT_FALSE(engine.OutputActive(1)) << "no device behind slot 1";
  EXPECT_EQ(engine.PassesMixed(), 4);
  EXPECT_EQ(engine.SubmittedBuffers(), 4);
  EXPECT_EQ(engine.MixedCount(), 0);
  EXPECT_EQ(engine.HoldCount(), 0);
  EXPECT_EQ(waveOutQueued(engine.WaveOutSlot(0).Handle), 4);
  EXPECT_EQ(shared.AClockBuffers.load(), 4) << "the first buffer anchors the clock";
  EXPECT_EQ(shared.AClockBaseMs.load(), 1000.0);
  EXPECT_EQ(shared.ADropoutCount.load(), 0);

  // Nothing is mixed while the device holds every buffer.
  engine.ServiceAudioMix();
  EXPECT_EQ(engine.PassesMixed(), 4);
  Pump(43);  // the first buffer has played
  engine.ServiceAudioMix();
  EXPECT_EQ(engine.PassesMixed(), 5);
  EXPECT_EQ(engine.SubmittedBuffers(), 5);
  EXPECT_EQ(shared.ADropoutCount.load(), 0) << "in time";
}

TEST_F(EngineLifecycle, ALateBufferReanchorsTheClockAndRaisesTheDropout) {
  engine.APlayInitialize();
  const double base = shared.AClockBaseMs.load();
  struct Step {
    int dropout;
    int countdown;
  };
  const Step steps[] = {{200, 1000}, {400, 2000}, {400, 2000}};
  for (const Step& s : steps) {
    Pump(500);  // the ring ran dry long ago: the next buffer is late
    engine.ServiceAudioMix();
    EXPECT_EQ(shared.ADropoutCount.load(), s.dropout);
    EXPECT_EQ(shared.ASyncCountdown.load(), s.countdown);
  }
  // The clock now says buffer n is heard at now + (n - buffers) x 42.67 ms.
  const int64_t buffers = shared.AClockBuffers.load();
  EXPECT_GT(shared.AClockBaseMs.load(), base);
  EXPECT_NEAR(shared.AClockBaseMs.load() + (buffers - 1) * 2048.0 * 1000 / 48000, static_cast<double>(clock.Now()),
              1e-6);
}

TEST_F(EngineLifecycle, DestroyOnlyFromIdleAndSuspendWaitsForTheStop) {
  engine.APlayInitialize();
  sequencer.transport.SetPlaying(true);
  ASSERT_EQ(shared.AEngineState.load(), kEngineRunning);
  engine.APlayDestroy();
  EXPECT_EQ(shared.AEngineState.load(), kEngineRunning) << "a running engine is not destroyed";
  engine.SuspendPlaying(true);
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
  EXPECT_TRUE(engine.WasPlaying());
  EXPECT_FALSE(engine.WaveOutSlot(0).Open);
  engine.ResumePlaying();
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_TRUE(shared.ARepositionRequest.load()) << "the mix service restarts playback";
  engine.ServiceAudioMix();
  EXPECT_EQ(shared.AEngineState.load(), kEngineRunning);
  EXPECT_FALSE(shared.ARepositionRequest.load());
}

// A device that answers "already allocated" is a refusal: its slot stays
// closed (its path silent) instead of waiting for buffers that never come.
TEST_F(EngineLifecycle, ADeviceOpenElsewhereLeavesItsSlotClosedAndDoesNotStallTheRing) {
  WaveOutHandle* mine = nullptr;
  ASSERT_EQ(waveOutOpen(&mine, 0, MakeWaveFormat(48000, 16), nullptr, 0), WAVE_NOERROR);
  engine.APlayInitialize();
  EXPECT_FALSE(engine.WaveOutSlot(0).Open);
  EXPECT_EQ(engine.WaveOutSlot(0).Handle, nullptr);
  const int64_t before = engine.PassesMixed();
  for (int i = 0; i < 5; ++i) engine.ServiceAudioMix();
  EXPECT_GT(engine.PassesMixed(), before) << "no slot waits on it";
  engine.APlayDestroy();
  EXPECT_EQ(waveOutClose(mine), WAVE_NOERROR);
}

// The driver chosen while the engine is open (a settings dialog's OK) waits
// for the close: the open engine mixes into and closes the wave devices it
// opened on, and the next open is on the driver.
TEST_F(EngineLifecycle, ADriverChosenWhileOpenTakesEffectWhenTheEngineCloses) {
  engine.APlayInitialize();
  ASSERT_TRUE(engine.WaveOutSlot(0).Open);
  engine.SetUseAsio(true);
  EXPECT_TRUE(engine.GetUseAsio()) << "the choice reads back at once";
  EXPECT_FALSE(shared.UseAsio.load());
  Pump(200);
  const int64_t before = engine.PassesMixed();
  engine.ServiceAudioMix();
  EXPECT_GT(engine.PassesMixed(), before) << "the passes still go to the wave device";
  engine.APlayDestroy();
  EXPECT_TRUE(shared.UseAsio.load());
  WaveOutHandle* mine = nullptr;
  EXPECT_EQ(waveOutOpen(&mine, 0, MakeWaveFormat(48000, 16), nullptr, 0), WAVE_NOERROR) << "closed by the engine";
  EXPECT_EQ(waveOutClose(mine), WAVE_NOERROR);
  engine.SetUseAsio(false);
  EXPECT_FALSE(shared.UseAsio.load()) << "a closed engine takes the choice at once";
}

TEST_F(EngineLifecycle, OfflineTheRingIsThreeBuffersOf8192FramesAndNoDeviceOpens) {
  OpenOffline();
  EXPECT_EQ(shared.EngineBufSamples.load(), 16384);
  EXPECT_EQ(shared.EngineBufCount.load(), 3);
  EXPECT_FALSE(engine.WaveOutSlot(0).Open);
  EXPECT_TRUE(engine.OutputActive(0));
  EXPECT_EQ(engine.PassesMixed(), 0) << "no pre-fill";
  engine.MixAudioBuffer();
  engine.APlay();
  EXPECT_EQ(engine.PassesMixed(), 1);
  EXPECT_EQ(engine.SubmittedBuffers(), 0) << "APlay does nothing offline";
  EXPECT_EQ(engine.MixRingIndex(), 1);
}

TEST_F(EngineLifecycle, ANewRecordingRateClearsTheAudioUndo) {
  engine.APlayInitialize();
  project.SaveAudioUndo(kAUndoDeleteTracks);
  project.SetAudioCanPaste(1, true);
  ASSERT_EQ(project.AUndoCount(), 1);
  engine.SetAudioFormat(MakeWaveFormat(48000, 24));
  EXPECT_EQ(project.AUndoCount(), 1) << "the same rate changes nothing beyond the format";
  EXPECT_TRUE(project.AudioCanPaste(1));
  engine.SetAudioFormat(MakeWaveFormat(44100, 16));
  EXPECT_EQ(project.AUndoCount(), 0);
  EXPECT_FALSE(project.AudioCanPaste(1));
  EXPECT_EQ(shared.ASampleRate.load(), 44100);
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen) << "reopened at the new rate";
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// A pass that does not leave (held here on another thread) keeps what it
// runs on: the close times out and frees nothing, an open meanwhile gives
// up, and the next open after it left frees and makes the buffers anew.
TEST_F(EngineLifecycle, AClosePastAPassInFlightKeepsItsBuffersUntilTheNextOpen) {
  engine.APlayInitialize();
  ASSERT_TRUE(engine.WaveOutSlot(0).HasRing);
  std::atomic<bool> inPass{false}, leave{false};
  std::thread pass([&] {
    ReadPass held(shared.Busy(kBusySlot));
    inPass.store(held ? true : false);
    while (!leave.load()) SleepMs(1);
  });
  while (!inPass.load()) SleepMs(1);
  ClearStatusMessages();
  engine.APlayDestroy();
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
  EXPECT_EQ(LastStatusMessage(), "Timeout at APlayDestroy()") << "and nothing else waited for the pass";
  EXPECT_TRUE(engine.WaveOutSlot(0).HasRing) << "kept for the pass in flight";
  EXPECT_NE(engine.OutputRingBuffer(0, 0), nullptr);
  EXPECT_FALSE(engine.WaveOutSlot(0).Open) << "the device is closed all the same";
  engine.APlayInitialize();
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed) << "no open while the pass runs";
  leave.store(true);
  pass.join();
  engine.APlayInitialize();
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_TRUE(engine.WaveOutSlot(0).Open);
  engine.APlayDestroy();
  EXPECT_FALSE(engine.WaveOutSlot(0).HasRing) << "freed once no pass runs";
}

// A device that still holds headers when the close gives up on it hands them
// back later, into the buffers they point at: those stay until the next open,
// which frees them and makes them anew.
TEST_F(EngineLifecycle, AClosePastADeviceStillHoldingBuffersKeepsThemUntilTheNextOpen) {
  shared.WaitBoundMs.store(20);
  engine.APlayInitialize();
  ASSERT_TRUE(engine.WaveOutSlot(0).HasRing);
  WaveOutHandle* device = engine.WaveOutSlot(0).Handle;
  ASSERT_EQ(waveOutQueued(device), 4);
  SetVirtualWaveOutHoldOnReset(0, true);
  ClearStatusMessages();
  engine.APlayDestroy();
  SetVirtualWaveOutHoldOnReset(0, false);
  EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
  EXPECT_EQ(LastStatusMessage(), "Timeout at APlayDestroy() WaveOutClose");
  EXPECT_TRUE(engine.WaveOutSlot(0).HasRing) << "kept for the device";
  EXPECT_NE(engine.OutputRingBuffer(0, 0), nullptr);
  EXPECT_FALSE(engine.WaveOutSlot(0).Open);
  EXPECT_EQ(waveOutQueued(device), 4);
  Pump(1000);  // the device plays them out and hands them back
  EXPECT_EQ(waveOutQueued(device), 0);
  EXPECT_EQ(waveOutClose(device), WAVE_NOERROR);
  engine.APlayInitialize();
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
  EXPECT_TRUE(engine.WaveOutSlot(0).Open);
  engine.APlayDestroy();
  EXPECT_FALSE(engine.WaveOutSlot(0).HasRing) << "a close the device lets go of frees them";
}

// A driver whose stop gives up on its thread (a server slow to let a client
// go) may still be inside the buffer switch: the close keeps what a switch
// uses until the next open; a driver that stops frees it at once.
TEST_F(EngineLifecycle, AClosePastADriverThreadStillRunningKeepsItsBuffersUntilTheNextOpen) {
  struct Driver : EngineAsio {
    bool IsPairAssigned(int k) override { return k == 0; }
    bool Start(const std::string&, int32_t, AsioSwitchProc, void*) override { return true; }
    bool Stop() override { return stops; }
    bool stops = false;
  } driver;
  engine.SetAsio(&driver);
  engine.SetUseAsio(true);
  for (const bool stops : {false, true}) {
    SCOPED_TRACE(stops ? "the thread ends" : "the stop gives up");
    driver.stops = stops;
    engine.APlayInitialize();
    ASSERT_EQ(shared.AEngineState.load(), kEngineOpen);
    ASSERT_TRUE(engine.WaveOutSlot(0).HasRing);
    engine.APlayDestroy();
    EXPECT_EQ(shared.AEngineState.load(), kEngineClosed);
    EXPECT_EQ(engine.WaveOutSlot(0).HasRing, !stops);
    EXPECT_EQ(engine.OutputRingBuffer(0, 0) != nullptr, !stops);
  }
  engine.SetUseAsio(false);
  engine.SetAsio(nullptr);
}

// A plug-in put into a slot while the engine is open is started at once, also
// in a track or bus the engine does not run (a disabled track, a bus that is
// not enabled). Closing the engine stops every one it started, so that no
// slot keeps an instance that is unloaded later: the next open that runs the
// slot, or the engine's end, would call into the freed library.
TEST_F(EngineLifecycle, ClosingStopsThePlugInOfEverySlotItStarted) {
  Register("Gain", "TstGain|Test Gain");
  project.CreateATrack(0);
  project.CreateATrack(1);
  project.SetATrackEnabled(1, false);
  project.SetBusEnabled(0, true);
  project.SetBusEnabled(1, false);
  engine.APlayInitialize();
  ASSERT_TRUE(shared.EngineOpen());
  const struct {
    const char* what;
    bool bus;
    int index;
  } rows[] = {{"a track the engine runs", false, 0},
              {"a disabled track", false, 1},
              {"a bus the engine runs", true, 0},
              {"a bus that is not enabled", true, 1}};
  auto state = [&](const auto& row) -> const PluginSlotState& {
    return row.bus ? engine.Plugins().SE(row.index, 2) : engine.Plugins().IE(row.index, 2);
  };
  auto put = [&](const auto& row, const TEffectSlot& slot) {
    if (row.bus) {
      project.SetBusEffect(row.index, 2, slot);
    } else {
      project.SetATrackEffect(row.index, 2, slot);
    }
  };
  for (const auto& row : rows) {
    put(row, PluginSlot("Test Gain"));
    EXPECT_TRUE(state(row).Active) << row.what << ": started while the engine is open";
  }
  engine.APlayDestroy();
  for (const auto& row : rows) {
    EXPECT_FALSE(state(row).Active) << row.what;
    EXPECT_EQ(state(row).Plug.Loaded, 0) << row.what;
  }
  // The slots emptied, the instances unloaded, and every slot run: nothing
  // calls a freed library.
  for (const auto& row : rows) put(row, TEffectSlot{});
  project.CheckPlugIn(false, false);
  EXPECT_EQ(host.PluginCopyCount(), 0);
  project.SetATrackEnabled(1, true);
  project.SetBusEnabled(1, true);
  engine.APlayInitialize();
  EXPECT_TRUE(shared.EngineOpen());
}

}  // namespace
}  // namespace tw::test
