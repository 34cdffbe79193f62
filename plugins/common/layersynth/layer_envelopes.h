#pragma once
// The converters from the patch's envelope and LFO records to what the voice
// units take. v is the note's velocity / 127 (the key / 127 for the pan
// envelopes); the rate is the sample rate. The records are copies: read the
// live block's bytes with LoadEnv and LoadLfo first.

#include <cstdint>

#include "plugins/common/layersynth/layer_patch.h"
#include "plugins/common/ssynth2/ssynth2.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

// Relaxed copies of a live record (inline: the copy then stays in registers).
inline TEnvParams LoadEnv(const TEnvParams& live) {
  TEnvParams e;
  for (int k = 0; k < 4; ++k) {
    e.L[k] = LoadRelaxed(live.L[k]);
    e.LevelSens[k] = LoadRelaxed(live.LevelSens[k]);
    e.T[k] = LoadRelaxed(live.T[k]);
    e.TimeSens[k] = LoadRelaxed(live.TimeSens[k]);
  }
  return e;
}
inline TLfoParams LoadLfo(const TLfoParams& live) {
  return {LoadRelaxed(live.Wave), LoadRelaxed(live.Phase), LoadRelaxed(live.Depth1), LoadRelaxed(live.Depth2),
          LoadRelaxed(live.Pitch)};
}

// The times: attack and release last t^2 seconds, each decay 31 t^4 seconds,
// t = (v - 0.5) (sens / 64 - 1) + T / 128, raised to 0.01.
void EnvTimes(const TEnvParams& rec, float v, float rate, TADSRSettings& out);
// Levels 0..1 from a start level, all linear; true when some level differs
// from the start (the envelope moves).
bool EnvLevels01(const TEnvParams& rec, float start, float v, float rate, TADSRSettings& out);
// Squared levels 0..1 from 0; the two decays exponential.
void EnvLevelsSquared(const TEnvParams& rec, float v, float rate, TADSRSettings& out);
// Levels -1..1 from 0, all linear.
void EnvLevelsBipolar(const TEnvParams& rec, float v, float rate, TADSRSettings& out);
// Every level l becomes 1 - l.
void InvertEnvLevels(TADSRSettings& out);
// Some level or level sensitivity is off its centre.
bool EnvIsActive(const TEnvParams& rec);

// The LFO shape of a wave byte.
LfoShapeFunc LfoShapeFor(uint8_t wave);
// Depth1 or Depth2 is not 0.
bool HasLfoDepth(const TLfoParams& rec);

}  // namespace tw::layer
