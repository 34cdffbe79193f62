/*
 * Decides which process of a program folder is the first instance and lets later ones signal it.
 * The constructor tries a non-blocking exclusive flock on the folder's lock file and names a
 * per-user abstract socket after a hash of the folder's resolved path. Listen binds that socket
 * and starts a thread in Answer, which runs the callback for each exact request line; the
 * destructor stops that thread through an eventfd. AskToActivate sends the request and waits for
 * the fixed reply within a deadline.
 */
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/os/program_folder.h"

namespace tw {

namespace {

constexpr char kLockFileName[] = "TWX";
constexpr char kActivateRequest[] = "ACTIVATE\n";
constexpr char kActivateAnswer[] = "OK\n";
// How long the first instance waits for a request that a connection began.
constexpr int kRequestBoundMs = 1000;

// realpath resolves "..", extra slashes and symbolic links, so different spellings of one folder
// hash alike. When it fails, the text as given is hashed instead.
std::string CanonicalFolder(const std::string& folder) {
  const std::string given = folder.empty() ? std::string(".") : folder;
  if (char* real = realpath(given.c_str(), nullptr)) {
    std::string path(real);
    free(real);
    return path;
  }
  return given;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The abstract socket address of a name (its first byte 0).
socklen_t AbstractAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  // sun_path[0] stays 0 from the memset, which makes the address abstract. The length counts that
  // byte plus the name, with no terminator: a 30-byte name gives offsetof(sockaddr_un, sun_path) +
  // 31.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until fd is ready for events or the deadline passes.
bool WaitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    // The time left is recomputed after each interrupted poll, so retries never run past the
    // deadline.
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const char* text, int64_t deadline) {
  size_t left = std::strlen(text);
  while (left > 0) {
    if (!WaitReady(fd, POLLOUT, deadline)) return false;
    const ssize_t n = send(fd, text, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the expected line arrived, the peer closed or the deadline.
bool ReadExpected(int fd, const char* expected, int64_t deadline) {
  std::string got;
  const size_t want = std::strlen(expected);
  while (got.size() < want) {
    if (!WaitReady(fd, POLLIN, deadline)) return false;
    char buf[32];
    // Reads no further than the expected length, and the final comparison then needs every byte to
    // match.
    const ssize_t n = recv(fd, buf, std::min(sizeof buf, want - got.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return got == expected;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder) {
  const std::string canonical = CanonicalFolder(folder);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(canonical)));
  // The user id in the name keeps two users' instances of the same folder apart.
  socketName_ = "tonwerk-" + std::to_string(getuid()) + "-" + hash;

  const std::string lockPath = JoinPath(folder.empty() ? std::string(".") : folder, kLockFileName);
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;  // no lock file: unguarded
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  // Keeping fd open in lockFd_ holds the lock until the destructor closes it or the process ends.
  if (r == 0) {
    role_ = InstanceRole::First;
    lockFd_ = fd;
    return;
  }
  // EWOULDBLOCK means another open file description holds the lock. Any other error leaves the
  // program unguarded.
  role_ = errno == EWOULDBLOCK ? InstanceRole::Second : InstanceRole::Unguarded;
  close(fd);
}

SingleInstance::~SingleInstance() {
  if (answering_.joinable()) {
    // Writing to the eventfd wakes Answer's poll, which then returns. The join must come after
    // this wake, or it would wait on a poll that never ends.
    const uint64_t one = 1;
    ssize_t n;
    do {
      n = write(wakeFd_, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    answering_.join();
  }
  if (listenFd_ >= 0) close(listenFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  if (lockFd_ >= 0) close(lockFd_);
}

bool SingleInstance::Listen(std::function<void()> onActivate) {
  if (role_ != InstanceRole::First || listenFd_ >= 0) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(socketName_, addr);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return false;
  }
  const int wake = eventfd(0, EFD_CLOEXEC);
  if (wake < 0) {
    close(fd);
    return false;
  }
  listenFd_ = fd;
  wakeFd_ = wake;
  onActivate_ = std::move(onActivate);
  // The thread starts last, after every member it reads is set. Any earlier failure leaves
  // listenFd_ at -1, so Listen may be tried again.
  answering_ = std::thread([this] { Answer(); });
  return true;
}

void SingleInstance::Answer() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // One deadline covers reading the request and sending the reply, so a client that stalls
    // cannot hold the answering thread much beyond a second of reading and writing.
    const int64_t deadline = NowMs() + kRequestBoundMs;
    if (ReadExpected(client, kActivateRequest, deadline)) {
      if (onActivate_) onActivate_();
      WriteAll(client, kActivateAnswer, deadline);
    }
    close(client);
  }
}

bool SingleInstance::AskToActivate(int boundMs) const {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  const socklen_t len = AbstractAddress(socketName_, addr);
  bool answered = false;
  // With nobody bound to the name, connect fails at once and false comes back without waiting.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
    const int64_t deadline = NowMs() + boundMs;
    answered = WriteAll(fd, kActivateRequest, deadline) && ReadExpected(fd, kActivateAnswer, deadline);
  }
  close(fd);
  return answered;
}

}  // namespace tw
