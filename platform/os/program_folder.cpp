/*
 * Finds the program's folders from $TONWERK_HOME or the running executable, and splits and joins
 * paths on "/".
 */
#include "platform/os/program_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/os/ascii_case.h"

namespace tw {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ExecutableFolder() {
  // Computed once per process; when /proc/self/exe cannot be read, the result is "./".
  static const std::string folder = [] {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string("./");
    return WithSlash(ExtractFilePath(std::string(buf.data(), static_cast<size_t>(n))));
  }();
  return folder;
}

std::string ProgramFolder() {
  const char* home = std::getenv("TONWERK_HOME");
  if (home != nullptr && home[0] != '\0') return WithSlash(home);
  return ExecutableFolder();
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  std::string rel = relative;
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (folder.empty()) return rel;
  // An absolute relative part replaces the folder: JoinPath("a", "\\x") gives "/x", because
  // backslashes are turned into slashes first.
  if (!rel.empty() && rel.front() == '/') return rel;
  return WithSlash(folder) + rel;
}

std::string ExtractFilePath(const std::string& path) {
  size_t pos = path.find_last_of('/');
  // The folder keeps its slash: in "a/b/c.txt" the last "/" is at index 3, giving "a/b/".
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  size_t pos = name.find_last_of('.');
  // Only the name is searched, so "a.b/c" has no extension; ".mid" gives ".mid" here, unlike
  // UpperFileExtension.
  return pos == std::string::npos ? std::string() : name.substr(pos);
}

std::string UpperFileExtension(const std::string& path) {
  return UpperAscii(std::filesystem::path(path).extension().string());
}

}  // namespace tw
