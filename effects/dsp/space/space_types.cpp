// The space family's entry in the type table: reverbs, early echoes, delays, chorus, flanger, phaser,
// pitch shift, ring and frequency modulation, one chapter of types a unit.

#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/space/space_common.h"

namespace tw {

void AddSpaceTypes(EffectTypeTable& table) {
  space::AddRoomTypes(table);
  space::AddDelayTypes(table);
  space::AddSweepTypes(table);
  space::AddModulationTypes(table);
}

}  // namespace tw
