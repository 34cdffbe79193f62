// The engine's side of the ASIO bridge against a real JACK server (dummy
// backend) through libquorvane.so: starting and stopping the bridge thread,
// what a start without the library or without the server answers, the lists,
// the channels' enable flags, the 64 channels handled of a wider driver, and
// the control panel, which stops and restarts the driver.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "platform/os/dynlib.h"
#include "platform/rt/status_messages.h"
#include "tests/audio/devices/bridge_end.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw {
namespace {

using test::JackAudioClient;
using test::JackServer;
using test::JackServerPorts;
using test::JackTestClient;

// The engine's callback as these tests see it: what it was handed, and a
// level it writes to every output channel (channel c gets level * (c + 1)).
struct Engine {
  std::atomic<int64_t> calls{0};
  std::atomic<int> frames{0};
  std::atomic<int> inCount{0};
  std::atomic<int> outCount{0};
  std::atomic<int> nonZeroOut{0};  // output buffers not zeroed on entry
  std::atomic<float> firstIn{0};   // input 0's first sample of the last call
  float level = 0.125f;

  static int32_t Switch(void* context, int32_t frames, int32_t inCount, float* const* in, int32_t outCount,
                        float* const* out) {
    Engine& e = *static_cast<Engine*>(context);
    e.frames.store(frames);
    e.inCount.store(inCount);
    e.outCount.store(outCount);
    for (int c = 0; c < outCount; ++c) {
      for (int i = 0; i < frames; ++i) {
        if (out[c][i] != 0.0f) e.nonZeroOut.fetch_add(1);
        out[c][i] = e.level * static_cast<float>(c + 1);
      }
    }
    if (inCount > 0) e.firstIn.store(in[0][0]);
    e.calls.fetch_add(1);
    return 0;
  }
};

class AsioHostJack : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server->Running()) << server->Error(); }
  void TearDown() override { test::LetTheBridgeEnd(host); }

  bool Start() { return host.asioStart(server->Name(), &Engine::Switch, &engine) == 1; }
  bool CallsReach(int64_t n) {
    return JackTestClient::WaitFor([&] { return engine.calls.load() >= n; });
  }

  std::unique_ptr<JackServer> server = std::make_unique<JackServer>();
  AsioHost host;
  Engine engine;
};

TEST_F(AsioHostJack, StartsOnTheServerAndFillsTheLists) {
  ASSERT_TRUE(Start()) << host.LastError();
  EXPECT_TRUE(host.Running());
  ASSERT_TRUE(CallsReach(8));
  EXPECT_EQ(engine.frames.load(), JackServer::kPeriod);
  EXPECT_EQ(engine.outCount.load(), 2);
  EXPECT_EQ(engine.inCount.load(), 2);
  EXPECT_EQ(engine.nonZeroOut.load(), 0) << "the engine gets zeroed output buffers";
  EXPECT_EQ(host.FirstOutputType(), kAsioFloat32Lsb);
  EXPECT_EQ(host.ASIOOutputName(0), "system:playback_1");
  EXPECT_EQ(host.ASIOInputName(1), "system:capture_2");
  EXPECT_EQ(host.ASIOInputName(-1), "----");
  EXPECT_EQ(host.ASIOOutputName(2), "");
  bool listed = false;
  for (int i = 0; i < host.ASIODriverCount(); ++i) listed |= host.ASIODriverName(i) == server->Name();
  EXPECT_TRUE(listed);
  double rate = 0;
  EXPECT_EQ(host.ASIOGetSampleRate(rate), 0);
  EXPECT_EQ(rate, 48000.0);
  EXPECT_EQ(host.ASIOCanSampleRate(48000.0), 0);
  EXPECT_NE(host.ASIOCanSampleRate(44100.0), 0) << "a rate other than the server's";
  int64_t samples = -1;
  int64_t stamp = -1;
  EXPECT_EQ(host.GetASIOSamplePosition(samples, stamp), 0);
  EXPECT_GT(samples, 0);
  EXPECT_GE(host.GetAsioPositionMs(48000), samples * 1000 / 48000) << "it moves on";
  host.asioStop();
  EXPECT_FALSE(host.Running());
  EXPECT_EQ(host.ASIOGetSampleRate(rate), -1) << "no thread";
  EXPECT_EQ(host.GetAsioPositionMs(48000), 0);
}

TEST_F(AsioHostJack, WithoutTheLibraryAStartFailsAndSaysWhy) {
  host.SetBridgePath(test::BinDir() + "no-such-bridge.so");
  ClearStatusMessages();
  EXPECT_EQ(host.asioStart(server->Name(), &Engine::Switch, &engine), 0);
  EXPECT_NE(host.LastError().find("no ASIO bridge library"), std::string::npos) << host.LastError();
  EXPECT_NE(LastStatusMessage().find("asioStart()"), std::string::npos);
  EXPECT_EQ(engine.calls.load(), 0);
  EXPECT_EQ(host.ASIODriverCount(), 0) << "the lists keep what they had";
  EXPECT_FALSE(host.Running());
}

