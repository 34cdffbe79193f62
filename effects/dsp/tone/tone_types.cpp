// The tone family's entry in the type table: equalisers, isolators and band splitters, filters and
// wah, enhancer, surround and stereo control, noise reduction and shaper, pick-up, analog and lo-fi
// simulation, each group from a unit of its own (tone_parts.h).

#include "effects/dsp/effect_families.h"
#include "effects/dsp/effect_types.h"
#include "effects/dsp/tone/tone_parts.h"

namespace tw {

void AddToneTypes(EffectTypeTable& table) {
  AddEqualiserTypes(table);
  AddIsolatorTypes(table);
  AddFilterTypes(table);
  AddStereoTypes(table);
  AddNoiseTypes(table);
  AddSimulationTypes(table);
}

}  // namespace tw
