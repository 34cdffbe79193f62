// libquorvane.so, the ASIO bridge over JACK, loaded by name and driven
// through its entries against a real JACK server (dummy backend): the driver
// list, the channels (the server's physical ports), the one rate it takes,
// the cycle's procedures and the sample position in server frames.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/asio/quorvane.h"
#include "platform/os/dynlib.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw {
namespace {

using test::JackServer;
using test::JackServerPorts;
using test::JackTestClient;

// The bridge's entries, bound by name as the program binds them.
struct Bridge {
  // Null when OpenLibrary fails, and the constructor then returns before binding anything, so
  // every entry below stays null and AllBound is false.
  void* lib = nullptr;
  // Each entry is set from LibrarySymbol by its exported name; one that is not found stays null,
  // which AllBound reports.
  QuorvaneInitializeProc init = nullptr;
  QuorvaneTestApiProc testapi = nullptr;
  QuorvaneVoidProc destroy = nullptr;
  QuorvaneIntProc panel = nullptr;
  QuorvaneNameProc inName = nullptr;
  QuorvaneNameProc outName = nullptr;
  QuorvaneDriverNumProc driverNum = nullptr;
  QuorvaneDriverNamesProc driverNames = nullptr;
  QuorvaneRateProc canRate = nullptr;
  QuorvaneGetRateProc getRate = nullptr;
  QuorvaneRateProc setRate = nullptr;
  QuorvanePositionProc position = nullptr;
  QuorvaneIntProc testInt = nullptr;

