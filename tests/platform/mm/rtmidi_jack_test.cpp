// The RtMidi devices against a real JACK server (dummy backend): the listing
// of the server's ports, output reaching a JACK client intact, input arriving
// through the function callback with SysEx in the program's buffers, and the
// open of a port that went away.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/mm/midi_devices.h"
#include "platform/mm/rtmidi_devices.h"
#include "tests/support/device_lookup.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw {
namespace {

using test::CapturedMidi;
using test::JackServer;
using test::JackTestClient;
using test::MidiInNamed;
using test::MidiOutNamed;


// F0, n - 2 data bytes counting up from seed, F7.
std::vector<uint8_t> SysEx(size_t n, uint8_t seed) {
  std::vector<uint8_t> m(n);
  m.front() = 0xF0;
  for (size_t i = 1; i + 1 < n; ++i) m[i] = static_cast<uint8_t>((seed + i) & 0x7F);
  m.back() = 0xF7;
  return m;
}

// Closes a device when a test ends, also when a failed check ends it early,
// so that the next test finds it closed and no callback reaches a test's
// stack after it has gone.
struct OutClosed {
  MidiOutHandle* h;
  ~OutClosed() { midiOutClose(h); }
};
struct InClosed {
  MidiInHandle* h;
  ~InClosed() { midiInClose(h); }
};

class RtMidiJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << server.Error();
    client = std::make_unique<JackTestClient>("twtest");
    ASSERT_TRUE(client->Ok());
    client->OnCycle([this](JackTestClient::Cycle& c) {
      std::lock_guard lock(mutex);
      for (const auto& m : toSend) c.Send(0, m);
      toSend.clear();
    });
    ASSERT_TRUE(client->Activate());
    AddSystemMidiDevices();
  }

  // Sent by the test client in its next cycle.
  void ClientSends(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex);
    toSend.push_back(std::move(bytes));
  }

  JackServer server;
  std::unique_ptr<JackTestClient> client;
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> toSend;
};

TEST_F(RtMidiJack, TheServersPortsAndOurOwnAreListedOnce) {
  EXPECT_GE(MidiOutNamed("JACK: twtest:in"), 2) << "after the virtual devices";
  EXPECT_GE(MidiInNamed("JACK: twtest:out"), 2);
  EXPECT_GE(MidiOutNamed("JACK: Tonwerk out"), 0);
  EXPECT_GE(MidiInNamed("JACK: Tonwerk in"), 0);
  EXPECT_EQ(AddSystemMidiDevices(), 0) << "nothing new";
}

TEST_F(RtMidiJack, OutputFromSeveralThreadsArrivesIntact) {
  const int d = MidiOutNamed("JACK: twtest:in");
  ASSERT_GE(d, 0);
  MidiOutHandle* h = midiOutOpen(d);
  ASSERT_NE(h, nullptr);
  const OutClosed closed{h};
  ASSERT_TRUE(client->WaitUntilConnected(true));
  // Two threads send long SysEx messages and short ones to the one device.
  auto sender = [h](uint8_t seed) {
    for (int i = 0; i < 4; ++i) {
      const std::vector<uint8_t> m = SysEx(600, seed);
      midiOutLongMsg(h, m);
      midiOutShortMsg(h, 0x403C90u | seed);
    }
  };
  std::thread a(sender, 1), b(sender, 2);
  a.join();
  b.join();
  midiOutShortMsg(h, 0xF8);
  ASSERT_TRUE(JackTestClient::WaitFor([&] {
    const auto got = client->Captured();
    return !got.empty() && got.back().bytes == std::vector<uint8_t>{0xF8};
  }));
  const std::vector<CapturedMidi> got = client->Captured();
  ASSERT_EQ(got.size(), 17u);
  int sysex = 0, notes = 0;
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    const std::vector<uint8_t>& m = got[i].bytes;
    if (m.front() == 0xF0) {
      ++sysex;
      EXPECT_TRUE(m == SysEx(600, 1) || m == SysEx(600, 2)) << "message " << i << " intact";
    } else {
      ++notes;
      ASSERT_EQ(m.size(), 3u);
      EXPECT_EQ(m[1], 0x3C);
    }
  }
  EXPECT_EQ(sysex, 8);
  EXPECT_EQ(notes, 8);
}

struct InputLog {
  std::mutex mutex;
  std::vector<uint32_t> shorts;
  std::vector<std::pair<MidiHeader*, std::vector<uint8_t>>> buffers;
};

void CollectInput(MidiInHandle*, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t) {
  auto* log = reinterpret_cast<InputLog*>(instance);
  std::lock_guard lock(log->mutex);
  if (message == MIM_DATA) log->shorts.push_back(static_cast<uint32_t>(p1));
  if (message == MIM_LONGDATA) {
    auto* h = reinterpret_cast<MidiHeader*>(p1);
    log->buffers.emplace_back(h, std::vector<uint8_t>(h->data, h->data + h->bytesRecorded));
  }
}

