// Kalvex, the layered wavetable synth: four layers a voice of two wavetable
// oscillators, a ring modulator, a wave shaper and a resonant filter, spread
// over up to seven outputs, with two system effects on its output.
#include "plugins/common/layersynth/kalvex_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"

namespace {

class TKalvex final : public tw::layer::LayerModule<tw::layer::KalvexEngine> {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Kalvex");
  TKalvex() : LayerModule(kDescription) {}
};

}  // namespace

TW_PLUG_LIBRARY(TKalvex, 19)
