/*
 * Checks the queue that many threads post to and one thread takes from. Entries come out in the
 * order they were posted. A requested capacity is rounded up, so 6 gives 8 slots. A limit passed
 * to Push refuses a post once that many entries already wait. A popped slot keeps no copy of its
 * entry. Under real threads, each poster's entries arrive whole and in that poster's order, and
 * every post is either delivered or counted as refused.
 */
#include "platform/rt/mpsc_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tw {
namespace {

TEST(MpscQueue, EntriesComeOutInOrderAndALimitLeavesRoomToOthers) {
  MpscQueue<int> queue(6);
  // Asking for 6 slots gives a capacity of 8.
  EXPECT_EQ(queue.Capacity(), 8u);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(queue.Push(i, 6));
  // The second argument caps how many entries may already wait: six are queued, so this post is
  // refused even though two slots are still free.
  EXPECT_FALSE(queue.Push(6, 6)) << "six wait: this poster leaves the rest to others";
  EXPECT_TRUE(queue.Push(6));
  EXPECT_TRUE(queue.Push(7));
  // Posts without a limit fill the last two slots, so all 8 are used and the ninth post fails.
  EXPECT_FALSE(queue.Push(8)) << "full";
  EXPECT_EQ(queue.Size(), 8u);
  int v = -1;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(queue.Pop(v));
    EXPECT_EQ(v, i);
  }
  EXPECT_FALSE(queue.Pop(v));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(MpscQueue, ATakenEntryLetsGoOfWhatItHeld) {
  MpscQueue<std::shared_ptr<int>> queue(4);
  auto held = std::make_shared<int>(5);
  ASSERT_TRUE(queue.Push(held));
  EXPECT_EQ(held.use_count(), 2);
  std::shared_ptr<int> out;
  ASSERT_TRUE(queue.Pop(out));
  EXPECT_EQ(*out, 5);
  out.reset();
  // Once out is reset, held is the only owner left, which shows Pop released the queue's own
  // reference.
  EXPECT_EQ(held.use_count(), 1) << "the place keeps no copy";
}

// Several posters that never wait against the one taker: each poster's
// entries arrive whole and in its order, and none is lost or doubled.
TEST(MpscQueueThreads, PostersThatNeverWaitAndOneTaker) {
  struct Entry {
    int poster = -1;
    int index = -1;
    int check = 0;
  };
  MpscQueue<Entry> queue(64);
  constexpr int kPosters = 4;
  constexpr int kEach = 50000;
  std::atomic<int> finished{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        // Poster 0 gives up at 32 waiting entries and the others at 64. The check value lets the
        // taker spot an entry made of two posts.
        if (!queue.Push(Entry{p, i, p * 1000003 + i}, p == 0 ? 32 : 64)) refused.fetch_add(1);
      }
      finished.fetch_add(1);
    });
  }
  std::vector<int> last(kPosters, -1);
  int got = 0;
  Entry e;
  for (;;) {
    // Reading the finished count before draining means that every post made before the last poster
    // finished is popped in this pass or an earlier one.
    const bool done = finished.load() == kPosters;
    while (queue.Pop(e)) {
      ASSERT_GE(e.poster, 0);
      ASSERT_LT(e.poster, kPosters);
      ASSERT_EQ(e.check, e.poster * 1000003 + e.index);
      ASSERT_GT(e.index, last[static_cast<size_t>(e.poster)]);
      last[static_cast<size_t>(e.poster)] = e.index;
      ++got;
    }
    if (done && queue.Size() == 0) break;
    std::this_thread::yield();
  }
  for (std::thread& t : posters) t.join();
  // Each post is counted once, either as taken or as refused.
  EXPECT_EQ(got + refused.load(), kPosters * kEach);
  EXPECT_GT(got, 0);
}

// A queue that can hold every post refuses none, however the posters and the
// taker interleave (a poster that read its place before the others moved on
// tries again).
TEST(MpscQueueThreads, AQueueWithRoomRefusesNothing) {
  MpscQueue<int> queue(1 << 16);
  constexpr int kPosters = 6;
  constexpr int kEach = 10000;
  std::atomic<int> refused{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        // 65536 slots hold all 6 × 10000 posts at once, so no default Push may fail.
        if (!queue.Push(i)) refused.fetch_add(1);
        if (i % 64 == 0) std::this_thread::yield();
      }
      finished.fetch_add(1);
    });
  }
  int got = 0;
  int v = 0;
  for (;;) {
    const bool done = finished.load() == kPosters;
    while (queue.Pop(v)) ++got;
    if (done && queue.Size() == 0) break;
    std::this_thread::yield();
  }
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(got, kPosters * kEach);
}

}  // namespace
}  // namespace tw
