// An effect with a variable-size state block, answering GetData in two steps:
// asked without a block it gives the size only, given a block it fills it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/audio/plugins/test_plugin.h"

namespace {
std::vector<uint8_t> gBlob = {'b', 'l', 'o', 'b'};
}

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_TEST_PLUGIN_CAPTION_ENTRIES("Blob")

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) {
  if (size < 0 || (block == nullptr && size != 0)) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  gBlob.assign(bytes, bytes + size);  // an empty block empties the state
}

TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  if (*block == nullptr || *size == 0) {
    *size = static_cast<int32_t>(gBlob.size());
    return;
  }
  int32_t n = std::min(*size, static_cast<int32_t>(gBlob.size()));
  std::memcpy(*block, gBlob.data(), static_cast<size_t>(n));
  *size = n;
}

TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstBlob|Test Blob"; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
