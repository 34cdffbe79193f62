#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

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

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  // The temporary name keeps the target's extension, so a clean-up that
  // deletes the target's kind of file also takes one a crash left behind.
  fs::path target(to);
  std::string temp = (target.parent_path() / ("~" + target.filename().string())).string();
  std::error_code ec;
  // Whatever a crash or anyone else left under the temporary name goes first
  // (a link goes, its target stays) and the copy is made as a new file, so it
  // is never written through a link into another folder.
  fs::remove(temp, ec);
  if (!fs::copy_file(from, temp, fs::copy_options::none, ec) || ec) {
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  return true;
}

bool DeleteFilePath(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

}  // namespace tw