TEST_F(AsioHostJack, WithoutTheServerAStartFailsAndTheChannelsAreDisabled) {
  ClearStatusMessages();
  EXPECT_EQ(host.asioStart("no-such-server", &Engine::Switch, &engine), 0);
  EXPECT_NE(host.LastError().find("did not open"), std::string::npos) << host.LastError();
  EXPECT_NE(LastStatusMessage().find("no-such-server"), std::string::npos);
  EXPECT_FALSE(host.OutputEnabled(0));
  EXPECT_FALSE(host.InputEnabled(0));
  EXPECT_GE(host.ASIODriverCount(), 1) << "the driver list comes from the library all the same";
  EXPECT_EQ(host.ASIOOutputName(0), "");
}

TEST_F(AsioHostJack, OnlyEnabledChannelsSoundAndInputsArriveConverted) {
  // Our output 2 feeds our input 1 (one period later); output 1 is nobody's.
  host.SetAsioOutAssign(0, 1);
  host.SetAsioInAssign(0, 0);
  host.UpdateASIOChannelsEnabled();
  EXPECT_FALSE(host.OutputEnabled(0));
  EXPECT_TRUE(host.OutputEnabled(1));
  EXPECT_TRUE(host.InputEnabled(0));
  EXPECT_FALSE(host.InputEnabled(1));
  EXPECT_TRUE(host.IsAsioPairAssigned(0));
  EXPECT_FALSE(host.IsAsioPairAssigned(1));
  JackAudioClient listener("twlisten", 2, 0, 4096);
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Activate());
  ASSERT_TRUE(Start()) << host.LastError();
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_1", listener.InPort(0)));
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_2", listener.InPort(1)));
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_2", "tonwerk-asio:in_1"));
  const int64_t after = engine.calls.load() + 4;
  ASSERT_TRUE(CallsReach(after));
  listener.StartCapture();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.CapturedFrames() >= 1024; }));
  const std::vector<float> silent = listener.Captured(0);
  const std::vector<float> sounding = listener.Captured(1);
  for (float x : silent) ASSERT_EQ(x, 0.0f) << "a disabled channel plays silence";
  for (float x : sounding) ASSERT_EQ(x, 2 * engine.level);
  EXPECT_EQ(engine.firstIn.load(), 2 * engine.level) << "our output came back on input 1";
}

TEST_F(AsioHostJack, TheControlPanelStopsAndRestartsTheDriver) {
  ASSERT_TRUE(Start()) << host.LastError();
  ASSERT_TRUE(CallsReach(4));
  EXPECT_EQ(host.ASIOControlPanel(), -1);
  // The driver comes back: its client is opened again and calls go on.
  const int64_t before = engine.calls.load();
  EXPECT_TRUE(CallsReach(before + 16));
  EXPECT_TRUE(host.Running());
  double rate = 0;
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return host.ASIOGetSampleRate(rate) == 0; }));
}

TEST_F(AsioHostJack, SuspendEndsTheLoopAndResumeStartsItAgain) {
  ASSERT_TRUE(Start()) << host.LastError();
  ASSERT_TRUE(CallsReach(4));
  host.asioSuspend();
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return !host.Running(); }));
  host.asioResume();
  const int64_t before = engine.calls.load();
  EXPECT_TRUE(CallsReach(before + 8));
}

// The engine's side: an engine output written into the driver buffer of the
// channel it is assigned to, the names of the assigned channels, and the
// position in ms of the project rate.
struct SideEngine {
  AsioEngineSide* side = nullptr;
  std::atomic<int64_t> calls{0};
  float ramp[8192];
  static int32_t Switch(void* context, int32_t frames, int32_t, float* const*, int32_t, float* const*) {
    SideEngine& e = *static_cast<SideEngine*>(context);
    e.side->WriteOutput(e.ramp, 0, 0, frames - 1);   // assigned: channel 2
    e.side->WriteOutput(e.ramp, 1, 0, frames - 1);   // nobody's
    e.calls.fetch_add(1);
    return 0;
  }
};

