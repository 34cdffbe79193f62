// The multimedia layer's MIDI devices (the virtual backend) and its time: the
// installable time source, the periodic timer and its stop; the table that
// numbers the devices of one direction (MIDI and wave alike).

#include "platform/mm/midi_devices.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/mm/device_table.h"
#include "platform/mm/mm_time.h"
#include "platform/mm/virtual_midi.h"

namespace tw {
namespace {

// Reads the time through the context pointer, so changing the variable moves the clock without
// installing the source again.
int64_t FixedTime(void* context) { return *static_cast<int64_t*>(context); }

TEST(MidiDevices, TheVirtualDevicesAreAlwaysListedFirst) {
  ASSERT_GE(midiOutGetNumDevs(), kVirtualMidiOutCount);
  ASSERT_GE(midiInGetNumDevs(), kVirtualMidiInCount);
  EXPECT_EQ(midiOutGetDevName(0), "Virtual MIDI Out 1");
  EXPECT_EQ(midiInGetDevName(1), "Virtual MIDI In 2");
  // Index -1 and index count both fall outside the list, so they give an empty name, and opening
  // index count gives null.
  EXPECT_EQ(midiOutGetDevName(-1), "");
  EXPECT_EQ(midiOutGetDevName(midiOutGetNumDevs()), "");
  EXPECT_EQ(midiOutOpen(midiOutGetNumDevs()), nullptr);
}

TEST(MidiDevices, AVirtualOutputRecordsEachMessageWithItsTime) {
  int64_t now = 1234;
  SetTimeSource(&FixedTime, &now);
  MidiOutHandle* h = midiOutOpen(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(midiOutOpen(1), h) << "opened once";
  // Cleared first so that messages already recorded on device 1 do not count here.
  ClearVirtualMidiOut(1);
  struct Case {
    uint32_t msg;
    std::vector<uint8_t> bytes;
  };
  // Each message packs the status in its low byte and the data above it. The length comes from the
  // status: 0x90 and 0xF2 take three bytes, 0xC1, 0xD2 and 0xF1 two, 0xF8 one. The top byte 0x40
  // is dropped.
  const Case cases[] = {
      {0x407F3C90, {0x90, 0x3C, 0x7F}},  // the top byte is no part of a message
      {0x05C1, {0xC1, 0x05}},
      {0x22D2, {0xD2, 0x22}},
      {0x0010F2, {0xF2, 0x10, 0x00}},
      {0x31F1, {0xF1, 0x31}},
      {0xF8, {0xF8}},
  };
  for (const Case& c : cases) EXPECT_TRUE(midiOutShortMsg(h, c.msg));
  EXPECT_FALSE(midiOutShortMsg(h, 0x3C)) << "a data byte is no message";
  // Changed through the pointer FixedTime reads, so only the SysEx below is stamped 1240.
  now = 1240;
  const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_TRUE(midiOutLongMsg(h, sysex));

  const std::vector<RecordedMidi> got = TakeVirtualMidiOut(1);
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i].bytes, cases[i].bytes) << i;
    EXPECT_EQ(got[i].timeMs, 1234);
  }
  EXPECT_EQ(got.back().bytes, std::vector<uint8_t>(std::begin(sysex), std::end(sysex)));
  EXPECT_EQ(got.back().timeMs, 1240);
  EXPECT_TRUE(TakeVirtualMidiOut(1).empty()) << "taken";

  midiOutClose(h);
  EXPECT_FALSE(midiOutIsOpen(h));
  EXPECT_FALSE(midiOutShortMsg(h, 0x90)) << "a closed handle drops messages";
  EXPECT_TRUE(PeekVirtualMidiOut(1).empty());
  // Removes the fixed source so later tests get the real clock again.
  SetTimeSource(nullptr, nullptr);
}

