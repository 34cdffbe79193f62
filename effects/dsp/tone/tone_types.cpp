// The tone family's entry in the type table: equalisers, isolators and band splitters, filters and
// wah, enhancer, surround and stereo control, noise reduction and shaper, pick-up, analog and lo-fi
// simulation. Their arms and rows arrive with the family; until then their codes set up as active
// states that pass their samples.

#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"

namespace tw {

void AddToneTypes(EffectTypeTable& /*table*/) {}

}  // namespace tw
