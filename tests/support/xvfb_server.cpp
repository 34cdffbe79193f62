/*
 * Starts a private Xvfb for a test and runs child processes against it. The XvfbServer constructor
 * walks display numbers from a per-process start, skipping any whose lock file or socket exists,
 * and Launch forks Xvfb with -displayfd and waits for its ready line. Stop, run by the destructor,
 * ends it with SIGTERM and then SIGKILL. RunChild forks a program with an edited copy of this
 * environment, collects its output through one pipe under a time bound and reaps it;
 * X11ChildEnvironment builds the edits that point such a child at the server.
 */
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "tests/support/build_paths.h"

extern char** environ;

namespace tw::test {

namespace {

constexpr int kFirstDisplay = 40;
constexpr int kLastDisplay = 400;
constexpr int kStartBoundMs = 15000;
constexpr int kStopBoundMs = 5000;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A display number that no server holds: neither its lock file nor its socket.
bool Free(int number) {
  const std::string n = std::to_string(number);
  return !Exists("/tmp/.X" + n + "-lock") && !Exists("/tmp/.X11-unix/X" + n);
}

std::string FindXvfb() {
  for (const char* path : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// Waits for a child to end for at most boundMs; true when it ended.
bool Reap(pid_t pid, int boundMs, int* status) {
  // Polls with WNOHANG every 5 ms; a waitpid error, such as a child already reaped, counts as
  // ended.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    const pid_t got = waitpid(pid, status, WNOHANG);
    if (got == pid || got < 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

XvfbServer::XvfbServer() {
  if (FindXvfb().empty()) {
    error_ = "Xvfb is not installed (scripts/setup installs xvfb)";
    return;
  }
  // Test processes side by side each take a number of their own; a number
  // taken in the meantime makes the server end at once, and the next is tried.
  const int start = kFirstDisplay + static_cast<int>(getpid() % 200);
  for (int i = 0; i <= kLastDisplay - kFirstDisplay; ++i) {
    const int number = kFirstDisplay + (start - kFirstDisplay + i) % (kLastDisplay - kFirstDisplay + 1);
    if (Free(number) && Launch(number)) return;
  }
  if (error_.empty()) error_ = "no free display number";
}

bool XvfbServer::Launch(int number) {
  int ready[2];
  // O_CLOEXEC keeps both ends out of any other child; the forked child clears the flag on the
  // write end alone, so Xvfb inherits just that one.
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error_ = "pipe";
    return false;
  }
  const std::string xvfb = FindXvfb();
  const std::string display = ":" + std::to_string(number);
  const std::string fd = std::to_string(ready[1]);
  std::vector<std::string> args = {xvfb,     display,      "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-displayfd", fd};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // If this process dies the server gets SIGTERM; the getppid check covers a parent that died
    // before prctl took effect.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The server writes its display number here once it takes connections.
    const int keep = fcntl(ready[1], F_GETFD);
    fcntl(ready[1], F_SETFD, keep & ~FD_CLOEXEC);
    execve(xvfb.c_str(), argv.data(), environ);
    _exit(127);
  }
  // The parent drops its copy of the write end so read returns 0 as soon as the server exits,
  // instead of blocking until the bound.
  close(ready[1]);
  if (null >= 0) close(null);
  if (pid < 0) {
    close(ready[0]);
    error_ = "cannot start " + xvfb;
    return false;
  }
  std::string said;
  pollfd p{ready[0], POLLIN, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartBoundMs);
  while (said.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[32];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended (the number was taken)
    said.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (said.find('\n') == std::string::npos) {
    // A server that never became ready is killed and reaped so no zombie is left; the constructor
    // then tries the next number.
    kill(pid, SIGKILL);
    int status = 0;
    Reap(pid, kStopBoundMs, &status);
    error_ = "Xvfb " + display + " did not come up";
    return false;
  }
  pid_ = pid;
  display_ = display;
  return true;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
  // pid_ becomes -1 at the end, so a second call does nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!Reap(pid_, kStopBoundMs, &status)) {
    kill(pid_, SIGKILL);
    Reap(pid_, kStopBoundMs, &status);
  }
  pid_ = -1;
}

ChildResult RunChild(const std::string& executable, const std::vector<std::string>& args,
                     const std::vector<EnvChange>& env, int boundMs) {
  ChildResult result;
  // Copies this environment into a sorted map, dropping entries without '=' and keeping the last
  // value of a repeated name; env is then applied in order, so for a name given twice the last
  // change wins.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : vars) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {executable};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Standard output and error share one pipe, so their text interleaves in write order; standard
    // input stays inherited.
    dup2(out[1], 1);
    dup2(out[1], 2);
    execve(executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once the child and anything that inherited
  // the pipe have closed it.
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    result.output = "cannot start " + executable;
    return result;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  pollfd p{out[0], POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // When the bound runs out a note is appended and the child killed; the loop ends without
    // draining the pipe.
    if (left <= 0) {
      result.output += "\n(killed after " + std::to_string(boundMs) + " ms)\n";
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  Reap(pid, kStopBoundMs, &status);
  // A normal exit gives its status, including 127 from a failed execve; death by a signal gives
  // -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tw::test

namespace tw::test {

std::vector<EnvChange> X11ChildEnvironment(const XvfbServer& server, bool checkLeaks) {
  std::vector<EnvChange> env = {{"DISPLAY", server.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // Existing LSAN_OPTIONS are kept and joined with ':', so "verbosity=1" becomes
  // "verbosity=1:suppressions=...x11_leaks.supp"; unset or empty gives the suppressions alone.
  env.emplace_back("LSAN_OPTIONS", std::string(lsan != nullptr && *lsan != '\0' ? std::string(lsan) + ":" : "") +
                                       "suppressions=" + SourceDir() + "tests/support/x11_leaks.supp");
  // detect_leaks=0 is appended to ASAN_OPTIONS the same way, turning the leak check off for this
  // child only.
  if (!checkLeaks) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.emplace_back("ASAN_OPTIONS",
                     std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "detect_leaks=0");
  }
  return env;
}

}  // namespace tw::test
