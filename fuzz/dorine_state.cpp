// Any bytes into Dorine's SetData and into its program file's Load, through
// the library's module (run without its window), as layer_synth_fuzz.h
// plays them with a chord over the keyboard. Every block taken must come out
// checked (the master and the layers' pitch and zone bytes 0..128, a Mix
// Mode of 0..5) and every sample finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/layer_synth_fuzz.h"
#include "plugins/common/layersynth/dorine_engine.h"

namespace {

using tw::layer::DorineEngine;
using tw::layer::TStringSynthPatch;

void CheckBlock(const TStringSynthPatch& p) {
  for (uint8_t b : {p.MasterLevel, p.PBRange, p.MasterTune}) {
    if (b > 128) std::abort();
  }
  for (const auto& layer : p.Layers) {
    for (uint8_t b : {layer.On, layer.Detune, layer.Transpose, layer.KeyLo, layer.KeyHi, layer.VelLo, layer.VelHi}) {
      if (b > 128) std::abort();
    }
  }
  if (p.MixMode < 0 || p.MixMode > 5) std::abort();
}

// The module keeps a reference to its description.
constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Dorine");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* module = [] {
    auto* m = new HeadlessLayerSynth<DorineEngine>(kDescription);
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  RunLayerSynthInput(*module, data, size, "program.dorine", {36, 60, 96}, CheckBlock);
  return 0;
}
