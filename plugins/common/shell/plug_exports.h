#pragma once
// The export glue: TW_PLUG_LIBRARY(ModuleClass, exportSet) at file scope of
// the library's main source (after everything the module's constructor
// uses) makes the one module object of the library, exports the entry
// points of the export set (19, 18, 15 or 14) by their exact names, and runs
// the module's start-up while the library is being loaded, before any entry
// can answer. Every entry forwards to the module, which lets no exception out.
//
// ModuleClass has a static constexpr TPlugDescription kDescription whose
// Exports equals exportSet and whose BlockSize equals the size of its State
// (for TPlugModuleOf); both are checked when the library is compiled.

#include <type_traits>

#include "platform/os/plugin_abi.h"
#include "plugins/common/shell/plug_module.h"

namespace tw::plug {

// Runs the start-up of a library's module when the library is loaded.
class TPlugStarter {
 public:
  TPlugStarter(TPlugModule& module, TPlugSetDataProc setData, TPlugGetDataProc getData) noexcept {
    module.StartUp(setData, getData);
  }
};

template <class M>
constexpr bool BlockSizeMatches() {
  if constexpr (requires { sizeof(M::State); }) {
    return static_cast<int>(sizeof(M::State)) == M::kDescription.BlockSize;
  } else {
    return M::kDescription.BlockSize == 0;
  }
}

}  // namespace tw::plug

#define TW_PLUG_ENTRIES_14(m)                                                                     \
  TW_PLUGIN_EXPORT void TW_STDCALL Show() { m.EntryShow(); }                                      \
  TW_PLUGIN_EXPORT void TW_STDCALL Hide() { m.EntryHide(); }                                      \
  TW_PLUGIN_EXPORT void TW_STDCALL Start() { m.EntryStart(); }                                    \
  TW_PLUGIN_EXPORT void TW_STDCALL Stop() { m.EntryStop(); }                                      \
  TW_PLUGIN_EXPORT void TW_STDCALL Clear() { m.EntryClear(); }                                    \
  TW_PLUGIN_EXPORT void TW_STDCALL Destroy() { m.EntryDestroy(); }                                \
  TW_PLUGIN_EXPORT void TW_STDCALL SetData(void* block, int32_t size) { m.EntrySetData(block, size); } \
  TW_PLUGIN_EXPORT void TW_STDCALL GetData(void** block, int32_t* size) { m.EntryGetData(block, size); } \
  TW_PLUGIN_EXPORT void TW_STDCALL SetText(const char* text) { m.EntrySetText(text); }            \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWaveData(float* data, int32_t sampleRate,               \
                                                   int32_t channels, int32_t frames) {            \
    return m.EntryPostWaveData(data, sampleRate, channels, frames);                               \
  }                                                                                               \
  TW_PLUGIN_EXPORT const char* TW_STDCALL GetPlugName() { return m.EntryGetPlugName(); }          \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugVersion() { return m.EntryGetPlugVersion(); }        \
  TW_PLUGIN_EXPORT bool TW_STDCALL GetActivePlug() { return m.EntryGetActivePlug(); }             \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL GetPlugChanged() { return m.EntryGetPlugChanged(); }

#define TW_PLUG_ENTRIES_15(m)                                                                     \
  TW_PLUG_ENTRIES_14(m)                                                                           \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL PostWave(float** channels, int32_t sampleRate,              \
                                               int32_t channelCount, int32_t frames) {            \
    return m.EntryPostWave(channels, sampleRate, channelCount, frames);                           \
  }

#define TW_PLUG_ENTRIES_18(m)                                                                     \
  TW_PLUG_ENTRIES_15(m)                                                                           \
  TW_PLUGIN_EXPORT int32_t TW_STDCALL GetIsSSynth() { return m.EntryGetIsSSynth(); }              \
  TW_PLUGIN_EXPORT void TW_STDCALL PostMIDIMessage(uint32_t msg) { m.EntryPostMIDIMessage(msg); } \
  TW_PLUGIN_EXPORT void TW_STDCALL SetCBPostMIDIMessage(void* callback) {                         \
    m.EntrySetCBPostMIDIMessage(callback);                                                        \
  }

#define TW_PLUG_ENTRIES_19(m)                                                                     \
  TW_PLUG_ENTRIES_18(m)                                                                           \
  TW_PLUGIN_EXPORT void TW_STDCALL SetPlugPath(const char* path) { m.EntrySetPlugPath(path); }

#define TW_PLUG_LIBRARY(ModuleClass, exportSet)                                                   \
  static_assert(ModuleClass::kDescription.Exports == exportSet,                                   \
                "the export set differs from the library's description");                        \
  static_assert(::tw::plug::BlockSizeMatches<ModuleClass>(),                                      \
                "the state block's size differs from the library's description");                \
  static ModuleClass twPlugModule;                                                                \
  TW_PLUG_ENTRIES_##exportSet(twPlugModule)                                                       \
  static ::tw::plug::TPlugStarter twPlugStarter(twPlugModule, &SetData, &GetData);
