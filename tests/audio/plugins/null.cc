// The null effect as a library: the fifteen entries of an effect, and three
// more that only the tests call, to look inside its DSP.
#include "tests/audio/plugins/null_effect.h"

TW_PLUG_LIBRARY(twtest::NullModule, 15)

TW_PLUGIN_EXPORT int32_t TW_STDCALL NullDspInside() { return twPlugModule.DspInside.load(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL NullDspRuns() { return twPlugModule.DspRuns.load(); }
TW_PLUGIN_EXPORT int32_t TW_STDCALL NullRebuilds() { return twPlugModule.Rebuilds.load(); }
