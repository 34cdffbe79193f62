// The dynamics family's cases (bench::EffectCase per type and side, bench::SoxCase
// where sox has the same effect): they arrive with the family.
#include "bench/effects/effect_bench.h"
