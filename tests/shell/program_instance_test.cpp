// The program itself, started by its process id beside a first instance that
// the test holds: on the same program folder it leaves at once and quietly
// (its files unopened, the log untouched), bringing the first's window up;
// on another folder it runs.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/os/single_instance.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/program_entry.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;

// The program started with TONWERK_HOME = home; ended by its id.
class Program {
 public:
  Program(const std::string& home, const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v(*e);
      if (!v.starts_with("TONWERK_HOME=") && !v.starts_with("QT_QPA_PLATFORM=")) env.push_back(v);
    }
    env.push_back("TONWERK_HOME=" + home);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const std::string program = test::BinDir() + "tonwerk";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (std::string& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, a.data(), e.data()) != 0) pid_ = -1;
  }
  ~Program() { Kill(); }

  bool Started() const { return pid_ > 0; }
  // Waits at most boundMs for the program to end; its exit code, or -1 while
  // it still runs (or ended by a signal).
  int WaitExit(int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Everything that happens to some files and to a folder's entries.
class FileWatch {
 public:
  FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileWatch() {
    if (fd_ >= 0) close(fd_);
  }
  void File(const std::string& path) {
    inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE);
  }
  void Folder(const std::string& path) {
    inotify_add_watch(fd_, path.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  // The number of events since the watch began.
  int Events() {
    int n = 0;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t len = read(fd_, buf, sizeof buf);
      if (len <= 0) return n;
      for (char* p = buf; p < buf + len; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) ++n;
    }
  }

 private:
  int fd_;
};

constexpr int kExitBoundMs = 10000;

TEST(ProgramInstance, ASecondStartOnTheSameFolderLeavesQuietlyAndBringsTheFirstUp) {
  vcl::testkit::EnsureApplication();
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"), "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\n"));
  test::MainHarness first;
  first.Show();
  ASSERT_TRUE(test::WriteFile(home.File("song.mid"), "MThd"));
  const std::string log = test::ReadFile(home.File("log.txt"));

  for (bool answering : {true, false}) {
    SCOPED_TRACE(answering ? "the first answers" : "nobody answers");
    SingleInstance guard(home.Path());
    ASSERT_EQ(guard.Role(), InstanceRole::First);
    if (answering) {
      ASSERT_TRUE(AnswerSecondInstances(guard, *first.main()));
    }
    first.main()->SetWindowState(vcl::wsMinimized);
    vcl::testkit::ProcessEvents();
    ASSERT_EQ(first.main()->WindowState(), vcl::wsMinimized);

    FileWatch watch;
    for (const char* f : {"song.mid", "log.txt", "tonwerk.ini"}) watch.File(home.File(f));
    watch.Folder(home.Path());
    Program second(home.Path(), {home.File("song.mid"), "/p"});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitExit(kExitBoundMs), 0);
    EXPECT_EQ(watch.Events(), 0);
    EXPECT_EQ(test::ReadFile(home.File("log.txt")), log);

    if (answering) {
      EXPECT_TRUE(vcl::testkit::RunUntil([&] { return first.main()->WindowState() != vcl::wsMinimized; }));
      EXPECT_EQ(first.main()->WindowState(), vcl::wsMaximized);
    } else {
      vcl::testkit::RunUntil([] { return false; }, 50);
      EXPECT_EQ(first.main()->WindowState(), vcl::wsMinimized);
    }
  }
}

TEST(ProgramInstance, OnAnotherFolderTheProgramRuns) {
  test::TempHome home;
  SingleInstance held(home.Path());
  ASSERT_EQ(held.Role(), InstanceRole::First);
  test::TempHome other;
  {
    Program program(other.Path(), {});
    ASSERT_TRUE(program.Started());
    // It runs through its start-up: the settings file gets its version.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitBoundMs);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < end) {
      started = test::ReadFile(other.File("tonwerk.ini")).find("Version=403") != std::string::npos;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(fs::exists(other.File("log.txt")));
    EXPECT_EQ(program.WaitExit(0), -1);  // still running
    SingleInstance beside(other.Path());
    EXPECT_EQ(beside.Role(), InstanceRole::Second);
  }
  // Ended without a clean close: the system dropped its lock with it.
  SingleInstance after(other.Path());
  EXPECT_EQ(after.Role(), InstanceRole::First);
}

}  // namespace
}  // namespace tw
