// Plexhost's SetData takes its block from a song: any bytes at any size, with
// a real VST library (the tests' fake effect) in the program folder's "plugin"
// folder, so that a block naming it loads, runs a block with MIDI, and hands
// its header back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/plexhost_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::TPlexhost& host = FuzzPlexhost({"FakeEffect"});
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
