// Plexhost.tfx: the plug-in interface over the library's one TPlexhost. Every
// private copy the program loads has its own instance and its own window,
// made when the copy is attached (on the thread that loads it, the
// user-interface thread); Destroy releases the window.

#include "platform/os/plugin_abi.h"
#include "plugins/vsthost/plexhost.h"
#include "plugins/vsthost/window/plexhost_form.h"

namespace {

tw::TPlexhost& Host() {
  static tw::TPlexhost host;
  return host;
}

__attribute__((constructor)) void Attach() { new tw::plexhost::TForm1(Host()); }

}  // namespace

TW_PLUGIN_EXPORT void TW_STDCALL Show() { Host().Show(); }
TW_PLUGIN_EXPORT void TW_STDCALL Hide() { Host().Hide(); }
TW_PLUGIN_EXPORT void TW_STDCALL Start() { Host().Start(); }
TW_PLUGIN_EXPORT void TW_STDCALL Stop() { Host().Stop(); }
TW_PLUGIN_EXPORT void TW_STDCALL Clear() { Host().Clear(); }
TW_PLUGIN_EXPORT void TW_STDCALL Destroy() { Host().Destroy(); }
TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) { Host().SetData(block, size); }
TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) { Host().GetData(block, size); }
TW_PLUGIN_EXPORT void TW_STDCALL SetText(const char* text) { Host().SetText(text); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t sampleRate,
                                             int32_t channelCount, int32_t frames) {
  return Host().PostWave(channels, sampleRate, channelCount, frames);
}
TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float*, int32_t, int32_t, int32_t) { return 0; }
TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return Host().GetPlugName(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugVersion() { return Host().GetPlugVersion(); }
TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return Host().GetActivePlug(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugChanged() { return Host().GetPlugChanged(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL GetIsSSynth() { return Host().GetIsSSynth(); }
TW_PLUGIN_EXPORT void TW_STDCALL PostMIDIMessage(uint32_t message) { Host().PostMIDIMessage(message); }
TW_PLUGIN_EXPORT void TW_STDCALL SetCBPostMIDIMessage(void*) {}
