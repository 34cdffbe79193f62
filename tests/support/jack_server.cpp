#include "tests/support/jack_server.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace tw::test {

namespace {

// Safety bounds (never measured against): start-up and shutdown of jackd.
constexpr int kStartBoundMs = 15000;
constexpr int kStopBoundMs = 5000;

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

void Quiet(const char*) {}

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

}  // namespace

JackServer::JackServer() {
  static std::atomic<int> serial{0};
  name_ = "tw" + std::to_string(getpid()) + "_" + std::to_string(serial.fetch_add(1));
  const std::string jackd = FindJackd();
  if (jackd.empty()) {
    error_ = "jackd not found (scripts/setup installs jackd2)";
    return;
  }
  if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
    hadServer_ = true;
    savedServer_ = old;
  }
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);

  logPath_ = "/tmp/" + name_ + ".log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // -r before -d: no real-time scheduling; after it: the rate.
  std::vector<std::string> args = {jackd, "-n", name_, "-r", "-t", "10000", "-d", "dummy",
                                   "-r", std::to_string(kRate), "-p", std::to_string(kPeriod)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, jackd.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + jackd;
    return;
  }
  for (int waited = 0; waited < kStartBoundMs; waited += 10) {
    if (Answers(name_)) {
      running_ = true;
      return;
    }
    if (Exited(pid_)) {
      pid_ = -1;
      error_ = "jackd ended at start-up: " + Log();
      return;
    }
    SleepMs(10);
  }
  error_ = "jackd did not answer: " + Log();
  Stop();
}

JackServer::~JackServer() {
  Stop();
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
