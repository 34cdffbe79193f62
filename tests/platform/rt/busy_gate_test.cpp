#include "platform/rt/busy_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rt/status_messages.h"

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
  gate.Lower();
  EXPECT_EQ(gate.Count(), -1);
  EXPECT_FALSE(gate.IsBusy());
  EXPECT_EQ(gate.Count(), 0) << "a negative counter is reset";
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


// A thread that holds a pass never waits for another thread's pass: a pass
// that edits gets the counter together with its mark or not at all, an
// upgrade of one's pass only while it is the only one in flight, and an edit
// asked inside one's pass goes on at once.
TEST(BusyGateThreads, APassHolderNeverWaitsForAnotherThreadsPass) {
  BusyGate gate("LockTest");
  ClearStatusMessages();
  std::atomic<bool> passEntered{false};
  std::atomic<bool> releasePass{false};
  std::thread other([&] {
    ReadPass pass(gate);
    ASSERT_TRUE(pass);
    passEntered = true;
    while (!releasePass) std::this_thread::yield();
  });
  while (!passEntered) std::this_thread::yield();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(EditPass(gate)) << "another thread's pass is in flight";
  {
    ReadPass mine(gate);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine.Upgrade());
    EXPECT_FALSE(EditPass(gate));
    EXPECT_EQ(gate.Count(), 0) << "a refused upgrade raises nothing";
    EXPECT_EQ(gate.PassesInFlight(), 2);
    {
      EditGuard guard(gate);  // asked of a pass holder all the same
      EXPECT_EQ(gate.Count(), 1);
      EXPECT_EQ(LastStatusMessage(), "Timeout at LockTest()") << "went on without waiting";
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "nothing waited";
  EXPECT_EQ(gate.PassesInFlight(), 1);
  releasePass = true;
  other.join();
  ClearStatusMessages();

  {
    ReadPass mine(gate);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine.Upgrade()) << "the only pass in flight";
    EXPECT_TRUE(mine.Upgrade()) << "already up";
    EXPECT_EQ(gate.Count(), 1);
    EditGuard nested(gate);
    EXPECT_EQ(gate.Count(), 2);
    std::thread([&] { EXPECT_FALSE(ReadPass(gate)) << "held off by the upgrade"; }).join();
  }
  EXPECT_EQ(gate.Count(), 0);
  EXPECT_EQ(gate.PassesInFlight(), 0);
  {
    EditPass pass(gate);
    ASSERT_TRUE(pass);
    EXPECT_EQ(gate.Count(), 1);
    EXPECT_EQ(gate.PassesInFlight(), 1);
    std::thread([&] {
      EXPECT_FALSE(ReadPass(gate));
      EXPECT_FALSE(EditPass(gate));
    }).join();
    EXPECT_TRUE(EditPass(gate)) << "nested in one's own";
  }
  EXPECT_EQ(gate.Count(), 0);
  EXPECT_EQ(gate.PassesInFlight(), 0);
  EXPECT_EQ(LastStatusMessage(), "");
}

// An edit of a thread without a pass is under way (the counter is up, no
// pass in flight): a pass that edits is refused, as a plain pass is.
TEST(BusyGate, APassThatEditsIsRefusedWhileAnEditRuns) {
  BusyGate gate("LockTest");
  EditGuard guard(gate);
  EXPECT_FALSE(EditPass(gate));
  EXPECT_FALSE(ReadPass(gate));
  EXPECT_EQ(gate.PassesInFlight(), 0);
  EXPECT_EQ(gate.Count(), 1);
}

// A change that must wait for other edits to end (starting or stopping
// playback) waits for their counters, bounded, with its own time-out text; a
// thread inside a pass of any gate goes on at once, since the edit it would
// wait for may be waiting for that pass.
TEST(BusyGateThreads, WaitingForOtherEditsIsBoundedAndNeverDoneInsideAPass) {
  std::atomic<int32_t> bound{3};
  BusyGate song("LockTest");
  BusyGate engine("EngineTest", &bound);
  ClearStatusMessages();
  EXPECT_TRUE(WaitUntilLowered({&engine}, "Timeout at SetPlaying()", bound.load()));
  engine.Hold();
  EXPECT_FALSE(WaitUntilLowered({&song, &engine}, "Timeout at SetPlaying()", bound.load()));
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetPlaying()");
  ClearStatusMessages();

  std::atomic<bool> waited{true};
  std::thread clock([&] {
    ReadPass pass(song);
    ASSERT_TRUE(pass);
    const auto start = std::chrono::steady_clock::now();
    WaitUntilLowered({&engine}, "Timeout at SetPlaying()", 5000);
    waited = std::chrono::steady_clock::now() - start >= std::chrono::seconds(1);
  });
  clock.join();
  EXPECT_FALSE(waited) << "a pass holder does not wait";
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetPlaying()");

  // The two halves of a raise: up at once, the wait for passes later, with
  // the call site's text and the gate's bound.
  engine.Lower();
  ClearStatusMessages();
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::thread mixer([&] {
    ReadPass pass(engine);
    entered = static_cast<bool>(pass);
    while (!release) std::this_thread::yield();
  });
  while (!entered) std::this_thread::yield();
  engine.Hold();
  EXPECT_FALSE(ReadPass(engine)) << "held off at once";
  engine.WaitOut("Timeout at CheckPlugIn()");
  EXPECT_EQ(LastStatusMessage(), "Timeout at CheckPlugIn()") << "the bound of 3 ms ran out";
  EXPECT_EQ(engine.TimeoutText({}), "Timeout at EngineTest()");
  release = true;
  mixer.join();
  engine.Lower();
  EXPECT_EQ(engine.Count(), 0);
}

// A thread without a pass that must not skip its work tries again until the
// gate lets it in, or gives up when told.
TEST(BusyGateThreads, ARetriedPassRunsOnceTheEditEnds) {
  std::atomic<int32_t> bound{5000};
  BusyGate gate("LockTest", &bound);
  gate.Hold();
  std::atomic<bool> ran{false};
  std::thread input([&] {
    EXPECT_TRUE(RunPassRetrying(gate, true, {}, [] { return false; }, [&] {
      EXPECT_EQ(gate.Count(), 1) << "an edit pass holds the counter";
      ran = true;
    }));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(ran);
  gate.Lower();
  input.join();
  EXPECT_TRUE(ran);
  gate.Set(0x40000000);
  bool gaveUp = true;
  EXPECT_FALSE(RunPassRetrying(gate, false, {}, [] { return true; }, [&] { gaveUp = false; }));
  EXPECT_TRUE(gaveUp);
}

}  // namespace
}  // namespace tw
