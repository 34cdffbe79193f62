/*
 * Checks the status message ring and BoundedWait. The ring holds 256 messages and wraps; indexes
 * outside 0 to 255 read as empty. A wait that times out records its message as the last status
 * message and returns false. A wait whose condition already holds records nothing.
 */
#include "platform/rt/bounded_wait.h"
#include "platform/rt/status_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tw {
namespace {

TEST(StatusMessages, RingWrapsAfter256) {
  ClearStatusMessages();
  for (int i = 0; i < 258; ++i) AddStatusMessage("m" + std::to_string(i));
  // 258 adds wrap twice, into slots 0 and 1, so the next index is 2 and slot 2 still holds m2.
  EXPECT_EQ(StatusMessageIndex(), 2);
  EXPECT_EQ(GetStatusMessage(0), "m256");
  EXPECT_EQ(GetStatusMessage(1), "m257");
  EXPECT_EQ(GetStatusMessage(2), "m2");
  EXPECT_EQ(LastStatusMessage(), "m257");
  EXPECT_EQ(GetStatusMessage(256), "");
  EXPECT_EQ(GetStatusMessage(-1), "");
}

TEST(StatusMessages, BoundedWaitRecordsTheTimeOutAndGoesOn) {
  ClearStatusMessages();
  EXPECT_TRUE(BoundedWait([] { return true; }, "Timeout at X()"));
  EXPECT_EQ(LastStatusMessage(), "");
  // With a bound of 3, the never-true condition gives up, returns false and records the message.
  EXPECT_FALSE(BoundedWait([] { return false; }, "Timeout at SetPlaying()", 3));
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetPlaying()");
}

TEST(StatusMessagesThreads, WaitSeesAnotherThreadsRelease) {
  std::atomic<int> busy{1};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    busy.store(0);
  });
  // The other thread releases after 5 ms, well inside the default bound.
  EXPECT_TRUE(BoundedWait([&] { return busy.load() == 0; }, "Timeout at Test()"));
  other.join();
}

}  // namespace
}  // namespace tw
