/*
 * Keeps each side's types in registration order and finds them by linear search; the first entry
 * for a code wins, and later ones are only recorded. Defaults and guarding read the rows of the
 * entry found this way. EffectTypes builds the shared table once from three families.
 */
#include "effects/dsp/effect_types.h"

#include <algorithm>

#include "effects/dsp/effect_families.h"

namespace tw {

namespace {

template <class Type>
const Type* FindIn(const std::vector<Type>& types, int32_t code) {
  for (const Type& t : types)
    if (t.Code == code) return &t;
  return nullptr;
}

template <class Type>
void AddTo(std::vector<Type>& types, std::vector<int32_t>& repeated, const Type& type) {
  if (FindIn(types, type.Code) != nullptr) {
    repeated.push_back(type.Code);
    return;
  }
  types.push_back(type);
}

}  // namespace

void EffectTypeTable::Add(const IEType& type) { AddTo(ie_, repeated_, type); }
void EffectTypeTable::Add(const SEType& type) { AddTo(se_, repeated_, type); }

const IEType* EffectTypeTable::FindIE(int32_t code) const { return FindIn(ie_, code); }
const SEType* EffectTypeTable::FindSE(int32_t code) const { return FindIn(se_, code); }

std::span<const EffectRow> EffectTypeTable::Rows(EffectSide side, int32_t code) const {
  if (side == EffectSide::kInsert) {
    const IEType* t = FindIE(code);
    return t ? t->Rows : std::span<const EffectRow>{};
  }
  const SEType* t = FindSE(code);
  return t ? t->Rows : std::span<const EffectRow>{};
}

bool EffectTypeTable::ApplyDefaults(EffectSide side, int32_t code, bool master,
                                    int32_t (&params)[kEffectParams]) const {
  std::span<const int32_t> defaults;
  if (side == EffectSide::kInsert) {
    const IEType* t = FindIE(code);
    if (t == nullptr) return false;
    defaults = t->Defaults;
  } else {
    const SEType* t = FindSE(code);
    if (t == nullptr) return false;
    defaults = t->Defaults;
  }
  // A defaults list longer than sixteen is cut at P15; a shorter one leaves the later parameters
  // as they were.
  const size_t n = std::min(defaults.size(), static_cast<size_t>(kEffectParams));
  for (size_t i = 0; i < n; ++i) params[i] = defaults[i];
  // This applies only on the system side: any row labelled Drylevel with a valid parameter
  // overrides its listed default with 100 for a master or 0 for a bus.
  if (side == EffectSide::kSystem)
    for (const EffectRow& row : Rows(side, code))
      if (row.LabelId == kDrylevelText && row.Param >= 0 && row.Param < kEffectParams)
        params[row.Param] = master ? 100 : 0;
  return true;
}

EffectSetting EffectTypeTable::Guarded(EffectSide side, const EffectSetting& p) const {
  EffectSetting out = p;
  for (const EffectRow& row : Rows(side, p.EffectType)) {
    if (!(row.Guarded || row.Held) || row.Param < 0 || row.Param >= kEffectParams) continue;
    // The bounds may come in either order: Min 100 with Max 0 clamps into 0..100.
    const int32_t lo = std::min(row.Min, row.Max), hi = std::max(row.Min, row.Max);
    out.Params[row.Param] = std::clamp(out.Params[row.Param], lo, hi);
  }
  return out;
}

const EffectTypeTable& EffectTypes() {
  // The table is built once, on the first call, as a local static. The order of the three calls
  // decides which family keeps a code that two of them register.
  static const EffectTypeTable table = [] {
    EffectTypeTable t;
    AddDynamicsTypes(t);
    AddSpaceTypes(t);
    AddToneTypes(t);
    return t;
  }();
  return table;
}

}  // namespace tw