TEST(MidiDevices, FedInputArrivesAsShortMessagesAndWholeSysEx) {
  std::vector<MidiInEvent> got;
  std::vector<std::vector<uint8_t>> sysex;
  MidiInHandle* h = midiInOpen(0, [&](const MidiInEvent& e) {
    got.push_back(e);
    if (e.isLong) sysex.emplace_back(e.bytes.begin(), e.bytes.end());
  });
  ASSERT_NE(h, nullptr);
  // 0x3E 0x50 carry no status and reuse 0x90; 0xF8 is a single byte.
  const uint8_t bytes[] = {0x90, 0x3C, 0x64, 0x3E, 0x50,        // running status
                           0xF0, 0x41, 0x10, 0x42, 0xF7,        // SysEx
                           0xF8, 0xB1, 0x07, 0x64};
  EXPECT_FALSE(FeedVirtualMidiIn(0, bytes)) << "not started";
  midiInStart(h);
  EXPECT_TRUE(FeedVirtualMidiIn(0, bytes));
  ASSERT_EQ(got.size(), 5u);
  // Packed as status | d1<<8 | d2<<16: 0x90, 0x3C, 0x64 give 0x643C90.
  EXPECT_EQ(got[0].msg, 0x643C90u);
  EXPECT_EQ(got[1].msg, 0x503E90u);
  EXPECT_TRUE(got[2].isLong);
  EXPECT_EQ(sysex[0], (std::vector<uint8_t>{0xF0, 0x41, 0x10, 0x42, 0xF7}));
  EXPECT_EQ(got[3].msg, 0xF8u);
  EXPECT_EQ(got[4].msg, 0x6407B1u);
  midiInStop(h);
  EXPECT_FALSE(FeedVirtualMidiIn(0, bytes));
  midiInClose(h);
  EXPECT_FALSE(midiInIsOpen(h));
}

TEST(MidiDevices, ResetEndsEveryNoteAndHold) {
  MidiOutHandle* h = midiOutOpen(0);
  ClearVirtualMidiOut(0);
  midiOutReset(h);
  const std::vector<RecordedMidi> got = TakeVirtualMidiOut(0);
  // 16 channels of 130 messages each; the 129th and 130th for channel 0 are controller 123 and
  // controller 64, each set to 0.
  ASSERT_EQ(got.size(), 16u * 130);
  EXPECT_EQ(got[128].bytes, (std::vector<uint8_t>{0xB0, 123, 0}));
  EXPECT_EQ(got[129].bytes, (std::vector<uint8_t>{0xB0, 64, 0}));
  midiOutClose(h);
}

// An output that takes a message byte by byte, yielding between the bytes, so
// that two messages sent at once would interleave if the layer let them.
class BytewiseOut : public MidiOutDevice {
 public:
  std::string Name() const override { return "Bytewise Out"; }
  bool Open() override { return true; }
  void Close() override {}
  // The mutex guards only one byte at a time and the yield invites a switch between bytes, so
  // whole messages stay together only if the layer keeps them so.
  void Send(std::span<const uint8_t> bytes) override {
    for (uint8_t b : bytes) {
      {
        std::lock_guard lock(mutex);
        stream.push_back(b);
      }
      std::this_thread::yield();
    }
  }
  std::mutex mutex;
  std::vector<uint8_t> stream;
};

TEST(MidiDevicesThreads, MessagesOfSeveralThreadsNeverInterleaveOnOneDevice) {
  auto owned = std::make_unique<BytewiseOut>();
  BytewiseOut* dev = owned.get();
  // Read before adding, this count is the index the new device gets.
  const int d = midiOutGetNumDevs();
  AddMidiOutDevice(std::move(owned));
  MidiOutHandle* h = midiOutOpen(d);
  ASSERT_NE(h, nullptr);
  auto sender = [h](uint8_t tag) {
    std::vector<uint8_t> sysex(40, tag);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    for (int i = 0; i < 50; ++i) {
      midiOutLongMsg(h, sysex);
      // A note-on whose two data bytes are the tag: tag 0x22 gives 0x222290. The tags are below
      // 0x80, so they are valid data bytes.
      midiOutShortMsg(h, 0x000090u | tag << 8 | tag << 16);
    }
  };
  std::thread a(sender, 0x11), b(sender, 0x22), c(sender, 0x33);
  a.join();
  b.join();
  c.join();
  midiOutClose(h);
  // The stream parses into whole messages, each of one sender.
  const std::vector<uint8_t>& s = dev->stream;
  size_t i = 0;
  int messages = 0;
  while (i < s.size()) {
    // 0xF0 starts a 40-byte SysEx and anything else a 3-byte message; every inner byte must equal
    // the tag, and the last is 0xF7 or the tag. 3 threads × 50 × 2 gives 300.
    const size_t length = s[i] == 0xF0 ? 40 : 3;
    ASSERT_LE(i + length, s.size());
    const uint8_t tag = s[i + 1];
    for (size_t k = 1; k + 1 < length; ++k) ASSERT_EQ(s[i + k], tag) << "message at byte " << i;
    ASSERT_EQ(s[i + length - 1], length == 40 ? 0xF7 : tag);
    i += length;
    ++messages;
  }
  EXPECT_EQ(messages, 300);
}

