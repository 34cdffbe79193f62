// An effect that exports PostWaveData alone, as some libraries do: on the
// interleaved frames it is handed it adds (c + 1) / 16 to channel c, so a
// test sees which channels reached it and in which order. Every call's
// channel count and length are logged ("Weave 6 8192").
#include <string>

#include "tests/audio/plugins/test_plugin.h"

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_TEST_PLUGIN_CAPTION_ENTRIES("Weave")

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void*, int32_t) {}
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  *block = nullptr;
  *size = 0;
}

TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstWeave|Test Weave"; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float* data, int32_t, int32_t channelCount, int32_t frames) {
  twtest::LogCall("Weave " + std::to_string(channelCount) + " " + std::to_string(frames));
  for (int32_t i = 0; i < frames; ++i)
    for (int32_t c = 0; c < channelCount; ++c) data[i * channelCount + c] += static_cast<float>(c + 1) / 16.0f;
  return 0;
}
