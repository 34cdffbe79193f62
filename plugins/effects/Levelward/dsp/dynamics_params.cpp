/*
 * Builds the default state block and holds an entering block's sixteen knobs to 0 .. 1.
 */
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

#include <cstring>

namespace tw::levelward {

TDynamicsParams DefaultDynamicsParams() {
  TDynamicsParams p;
  std::memset(&p, 0, sizeof p);
  for (int i = 0; i < kKnobCount; ++i) p.K[i] = kKnobDefaults[i];
  p.Power = 1;
  return p;
}

void CheckDynamicsParams(TDynamicsParams& p) {
  for (int i = 0; i < kKnobCount; ++i) {
    float& v = p.K[i];
    // A NaN is the only value unequal to itself, so a NaN knob takes its default.
    if (v != v) {
      v = kKnobDefaults[i];
    } else if (v < 0.0f) {
      v = 0.0f;
    } else if (v > 1.0f) {
      v = 1.0f;
    }
  }
}

}  // namespace tw::levelward
