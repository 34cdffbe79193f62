#include "platform/os/dynlib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tw {

namespace fs = std::filesystem;

void* OpenLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "cannot be loaded";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

void CloseLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

namespace {

// Copies the bytes and the mode of the open file in to the new file at temp;
// false with errno set when a step failed (a short copy leaves the reason of
// the write or read that failed, "File too large" or "No space left on
// device" for a full disk).
bool CopyOpenFile(int in, const struct stat& st, const std::string& temp) {
  // A new file: never written through a link or into a file already there.
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return false;
  bool ok = ::fchmod(out, st.st_mode & 07777) == 0;
  std::vector<char> block(256 * 1024);
  while (ok) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t n = ::write(out, block.data() + done, static_cast<size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      done += n > 0 ? n : 0;
    }
  }
  const int error = errno;
  if (::close(out) != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* why) {
  // The temporary name keeps the target's extension, so a clean-up that
  // deletes the target's kind of file also takes one a crash left behind.
  fs::path target(to);
  std::string temp = (target.parent_path() / ("~" + target.filename().string())).string();
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  };
  // Whatever a crash or anyone else left under the temporary name goes first
  // (a link goes, its target stays) and the copy is made as a new file, so it
  // is never written through a link into another folder.
  std::error_code ec;
  fs::remove(temp, ec);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(std::strerror(errno));
  struct stat st {};
  bool copied = false;
  std::string reason = "not a regular file";
  if (::fstat(in, &st) != 0) {
    reason = std::strerror(errno);
  } else if (S_ISREG(st.st_mode)) {
    errno = 0;
    copied = CopyOpenFile(in, st, temp);
    if (!copied) reason = errno != 0 ? std::strerror(errno) : "the copy was not made";
  }
  ::close(in);
  if (!copied) return fail(reason);
  if (std::rename(temp.c_str(), to.c_str()) != 0) return fail(std::strerror(errno));
  return true;
}

bool DeleteFilePath(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

}  // namespace tw
