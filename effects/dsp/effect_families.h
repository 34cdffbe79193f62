#pragma once
// The families' registration routines: each enters the types of its own
// folder into the type table (effect_types.h), its arms and its editor rows
// with their defaults and guarded rows. EffectTypes() calls them in this
// order, once. A family keeps its routine and everything else in its
// folder, so the families never share a line.

namespace tw {

class EffectTypeTable;

// effects/dsp/dynamics/: amp, gate, expanders, compressors, limiters, level
// maximiser, look-ahead compressor, de-esser, dynamics change, quality
// change, distortion, tremolo.
void AddDynamicsTypes(EffectTypeTable& table);
// effects/dsp/space/: reverbs, early echoes, delays, chorus, flanger,
// phaser, pitch shift, ring and frequency modulation.
void AddSpaceTypes(EffectTypeTable& table);
// effects/dsp/tone/: equalisers, isolators and band splitters, filters and
// wah, enhancer, surround and stereo control, noise reduction and shaper,
// pick-up, analog and lo-fi simulation.
void AddToneTypes(EffectTypeTable& table);

}  // namespace tw
