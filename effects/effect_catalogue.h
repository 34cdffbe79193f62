#pragma once
// The catalogue of the built-in effect types: every code that has a label on
// either side or an entry in the type table, with its family, its labels,
// long names and menu positions from the sequencer core (effect_names.h) and
// the arms and rows the families entered (effects/dsp/effect_types.h).

#include <cstdint>
#include <string>
#include <vector>

#include "effects/dsp/effect_codes.h"

namespace tw {

struct EffectCodeSide {
  std::string Label;  // empty: the code has no label on this side
  std::string Name;   // the long name (empty where the table has none)
  int MenuIndex = -1; // position in the side's menu list, -1 when not offered
  bool Setup = false;    // a set-up arm
  bool Process = false;  // a processing arm
  int Rows = 0;          // editor rows
};

struct EffectCode {
  int32_t Code = 0;
  EffectFamily Family = EffectFamily::kUnknown;
  EffectCodeSide Insert;
  EffectCodeSide System;
  const EffectCodeSide& Side(EffectSide side) const { return side == EffectSide::kInsert ? Insert : System; }
};

// In code order; made on the first call (user-interface thread).
const std::vector<EffectCode>& EffectCatalogue();
// The entry of a code, null when the catalogue has none.
const EffectCode* FindEffectCode(int32_t code);

}  // namespace tw
