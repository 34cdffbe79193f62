// A plug-in effect that shows the slot engine's calls: it logs Clear, Stop
// and every PostWave and PostWaveData with its channel count and frames, and
// adds c + 1 to every sample of channel c it is handed (interleaved data:
// the sample's channel by its place in the frame). Built three ways:
// TW_PROBE_DATA_ONLY exports no PostWave, TW_PROBE_THROW throws from
// PostWave once it has logged.
#include <stdexcept>
#include <string>

#include "tests/audio/plugins/test_plugin.h"

TW_PLUGIN_EXPORT void TW_STDCALL Show() {}
TW_PLUGIN_EXPORT void TW_STDCALL Hide() {}
TW_PLUGIN_EXPORT void TW_STDCALL Start() {}
TW_PLUGIN_EXPORT void TW_STDCALL Stop() { twtest::LogCall("Stop"); }
TW_PLUGIN_EXPORT void TW_STDCALL Clear() { twtest::LogCall("Clear"); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugVersion() { return 100; }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugChanged() { return 0; }
TW_PLUGIN_EXPORT void TW_STDCALL SetText(const char*) {}
TW_PLUGIN_EXPORT void TW_STDCALL Destroy() {}
TW_PLUGIN_EXPORT void TW_STDCALL SetData(void*, int32_t) {}
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) {
  *block = nullptr;
  *size = 0;
}
TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return "Probe|Effect Probe"; }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return true; }

#ifndef TW_PROBE_DATA_ONLY
TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t rate, int32_t channelCount, int32_t frames) {
  twtest::LogCall("PostWave " + std::to_string(rate) + " " + std::to_string(channelCount) + " " +
                  std::to_string(frames));
#ifdef TW_PROBE_THROW
  throw std::runtime_error("the probe throws");
#endif
  for (int32_t c = 0; c < channelCount; ++c)
    for (int32_t i = 0; i < frames; ++i) channels[c][i] += static_cast<float>(c + 1);
  return 0;
}
#endif

TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float* data, int32_t rate, int32_t channelCount, int32_t frames) {
  twtest::LogCall("PostWaveData " + std::to_string(rate) + " " + std::to_string(channelCount) + " " +
                  std::to_string(frames));
  for (int32_t i = 0; i < frames * channelCount; ++i) data[i] += static_cast<float>(i % channelCount + 1);
  return 0;
}
