#pragma once
// A small type table of test arms, so that the slot engine's frame (guard,
// dispatch, work memory, pairs) is seen at work without any family:
//   kTestGain  (both sides) cell 0 = P0 / 100, a line of P1 floats (P1
//              guarded 1..1000; P2 guarded on a reversed row 100..-100; P3
//              not guarded); the arm keeps what it saw of P1..P3 in cells
//              1..3 and the pair in cell 4. Insertion: x *= g, each sample
//              also written round the line. System: a := a x g + b,
//              b := b x g + 1 (so a zeroed partner shows as a x g).
//   kTestHuge  asks for more work memory than a state may have.
//   kTestSetupOnly, kTestProcessOnly: one arm each (process: x := -x).

#include <cstdint>

#include "effects/dsp/effect_types.h"

namespace tw::test {

inline constexpr int32_t kTestGain = 0x7A00;
inline constexpr int32_t kTestHuge = 0x7A10;
inline constexpr int32_t kTestSetupOnly = 0x7A20;
inline constexpr int32_t kTestProcessOnly = 0x7A30;

// The table (made once).
const EffectTypeTable& TestTypes();

}  // namespace tw::test