TEST_F(RtMidiJack, InputComesThroughTheCallbackWithSysExInTheProgramsBuffers) {
  const int d = MidiInNamed("JACK: twtest:out");
  ASSERT_GE(d, 0);
  InputLog log;
  std::array<std::array<uint8_t, 256>, 4> data{};
  std::array<MidiHeader, 4> headers{};
  MidiInHandle* h = midiInOpen(d, &CollectInput, reinterpret_cast<uintptr_t>(&log));
  ASSERT_NE(h, nullptr);
  const InClosed closed{h};  // before the log and the buffers go
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].data = data[i].data();
    headers[i].bufferLength = 256;
    ASSERT_EQ(midiInPrepareHeader(h, &headers[i]), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(h, &headers[i]), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(midiInAddBuffer(h, &headers[0]), MIDIERR_STILLPLAYING);
  midiInStart(h);
  ASSERT_TRUE(client->WaitUntilConnected(false));
  const std::vector<uint8_t> sysex = SysEx(600, 5);
  ClientSends({0x90, 0x3C, 0x64});
  ClientSends({0xFE});  // active sensing is left out
  ClientSends({0xF8});  // the clock comes in
  ClientSends(sysex);
  ClientSends({0xFA});
  ASSERT_TRUE(JackTestClient::WaitFor([&] {
    std::lock_guard lock(log.mutex);
    return !log.shorts.empty() && log.shorts.back() == 0xFA;
  }));
  midiInStop(h);
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.shorts, (std::vector<uint32_t>{0x643C90, 0xF8, 0xFA}));
    ASSERT_EQ(log.buffers.size(), 3u);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(log.buffers[i].first, &headers[i]) << "in the order they were queued";
      EXPECT_TRUE(headers[i].flags & MHDR_DONE);
      joined.insert(joined.end(), log.buffers[i].second.begin(), log.buffers[i].second.end());
    }
    EXPECT_EQ(log.buffers[2].second.size(), 600u - 512u);
    EXPECT_EQ(joined, sysex);
    log.buffers.clear();
  }
  // A reset hands back what is still queued, empty.
  EXPECT_EQ(midiInReset(h), MMSYSERR_NOERROR);
  ASSERT_EQ(log.buffers.size(), 1u);
  EXPECT_EQ(log.buffers[0].first, &headers[3]);
  EXPECT_TRUE(log.buffers[0].second.empty());
  for (MidiHeader& hd : headers) EXPECT_EQ(midiInUnprepareHeader(h, &hd), MMSYSERR_NOERROR);
  midiInClose(h);
  EXPECT_FALSE(midiInIsOpen(h));
}

// The handler runs on the device's own thread, never on JACK's process
// thread: while it waits, the (synchronous) server keeps running its cycles,
// and what arrives meanwhile is handed on afterwards, in order.
struct WaitingHandler {
  JackTestClient* client = nullptr;
  std::atomic<bool> cyclesRanOn{false};
  std::mutex mutex;
  std::vector<uint32_t> shorts;
};

void WaitForCycles(MidiInHandle*, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t) {
  auto* w = reinterpret_cast<WaitingHandler*>(instance);
  if (message != MIM_DATA) return;
  {
    std::lock_guard lock(w->mutex);
    w->shorts.push_back(static_cast<uint32_t>(p1));
    if (w->shorts.size() > 1) return;
  }
  const uint64_t start = w->client->Cycles();
  w->cyclesRanOn = JackTestClient::WaitFor([&] { return w->client->Cycles() >= start + 50; });
}

TEST_F(RtMidiJack, AHandlerThatWaitsHoldsUpNoCycleOfTheServer) {
  const int d = MidiInNamed("JACK: twtest:out");
  ASSERT_GE(d, 0);
  WaitingHandler w;
  w.client = client.get();
  MidiInHandle* h = midiInOpen(d, &WaitForCycles, reinterpret_cast<uintptr_t>(&w));
  ASSERT_NE(h, nullptr);
  const InClosed closed{h};
  midiInStart(h);
  ASSERT_TRUE(client->WaitUntilConnected(false));
  ClientSends({0x90, 0x3C, 0x64});
  ClientSends({0x80, 0x3C, 0x00});
  ASSERT_TRUE(JackTestClient::WaitFor([&] {
    std::lock_guard lock(w.mutex);
    return w.shorts.size() == 2;
  }));
  EXPECT_TRUE(w.cyclesRanOn) << "the server's cycles stopped while the handler waited";
  std::lock_guard lock(w.mutex);
  EXPECT_EQ(w.shorts, (std::vector<uint32_t>{0x643C90, 0x003C80}));
}

TEST_F(RtMidiJack, APortThatWentAwayDoesNotOpen) {
  const int out = MidiOutNamed("JACK: twtest:in");
  const int in = MidiInNamed("JACK: twtest:out");
  ASSERT_GE(out, 0);
  ASSERT_GE(in, 0);
  client.reset();
  EXPECT_EQ(midiOutOpen(out), nullptr);
  InputLog log;
  EXPECT_EQ(midiInOpen(in, &CollectInput, reinterpret_cast<uintptr_t>(&log)), nullptr);
  // Our own ports need nobody to connect to.
  MidiOutHandle* own = midiOutOpen(MidiOutNamed("JACK: Tonwerk out"));
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(midiOutShortMsg(own, 0x90));
  midiOutClose(own);
}

}  // namespace
}  // namespace tw