  Bridge() {
    lib = OpenLibrary(test::BinDir() + kQuorvaneLibrary);
    if (!lib) return;
    // The reinterpret_casts are unchecked: each proc type has to match the exported entry's real
    // signature, or the calls through it go wrong silently.
    init = reinterpret_cast<QuorvaneInitializeProc>(LibrarySymbol(lib, "InitializeASIO"));
    testapi = reinterpret_cast<QuorvaneTestApiProc>(LibrarySymbol(lib, "testapi"));
    destroy = reinterpret_cast<QuorvaneVoidProc>(LibrarySymbol(lib, "DestroyASIO"));
    panel = reinterpret_cast<QuorvaneIntProc>(LibrarySymbol(lib, "ASIOControlPanel"));
    inName = reinterpret_cast<QuorvaneNameProc>(LibrarySymbol(lib, "GetInputName"));
    outName = reinterpret_cast<QuorvaneNameProc>(LibrarySymbol(lib, "GetOutputName"));
    driverNum = reinterpret_cast<QuorvaneDriverNumProc>(LibrarySymbol(lib, "GetDriverNum"));
    driverNames = reinterpret_cast<QuorvaneDriverNamesProc>(LibrarySymbol(lib, "GetDriverNames"));
    canRate = reinterpret_cast<QuorvaneRateProc>(LibrarySymbol(lib, "ASIOCanSampleRate"));
    getRate = reinterpret_cast<QuorvaneGetRateProc>(LibrarySymbol(lib, "ASIOGetSampleRate"));
    setRate = reinterpret_cast<QuorvaneRateProc>(LibrarySymbol(lib, "ASIOSetSampleRate"));
    position = reinterpret_cast<QuorvanePositionProc>(LibrarySymbol(lib, "ASIOGetSamplePosition"));
    testInt = reinterpret_cast<QuorvaneIntProc>(LibrarySymbol(lib, "GetTestInt"));
  }
  // DestroyASIO is called before CloseLibrary because its code lives in the library; it runs even
  // in tests that never called init.
  ~Bridge() {
    if (destroy) destroy();
    CloseLibrary(lib);
  }
  // True only when all 13 entries resolved; SetUp asserts it, so no test calls through a null
  // entry.
  bool AllBound() const {
    return init && testapi && destroy && panel && inName && outName && driverNum && driverNames && canRate &&
           getRate && setRate && position && testInt;
  }
  std::string OutName(int i) const {
    char buf[kQuorvaneNameBytes];
    // Prefilled with 'x' so that the "" expectations hold only when the bridge itself writes a
    // terminator at the start of the buffer.
    std::memset(buf, 'x', sizeof buf);
    outName(i, buf);
    return buf;
  }
  std::string InName(int i) const {
    char buf[kQuorvaneNameBytes];
    std::memset(buf, 'x', sizeof buf);
    inName(i, buf);
    return buf;
  }
};

// What the procedures saw (they take no context: one bridge runs at a time).
struct Seen {
  // Read by StopQuery, which the driver polls; RunUntil and the tests set it to make testapi
  // return.
  std::atomic<bool> stop{false};
  std::atomic<int> inputCalls{0};
  std::atomic<int> outputCalls{0};
  std::atomic<int> outOfOrder{0};     // an output call not preceded by an input call
  std::atomic<int> channels{0};
  std::atomic<int> inChannels{0};
  std::atomic<int> frames{0};
  std::atomic<int> notFloat{0};       // a channel whose type was not 19
  std::atomic<int> positionSteps{0};  // cycles whose position moved by the frames of the one before
  std::atomic<int> positionOther{0};
  // Starts at -1 so a run in which OutputProc never read a position cannot pass for a first
  // position of 0.
  std::atomic<int64_t> firstPosition{-1};
  // Plain fields: only OutputProc touches them, on the driver's thread, from one cycle to the
  // next.
  uint64_t lastPosition = 0;
  int lastFrames = 0;
  // Copied from the bridge in SetUp, since the procedures get no context through which to reach
  // it.
  QuorvanePositionProc position = nullptr;
  // Every output sample of every channel is set to this level.
  float level = 0.25f;
};
// Set in SetUp and cleared in TearDown; the procedures dereference it unchecked, so the driver may
// run only in between.
Seen* gSeen = nullptr;

int32_t StopQuery() { return gSeen->stop.load() ? 1 : 0; }

// Records the channel count and any non-float channel types, and counts the call, which OutputProc
// uses to check the order.
int32_t InputProc(int32_t channels, int32_t /*frames*/, void* const* /*buffers*/, const int32_t* types) {
  gSeen->inChannels.store(channels);
  for (int c = 0; c < channels; ++c) gSeen->notFloat += types[c] != kAsioFloat32Lsb;
  gSeen->inputCalls.fetch_add(1);
  return 0;
}

int32_t OutputProc(int32_t channels, int32_t frames, void* const* buffers, const int32_t* types) {
  Seen& s = *gSeen;
  // OutputProc counts its own call only at the end, so within a cycle that began with InputProc
  // the input count is exactly one ahead; anything else means output ran without its input.
  if (s.inputCalls.load() != s.outputCalls.load() + 1) s.outOfOrder.fetch_add(1);
  s.channels.store(channels);
  s.frames.store(frames);
  for (int c = 0; c < channels; ++c) {
    s.notFloat += types[c] != kAsioFloat32Lsb;
    float* out = static_cast<float*>(buffers[c]);
    for (int i = 0; i < frames; ++i) out[i] = s.level;
  }
  QuorvaneWide pos{}, stamp{};
  // Counts change only when the position entry returns 0; a failed read leaves every position
  // count as it was.
  if (s.position(&pos, &stamp) == 0) {
    // The position arrives as two 32-bit halves: hi 1 and lo 5 give 4294967301.
    const uint64_t p = (static_cast<uint64_t>(pos.hi) << 32) | pos.lo;
    if (s.outputCalls.load() == 0) s.firstPosition.store(static_cast<int64_t>(p));
    // From the second call on, the move since the last cycle is compared with that cycle's frames:
    // last at 512 with 256 frames, 768 counts as a step and any other value as other. Unsigned
    // subtraction turns a backwards move into a huge value, which counts as other.
    if (s.outputCalls.load() > 0) (p - s.lastPosition == static_cast<uint64_t>(s.lastFrames) ? s.positionSteps : s.positionOther)++;
    s.lastPosition = p;
    s.lastFrames = frames;
  }
  s.outputCalls.fetch_add(1);
  return 0;
}

class QuorvaneBridge : public ::testing::Test {
 protected:
  // A failed assert here ends the test before gSeen is set, so no procedure can run against a null
  // gSeen.
  void SetUp() override {
    ASSERT_TRUE(server->Running()) << server->Error();
    ASSERT_TRUE(bridge.lib) << "no " << kQuorvaneLibrary << " in " << test::BinDir();
    ASSERT_TRUE(bridge.AllBound());
    gSeen = &seen;
    seen.position = bridge.position;
  }
  void TearDown() override { gSeen = nullptr; }

