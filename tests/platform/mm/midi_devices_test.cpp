// The multimedia layer's MIDI devices (the virtual backend) and its time: the
// installable time source, the periodic timer and its stop.

#include "platform/mm/midi_devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/mm/mm_time.h"
#include "platform/mm/virtual_midi.h"

namespace tw {
namespace {

int64_t FixedTime(void* context) { return *static_cast<int64_t*>(context); }

TEST(MidiDevices, TheVirtualDevicesAreAlwaysListedFirst) {
  ASSERT_GE(midiOutGetNumDevs(), kVirtualMidiOutCount);
  ASSERT_GE(midiInGetNumDevs(), kVirtualMidiInCount);
  EXPECT_EQ(midiOutGetDevName(0), "Virtual MIDI Out 1");
  EXPECT_EQ(midiInGetDevName(1), "Virtual MIDI In 2");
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
  ClearVirtualMidiOut(1);
  struct Case {
    uint32_t msg;
    std::vector<uint8_t> bytes;
  };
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
  const uint8_t bytes[] = {0x90, 0x3C, 0x64, 0x3E, 0x50,        // running status
                           0xF0, 0x41, 0x10, 0x42, 0xF7,        // SysEx
                           0xF8, 0xB1, 0x07, 0x64};
  EXPECT_FALSE(FeedVirtualMidiIn(0, bytes)) << "not started";
  midiInStart(h);
  EXPECT_TRUE(FeedVirtualMidiIn(0, bytes));
  ASSERT_EQ(got.size(), 5u);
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
  ASSERT_EQ(got.size(), 16u * 130);
  EXPECT_EQ(got[128].bytes, (std::vector<uint8_t>{0xB0, 123, 0}));
  EXPECT_EQ(got[129].bytes, (std::vector<uint8_t>{0xB0, 64, 0}));
  midiOutClose(h);
}

TEST(MmTime, TheMonotonicClockNeverGoesBackAndASourceReplacesIt) {
  const int64_t a = timeGetTime();
  const int64_t b = timeGetTime();
  EXPECT_LE(a, b);
  int64_t fixed = int64_t{1} << 40;  // far beyond 32 bits of milliseconds
  SetTimeSource(&FixedTime, &fixed);
  EXPECT_EQ(timeGetTime(), int64_t{1} << 40);
  SetTimeSource(nullptr, nullptr);
  EXPECT_GE(timeGetTime(), b);
}

std::atomic<int> gTicks{0};
void CountTick(uint32_t, void*) { gTicks.fetch_add(1); }

uint32_t gSelfId = 0;
std::atomic<int> gSelfTicks{0};
void KillSelf(uint32_t id, void*) {
  gSelfTicks.fetch_add(1);
  timeKillEvent(id);
}

// Counts on a flag, never on elapsed time: waits up to 10 s as a safety net.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(MmTimeThreads, PeriodicTimerRunsUntilKilled) {
  EXPECT_EQ(timeSetEvent(1, nullptr, nullptr), 0u);
  const uint32_t id = timeSetEvent(0, &CountTick, nullptr);  // held to the minimum period
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(Eventually([] { return gTicks.load() >= 5; }));
  EXPECT_TRUE(timeKillEvent(id));
  const int after = gTicks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(gTicks.load(), after) << "no callback after the kill returned";
  EXPECT_FALSE(timeKillEvent(id));

  gSelfId = timeSetEvent(1, &KillSelf, nullptr);
  EXPECT_TRUE(Eventually([] { return gSelfTicks.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(gSelfTicks.load(), 1) << "a timer may end itself from its callback";
}

}  // namespace
}  // namespace tw
