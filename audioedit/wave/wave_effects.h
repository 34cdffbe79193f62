#pragma once
// Built-in effects run offline over the wave editor's takes: an insertion
// effect on a one-channel take, a system effect on 2 to 8 channels taken in
// pairs (an odd last channel runs with a silent partner whose output is
// dropped). The range is rewritten as the other edits are (wave_takes.h).
//
// User-interface thread only.

#include <cstdint>

#include "audioedit/wave/wave_takes.h"
#include "effects/dsp/effect_state.h"

namespace tw {

// system false: an insertion effect, one channel only; true: a system
// effect, 2..8 channels. Other channel counts: Nothing.
WaveEditResult WaveApplyEffect(WaveTakes& t, int32_t s, int32_t e, const EffectSetting& setting, bool system,
                               const EffectContext& cx, const WaveProgress& progress);

}  // namespace tw
