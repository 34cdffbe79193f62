#pragma once
// A scratch file for the sample-file fuzz targets: the readers take file
// names, so each input is written to one file in a private folder (in memory
// under /dev/shm where there is one).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The folder is removed when the process ends.
struct FuzzScratch {
  FuzzScratch() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/tw-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern + "/";
  }
  ~FuzzScratch() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
};

inline std::string FuzzScratchFolder() {
  static const FuzzScratch scratch;
  return scratch.folder.empty() ? std::string("./") : scratch.folder;
}

inline std::string FuzzScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchFolder() + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
