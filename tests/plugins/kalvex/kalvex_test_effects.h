#pragma once
// Effects of the tests' own behind the effect stage's interface: the system-
// effect engine is not linked into the synth yet, and the stage's hand-over
// is tested with these.

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "plugins/common/layersynth/layer_effects.h"

namespace tw::layer::test {

// Type 1: one echo of P1 % at P0 ms. Type 2: a gain of P0 %. Type 3: a clip
// at P0 %. Type 4: a gain of the pair it was set up for, plus one.
class TestEffects final : public SystemEffects {
 public:
  enum : int32_t { kEcho = 1, kGain = 2, kClip = 3, kPairGain = 4 };

  std::unique_ptr<EffectPairState> SetupPair(const EffectHead& head, int32_t rate, int pair) override {
    Setups.fetch_add(1);
    switch (head.EffectType) {
      case kEcho: return std::make_unique<Echo>(std::max<int32_t>(1, rate * head.P[0] / 1000), head.P[1] / 100.0f);
      case kGain: return std::make_unique<Gain>(head.P[0] / 100.0f);
      case kClip: return std::make_unique<Clip>(head.P[0] / 100.0f);
      case kPairGain: return std::make_unique<Gain>(static_cast<float>(pair + 1));
      default: return nullptr;
    }
  }

  std::atomic<int> Setups{0};

 private:
  struct Echo final : EffectPairState {
    Echo(int32_t delay, float amount) : line(2 * static_cast<size_t>(delay), 0.0f), delay(delay), amount(amount) {}
    void Process(float* a, float* b, int32_t frames) override {
      for (int32_t i = 0; i < frames; ++i) {
        float* x[2] = {a + i, b + i};
        for (int c = 0; c < 2; ++c) {
          float& slot = line[static_cast<size_t>(c * delay + at)];
          const float in = *x[c];
          *x[c] = in + amount * slot;
          slot = in;
        }
        at = (at + 1) % delay;
      }
    }
    std::vector<float> line;
    int32_t delay;
    float amount;
    int32_t at = 0;
  };
  struct Gain final : EffectPairState {
    explicit Gain(float g) : g(g) {}
    void Process(float* a, float* b, int32_t frames) override {
      for (int32_t i = 0; i < frames; ++i) {
        a[i] *= g;
        b[i] *= g;
      }
    }
    float g;
  };
  struct Clip final : EffectPairState {
    explicit Clip(float c) : c(c) {}
    void Process(float* a, float* b, int32_t frames) override {
      for (int32_t i = 0; i < frames; ++i) {
        a[i] = std::clamp(a[i], -c, c);
        b[i] = std::clamp(b[i], -c, c);
      }
    }
    float c;
  };
};

}  // namespace tw::layer::test
