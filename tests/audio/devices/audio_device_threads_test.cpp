// The audio devices' threads against a real JACK server (dummy backend),
// opened and closed again and again: the ASIO bridge's thread and the
// server's callbacks with a reader of the driver's position beside them, and
// an RtAudio output whose callback takes buffers while the program queues,
// resets and closes. Run under ThreadSanitizer and AddressSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/wave_devices.h"
#include "tests/audio/devices/asio_world.h"
#include "tests/audio/devices/bridge_end.h"
#include "tests/support/device_lookup.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"
#include "tests/support/test_size.h"

namespace tw {
namespace {

using test::JackServer;
using test::JackTestClient;
using test::WaveOutNamed;

// Fifty cycles; ten when the tests run small (each cycle still plays every
// other time and opens the control panel once).
const int kCycles = test::RepeatCount(50, 10);

// A buffer switch that does a little of an engine's work on every buffer.
struct BusyEngine {
  std::atomic<int64_t> calls{0};
  float sum = 0;  // the driver's thread only
  static int32_t Switch(void* context, int32_t frames, int32_t inCount, float* const* in, int32_t outCount,
                        float* const* out) {
    BusyEngine& e = *static_cast<BusyEngine*>(context);
    for (int c = 0; c < outCount; ++c) {
      for (int i = 0; i < frames; ++i) out[c][i] = 0.001f * static_cast<float>(i);
    }
    for (int c = 0; c < inCount; ++c) e.sum += in[c][0];
    e.calls.fetch_add(1);
    return 0;
  }
};

TEST(AudioDeviceThreads, TheBridgeOpensAndClosesFiftyTimesWithItsPositionReadBeside) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  AsioHost host;
  AsioEngineSide side(host);
  BusyEngine engine;
  std::atomic<bool> done{false};
  std::atomic<int64_t> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      int64_t ms = 0;
      side.PositionMs(ms);
      host.GetAsioPositionLow();
      reads.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int started = 0;
  std::string failures;  // each start that failed, with the bridge's reason (the next start clears it)
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    if (!side.Start(server.Name(), 48000, &BusyEngine::Switch, &engine)) {
      failures += "cycle " + std::to_string(cycle) + ": " + host.LastError() + "\n";
      continue;
    }
    ++started;
    const int64_t target = engine.calls.load() + 3;
    EXPECT_TRUE(JackTestClient::WaitFor([&] { return engine.calls.load() >= target; }));
    if (cycle % 10 == 5) {
      EXPECT_EQ(host.ASIOControlPanel(), -1);
    }
    side.Stop();
    EXPECT_FALSE(host.Running());
  }
  done.store(true);
  reader.join();
  test::LetTheBridgeEnd(host);
  EXPECT_EQ(started, kCycles) << failures;
  EXPECT_GT(reads.load(), 0);
}

// The engine on the bridge, opened, played (every other time) and closed
// fifty times: the JACK thread mixes, the file service reads, another thread
// reads the output position as the MIDI clock does.
TEST(AudioDeviceThreads, TheEngineOpensPlaysAndClosesOnTheBridgeFiftyTimes) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  auto world = std::make_unique<test::AsioWorld>(server.Name());
  test::AsioWorld& w = *world;
  test::MakeSong(w);
  ASSERT_TRUE(w.OpenForDriver()) << w.host.LastError();
  w.engine.APlayDestroy();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      int64_t ms = 0;
      w.engine.WaveOutPositionMs(0, ms);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  int opened = 0;
  double played = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    w.engine.APlayInitialize();
    if (!w.host.Running()) continue;
    ++opened;
    const bool play = cycle % 2 == 1;
    if (play) w.engine.APlayStandby1();
    const int64_t target = w.host.CallbackCount() + 6;
    EXPECT_TRUE(JackTestClient::WaitFor([&] { return w.host.CallbackCount() >= target; }));
    if (play) {
      played += w.shared.APlayPos.load();
      w.engine.APlayBeginStop();
      w.engine.APlayEndStop();
    }
    w.engine.APlayDestroy();
    EXPECT_EQ(w.shared.AEngineState.load(), kEngineClosed);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(opened, kCycles) << w.host.LastError();
  EXPECT_GT(played, 0) << "the song was mixed";
}

// The program's side of an RtAudio output: counts the buffers handed back.
void CountDone(WaveOutHandle*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
  if (message == WOM_DONE) reinterpret_cast<std::atomic<int>*>(instance)->fetch_add(1);
}

TEST(AudioDeviceThreads, AnRtAudioOutputOpensPlaysResetsAndClosesFiftyTimes) {
  JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  AddSystemWaveDevices();
  const int d = WaveOutNamed("JACK: system");
  ASSERT_GE(d, 0);
  constexpr int kBuffers = 4;
  constexpr int kFrames = 300;
  std::vector<std::vector<int16_t>> data(kBuffers, std::vector<int16_t>(2 * kFrames, 1000));
  std::vector<WaveHeader> headers(kBuffers);
  for (int b = 0; b < kBuffers; ++b) {
    headers[b].data = reinterpret_cast<uint8_t*>(data[b].data());
    headers[b].bufferLength = 4 * kFrames;
  }
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    std::atomic<int> doneCount{0};
    WaveOutHandle* h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, d, MakeWaveFormat(48000, 16), &CountDone, reinterpret_cast<uintptr_t>(&doneCount)),
              WAVE_NOERROR);
    // The program writes again each buffer that comes back, a few rounds.
    int written = 0;
    for (WaveHeader& hd : headers) {
      ASSERT_EQ(waveOutPrepareHeader(h, &hd), WAVE_NOERROR);
      ASSERT_EQ(waveOutWrite(h, &hd), WAVE_NOERROR);
      ++written;
    }
    for (int round = 0; round < 2; ++round) {
      for (int b = 0; b < kBuffers; ++b) {
        const int target = written - kBuffers + 1;
        ASSERT_TRUE(JackTestClient::WaitFor([&] { return doneCount.load() >= target; }));
        WaveHeader& hd = headers[static_cast<size_t>(written % kBuffers)];
        ASSERT_EQ(waveOutWrite(h, &hd), WAVE_NOERROR);
        ++written;
      }
    }
    EXPECT_EQ(waveOutReset(h), WAVE_NOERROR);
    EXPECT_EQ(doneCount.load(), written) << "every buffer came back";
    for (WaveHeader& hd : headers) EXPECT_EQ(waveOutUnprepareHeader(h, &hd), WAVE_NOERROR);
    EXPECT_EQ(waveOutClose(h), WAVE_NOERROR);
  }
}

}  // namespace
}  // namespace tw
