// The built-in effect codes of the effect slots, as the mix pass runs them:
// through the effect runtime (audio/effect_runtime.h). Without a runtime, a
// built-in slot passes its audio unchanged.

#include "audio/engine/audio_engine.h"

namespace tw {

bool AudioEngine::BuiltInIEActive(int track, int slot) const { return project_.Effects().IEActive(track, slot); }

void AudioEngine::RunBuiltInIE(int track, int slot, float* buf, int32_t first, int32_t last, bool audible) {
  // The mix pass passes both flags in as true.
  bool running = true, produced = true;
  project_.Effects().ProcessIEBlock(track, slot, buf, first, last, running, produced, !audible);
}

void AudioEngine::RunBuiltInSE(int bus, int slot, float* const* chans, int32_t channels, int32_t first,
                               int32_t last) {
  if (project_.Effects().SEActive(bus, slot)) project_.Effects().ProcessSESlot(bus, slot, chans, channels, first, last);
}

}  // namespace tw
