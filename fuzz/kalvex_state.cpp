// Any bytes into Kalvex's SetData and into its program file's Load, through
// the library's module (run without its window), as layer_synth_fuzz.h
// plays them with one note. Every block taken must come out checked (bytes
// 0..128, a Mix Mode of 0..5) and every sample finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/layer_synth_fuzz.h"
#include "plugins/common/layersynth/kalvex_engine.h"

namespace {

using tw::layer::KalvexEngine;
using tw::layer::TLayerSynthPatch;

void CheckBlock(const TLayerSynthPatch& p) {
  const auto* layers = reinterpret_cast<const uint8_t*>(p.Layers);
  for (size_t i = 0; i < sizeof p.Layers; ++i) {
    if (layers[i] > 128) std::abort();
  }
  for (uint8_t b : {p.MasterLevel, p.Poly, p.PBRange, p.MasterTune}) {
    if (b > 128) std::abort();
  }
  if (p.MixMode < 0 || p.MixMode > 5) std::abort();
}

// The module keeps a reference to its description.
constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Kalvex");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* module = [] {
    auto* m = new HeadlessLayerSynth<KalvexEngine>(kDescription);
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  RunLayerSynthInput(*module, data, size, "program.kalvex", {60}, CheckBlock);
  return 0;
}