  // Runs the driver on a thread of its own until the stop query says so.
  void RunUntil(const std::function<bool()>& done) {
    // Stop is set after the wait whether or not done ever became true, so the runner is always
    // told to finish before the join.
    seen.stop.store(false);
    // The lambda captures by reference, which holds because the thread is joined before RunUntil
    // returns.
    std::thread runner([&] { bridge.testapi(server->Name().c_str(), &StopQuery, &OutputProc, &InputProc); });
    EXPECT_TRUE(JackTestClient::WaitFor(done));
    seen.stop.store(true);
    runner.join();
  }

  // Built before bridge and destroyed after it, so DestroyASIO runs while the server still runs.
  // The wide test shows that the second number of JackServerPorts is the playback port count.
  std::unique_ptr<JackServer> server = std::make_unique<JackServer>(JackServerPorts{2, 2});
  Bridge bridge;
  Seen seen;
};

TEST_F(QuorvaneBridge, TheDriverListNamesTheRunningServers) {
  int32_t count = 0;
  bridge.driverNum(&count);
  ASSERT_GE(count, 1);
  std::vector<std::array<char, kQuorvaneNameBytes>> names(count);
  // The vector's fixed-size arrays lie contiguously, so its data can be passed as an array of
  // count name rows.
  bridge.driverNames(reinterpret_cast<char(*)[kQuorvaneNameBytes]>(names.data()), count);
  bool found = false;
  // |= keeps scanning, so the test passes if any listed name equals the server's.
  for (auto& n : names) found |= server->Name() == n.data();
  EXPECT_TRUE(found) << server->Name();
}

TEST_F(QuorvaneBridge, ADriverThatIsNoServerDoesNotOpen) {
  // Returning 0 means the driver did not open, both for a name that is no running server and for
  // the empty name; afterwards nothing is open, so getRate fails and names are empty.
  EXPECT_EQ(bridge.init("no-such-server-here", &StopQuery, &OutputProc, &InputProc), 0);
  EXPECT_EQ(bridge.init("", &StopQuery, &OutputProc, &InputProc), 0);
  double rate = 0;
  EXPECT_NE(bridge.getRate(&rate), 0) << "nothing open";
  EXPECT_EQ(bridge.OutName(0), "");
}

TEST_F(QuorvaneBridge, ChannelsAreThePhysicalPortsAndTheOnlyRateIsTheServers) {
  ASSERT_NE(bridge.init(server->Name().c_str(), &StopQuery, &OutputProc, &InputProc), 0);
  EXPECT_EQ(bridge.InName(0), "system:capture_1");
  EXPECT_EQ(bridge.InName(1), "system:capture_2");
  EXPECT_EQ(bridge.InName(2), "");
  EXPECT_EQ(bridge.OutName(0), "system:playback_1");
  EXPECT_EQ(bridge.OutName(1), "system:playback_2");
  EXPECT_EQ(bridge.OutName(2), "");
  EXPECT_EQ(bridge.OutName(-1), "");
  double rate = 0;
  ASSERT_EQ(bridge.getRate(&rate), 0);
  EXPECT_EQ(rate, 48000.0);
  // 0 means accepted here: only the server's 48000 passes, and setting 96000 fails while setting
  // 48000 succeeds.
  EXPECT_EQ(bridge.canRate(48000.0), 0);
  EXPECT_NE(bridge.canRate(44100.0), 0);
  EXPECT_NE(bridge.setRate(96000.0), 0);
  EXPECT_EQ(bridge.setRate(48000.0), 0);
  EXPECT_EQ(bridge.panel(), 0) << "the panel shows nothing";
}

TEST_F(QuorvaneBridge, EachCycleCallsInputThenOutputWithFloatBuffersAndFrameTimePositions) {
  ASSERT_NE(bridge.init(server->Name().c_str(), &StopQuery, &OutputProc, &InputProc), 0);
  RunUntil([&] { return seen.outputCalls.load() >= 40; });
  EXPECT_EQ(seen.outOfOrder.load(), 0);
  EXPECT_EQ(seen.channels.load(), 2);
  EXPECT_EQ(seen.inChannels.load(), 2);
  EXPECT_EQ(seen.frames.load(), JackServer::kPeriod);
  EXPECT_EQ(seen.notFloat.load(), 0);
  // With at least 40 output calls, every call after the first gives at least 39 comparisons; the
  // bound of 38 allows one cycle fewer.
  EXPECT_GE(seen.positionSteps.load(), 38) << "the position is the server's frame time";
  EXPECT_EQ(seen.positionOther.load(), 0);
  EXPECT_EQ(seen.firstPosition.load(), 0) << "the driver's position starts with it";
}

TEST_F(QuorvaneBridge, OurPortsAreConnectedToThePhysicalPortsWhileRunning) {
  ASSERT_NE(bridge.init(server->Name().c_str(), &StopQuery, &OutputProc, &InputProc), 0);
  bool outConnected = false;
  bool inConnected = false;
  std::thread runner([&] { bridge.testapi(server->Name().c_str(), &StopQuery, &OutputProc, &InputProc); });
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return seen.outputCalls.load() >= 4; }));
  {
    jack_status_t st{};
    // JackNoStartServer makes the open fail rather than start a server of its own, so the look is
    // at the server already running.
    jack_client_t* c = jack_client_open("twlook", JackNoStartServer, &st);
    ASSERT_NE(c, nullptr);
    // jack_port_get_all_connections returns a null-terminated list, or null when there is none;
    // only the first entry is checked, and the list is freed with jack_free.
    const char** toPlayback = jack_port_get_all_connections(c, jack_port_by_name(c, "system:playback_1"));
    const char** fromCapture = jack_port_get_all_connections(c, jack_port_by_name(c, "system:capture_2"));
    outConnected = toPlayback && std::string(toPlayback[0]) == "tonwerk-asio:out_1";
    inConnected = fromCapture && std::string(fromCapture[0]) == "tonwerk-asio:in_2";
    if (toPlayback) jack_free(toPlayback);
    if (fromCapture) jack_free(fromCapture);
    jack_client_close(c);
  }
  seen.stop.store(true);
  runner.join();
  EXPECT_TRUE(outConnected);
  EXPECT_TRUE(inConnected);
}

// Runs without the fixture, so it sets gSeen and the position entry itself and clears gSeen at the
// end.
TEST(QuorvaneBridgeWide, AServerOf72PlaybackPortsGives72Channels) {
  JackServer server(JackServerPorts{2, 72});
  ASSERT_TRUE(server.Running()) << server.Error();
  Bridge bridge;
  ASSERT_TRUE(bridge.AllBound());
  Seen seen;
  gSeen = &seen;
  seen.position = bridge.position;
  ASSERT_NE(bridge.init(server.Name().c_str(), &StopQuery, &OutputProc, &InputProc), 0);
  EXPECT_EQ(bridge.OutName(71), "system:playback_72");
  EXPECT_EQ(bridge.OutName(72), "");
  std::thread runner([&] { bridge.testapi(server.Name().c_str(), &StopQuery, &OutputProc, &InputProc); });
  EXPECT_TRUE(JackTestClient::WaitFor([&] { return seen.outputCalls.load() >= 4; }));
  seen.stop.store(true);
  runner.join();
  // channels holds the count from the last output cycle: one per playback port, 72 here.
  EXPECT_EQ(seen.channels.load(), 72);
  gSeen = nullptr;
}

}  // namespace
}  // namespace tw
