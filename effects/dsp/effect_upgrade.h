#pragma once
// The parameters of built-in slots as project files of version 120 and
// lower stored them: their frequency parameters were kept warped, and the
// project reader brings them into the present form on reading.

#include <cstdint>

#include "effects/dsp/effect_state.h"

namespace tw {

// One warped frequency value into the present form at sampleRate:
// e = SR / (4 x value x scale) as a single float, a = atan2(1 + e, 1 - e),
// t = a / pi x SR x 2 - SR to the nearest integer (ties to even), value :=
// (SR div 2 - t) div scale, then clamped to min and then to max. A value of
// 0 or less (which has no warped form) becomes min.
void ConvertLegacyFrequency(int32_t& value, int32_t scale, int32_t min, int32_t max, int32_t sampleRate);

// The slot's parameters upgraded in place by its type: the de-esser
// (insertion side only), 3BandPEQ, 3PIsolat, the three band splitters, the
// filter (its "Thru" values kept) and the enhancer. Other codes, plug-in and
// empty slots are left as they are.
void UpgradeIEParams(EffectSetting& slot, int32_t sampleRate);
void UpgradeSEParams(EffectSetting& slot, int32_t sampleRate);

}  // namespace tw
