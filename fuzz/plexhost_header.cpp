// Plexhost's SetData takes its block from a song: any bytes at any size, with
// a real VST library (the tests' fake effect) in the program folder's "plugin"
// folder, so that a block naming it loads, runs a block with MIDI, and hands
// its header back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "plugins/vsthost/plexhost.h"

namespace {

tw::TPlexhost& Host() {
  static const bool ready = [] {
    const std::string home = FuzzScratchFolder();
    setenv("TONWERK_HOME", home.c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(home + "plugin", ec);
    std::filesystem::copy_file(TW_FAKE_VST_DIR "FakeEffect.so", home + "plugin/FakeEffect.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    return true;
  }();
  (void)ready;
  static tw::TPlexhost host;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::TPlexhost& host = Host();
  host.SetData(data, static_cast<int32_t>(size));
  host.PostMIDIMessage(0x90 | 60 << 8 | 100 << 16);
  std::vector<float> left(64, 0.25f), right(64, -0.25f);
  float* channels[] = {left.data(), right.data()};
  host.PostWave(channels, 44100, 2, 64);

  void* block = nullptr;
  int32_t length = 0;
  host.GetData(&block, &length);
  if (length > 0) {
    std::vector<uint8_t> copy(static_cast<size_t>(length));
    block = copy.data();
    host.GetData(&block, &length);
    host.SetData(copy.data(), length);  // what it gave, it takes back
  }
  return 0;
}
