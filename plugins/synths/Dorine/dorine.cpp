// Dorine, the string-model synth: four layers a voice, each a string voice
// (a ring of 16 cells excited at note-on and worn down by its loss stages)
// and a resonant filter in a key and velocity zone of its own, spread over
// up to seven outputs, with two system effects on its output.
#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"

namespace {

class TDorine final : public tw::layer::LayerModule<tw::layer::DorineEngine> {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Dorine");
  TDorine() : LayerModule(kDescription) {}
};

}  // namespace

TW_PLUG_LIBRARY(TDorine, 19)