TEST_F(AsioHostJack, TheEngineSideWritesAssignedOutputsAndFollowsThePosition) {
  AsioEngineSide side(host);
  SideEngine e;
  e.side = &side;
  for (int i = 0; i < 8192; ++i) e.ramp[i] = static_cast<float>(i) / 8192.0f;
  host.SetAsioOutAssign(0, 1);
  host.SetAsioInAssign(3, 0);
  side.UpdateChannelsEnabled();
  EXPECT_TRUE(side.IsPairAssigned(0));
  JackAudioClient listener("twlisten", 2, 0, 2048);
  ASSERT_TRUE(listener.Activate());
  ASSERT_TRUE(side.Start(server->Name(), 48000, &SideEngine::Switch, &e)) << host.LastError();
  EXPECT_EQ(side.OutputName(0), "system:playback_2");
  EXPECT_EQ(side.OutputName(1), "");
  EXPECT_EQ(side.InputName(3), "system:capture_1");
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_2", listener.InPort(0)));
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_1", listener.InPort(1)));
  // A connection counts from the server's next cycle on: the cycle under way
  // when it was made may still run the listener with its input unconnected
  // (silence), so the capture starts only after cycles that began since.
  const uint64_t cycles = listener.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.Cycles() > cycles + 4; }));
  listener.StartCapture();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.CapturedFrames() >= 2048; }));
  const std::vector<float> assigned = listener.Captured(0);
  for (size_t i = 0; i < assigned.size(); ++i) ASSERT_EQ(assigned[i], e.ramp[i % JackServer::kPeriod]) << i;
  for (float x : listener.Captured(1)) ASSERT_EQ(x, 0.0f);
  int64_t ms = -1;
  ASSERT_TRUE(side.PositionMs(ms));
  EXPECT_GT(ms, 0);
  side.Stop();
  EXPECT_FALSE(side.PositionMs(ms));
  // A project rate the server cannot take leaves the driver at its own.
  EXPECT_TRUE(side.Start(server->Name(), 44100, &SideEngine::Switch, &e));
  double rate = 0;
  EXPECT_EQ(host.ASIOGetSampleRate(rate), 0);
  EXPECT_EQ(rate, 48000.0);
  side.Stop();
}

TEST_F(AsioHostJack, AServerThatChangesItsPeriodHandsTheNewFrameCount) {
  ASSERT_TRUE(Start()) << host.LastError();
  ASSERT_TRUE(CallsReach(4));
  EXPECT_EQ(engine.frames.load(), 256);
  JackAudioClient other("twperiod", 0, 0, 0);
  ASSERT_TRUE(other.Activate());
  ASSERT_EQ(other.SetBufferSize(512), 0);
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return engine.frames.load() == 512; }));
  const int64_t before = engine.calls.load();
  EXPECT_TRUE(CallsReach(before + 4)) << "the driver goes on";
  EXPECT_EQ(engine.nonZeroOut.load(), 0);
}

// A driver that does not stop when asked: asioStop gives up after its bound,
// leaves the thread running with what it holds, and the engine's callback is
// no longer called; the bridge cannot start again.
TEST(AsioHostStuck, AStopThatTimesOutLeavesTheThreadAndRefusesAnotherStart) {
  AsioHost host;
  host.SetBridgePath(test::TestPluginDir() + "stuck_bridge.so");
  host.SetStopBoundMs(300);
  Engine engine;
  ASSERT_EQ(host.asioStart("any", &Engine::Switch, &engine), 1) << host.LastError();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return engine.calls.load() >= 3; }));
  ClearStatusMessages();
  host.asioStop();
  EXPECT_EQ(LastStatusMessage(), "Timeout at asioStop()");
  EXPECT_TRUE(host.Abandoned());
  EXPECT_FALSE(host.Running());
  const int64_t calls = engine.calls.load();
  EXPECT_EQ(host.asioStart("any", &Engine::Switch, &engine), 0);
  EXPECT_NE(host.LastError().find("has not ended"), std::string::npos) << host.LastError();
  void* lib = OpenLibrary(test::TestPluginDir() + "stuck_bridge.so");
  ASSERT_NE(lib, nullptr);
  EXPECT_LE(engine.calls.load(), calls + 1) << "the engine is no longer called (but for a call in flight)";
  reinterpret_cast<void (*)()>(LibrarySymbol(lib, "ReleaseStuckBridge"))();
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return host.AbandonedThreadEnded(); }));
  CloseLibrary(lib);
}

TEST(AsioHostWide, ADriverOf72OutputsIsHandledOn64AndTheRestIsSilent) {
  JackServer server(JackServerPorts{2, 72});
  ASSERT_TRUE(server.Running()) << server.Error();
  Engine engine;  // outlives the host, whose driver calls it until stopped
  AsioHost host;
  JackAudioClient listener("twlisten", 2, 0, 1024);
  ASSERT_TRUE(listener.Activate());
  ASSERT_EQ(host.asioStart(server.Name(), &Engine::Switch, &engine), 1) << host.LastError();
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_64", listener.InPort(0)));
  ASSERT_TRUE(listener.Connect("tonwerk-asio:out_72", listener.InPort(1)));
  // Captured only from cycles that began after the connections.
  const uint64_t cycles = listener.Cycles();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.Cycles() > cycles + 4; }));
  listener.StartCapture();
  ASSERT_TRUE(JackTestClient::WaitFor([&] { return listener.CapturedFrames() >= 1024; }));
  host.asioStop();
  EXPECT_EQ(engine.outCount.load(), 64);
  EXPECT_EQ(host.ASIOOutputName(63), "system:playback_64");
  for (float x : listener.Captured(0)) ASSERT_EQ(x, 64 * engine.level);
  for (float x : listener.Captured(1)) ASSERT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace tw
