#pragma once
// Plexhost for its fuzz targets: one instance, in a program folder of its own
// (the scratch folder) whose "plugin" folder holds the named fake VST
// libraries, so that a block naming one of them loads it. The fuzz target
// holds each fake open for the whole run: the host's every load and unload
// then only counts the library's references, instead of mapping and
// unmapping it (and its sanitizer set-up) for every input. A fake keeps its
// state in the instance that its main makes, so a load is the same either way.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "fuzz/sample_file_temp.h"
#include "plugins/vsthost/plexhost.h"

inline tw::TPlexhost& FuzzPlexhost(std::initializer_list<const char*> fakes) {
  static const bool ready = [&] {
    const std::string home = FuzzScratchFolder();
    setenv("TONWERK_HOME", home.c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(home + "plugin", ec);
    for (const char* fake : fakes) {
      const std::string path = home + "plugin/" + fake + ".so";
      std::filesystem::copy_file(std::string(TW_FAKE_VST_DIR) + fake + ".so", path,
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) std::abort();  // held for the run
    }
    return true;
  }();
  (void)ready;
  static tw::TPlexhost host;
  return host;
}
