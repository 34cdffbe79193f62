// Plexhost's state block with a VST's parameters and chunk: any bytes into
// SetData, with fake VST libraries of ten parameters (one with a 100-byte
// chunk, one whose chunk grows at every call) in the program folder's
// "plugin" folder. Each input goes in as it is, and again after a header
// that names the fake with the chunk, so that its bytes always reach the
// parameters and the chunk; what GetData then gives, SetData takes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/plexhost_fuzz.h"

namespace {

// The block both phases give.
std::vector<uint8_t> Stored(tw::TPlexhost& host) {
  void* block = nullptr;
  int32_t size = 0;
  host.GetData(&block, &size);
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  block = bytes.data();
  host.GetData(&block, &size);
  if (size != static_cast<int32_t>(bytes.size())) std::abort();  // the size given is the size written
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::TPlexhost& host = FuzzPlexhost({"FakeParams", "FakeGrowingChunk"});
  host.SetData(data, static_cast<int32_t>(size));
  Stored(host);

  std::vector<uint8_t> named(tw::kPlexHeaderSize, 0);
  named[0] = 1;
  named[1] = 1;
  named[2] = size > 0 ? data[0] : 0;  // any program byte
  std::memcpy(named.data() + tw::kPlexNameOffset, "FakeParams", 10);
  named.insert(named.end(), data, data + size);
  host.SetData(named.data(), static_cast<int32_t>(named.size()));

  std::vector<float> left(64, 0.25f), right(64, -0.25f);
  float* channels[] = {left.data(), right.data()};
  host.PostWave(channels, 44100, 2, 64);
  for (int32_t i = 0; i < host.ParamCount(); ++i) {
    const float v = host.GetParameter(i);
    if (!(v >= 0.0f && v <= 1.0f)) std::abort();  // restored parameters are held to 0 .. 1
  }
  const std::vector<uint8_t> stored = Stored(host);
  host.SetData(stored.data(), static_cast<int32_t>(stored.size()));
  if (host.Loaded() && Stored(host) != stored) std::abort();  // what it gave, it takes back

  // A second phase alone, with a buffer shorter than the block.
  std::vector<uint8_t> part(size % 512);
  void* block = part.data();
  int32_t length = static_cast<int32_t>(part.size());
  if (length > 0) host.GetData(&block, &length);
  return 0;
}
