// A stand-in for the VST host plug-in: it keeps the header the host hands it
// through SetData and gives it back through GetData (two-step form). Named by
// a header, it answers the VST library's name, else its own, "Plexhost".
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/audio/plugins/test_plugin.h"

namespace {
constexpr int32_t kHeaderSize = 260;
uint8_t gHeader[kHeaderSize];
bool gHasHeader = false;
std::string gName = "Plexhost|Plexhost";
}  // namespace

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_TEST_PLUGIN_CAPTION_ENTRIES("Plexhost")

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) {
  if (block == nullptr || size <= 4) return;
  std::memset(gHeader, 0, sizeof gHeader);
  std::memcpy(gHeader, block, static_cast<size_t>(std::min(size, kHeaderSize)));
  gHasHeader = true;
  std::string vst(reinterpret_cast<const char*>(gHeader + 4),
                  strnlen(reinterpret_cast<const char*>(gHeader + 4), kHeaderSize - 4));
  gName = vst.substr(0, 8) + "|" + vst;
}

TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  if (!gHasHeader) {
    *block = nullptr;
    *size = 0;
    return;
  }
  if (*block == nullptr || *size == 0) {
    *size = kHeaderSize;
    return;
  }
  *size = std::min(*size, kHeaderSize);
  std::memcpy(*block, gHeader, static_cast<size_t>(*size));
}

TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return gName.c_str(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetIsSSynth() { return 0; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return gHeader[0] != 0; }  // the on switch
TW_PLUGIN_EXPORT void TW_STDCALL PostMIDIMessage(uint32_t) {}
TW_PLUGIN_EXPORT void TW_STDCALL SetCBPostMIDIMessage(void*) {}
TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
