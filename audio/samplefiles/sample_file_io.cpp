/*
 * Wraps one POSIX descriptor per SampleFile and moves bytes at explicit offsets with pread and
 * pwrite, so no call moves or depends on the descriptor's file position. Each handle owns its
 * descriptor: a move hands it over and leaves the source at -1, and every open, create or adopt
 * closes the previous one first. Reads and writes loop over short transfers and retry on EINTR.
 */
#include "audio/samplefiles/sample_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/safe_file.h"

namespace tw {

SampleFile& SampleFile::operator=(SampleFile&& other) noexcept {
  // A self-move changes nothing; otherwise the old descriptor is closed before the new one is
  // taken over.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool SampleFile::OpenRead(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat st;
  // Opening a directory read-only succeeds, so fstat rejects it here.
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

bool SampleFile::Create(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  // Under O_NOFOLLOW a symbolic link at the name fails with ELOOP; any other result returns at
  // once.
  if (fd_ >= 0 || errno != ELOOP) return fd_ >= 0;
  // The name is a symbolic link. A link found in a project's folder may lead
  // anywhere, so it is never written through: it goes, and a file of its own
  // takes the name (the link's target stays as it was).
  if (::unlink(path.c_str()) != 0) return false;
  // O_EXCL makes the open fail when something reappeared at the name after the unlink, instead of
  // opening it.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  return fd_ >= 0;
}

void SampleFile::Adopt(int fd) {
  Close();
  fd_ = fd;
}

bool SampleFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

int64_t SampleFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool SampleFile::ModifiedTime(uint32_t& seconds) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  // Seconds are truncated to 32 bits.
  seconds = static_cast<uint32_t>(st.st_mtim.tv_sec);
  return true;
}

int64_t SampleFile::ReadAt(int64_t offset, void* data, size_t size) const {
  if (fd_ < 0 || offset < 0) return -1;
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = -1;
    if (const int error = SafeFileFault::At(SafeFileStep::kRead)) {
      errno = error;  // a test's failing disk
    } else {
      n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    }
    if (n < 0 && errno == EINTR) continue;
    // After some bytes an error returns those bytes; only an error before any byte gives -1.
    if (n < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    // A read of 0 is the end of the file.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SampleFile::WriteAt(int64_t offset, const void* data, size_t size) const {
  // Unlike ReadAt, failures report 0 bytes, not -1.
  if (fd_ < 0 || offset < 0) return 0;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // An error or a write of 0 ends the loop with the bytes done so far.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileModifiedTime(const std::string& path, uint32_t& seconds) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  seconds = static_cast<uint32_t>(st.st_mtim.tv_sec);
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace tw
