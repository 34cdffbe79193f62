/*
 * Tests a counter gate and its two scoped holders. A ReadPass enters only while the counter is not
 * raised, and counts itself in flight while it is held. An EditGuard raises the counter and nests.
 * It waits for a pass held by another thread, but not for a pass held by its own thread. The
 * thread tests order their steps with atomic flags and spin on yield.
 */
#include "core/busy_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/status_messages.h"

namespace tw {
namespace {

TEST(BusyGate, ReadersSkipWhileTheCounterIsUp) {
  BusyGate gate("LockTest");
  {
    ReadPass pass(gate);
    EXPECT_TRUE(pass);
    EXPECT_EQ(gate.PassesInFlight(), 1);
  }
  EXPECT_EQ(gate.PassesInFlight(), 0);
  {
    EditGuard outer(gate);
    EditGuard inner(gate);  // edits nest
    EXPECT_EQ(gate.Count(), 2);
    ReadPass pass(gate);
    EXPECT_FALSE(pass);
    EXPECT_EQ(gate.PassesInFlight(), 0) << "a skipped pass leaves no mark";
  }
  EXPECT_EQ(gate.Count(), 0);
  // Lowering below zero is allowed here; the busy check then resets the counter to 0 as a side
  // effect.
  gate.Lower();
  EXPECT_EQ(gate.Count(), -1);
  EXPECT_FALSE(gate.IsBusy());
  EXPECT_EQ(gate.Count(), 0) << "a negative counter is reset";
  // A counter set directly to a large value counts as busy, just as held guards do, so a new pass
  // is refused.
  gate.Set(0x40000000);
  EXPECT_TRUE(gate.IsBusy());
  EXPECT_FALSE(ReadPass(gate));
}

TEST(BusyGateThreads, AnEditWaitsForAPassOfAnotherThread) {
  BusyGate gate("LockTest");
  std::atomic<bool> passEntered{false};
  std::atomic<bool> releasePass{false};
  std::atomic<bool> editing{false};
  std::atomic<bool> passEnded{false};
  std::thread reader([&] {
    ReadPass pass(gate);
    ASSERT_TRUE(pass);
    passEntered = true;
    while (!releasePass) std::this_thread::yield();
    passEnded = true;
  });
  while (!passEntered) std::this_thread::yield();
  std::thread editor([&] {
    EditGuard guard(gate);
    EXPECT_TRUE(passEnded) << "the edit began while the pass was in flight";
    editing = true;
  });
  // The pause gives the editor thread time to reach its guard. If the guard did not wait for the
  // reader's pass, editing would already be true here.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(editing);
  releasePass = true;
  reader.join();
  editor.join();
  EXPECT_TRUE(editing);
}

TEST(BusyGateThreads, AnEditInsideOnesOwnPassDoesNotWaitForIt) {
  BusyGate gate("LockTest");
  ClearStatusMessages();
  std::thread clock([&] {
    ReadPass pass(gate);
    ASSERT_TRUE(pass);
    EditGuard guard(gate);  // a transport operation called from the clock step
    EXPECT_EQ(gate.Count(), 1);
  });
  clock.join();
  EXPECT_EQ(LastStatusMessage(), "") << "no time-out";
  EXPECT_EQ(gate.PassesInFlight(), 0);
}

}  // namespace
}  // namespace tw
