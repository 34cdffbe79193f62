#pragma once
// What the Kalvex and Dorine tests share: a channel message made of its bytes,
// the engine on a block of its own (one thread, no library around it), and
// measures of rendered channels.

#include <cmath>
#include <cstdint>
#include <vector>

#include "plugins/common/layersynth/kalvex_engine.h"
#include "tests/plugins/synth_signal.h"

namespace tw::layer::test {

inline uint32_t Msg(uint32_t status, uint32_t d1, uint32_t d2) { return status | d1 << 8 | d2 << 16; }

using Channels = std::vector<std::vector<float>>;

// A layered synth's engine (Kalvex's or Dorine's) with the default block at a
// rate, on this thread.
template <class TEngine>
struct LayerRig {
  typename TEngine::BlockType Patch{};
  TEngine Engine{Patch, 64};

  explicit LayerRig(int32_t rate = 48000) {
    Engine.InitDefaults();
    Engine.Recalculate(rate, Side::User);
  }
  void Recalculate() { Engine.Recalculate(Engine.Rate(), Side::User); }
  void Midi(uint32_t status, uint32_t d1, uint32_t d2) { Engine.Midi(Msg(status, d1, d2)); }
  // Renders frames into channels zeroed buffers, block frames a call.
  Channels Render(int32_t frames, int channels = 2, int32_t block = 256) {
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
    std::vector<float*> chans(static_cast<size_t>(channels));
    for (int32_t done = 0; done < frames; done += block) {
      const int32_t n = std::min(block, frames - done);
      for (int c = 0; c < channels; ++c) chans[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data() + done;
      Engine.Render(chans.data(), channels, n);
    }
    return out;
  }
};

using KalvexRig = LayerRig<KalvexEngine>;

using tw::test::Frequency;
using tw::test::Peak;

// A layer's oscillators and filter have entered their release.
inline bool Released(const TVoiceLayer& layer) {
  return layer.Osc1.LevelEnv.ReleaseEnd != 0 && layer.Filter.CutoffEnv.ReleaseEnd != 0;
}

}  // namespace tw::layer::test
