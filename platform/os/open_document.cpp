/*
 * Starts the desktop's opener on an existing file or a web address and watches it briefly, so an
 * opener that fails at once is reported. One still running after that is handed to a detached
 * thread that reaps it.
 */
#include "platform/os/open_document.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace tw {

namespace {

// How long the opener is watched for an early failure.
constexpr auto kOpenerWatch = std::chrono::milliseconds(2000);

}  // namespace

bool IsWebAddress(const std::string& text) { return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0; }

bool OpenDocument(const std::string& pathOrAddress) {
  if (pathOrAddress.empty()) return false;
  if (!IsWebAddress(pathOrAddress)) {
    std::error_code ec;
    // A folder, a missing path or a path that cannot be checked gives false before anything is
    // started.
    if (!std::filesystem::is_regular_file(pathOrAddress, ec)) return false;
  }
  std::string program = "xdg-open";
  std::string argument = pathOrAddress;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  const auto until = std::chrono::steady_clock::now() + kOpenerWatch;
  // Polls every 5 ms for up to two seconds; only a normal exit with status 0 in that time counts
  // as success.
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still running: started; reaped when it ends.
  std::thread([pid] {
    int status = 0;
    // Blocks until the opener ends so its process does not linger unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace tw
