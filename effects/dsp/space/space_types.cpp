// The space family's entry in the type table: reverbs, early echoes, delays, chorus, flanger, phaser,
// pitch shift, ring and frequency modulation. Their arms and rows arrive with the family; until then
// their codes set up as active states that pass their samples.

#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"

namespace tw {

void AddSpaceTypes(EffectTypeTable& /*table*/) {}

}  // namespace tw
