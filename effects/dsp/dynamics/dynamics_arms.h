#pragma once
// The dynamics family's three groups, each entering its types (arms, rows,
// defaults, guarded rows) into the type table: the amp, gate, expanders and
// compressors (level_arms.cpp); the limiters, level maximiser, look-ahead
// compressor, de-esser and dynamics change (limit_arms.cpp); the quality
// change, distortion and tremolo (colour_arms.cpp).

namespace tw {

class EffectTypeTable;

namespace dynamics {

void AddLevelTypes(EffectTypeTable& table);
void AddLimitTypes(EffectTypeTable& table);
void AddColourTypes(EffectTypeTable& table);

}  // namespace dynamics
}  // namespace tw
