// The dynamics family's entry in the type table: amp, gate, expanders, compressors, limiters, level
// maximiser, look-ahead compressor, de-esser, dynamics change, quality change, distortion and tremolo.
// Their arms and rows arrive with the family; until then their codes set up as active states that pass
// their samples.

#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"

namespace tw {

void AddDynamicsTypes(EffectTypeTable& /*table*/) {}

}  // namespace tw