struct Returned {
  std::vector<std::pair<MidiHeader*, std::vector<uint8_t>>> buffers;
  std::vector<uint32_t> shorts;
};

// The instance value given to midiInOpen comes back here. MIM_DATA carries the packed short
// message in p1; MIM_LONGDATA carries the header, whose bytesRecorded bytes are copied.
void Collect(MidiInHandle*, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t) {
  auto* r = reinterpret_cast<Returned*>(instance);
  if (message == MIM_DATA) r->shorts.push_back(static_cast<uint32_t>(p1));
  if (message == MIM_LONGDATA) {
    auto* h = reinterpret_cast<MidiHeader*>(p1);
    r->buffers.emplace_back(h, std::vector<uint8_t>(h->data, h->data + h->bytesRecorded));
  }
}

TEST(MidiDevices, SysExFillsTheQueuedBuffersInOrder) {
  Returned r;
  MidiInHandle* h = midiInOpen(1, &Collect, reinterpret_cast<uintptr_t>(&r));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(midiInOpen(1, &Collect, 0), nullptr) << "open already";
  std::array<std::array<uint8_t, 4>, 3> data{};
  std::array<MidiHeader, 3> hd{};
  for (size_t i = 0; i < hd.size(); ++i) {
    hd[i].data = data[i].data();
    hd[i].bufferLength = 4;
  }
  // Adding a header that was never prepared is refused.
  EXPECT_EQ(midiInAddBuffer(h, &hd[0]), MIDIERR_UNPREPARED);
  for (MidiHeader& x : hd) ASSERT_EQ(midiInPrepareHeader(h, &x), MMSYSERR_NOERROR);
  for (MidiHeader& x : hd) ASSERT_EQ(midiInAddBuffer(h, &x), MMSYSERR_NOERROR);
  // A header already queued cannot be added again.
  EXPECT_EQ(midiInAddBuffer(h, &hd[1]), MIDIERR_STILLPLAYING);
  // Taken out of the queue by unpreparing: the device never fills it.
  EXPECT_EQ(midiInUnprepareHeader(h, &hd[1]), MMSYSERR_NOERROR);
  EXPECT_FALSE(hd[1].flags & (MHDR_INQUEUE | MHDR_PREPARED));
  midiInStart(h);
  // 0xF8 inside the SysEx is handed over on its own. The remaining seven bytes fill hd[0] with
  // four and hd[2] with three, hd[1] having been taken out, so the second SysEx finds no buffer.
  const uint8_t bytes[] = {0xF0, 1, 2, 3, 4, 0xF8, 5, 0xF7, 0xF0, 9, 0xF7};
  ASSERT_TRUE(FeedVirtualMidiIn(1, bytes));
  // The clock byte inside comes on its own; the two buffers of 4 bytes hold
  // the first message; the second finds no buffer and is lost.
  EXPECT_EQ(r.shorts, std::vector<uint32_t>{0xF8});
  ASSERT_EQ(r.buffers.size(), 2u);
  EXPECT_EQ(r.buffers[0].first, &hd[0]);
  EXPECT_EQ(r.buffers[0].second, (std::vector<uint8_t>{0xF0, 1, 2, 3}));
  EXPECT_EQ(r.buffers[1].first, &hd[2]);
  EXPECT_EQ(r.buffers[1].second, (std::vector<uint8_t>{4, 5, 0xF7}));
  EXPECT_TRUE(hd[0].flags & MHDR_DONE);
  EXPECT_FALSE(hd[0].flags & MHDR_INQUEUE);

  // Requeued, and handed back empty by a reset, on this thread.
  r.buffers.clear();
  ASSERT_EQ(midiInAddBuffer(h, &hd[0]), MMSYSERR_NOERROR);
  // The reset hands the queued hd[0] back through Collect before it returns, with no bytes
  // recorded.
  ASSERT_EQ(midiInReset(h), MMSYSERR_NOERROR);
  ASSERT_EQ(r.buffers.size(), 1u);
  EXPECT_TRUE(r.buffers[0].second.empty());
  EXPECT_FALSE(FeedVirtualMidiIn(1, bytes)) << "a reset stops the input";
  midiInClose(h);
  // After the close, the handle is refused as invalid.
  EXPECT_EQ(midiInAddBuffer(h, &hd[0]), MMSYSERR_INVALHANDLE);
}

