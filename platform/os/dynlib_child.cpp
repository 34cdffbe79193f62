#include "platform/os/dynlib_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there without blocking; false at end of file.
bool Drain(int fd, std::string& answer) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      size_t room = kChildAnswerLimit - std::min(answer.size(), kChildAnswerLimit);
      answer.append(buf, std::min(static_cast<size_t>(n), room));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return true;  // EAGAIN: nothing more for now
  }
}

// A pipe whose ends lie above the standard descriptors and the answer
// descriptor, so the dup2 in the child always makes a fresh inheritable copy.
bool HighPipe(int fds[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fds[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, kChildAnswerFd + 1);
    close(raw[i]);
  }
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    return false;
  }
  return true;
}

}  // namespace

ChildResult RunBoundedChild(const std::string& program, const std::vector<std::string>& args,
                            int timeoutMs) {
  ChildResult result;
  int fds[2];
  if (!HighPipe(fds)) {
    result.code = errno;
    return result;
  }
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kChildAnswerFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    result.code = rc;
    return result;
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool open = true;
  bool timedOut = false;
  for (;;) {
    // Look without reaping: while the child is not reaped its process id
    // (and so its group's) cannot be taken by another process.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      if (open) Drain(fds[0], result.answer);
      break;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 20)));
      if (p.revents != 0) open = Drain(fds[0], result.answer);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The child (when it hangs) and whatever a library left running in its
  // group end here.
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  if (timedOut) {
    result.end = ChildResult::End::TimedOut;
    result.code = timeoutMs;
  } else if (WIFSIGNALED(status)) {
    result.end = ChildResult::End::Signaled;
    result.code = WTERMSIG(status);
  } else {
    result.end = ChildResult::End::Exited;
    result.code = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace tw
