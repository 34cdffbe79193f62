/*
 * Builds, once and then keeps, the list of effect codes 0..0xFFFF that have a label on either side
 * or a type-table entry, joining names, menu positions, family and arm flags for each one.
 */
#include "effects/effect_catalogue.h"

#include "core/texts/effect_names.h"
#include "effects/dsp/effect_types.h"

namespace tw {

namespace {

// With no type-table entry, the side keeps Setup and Process false and Rows 0.
template <class Type>
void FillArms(EffectCodeSide& side, const Type* type) {
  if (type == nullptr) return;
  side.Setup = type->Setup != nullptr;
  side.Process = type->Process != nullptr;
  side.Rows = static_cast<int>(type->Rows.size());
}

}  // namespace

const std::vector<EffectCode>& EffectCatalogue() {
  static const std::vector<EffectCode> catalogue = [] {
    std::vector<EffectCode> all;
    const EffectTypeTable& types = EffectTypes();
    // All 65536 codes are scanned on the first call only, because the lambda initialises a
    // function-local static.
    for (int32_t code = 0; code <= 0xFFFF; ++code) {
      EffectCode c;
      c.Code = code;
      c.Insert.Label = InsertEffectName(code);
      c.System.Label = SystemEffectName(code);
      const IEType* ie = types.FindIE(code);
      const SEType* se = types.FindSE(code);
      if (c.Insert.Label.empty() && c.System.Label.empty() && ie == nullptr && se == nullptr) continue;
      c.Family = FamilyOfCode(code);
      c.Insert.Name = GetIEffectName(code);
      c.System.Name = GetSEffectName(code);
      c.Insert.MenuIndex = InsertEffectCodeToIndex(code);
      c.System.MenuIndex = SysEffectCodeToIndex(code);
      FillArms(c.Insert, ie);
      FillArms(c.System, se);
      all.push_back(std::move(c));
    }
    return all;
  }();
  return catalogue;
}

// A linear search in code order. The returned pointer stays valid because the catalogue is static
// and never changes after it is built.
const EffectCode* FindEffectCode(int32_t code) {
  for (const EffectCode& c : EffectCatalogue())
    if (c.Code == code) return &c;
  return nullptr;
}

}  // namespace tw
