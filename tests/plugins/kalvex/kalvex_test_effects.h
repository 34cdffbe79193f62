#pragma once
// System-effect types of the tests' own in a type table of their own, run by
// the built-in slot engine behind Kalvex's effect stage, so that the stage is
// seen with effects whose every sample the tests know: 1 one echo of P1 % at P0 ms (its line made at set-up
// for the rate), 2 a gain of P0 %, 3 a clip at P0 %, 4 a gain of the pair it
// was set up for, plus one.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

#include "effects/dsp/effect_types.h"
#include "plugins/common/layersynth/layer_effects.h"

namespace tw::layer::test {

enum : int32_t { kTestEcho = 1, kTestGain = 2, kTestClip = 3, kTestPairGain = 4 };

// Set-ups the test types have run.
inline std::atomic<int> gTestEffectSetups{0};

namespace arms {

inline void EchoSetup(const EffectSetting& p, TSEState& s, int32_t, const EffectContext& cx) {
  gTestEffectSetups.fetch_add(1);
  const int32_t delay = std::max<int32_t>(1, static_cast<int32_t>(int64_t{cx.SampleRate} * p.Params[0] / 1000));
  AllocateWork<float>(s, 2 * int64_t{delay});
  s.SetCoefI(0, delay);
  s.SetCoefF(1, static_cast<float>(p.Params[1]) / 100.0f);
  s.SetCoefI(2, 0);
}
inline void EchoProcess(float* a, float* b, int32_t count, TSEState& s) {
  float* line = static_cast<float*>(s.Buffer);
  const int32_t delay = s.CoefI(0);
  const float amount = s.CoefF(1);
  int32_t at = s.CoefI(2);
  for (int32_t i = 0; i < count; ++i) {
    float* x[2] = {a + i, b + i};
    for (int c = 0; c < 2; ++c) {
      float& slot = line[c * delay + at];
      const float in = *x[c];
      *x[c] = in + amount * slot;
      slot = in;
    }
    at = (at + 1) % delay;
  }
  s.SetCoefI(2, at);
}
inline void GainSetup(const EffectSetting& p, TSEState& s, int32_t, const EffectContext&) {
  gTestEffectSetups.fetch_add(1);
  s.SetCoefF(0, static_cast<float>(p.Params[0]) / 100.0f);
}
inline void PairGainSetup(const EffectSetting&, TSEState& s, int32_t pair, const EffectContext&) {
  gTestEffectSetups.fetch_add(1);
  s.SetCoefF(0, static_cast<float>(pair + 1));
}
inline void GainProcess(float* a, float* b, int32_t count, TSEState& s) {
  const float g = s.CoefF(0);
  for (int32_t i = 0; i < count; ++i) {
    a[i] *= g;
    b[i] *= g;
  }
}
inline void ClipProcess(float* a, float* b, int32_t count, TSEState& s) {
  const float c = s.CoefF(0);
  for (int32_t i = 0; i < count; ++i) {
    a[i] = std::clamp(a[i], -c, c);
    b[i] = std::clamp(b[i], -c, c);
  }
}

}  // namespace arms

inline const EffectTypeTable& TestEffectTypes() {
  static const EffectTypeTable table = [] {
    EffectTypeTable t;
    t.Add(SEType{kTestEcho, arms::EchoSetup, arms::EchoProcess, {}, {}});
    t.Add(SEType{kTestGain, arms::GainSetup, arms::GainProcess, {}, {}});
    t.Add(SEType{kTestClip, arms::GainSetup, arms::ClipProcess, {}, {}});
    t.Add(SEType{kTestPairGain, arms::PairGainSetup, arms::GainProcess, {}, {}});
    return t;
  }();
  return table;
}

// The built-in system effects over the test types.
inline std::unique_ptr<SystemEffects> TestSystemEffects() {
  return std::make_unique<BuiltInSystemEffects>(&TestEffectTypes());
}

}  // namespace tw::layer::test
