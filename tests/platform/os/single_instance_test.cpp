// One running program per program folder: the lock file "TWX" and the local
// socket of the folder; the platform id; the levels of thread priority.

#include "platform/os/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/os/platform_info.h"
#include "platform/os/thread_priority.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, TheFirstHoldsTheFolderUntilItEnds) {
  test::TempHome home;
  test::TempHome other;
  {
    SingleInstance first(home.Path());
    EXPECT_EQ(first.Role(), InstanceRole::First);
    EXPECT_TRUE(fs::exists(home.File("TWX")));
    SingleInstance second(home.Path());
    EXPECT_EQ(second.Role(), InstanceRole::Second);
    // The same folder under another spelling is the same folder.
    SingleInstance spelled(home.Path() + "./");
    EXPECT_EQ(spelled.Role(), InstanceRole::Second);
    EXPECT_EQ(spelled.SocketName(), first.SocketName());
    // Another folder never meets it.
    SingleInstance elsewhere(other.Path());
    EXPECT_EQ(elsewhere.Role(), InstanceRole::First);
    EXPECT_NE(elsewhere.SocketName(), first.SocketName());
  }
  SingleInstance again(home.Path());
  EXPECT_EQ(again.Role(), InstanceRole::First);
}

TEST(SingleInstance, ALockThatCannotBeMadeLeavesTheProgramUnguarded) {
  test::TempHome home;
  // A folder in the lock file's place, and a folder that does not exist:
  // neither can hold the lock, whoever runs the program.
  fs::create_directory(home.File("TWX"));
  SingleInstance blocked(home.Path());
  EXPECT_EQ(blocked.Role(), InstanceRole::Unguarded);
  EXPECT_FALSE(blocked.Listen([] {}));
  SingleInstance missing(home.File("no/such/folder"));
  EXPECT_EQ(missing.Role(), InstanceRole::Unguarded);
  EXPECT_FALSE(missing.AskToActivate(50));
}

TEST(SingleInstance, ASecondInstanceAsksTheFirstToActivate) {
  test::TempHome home;
  SingleInstance first(home.Path());
  ASSERT_EQ(first.Role(), InstanceRole::First);
  SingleInstance second(home.Path());
  ASSERT_EQ(second.Role(), InstanceRole::Second);
  // Nobody answers yet: the second gives up within its bound.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.AskToActivate(200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  std::atomic<int> requests{0};
  ASSERT_TRUE(first.Listen([&] { requests.fetch_add(1); }));
  EXPECT_FALSE(first.Listen([] {}));  // once
  EXPECT_FALSE(second.Listen([] {}));  // only the first answers
  EXPECT_TRUE(second.AskToActivate(5000));
  EXPECT_TRUE(second.AskToActivate(5000));
  EXPECT_EQ(requests.load(), 2);

  // A folder of its own gets no answer from this one.
  test::TempHome other;
  SingleInstance elsewhere(other.Path());
  EXPECT_FALSE(elsewhere.AskToActivate(200));
  EXPECT_EQ(requests.load(), 2);
}

TEST(SingleInstance, ThePlatformIdClosesPortsWithoutReset) {
  EXPECT_EQ(GetPlatformId(), kPlatformIdNt);
  StartCpuUsageCounter();
  StopCpuUsageCounter();
}

TEST(ThreadLevel, EachLevelRunsWhereTheSystemPermitsItElseTheNormalOne) {
  const ThreadLevel levels[] = {ThreadLevel::TimeCritical, ThreadLevel::Highest, ThreadLevel::Higher,
                                ThreadLevel::Normal,       ThreadLevel::Lower,   ThreadLevel::Lowest,
                                ThreadLevel::Idle};
  for (ThreadLevel level : levels) {
    SCOPED_TRACE(static_cast<int>(level));
    ThreadLevel got = ThreadLevel::Normal;
    ThreadLevel seen = ThreadLevel::Normal;
    std::thread t([&] {
      got = SetCurrentThreadLevel(level);
      seen = CurrentThreadLevel();
    });
    t.join();
    EXPECT_EQ(got, seen);
    EXPECT_TRUE(got == level || got == ThreadLevel::Normal);
    // Giving up priority is always permitted.
    if (level <= ThreadLevel::Normal) {
      EXPECT_EQ(got, level);
    }
  }
}

}  // namespace
}  // namespace tw
