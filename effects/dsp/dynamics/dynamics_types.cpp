// The dynamics family's entry in the type table: amp, gate, expanders, compressors, limiters, level
// maximiser, look-ahead compressor, de-esser, dynamics change, quality change, distortion and tremolo,
// each group from the file of its arms.

#include "effects/dsp/dynamics/dynamics_arms.h"
#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"

namespace tw {

void AddDynamicsTypes(EffectTypeTable& table) {
  dynamics::AddLevelTypes(table);
  dynamics::AddLimitTypes(table);
  dynamics::AddColourTypes(table);
}

}  // namespace tw
