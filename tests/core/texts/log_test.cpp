/*
 * Checks the log file kept in the folder TempHome provides. InitLogFile empties it whatever the
 * switch, and WriteLog appends a line ending in CR LF only while logging is on. Two threads
 * writing at once must never split each other's lines.
 */
#include "core/texts/log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(Log, EmptiedAtStartAndWrittenOnlyWhenOn) {
  test::TempHome home;
  // Content left by an earlier run, which InitLogFile must remove.
  ASSERT_TRUE(test::WriteFile(home.File("log.txt"), "last run\r\n"));
  SetLoggingEnabled(false);
  InitLogFile();
  WriteLog("*MainWndCreate");
  EXPECT_EQ(test::ReadFile(home.File("log.txt")), "") << "exists and stays empty with logging off";

  SetLoggingEnabled(true);
  WriteLog("*MainWndCreate");
  WriteLog(" MainWndCreate(ret)");
  EXPECT_EQ(test::ReadFile(home.File("log.txt")), "*MainWndCreate\r\n MainWndCreate(ret)\r\n");
  // A second InitLogFile empties the file again.
  InitLogFile();
  WriteLog("second run");
  EXPECT_EQ(test::ReadFile(home.File("log.txt")), "second run\r\n");
  // Switched off so later tests in the same process do not write to the log.
  SetLoggingEnabled(false);
}

TEST(LogThreads, TwoThreadsWriteOnlyWholeLines) {
  test::TempHome home;
  InitLogFile();
  SetLoggingEnabled(true);
  const std::string a(200, 'a');
  const std::string b(300, 'b');
  std::thread ta([&] { for (int i = 0; i < 300; ++i) WriteLog(a); });
  std::thread tb([&] { for (int i = 0; i < 300; ++i) WriteLog(b); });
  ta.join();
  tb.join();
  SetLoggingEnabled(false);
  std::istringstream in(test::ReadFile(home.File("log.txt")));
  std::string line;
  int lines = 0;
  // getline splits at LF, leaving the CR at the end of each line.
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    EXPECT_TRUE(line == a || line == b) << "a line was split: " << line.substr(0, 40);
    ++lines;
  }
  // 300 lines from each thread, none lost or merged.
  EXPECT_EQ(lines, 600);
}

}  // namespace
}  // namespace tw
