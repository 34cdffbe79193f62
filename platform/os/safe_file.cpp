#include "platform/os/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/program_folder.h"

namespace tw {

namespace {

thread_local const SafeFileFault* tFault = nullptr;

// Runs a step of the save unless a test fails it: then errno is its error
// and the result -1, as from the system call.
template <class Call>
auto Step(SafeFileStep step, Call call) -> decltype(call()) {
  if (const int error = SafeFileFault::At(step)) {
    errno = error;
    return -1;
  }
  return call();
}

// At most this many links are followed (the system's own limit for paths).
constexpr int kMaxLinks = 40;

// Follows path while it is a symbolic link; a relative link is taken from
// the folder of the link. A link to nowhere leads to the file it names, which
// the save then creates. False with errno (ELOOP) on a loop.
bool FollowLinks(std::string path, std::string& out) {
  for (int i = 0; i <= kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = path;
      return true;
    }
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return false;
    std::string link(buf.data(), static_cast<size_t>(n));
    path = (!link.empty() && link[0] == '/') ? link : ExtractFilePath(path) + link;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

SafeFileWriter::~SafeFileWriter() { Abandon(); }

bool SafeFileWriter::Fail(const std::string& why) {
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

bool SafeFileWriter::FailErrno() { return Fail(std::strerror(errno)); }

bool SafeFileWriter::Open(const std::string& target) {
  Abandon();
  failed_ = false;
  error_.clear();
  if (!FollowLinks(target, final_)) return FailErrno();

  // The file that is there decides the mode and owner of the new one, or
  // refuses the save.
  struct stat old {};
  const bool exists = ::stat(final_.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return FailErrno();
  if (exists) {
    if (!S_ISREG(old.st_mode)) return Fail("not a regular file");
    if ((old.st_mode & 0222) == 0) return Fail("the file is read-only");
    if (::faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0) return FailErrno();
  }

  std::string pattern = ExtractFilePath(final_) + "." + ExtractFileName(final_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = Step(SafeFileStep::kCreate, [&] { return mkstemp(name.data()); });
  if (fd_ < 0) return FailErrno();
  temp_ = name.data();
  if (exists) {
    // The owner first: a change of owner may clear the set-id bits.
    // Not permitted (another user's file): the group alone, if that is;
    // else the new file is this user's.
    const bool owned = ::fchown(fd_, old.st_uid, old.st_gid) == 0 ||
                       ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0;
    (void)owned;
    if (::fchmod(fd_, old.st_mode & 07777) != 0) return FailErrno();
  } else {
    // mkstemp creates 0600; a new document gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) return FailErrno();
  }
  return true;
}

bool SafeFileWriter::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return Fail(error_.empty() ? "the file is not open" : error_);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = Step(SafeFileStep::kWrite, [&] { return ::write(fd_, p, size); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno();
    if (n == 0) return Fail(std::strerror(ENOSPC));
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SafeFileWriter::Commit() {
  if (fd_ < 0) {
    Abandon();
    return Fail(error_.empty() ? "the file is not open" : error_);
  }
  bool ok = !failed_;
  if (ok && Step(SafeFileStep::kSync, [&] { return ::fsync(fd_); }) != 0) ok = FailErrno();
  if (::close(fd_) != 0 && ok) ok = FailErrno();
  fd_ = -1;
  if (ok && Step(SafeFileStep::kRename, [&] { return std::rename(temp_.c_str(), final_.c_str()); }) != 0) {
    ok = FailErrno();
  }
  if (!ok) std::remove(temp_.c_str());
  temp_.clear();
  return ok;
}

void SafeFileWriter::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    temp_.clear();
  }
}

SafeFileFault::SafeFileFault(SafeFileStep step, int error) : step_(step), error_(error), previous_(tFault) {
  tFault = this;
}

SafeFileFault::SafeFileFault(SafeFileStep step, int error, int skip, int count)
    : step_(step), error_(error), skip_(skip), count_(count), previous_(tFault) {
  tFault = this;
}

SafeFileFault::~SafeFileFault() { tFault = previous_; }

int SafeFileFault::At(SafeFileStep step) {
  for (const SafeFileFault* f = tFault; f != nullptr; f = f->previous_) {
    if (f->step_ != step) continue;
    const int call = f->calls_++;
    if (call < f->skip_) return 0;
    return f->count_ < 0 || call - f->skip_ < f->count_ ? f->error_ : 0;
  }
  return 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return Step(SafeFileStep::kRename, [&] { return std::rename(from.c_str(), to.c_str()); }) == 0;
}

bool SaveFileAtomic(const std::string& path, std::span<const uint8_t> bytes, std::string* why) {
  SafeFileWriter w;
  const bool ok = w.Open(path) && w.Write(bytes) && w.Commit();
  if (!ok && why != nullptr) *why = w.Error();
  return ok;
}

}  // namespace tw
