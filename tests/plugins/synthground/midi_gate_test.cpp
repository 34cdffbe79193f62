/*
 * Tests three synthground pieces: TMidiGate, which holds packed MIDI messages in a ring and hands
 * them out again in Drain; TVoicePool, an ordered list with a fixed capacity; and TBlockScratch's
 * splitting of long calls. Every message is built by Msg. The fixture's Drain collects what the
 * gate's callback receives, so each expectation compares whole message lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugins/common/synthground/midi_gate.h"
#include "plugins/common/synthground/voice_pool.h"
#include "plugins/common/synthground/block_scratch.h"

namespace tw {
namespace {

// Packs status into the low byte, then the two data bytes; Msg(0x91, 60, 100) is 0x643C91.
uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2) { return status | d1 << 8 | d2 << 16; }

class MidiGateTest : public ::testing::Test {
 protected:
  std::vector<uint32_t> Drain() {
    std::vector<uint32_t> sink;
    gate.Drain([&](uint32_t m) { sink.push_back(m); });
    return sink;
  }
  TMidiGate gate;
};

TEST_F(MidiGateTest, HeldMessagesArriveInOrder) {
  std::vector<uint32_t> sent;
  for (uint32_t i = 0; i < TMidiGate::kRingSize; ++i) {
    // Each message has a channel from 0 to 15, a key from 0 to 127 and a velocity from 1 to 127.
    // The velocity is never 0, because the next test shows a velocity-0 note-on coming out as a
    // note-off.
    sent.push_back(Msg(0x90 | (i & 15), i % 128, 1 + i % 127));
    gate.Hold(sent.back());
  }
  EXPECT_TRUE(gate.Pending());
  EXPECT_EQ(Drain(), sent);
  EXPECT_FALSE(gate.Pending());
  EXPECT_TRUE(Drain().empty());
}

// Past a full ring a note-on is dropped; what ends sound follows the ring,
// note-offs first.
TEST_F(MidiGateTest, FullRingKeepsWhatEndsSound) {
  // Fills the ring exactly, so every message after this is past it.
  for (int i = 0; i < TMidiGate::kRingSize; ++i) gate.Hold(Msg(0x91, 60, 100));
  const uint32_t past[] = {
      Msg(0x91, 61, 100),  // note-on: dropped
      Msg(0xB1, 121, 0),  Msg(0xB1, 64, 127),  // sustain press: dropped
      Msg(0x81, 60, 0),   Msg(0x91, 60, 0),    // two note-offs of one key
      Msg(0xB1, 120, 0),  Msg(0xB1, 123, 0),  Msg(0xB1, 64, 10),
      Msg(0xB1, 7, 100),  // other controllers are dropped
      Msg(0xE1, 0, 64),   Msg(0x83, 5, 0),
  };
  for (uint32_t m : past) gate.Hold(m);
  const std::vector<uint32_t> got = Drain();
  // Four of the eleven late messages go: the note-on, the sustain press, controller 7 and the
  // pitch bend. The velocity-0 note-on drains as 0x81. Controller 120 comes ahead of 121, and the
  // sustain release comes last, with its value 10 turned into 0.
  ASSERT_EQ(got.size(), TMidiGate::kRingSize + 7u);
  for (int i = 0; i < TMidiGate::kRingSize; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], Msg(0x91, 60, 100));
  const std::vector<uint32_t> tail(got.begin() + TMidiGate::kRingSize, got.end());
  const std::vector<uint32_t> want = {Msg(0x81, 60, 0), Msg(0x81, 60, 0), Msg(0x83, 5, 0),
                                      Msg(0xB1, 120, 0), Msg(0xB1, 121, 0), Msg(0xB1, 123, 0),
                                      Msg(0xB1, 64, 0)};
  EXPECT_EQ(tail, want);
  EXPECT_FALSE(gate.Pending());
}

TEST_F(MidiGateTest, ClearForgetsEverything) {
  // Holding more than the ring holds doesn't stop Clear from emptying it.
  for (int i = 0; i < TMidiGate::kRingSize + 3; ++i) gate.Hold(Msg(0x80, 60, 0));
  gate.Clear();
  EXPECT_FALSE(gate.Pending());
  EXPECT_TRUE(Drain().empty());
}

TEST(VoicePool, KeepsNoteOrderAndRunsOut) {
  // Add returns a slot to fill, and null once all four are taken.
  TVoicePool<int> pool(4);
  for (int i = 0; i < 4; ++i) *pool.Add() = i;
  EXPECT_EQ(pool.Add(), nullptr);
  // Removal shifts the later entries down and keeps their order (0, 2, 3); it does not move the
  // last entry into the gap.
  pool.RemoveAt(1);
  ASSERT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool[0], 0);
  EXPECT_EQ(pool[1], 2);
  EXPECT_EQ(pool[2], 3);
  ASSERT_NE(pool.Add(), nullptr);
  EXPECT_EQ(pool.Count(), 4);
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
}

TEST(BlockScratch, LongCallsComeInPieces) {
  std::vector<std::pair<int32_t, int32_t>> pieces;
  TBlockScratch::InPieces(20000, [&](int32_t at, int32_t n) { pieces.emplace_back(at, n); });
  // Pieces are at most 8192 frames: 20000 = 8192 + 8192 + 3616.
  const std::vector<std::pair<int32_t, int32_t>> want = {{0, 8192}, {8192, 8192}, {16384, 3616}};
  EXPECT_EQ(pieces, want);
}

}  // namespace
}  // namespace tw
