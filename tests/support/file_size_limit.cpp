/*
 * Lowers the process's soft file-size limit for the object's lifetime and ignores SIGXFSZ
 * meanwhile, so an over-long write fails instead of killing the process; the destructor restores
 * the limit, then the signal action.
 */
#include "tests/support/file_size_limit.h"

#include <stdexcept>

namespace tw::test {

FileSizeLimit::FileSizeLimit(size_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &oldAction_) != 0) throw std::runtime_error("sigaction failed");
  if (getrlimit(RLIMIT_FSIZE, &old_) != 0) throw std::runtime_error("getrlimit failed");
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &old_);
  sigaction(SIGXFSZ, &oldAction_, nullptr);
}

}  // namespace tw::test
