// The built-in effect codes of the effect slots, as the mix pass runs them:
// through the effect runtime (audio/effect_runtime.h). Until the runtime runs
// them, a built-in slot passes its audio unchanged.

#include "audio/engine/audio_engine.h"

namespace tw {

bool AudioEngine::BuiltInIEActive(int, int) const { return false; }

void AudioEngine::RunBuiltInIE(int, int, float*, int32_t, int32_t, bool) {}

void AudioEngine::RunBuiltInSE(int, int, float* const*, int32_t, int32_t, int32_t) {}

}  // namespace tw
