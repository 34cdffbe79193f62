#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tw::test {

namespace {

// Safety bounds (never measured against): one turn of another test process
// (a waiter waits on while the turns change hands), start-up and shutdown of
// jackd.
constexpr int kLockBoundMs = 280000;
constexpr int kStartBoundMs = 15000;
constexpr int kStopBoundMs = 5000;
constexpr char kLockPath[] = "/tmp/tonwerk-jack-tests.lock";
constexpr char kWaitingPath[] = "/tmp/tonwerk-jack-tests.waiting";
constexpr char kSharedName[] = "tonwerk-tests";

std::string FindJackd() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  dirs += ":/usr/bin:/usr/local/bin";
  std::stringstream ss(dirs);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/jackd";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// JACK's messages, shown only with TW_JACK_DEBUG set.
void Quiet(const char* m) {
  if (std::getenv("TW_JACK_DEBUG")) std::fprintf(stderr, "jack: %s\n", m);
}

// True when a client can connect to the server of that name.
bool Answers(const std::string& name) {
  jack_status_t status{};
  jack_client_t* c =
      jack_client_open("twprobe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                       name.c_str());
  if (c == nullptr) return false;
  jack_client_close(c);
  return true;
}

bool Exited(pid_t pid) {
  int st = 0;
  return waitpid(pid, &st, WNOHANG) == pid;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The turns taken so far, counted in the lock file by each process that
// takes one; the count at this process's last turn (-1 before its first).
int64_t ReadTurns(int fd) {
  char text[32] = {};
  return pread(fd, text, sizeof text - 1, 0) > 0 ? std::atoll(text) : 0;
}
int64_t gLastTurn = -1;

// The turn at the lock file (lockFd), or false once no turn has changed hands
// for boundMs (a test process that keeps its turn). Processes that wait
// hold a shared lock on the waiting file meanwhile. A process whose test had
// the last turn lets them go first: it asks again once another process has
// taken a turn or nobody waits (each process looks every 10 ms, and the one
// that just let go would otherwise take the next turn too, test after test).
bool TakeTurn(int lockFd, int boundMs) {
  const int waitingFd = open(kWaitingPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  int64_t turns = ReadTurns(lockFd);
  int stalled = 0;  // ms since a turn last changed hands
  const auto pause = [&] {
    SleepMs(10);
    stalled += 10;
    const int64_t now = ReadTurns(lockFd);
    if (now != turns) stalled = 0;
    turns = now;
  };
  while (gLastTurn >= 0 && waitingFd >= 0 && stalled < boundMs) {
    if (flock(waitingFd, LOCK_EX | LOCK_NB) == 0) break;  // nobody waits
    if (turns != gLastTurn) break;                       // another had a turn since
    pause();
  }
  if (waitingFd >= 0) flock(waitingFd, LOCK_SH);  // waiting now (an exclusive lock above turns shared)
  bool locked = false;
  while (stalled < boundMs && !(locked = flock(lockFd, LOCK_EX | LOCK_NB) == 0)) pause();
  if (waitingFd >= 0) close(waitingFd);
  if (!locked) return false;
  gLastTurn = ReadTurns(lockFd) + 1;
  const std::string text = std::to_string(gLastTurn) + "\n";
  if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, text.data(), text.size(), 0) < 0) gLastTurn = -1;
  return true;
}

}  // namespace

JackServer::JackServer(JackServerPorts ports) : ports_(ports) {
  static std::atomic<int> serial{0};
  const std::string ownName = "tw" + std::to_string(getpid()) + "_" + std::to_string(serial.fetch_add(1));
  const std::string jackd = FindJackd();
  if (jackd.empty()) {
    error_ = "jackd not found (scripts/setup installs jackd2)";
    return;
  }
  // Under ctest the tests that start a server hold its resource lock, so that
  // no job waits here for a turn; one that ctest does not know for such a
  // test is stopped before it waits.
  if (const char* turn = std::getenv("TW_JACK_TURN"); turn != nullptr && std::strcmp(turn, "none") == 0) {
    error_ = "ctest does not give this test a JACK server's turn: name it in jack_tests in cmake/TonwerkHelpers.cmake";
    return;
  }
  lockFd_ = open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lockFd_ < 0 || !TakeTurn(lockFd_, kLockBoundMs)) {
    error_ = std::string("no turn at ") + kLockPath;
    return;
  }
  if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
    hadServer_ = true;
    savedServer_ = old;
  }
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);

  // The shared name first: JACK's registry has room for eight servers, and a
  // server that had to be killed keeps its place there until one of the same
  // name starts; killed servers of names of their own would fill it and no
  // server could start any more. When a server of the shared name still runs
  // (left by a test process that crashed), a name of its own.
  for (const std::string& name : {std::string(kSharedName), ownName}) {
    if (Launch(jackd, name)) return;
  }
}

bool JackServer::Launch(const std::string& jackd, const std::string& name) {
  if (!logPath_.empty()) unlink(logPath_.c_str());
  if (Answers(name)) {  // not ours
    error_ = "a server named " + name + " runs already";
    return false;
  }
  name_ = name;
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  logPath_ = "/tmp/" + name_ + ".log";
  // -r before -d: no real-time scheduling; after it: the rate. -S: each
  // cycle waits (up to -t ms) until every client has run it, so a client that
  // a loaded machine delays skips no cycle and what it sends is not lost.
  std::vector<std::string> args = {jackd, "-n", name_, "-r", "-S", "-t", "10000", "-d", "dummy",
                                   "-r", std::to_string(kRate), "-p", std::to_string(kPeriod)};
  if (ports_.capture != 2 || ports_.playback != 2) {
    for (const std::string& a : {std::string("-C"), std::to_string(ports_.capture), std::string("-P"),
                                 std::to_string(ports_.playback)}) {
      args.push_back(a);
    }
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test process, also when that one crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    execve(jackd.c_str(), argv.data(), environ);
    _exit(127);
  }
  if (log >= 0) close(log);
  if (null >= 0) close(null);
  if (pid_ < 0) {
    error_ = "cannot start " + jackd;
    return false;
  }
  for (int waited = 0; waited < kStartBoundMs; waited += 10) {
    if (Exited(pid_)) {
      pid_ = -1;
      error_ = "jackd ended at start-up: " + Log();
      return false;
    }
    if (Answers(name_)) {
      running_ = true;
      return true;
    }
    SleepMs(10);
  }
  error_ = "jackd did not answer: " + Log();
  Stop();
  return false;
}

JackServer::~JackServer() {
  Stop();
  if (lockFd_ >= 0) close(lockFd_);  // the next test process's turn
  if (hadServer_) {
    setenv("JACK_DEFAULT_SERVER", savedServer_.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
  if (!logPath_.empty()) unlink(logPath_.c_str());
}

void JackServer::Stop() {
  running_ = false;
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int waited = 0; waited < kStopBoundMs; waited += 10) {
    if (Exited(pid_)) {
      pid_ = -1;
      return;
    }
    SleepMs(10);
  }
  kill(pid_, SIGKILL);
  int st = 0;
  waitpid(pid_, &st, 0);
  pid_ = -1;
}

std::string JackServer::Log() const {
  std::ifstream in(logPath_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace tw::test
