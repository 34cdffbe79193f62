/*
 * Turns an envelope record into ADSR settings for a value v in 0..1 (a velocity or a key) and a
 * sample rate. EnvTimes gives the stage end times in samples; the level routines differ only in
 * how they shape the levels: 0..1 from a given start, squared with exponential decays, or bipolar
 * in -1..1. Each sensitivity byte acts around 64, where v has no effect.
 */
#include "plugins/common/layersynth/layer_envelopes.h"

#include <algorithm>


namespace tw::layer {

namespace {

// The level of stage k + 1 before it is limited: (v - 0.5) (sens / 64 - 1) + L / 128.
float RawLevel(const TEnvParams& rec, int k, float v) {
  // With sens 64 the factor is 0, so L 96 gives 0.75 for any v; sens 128 at v = 1 adds 0.5.
  return (v - 0.5f) * (static_cast<float>(rec.LevelSens[k]) / 64.0f - 1.0f) + static_cast<float>(rec.L[k]) / 128.0f;
}

int32_t Samples(double seconds, float rate) {
  const double s = seconds * static_cast<double>(rate);
  // Seconds to samples, rounded and clamped to 0..INT32_MAX.
  return static_cast<int32_t>(std::clamp(RoundToInt64(s), int64_t{0}, int64_t{INT32_MAX}));
}

void Linear(TADSRSettings& out) {
  for (int32_t& c : out.Curves) c = 0;
}

}  // namespace

void EnvTimes(const TEnvParams& rec, float v, float rate, TADSRSettings& out) {
  double t[4];
  for (int k = 0; k < 4; ++k) {
    const float tk = (v - 0.5f) * (static_cast<float>(rec.TimeSens[k]) / 64.0f - 1.0f) +
                     static_cast<float>(rec.T[k]) / 128.0f;
    // Each stage value is floored at 0.01.
    t[k] = std::max(static_cast<double>(tk), 0.01);
  }
  // The attack lasts t^2 seconds and each decay 31 t^4; Times[1..3] are cumulative. With t = 1,
  // 0.5, 0.5 at 44100 Hz: 44100, 129544 and 214988 samples. The release, Times[4], is t[3]^2 on
  // its own.
  const double attack = t[0] * t[0];
  const double decay1 = 31.0 * t[1] * t[1] * t[1] * t[1];
  const double decay2 = 31.0 * t[2] * t[2] * t[2] * t[2];
  out.Times[0] = 0;
  out.Times[1] = Samples(attack, rate);
  out.Times[2] = Samples(attack + decay1, rate);
  out.Times[3] = Samples(attack + decay1 + decay2, rate);
  out.Times[4] = Samples(t[3] * t[3], rate);
}

bool EnvLevels01(const TEnvParams& rec, float start, float v, float rate, TADSRSettings& out) {
  EnvTimes(rec, v, rate, out);
  out.Levels[0] = start;
  bool moves = false;
  for (int k = 0; k < 4; ++k) {
    out.Levels[k + 1] = std::clamp(RawLevel(rec, k, v), 0.0f, 1.0f);
    // True as soon as any of the four levels differs from the start.
    moves = moves || out.Levels[k + 1] != start;
  }
  Linear(out);
  return moves;
}

void EnvLevelsSquared(const TEnvParams& rec, float v, float rate, TADSRSettings& out) {
  EnvTimes(rec, v, rate, out);
  out.Levels[0] = 0;
  for (int k = 0; k < 4; ++k) {
    const float l = RawLevel(rec, k, v);
    // Squaring makes a negative raw level positive before the clamp: -0.5 gives 0.25.
    out.Levels[k + 1] = std::clamp(l * l, 0.0f, 1.0f);
  }
  const int32_t curves[5] = {0, 0, 1, 1, 0};  // the two decays exponential
  std::copy(curves, curves + 5, out.Curves);
}

void EnvLevelsBipolar(const TEnvParams& rec, float v, float rate, TADSRSettings& out) {
  EnvTimes(rec, v, rate, out);
  out.Levels[0] = 0;
  for (int k = 0; k < 4; ++k) {
    // This is the 0..1 formula doubled and shifted: L 64 gives 0, 128 gives 1, 0 gives -1.
    const float l = (v - 0.5f) * (static_cast<float>(rec.LevelSens[k]) / 32.0f - 2.0f) +
                    (static_cast<float>(rec.L[k]) / 64.0f - 1.0f);
    out.Levels[k + 1] = std::clamp(l, -1.0f, 1.0f);
  }
  Linear(out);
}

void InvertEnvLevels(TADSRSettings& out) {
  // All five levels are inverted, the start included.
  for (float& l : out.Levels) l = 1.0f - l;
}

bool EnvIsActive(const TEnvParams& rec) {
  for (int k = 0; k < 4; ++k) {
    // Only levels and their sensitivities are checked; times do not count.
    if (rec.L[k] != 64 || rec.LevelSens[k] != 64) return true;
  }
  return false;
}

LfoShapeFunc LfoShapeFor(uint8_t wave) { return kLfoShapes[SelectorIndex(wave)]; }

bool HasLfoDepth(const TLfoParams& rec) { return rec.Depth1 != 0 || rec.Depth2 != 0; }

}  // namespace tw::layer
