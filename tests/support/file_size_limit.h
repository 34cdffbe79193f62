#pragma once
// A failing write that binds root too: while a FileSizeLimit lives, no file
// of the process may grow past the limit (setrlimit(RLIMIT_FSIZE)); a write
// beyond it fails with EFBIG ("File too large") instead of raising SIGXFSZ.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace tw::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction oldAction_ {};
};

}  // namespace tw::test
