// A soft synth (one signal on all its channels) that adds a constant while a
// note is held: the value is its state block, one float (SetData of 4
// bytes). Built a second time as "Thrower", whose PostWave throws once a note
// is held, so that a test sees a plug-in that fails inside the mix pass.
#include <cstring>
#include <stdexcept>

#include "tests/audio/plugins/test_plugin.h"

namespace {

float gValue = 0.0f;
int gHeld = 0;

}  // namespace

TW_TEST_PLUGIN_WINDOW_ENTRIES()
#ifdef TW_DC_THROW
TW_TEST_PLUGIN_CAPTION_ENTRIES("Thrower")
TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstThrow|Test Thrower"; }
#else
TW_TEST_PLUGIN_CAPTION_ENTRIES("Dc")
TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstDc|Test Dc"; }
#endif

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) {
  if (block != nullptr && size == static_cast<int32_t>(sizeof gValue)) std::memcpy(&gValue, block, sizeof gValue);
}
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  *block = &gValue;
  *size = sizeof gValue;
}
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetIsSSynth() { return 1; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }
TW_PLUGIN_EXPORT void TW_STDCALL SetCBPostMIDIMessage(void*) {}

TW_PLUGIN_EXPORT void TW_STDCALL PostMIDIMessage(uint32_t msg) {
  const uint32_t status = msg & 0xF0;
  const uint32_t velocity = (msg >> 16) & 0x7F;
  if (status == 0x90 && velocity > 0) {
    ++gHeld;
  } else if ((status == 0x80 || status == 0x90) && gHeld > 0) {
    --gHeld;
  }
}

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t, int32_t channelCount, int32_t frames) {
  if (gHeld == 0) return 0;
#ifdef TW_DC_THROW
  throw std::runtime_error("no sound today");
#endif
  for (int32_t c = 0; c < channelCount; ++c)
    for (int32_t i = 0; i < frames; ++i) channels[c][i] += gValue;
  return 0;
}

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
