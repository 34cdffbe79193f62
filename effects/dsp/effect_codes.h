#pragma once
// What the slot engine knows of the built-in type codes by themselves: the
// family a code's high byte names, the insertion types with a tail (they run
// on into silence) and the types that own work memory. The labels, long
// names and menu lists are the sequencer core's (core/texts/effect_names.h);
// the arms and editor rows are in the type table (effect_types.h).

#include <cstdint>

namespace tw {

// The sides of the slot engine: insertion effects (audio-track slots, one
// channel) and system effects (bus and master slots, one channel pair).
enum class EffectSide : uint8_t { kInsert, kSystem };

// The families by a code's high byte.
enum class EffectFamily : uint8_t {
  kUnknown,
  kDynamics,        // 0x00..0x04
  kQualityChange,   // 0x06
  kDistortion,      // 0x08..0x09
  kTremolo,         // 0x0C
  kReverb,          // 0x10..0x11 (0x1100 has editor rows only)
  kEarlyEcho,       // 0x15
  kDelay,           // 0x18..0x1D
  kModulation,      // 0x20..0x24: chorus, flanger, phaser
  kPitchShift,      // 0x28
  kRingModulation,  // 0x2E: ring and frequency modulation
  kEqualiser,       // 0x30..0x32
  kBandSplitter,    // 0x34..0x35: isolator and band splitter
  kFilter,          // 0x38..0x3C: filters and wah
  kEnhancer,        // 0x3E
  kStereo,          // 0x40..0x41: surround and stereo control
  kNoiseReduction,  // 0x50
  kNoiseShaper,     // 0x58
  kSimulation,      // 0x60..0x61: pick-up and analog simulation
  kLoFi,            // 0x70
};
EffectFamily FamilyOfCode(int32_t code);
const char* FamilyName(EffectFamily family);

// An insertion type with a tail: with its track silent and not running, its
// processing clears the buffer and runs on (the reverbs, delays, modulation
// effects, the resonance filter, the enhancer).
bool IsIETailCode(int32_t code);
// The types whose set-up allocates work memory: insertion types (Buffer),
// system types that own both buffers, and those that own Buffer only.
bool IEOwnsBuffer(int32_t code);
bool SEOwnsBothBuffers(int32_t code);
bool SEOwnsBufferOnly(int32_t code);

}  // namespace tw
