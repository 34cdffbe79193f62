// A soft synth: every held note sounds a sine of its pitch (A4 = 440 Hz) with
// an amplitude of velocity / 127 / 4, added into every channel. Note-on with
// velocity 0 or note-off ends the note at once. Its program is a state block
// of any size, kept as given (SetData) and answered in two steps (GetData
// asked without a block gives the size, given a block fills it).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/audio/plugins/test_plugin.h"

namespace {

struct Voice {
  bool on = false;
  double phase = 0;
  double amplitude = 0;
};
Voice gVoices[128];
std::vector<uint8_t> gProgram;

}  // namespace

TW_TEST_PLUGIN_WINDOW_ENTRIES()
TW_TEST_PLUGIN_CAPTION_ENTRIES("Synth")

TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) {
  if (size < 0 || (block == nullptr && size != 0)) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  gProgram.assign(bytes, bytes + size);
}
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  if (*block == nullptr || *size == 0) {
    *block = nullptr;
    *size = static_cast<int32_t>(gProgram.size());
    return;
  }
  const int32_t n = std::min(*size, static_cast<int32_t>(gProgram.size()));
  std::memcpy(*block, gProgram.data(), static_cast<size_t>(n));
  *size = n;
}
TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "TstSynth|Test Synth"; }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetIsSSynth() { return 2; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }
TW_PLUGIN_EXPORT void TW_STDCALL SetCBPostMIDIMessage(void*) {}
TW_PLUGIN_EXPORT void TW_STDCALL SetPlugPath(const char* path) {
  twtest::LogCall(std::string("Synth SetPlugPath ") + path);
}

TW_PLUGIN_EXPORT void TW_STDCALL PostMIDIMessage(uint32_t msg) {
  uint32_t status = msg & 0xF0;
  uint32_t note = (msg >> 8) & 0x7F;
  uint32_t velocity = (msg >> 16) & 0x7F;
  if (status == 0x90 && velocity > 0) {
    gVoices[note] = Voice{true, 0.0, velocity / 127.0 / 4.0};
  } else if (status == 0x80 || status == 0x90) {
    gVoices[note].on = false;
  }
}

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t sampleRate,
                                             int32_t channelCount, int32_t frames) {
  if (sampleRate <= 0) return 0;
  for (int32_t note = 0; note < 128; ++note) {
    Voice& v = gVoices[note];
    if (!v.on) continue;
    double step = 2.0 * std::numbers::pi * 440.0 * std::pow(2.0, (note - 69) / 12.0) / sampleRate;
    for (int32_t i = 0; i < frames; ++i) {
      float s = static_cast<float>(v.amplitude * std::sin(v.phase + step * i));
      for (int32_t c = 0; c < channelCount; ++c) channels[c][i] += s;
    }
    v.phase = std::fmod(v.phase + step * frames, 2.0 * std::numbers::pi);
  }
  return 0;
}

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
