// Any bytes into Kalvex's SetData and into its program file's Load, through
// the library's module (run without its window): the input as it is, then cut
// or filled with zeros to a block's size; each time the effects are set up as
// the window's timer would, a note sounds for two blocks of two and of eight
// channels, and its note-off and two blocks of its release follow. Every
// block taken must come out checked (bytes 0..128, a Mix Mode of 0..5) and
// every sample finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "plugins/common/layersynth/kalvex_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"

namespace {

using tw::layer::KalvexEngine;
using tw::layer::TLayerSynthPatch;

class Headless final : public tw::layer::LayerModule<KalvexEngine> {
 public:
  Headless() : LayerModule(kDescription) {}
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Kalvex");

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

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

void Play(Headless& m, int channels) {
  std::vector<std::vector<float>> out(8, std::vector<float>(256, 0.0f));
  float* chans[8];
  for (int c = 0; c < 8; ++c) chans[c] = out[static_cast<size_t>(c)].data();
  m.ServiceEffects();
  m.EntryPostMIDIMessage(0x90 | 60 << 8 | 100 << 16);
  for (int block = 0; block < 4; ++block) {
    if (block == 2) m.EntryPostMIDIMessage(0x80 | 60 << 8);
    m.EntryPostWave(chans, 48000, channels, 256);
    for (int c = 0; c < channels; ++c) {
      for (float v : out[static_cast<size_t>(c)]) {
        if (!std::isfinite(v)) std::abort();
      }
    }
  }
  m.EntryPostMIDIMessage(0xB0 | 123 << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Headless* module = [] {
    auto* m = new Headless;
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  Headless& m = *module;
  std::vector<uint8_t> whole(data, data + size);
  m.EntrySetData(whole.data(), static_cast<int32_t>(whole.size()));
  Play(m, 2);
  whole.resize(tw::layer::kLayerPatchSize, 0);
  m.EntrySetData(whole.data(), tw::layer::kLayerPatchSize);
  CheckBlock(m.State);
  Play(m, 8);
  m.LoadProgramFile(FuzzScratchFile("program.kalvex", data, size));
  CheckBlock(m.State);
  Play(m, 2);
  return 0;
}
