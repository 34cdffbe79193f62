// A gain effect with a fixed-size state block: GetData hands out its own live
// block, SetData takes only a block of exactly that size.
#include <cstring>

#include "tests/audio/plugins/test_plugin.h"

namespace {

// The plug-in's whole state. Its bytes are what the host stores and hands back, so field order and
// padding make up the stored layout.
struct GainState {
  float gain = 1.0f;
  int32_t tag = 0;
  uint8_t power = 1;
  uint8_t reserved[3] = {};
};
// SetData accepts only blocks of exactly this size, so changing the layout would make it ignore
// blocks stored before.
static_assert(sizeof(GainState) == 12);

GainState gState;

}  // namespace

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_TEST_PLUGIN_CAPTION_ENTRIES("Gain")

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) {
  // A null block or any size other than 12 leaves the state as it was.
  if (block != nullptr && size == static_cast<int32_t>(sizeof gState)) {
    std::memcpy(&gState, block, sizeof gState);
  }
}

// Hands out the address of the live state rather than a copy, so the caller must not free it.
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  *block = &gState;
  *size = sizeof gState;
}

TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstGain|Test Gain"; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return gState.power != 0; }

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t, int32_t channelCount,
                                             int32_t frames) {
  // When powered off, samples pass through unchanged.
  if (gState.power == 0) return 0;
  for (int32_t c = 0; c < channelCount; ++c) {
    for (int32_t i = 0; i < frames; ++i) channels[c][i] *= gState.gain;
  }
  return 0;
}

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float* data, int32_t sampleRate,
                                                 int32_t channelCount, int32_t frames) {
  // Only mono and stereo are processed; other counts are left untouched.
  if (channelCount != 1 && channelCount != 2) return 0;
  float* all[1] = {data};
  // Gain scales every sample alike, so the interleaved buffer is passed as one channel of frames ×
  // channelCount samples: stereo with 512 frames gives 1024 samples.
  return PostWave(all, sampleRate, 1, frames * channelCount);
}
