/*
 * Checks the ring that one thread writes byte records into and another reads them from. Each
 * record is stored with a 4-byte length, and records come out whole and in order. This holds for
 * empty records and for records that wrap around the end of the buffer. A record that does not fit
 * together with its length is refused, and Clear gives back every byte. A threaded test runs a
 * writer that never waits against a reader that drains whatever it finds.
 */
#include "platform/rt/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace tw {
namespace {

// Narrows each int to a byte, so every value used here must stay within 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int b : values) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST(SpscRing, RecordsComeOutWholeInOrderAndARecordThatDoesNotFitIsRefused) {
  SpscRing ring(64);
  EXPECT_EQ(ring.Capacity(), 64u);
  EXPECT_TRUE(ring.Empty());
  const int64_t at = 1234;
  // The two parts, the 8 bytes of at and a 3-byte body, go in as a single 11-byte record.
  ASSERT_TRUE(ring.Push(BytesOf(at), Bytes({0x90, 0x3C, 0x64})));
  ASSERT_TRUE(ring.Push(Bytes({0xF0, 1, 2, 3, 0xF7})));
  ASSERT_TRUE(ring.Push({}));  // an empty record is a record
  // Each record costs 4 length bytes plus its body: 15 + 9 + 4 = 28 bytes used, leaving 36 of 64.
  EXPECT_EQ(ring.FreeBytes(), 64u - (4 + 11) - (4 + 5) - 4);
  // A body of 36 − 3 = 33 bytes needs 37 bytes with its length, one more than is free.
  EXPECT_FALSE(ring.Push(std::vector<uint8_t>(ring.FreeBytes() - 3))) << "its length does not fit too";
  std::vector<uint8_t> out;
  ASSERT_TRUE(ring.Pop(out));
  ASSERT_EQ(out.size(), 11u);
  int64_t got = 0;
  std::memcpy(&got, out.data(), sizeof got);
  EXPECT_EQ(got, 1234);
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), Bytes({0x90, 0x3C, 0x64}));
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_EQ(out, Bytes({0xF0, 1, 2, 3, 0xF7}));
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ring.Pop(out));
  // Records that wrap round the end of the buffer.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(ring.Push(Bytes({i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6})));
    ASSERT_TRUE(ring.Pop(out));
    ASSERT_EQ(out, Bytes({i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6}));
  }
  ASSERT_TRUE(ring.Push(Bytes({1})));
  ring.Clear();
  EXPECT_TRUE(ring.Empty());
  EXPECT_EQ(ring.FreeBytes(), 64u);
}

// A writer that never waits against a reader that takes what it finds: every
// record the writer got in arrives whole and in order.
TEST(SpscRingThreads, AWriterThatNeverWaitsAndAReader) {
  SpscRing ring(256);
  constexpr int kRecords = 200000;
  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::thread writer([&] {
    std::vector<uint8_t> body;
    for (int i = 0; i < kRecords; ++i) {
      body.assign(static_cast<size_t>(i % 23), static_cast<uint8_t>(i));
      if (!ring.Push(BytesOf(i), body)) refused.fetch_add(1);
    }
    done = true;
  });
  int last = -1;
  int got = 0;
  std::vector<uint8_t> out;
  for (;;) {
    // done is read before the drain, so each record pushed before the writer finished has been
    // popped by the time the loop breaks.
    const bool finished = done.load();
    while (ring.Pop(out)) {
      int i = 0;
      ASSERT_GE(out.size(), sizeof i);
      std::memcpy(&i, out.data(), sizeof i);
      ASSERT_GT(i, last);
      // The body length is i % 23, so records run from 4 to 26 bytes and some land exactly on the
      // wrap.
      ASSERT_EQ(out.size(), sizeof i + static_cast<size_t>(i % 23));
      for (size_t b = sizeof i; b < out.size(); ++b) ASSERT_EQ(out[b], static_cast<uint8_t>(i));
      last = i;
      ++got;
    }
    if (finished) break;
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_EQ(got + refused.load(), kRecords);
  EXPECT_GT(got, 0);
}

}  // namespace
}  // namespace tw
