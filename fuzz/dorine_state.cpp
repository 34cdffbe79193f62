// Any bytes into Dorine's SetData and into its program file's Load, through
// the library's module (run without its window): the input as it is, then cut
// or filled with zeros to a block's size; each time the effects are set up as
// the window's timer would, a chord sounds for two blocks of two and of eight
// channels, its note-offs and two blocks of its release follow. Every block
// taken must come out checked (the master bytes 0..128, a Mix Mode of 0..5)
// and every sample finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "plugins/common/layersynth/dorine_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"

namespace {

using tw::layer::DorineEngine;
using tw::layer::TStringSynthPatch;

class Headless final : public tw::layer::LayerModule<DorineEngine> {
 public:
  Headless() : LayerModule(kDescription) {}
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Dorine");

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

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

void Play(Headless& m, int channels) {
  std::vector<std::vector<float>> out(8, std::vector<float>(256, 0.0f));
  float* chans[8];
  for (int c = 0; c < 8; ++c) chans[c] = out[static_cast<size_t>(c)].data();
  m.ServiceEffects();
  for (int key : {36, 60, 96}) m.EntryPostMIDIMessage(0x90 | key << 8 | 100 << 16);
  m.EntryPostMIDIMessage(0xE0 | 0x7F << 16);
  for (int block = 0; block < 4; ++block) {
    if (block == 2) {
      for (int key : {36, 60, 96}) m.EntryPostMIDIMessage(0x80 | key << 8);
    }
    m.EntryPostWave(chans, 48000, channels, 256);
    for (int c = 0; c < channels; ++c) {
      for (float v : out[static_cast<size_t>(c)]) {
        if (!std::isfinite(v)) std::abort();
      }
    }
  }
  m.EntryPostMIDIMessage(0xE0 | 0x40 << 16);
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
  whole.resize(tw::layer::kStringPatchSize, 0);
  m.EntrySetData(whole.data(), tw::layer::kStringPatchSize);
  CheckBlock(m.State);
  Play(m, 8);
  m.LoadProgramFile(FuzzScratchFile("program.dorine", data, size));
  CheckBlock(m.State);
  Play(m, 2);
  return 0;
}
