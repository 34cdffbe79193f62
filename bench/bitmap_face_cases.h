#pragma once
// The settings the bitmap-faced effects' benchmarks run with, shared by the
// in-process cases and the whole-process runner.

#include <cmath>

#include "plugins/effects/Levelward/dsp/dynamics_params.h"

namespace tw::bench {

// Levelward with all stages on: gate at -60 dB, expander below -40 dB,
// compressor 4:1 above -20 dB with a 6 dB knee; times as the defaults.
inline levelward::TDynamicsParams LevelwardAllStages() {
  levelward::TDynamicsParams p = levelward::DefaultDynamicsParams();
  p.CompOn = p.ExpOn = p.GateOn = 1;
  p.K[levelward::kCompThreshold] = 1.0f - 20.0f / 60.0f;
  p.K[levelward::kCompRatio] = std::sqrt(3.0f / 15.0f);
  p.K[levelward::kCompKnee] = 0.25f;
  p.K[levelward::kExpThreshold] = 1.0f - 40.0f / 60.0f;
  p.K[levelward::kGateThreshold] = 1.0f - 60.0f / 96.0f;
  return p;
}

}  // namespace tw::bench
