#pragma once
// The system-effect types a layered synth offers on its output: the same 54
// codes in the same order as the program's system-effect list, with their
// English long names, and the English name of any system-effect code.

#include <string>

#include "effects/editors/kit/effect_type_editor.h"

namespace tw::layer {

// The 54 codes in menu order with their names.
const EffectTypeList& SynthEffectTypes();
// The English long name of a system-effect code; empty for a code without one.
std::string SynthEffectName(int32_t code);

}  // namespace tw::layer
