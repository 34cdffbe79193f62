/*
 * Gives tests a throwaway program folder and config folder by swapping environment variables for
 * the life of an object. TempHome creates a unique folder under the system temp directory, saves
 * any previous TONWERK_HOME and points it there; its destructor restores the variable and deletes
 * the whole tree. TempConfig does the same for XDG_CONFIG_HOME with the home's "config" path, so
 * destroying it before its TempHome restores the variable before the folder it names is removed.
 * The helpers write, size and read test files by path.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace tw::test {

TempHome::TempHome() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
  // null-terminated buffer; a failure throws before any variable is touched.
  std::string pattern = (std::filesystem::temp_directory_path() / "tonwerk-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(name.data()) + "/";
  // An unset variable and an empty one differ: hadPrevious_ records which, so the destructor
  // unsets the variable rather than setting it to empty.
  if (const char* prev = std::getenv("TONWERK_HOME")) {
    previous_ = prev;
    hadPrevious_ = true;
  }
  setenv("TONWERK_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (hadPrevious_) {
    setenv("TONWERK_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("TONWERK_HOME");
  }
  std::error_code ec;
  // Restore write permission first, so a test that made a read-only folder
  // still cleans up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteSparseFile(const std::string& path, long long size, const std::string& head) {
  if (!WriteFile(path, head)) return false;
  std::error_code ec;
  // resize_file extends the file without writing the gap, and a size below head's length cuts the
  // head short.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), ec);
  return !ec;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempConfig::TempConfig(const TempHome& home) : path_(home.File("config")) {
  if (const char* prev = std::getenv("XDG_CONFIG_HOME")) {
    previous_ = prev;
    hadPrevious_ = true;
  }
  setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
}

TempConfig::~TempConfig() {
  if (hadPrevious_) {
    setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace tw::test
