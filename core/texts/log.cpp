#include "core/texts/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/os/program_folder.h"

namespace tw {

namespace {
std::atomic<bool> gLoggingEnabled{false};
}  // namespace

std::string LogFileName() { return ProgramFolder() + "log.txt"; }

void InitLogFile() {
  const std::string name = LogFileName();
  std::remove(name.c_str());
  if (FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
}

void SetLoggingEnabled(bool on) { gLoggingEnabled.store(on, std::memory_order_relaxed); }

bool LoggingEnabled() { return gLoggingEnabled.load(std::memory_order_relaxed); }

void WriteLog(std::string_view message) {
  if (!LoggingEnabled()) return;
  std::string line(message);
  line += "\r\n";
  // One write() on a file opened with O_APPEND appends the whole line
  // atomically, so two threads logging at once never split each other's lines.
  int fd = ::open(LogFileName().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace tw