TEST(MmTime, TheMonotonicClockNeverGoesBackAndASourceReplacesIt) {
  const int64_t a = timeGetTime();
  const int64_t b = timeGetTime();
  EXPECT_LE(a, b);
  // 2^40 ms would not fit in 32 bits, so this shows the time is returned whole as 64 bits.
  int64_t fixed = int64_t{1} << 40;  // far beyond 32 bits of milliseconds
  SetTimeSource(&FixedTime, &fixed);
  EXPECT_EQ(timeGetTime(), int64_t{1} << 40);
  SetTimeSource(nullptr, nullptr);
  EXPECT_GE(timeGetTime(), b);
}

// Reset at the start of the test, so repeated runs start from zero.
std::atomic<int> gTicks{0};
void CountTick(uint32_t, void*) { gTicks.fetch_add(1); }

uint32_t gSelfId = 0;
std::atomic<int> gSelfTicks{0};
// Kills its own timer from inside its callback, using the id it is passed; the test checks that no
// second tick follows.
void KillSelf(uint32_t id, void*) {
  gSelfTicks.fetch_add(1);
  timeKillEvent(id);
}

// Counts on a flag, never on elapsed time: waits up to 10 s as a safety net.
template <class F>
bool Eventually(F done) {
  // Polls every millisecond, up to 10000 times, and returns the flag's last value.
  for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(MmTimeThreads, PeriodicTimerRunsUntilKilled) {
  // The counts start from nothing in every run of the test (--gtest_repeat).
  gTicks.store(0);
  gSelfTicks.store(0);
  // A timer with no callback is refused with id 0.
  EXPECT_EQ(timeSetEvent(1, nullptr, nullptr), 0u);
  const uint32_t id = timeSetEvent(0, &CountTick, nullptr);  // held to the minimum period
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(Eventually([] { return gTicks.load() >= 5; }));
  EXPECT_TRUE(timeKillEvent(id));
  const int after = gTicks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // 5 ms with no change shows the kill stopped the callbacks.
  EXPECT_EQ(gTicks.load(), after) << "no callback after the kill returned";
  // A timer that was already killed cannot be killed again.
  EXPECT_FALSE(timeKillEvent(id));

  gSelfId = timeSetEvent(1, &KillSelf, nullptr);
  EXPECT_TRUE(Eventually([] { return gSelfTicks.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(gSelfTicks.load(), 1) << "a timer may end itself from its callback";
}

// ---------------------------------------------------------------- the device table

struct TableDevice {
  std::string name;
};

// The table fills in device with the index and impl with the device it holds.
struct TableHandle {
  int device = -1;
  TableDevice* impl = nullptr;
};

using TestTable = DeviceTable<TableDevice, TableHandle>;

TEST(DeviceTable, NumbersDevicesInTheOrderAddedAndLooksUpOnlyThose) {
  TestTable table;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.HandleOf(0), nullptr);
  table.Add(std::make_unique<TableDevice>(TableDevice{"first"}));
  table.Add(std::make_unique<TableDevice>(TableDevice{"second"}));
  ASSERT_EQ(table.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TableHandle* h = table.HandleOf(i);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->device, i);
    EXPECT_EQ(h->impl->name, i == 0 ? "first" : "second");
  }
  // Asking twice gives the same pointer, so a handle is kept per device, not made per call.
  EXPECT_EQ(table.HandleOf(0), table.HandleOf(0)) << "one handle per device";
  EXPECT_EQ(table.HandleOf(-1), nullptr);
  EXPECT_EQ(table.HandleOf(2), nullptr);
}

TEST(DeviceTable, AMissingDeviceOrAFullTableAddsNothing) {
  TestTable table;
  // A null device is not added, and the count stays 0.
  table.Add(nullptr);
  EXPECT_EQ(table.Count(), 0);
  for (size_t i = 0; i < TestTable::kMaxDevices; ++i) table.Add(std::make_unique<TableDevice>());
  ASSERT_EQ(table.Count(), static_cast<int>(TestTable::kMaxDevices));
  const TableHandle* last = table.HandleOf(table.Count() - 1);
  table.Add(std::make_unique<TableDevice>(TableDevice{"one too many"}));
  EXPECT_EQ(table.Count(), static_cast<int>(TestTable::kMaxDevices));
  // The pointer taken before the refused add is still the last handle, so adding never moves the
  // handles already given out.
  EXPECT_EQ(table.HandleOf(table.Count() - 1), last) << "the handles never move";
  EXPECT_EQ(table.HandleOf(table.Count()), nullptr);
}

}  // namespace
}  // namespace tw
