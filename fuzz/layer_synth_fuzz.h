#pragma once
// What the layered synths' fuzz targets share: the library's module run
// without its window, and one input taken as a state block and a program
// file. The input goes to SetData as it is, then cut or filled with zeros to
// a block's size, then into the program file's Load; each time the effects
// are set up as the window's timer would, the notes sound for two blocks of
// two and of eight channels, and their note-offs and two blocks of their
// release follow. Every block taken must come out as the synth's check
// passes it, and every sample finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/sample_file_temp.h"
#include "plugins/common/layersynth/library/layer_module.h"

template <class TEngine>
class HeadlessLayerSynth final : public tw::layer::LayerModule<TEngine> {
 public:
  // d must outlive the module, which keeps a reference to it.
  explicit HeadlessLayerSynth(const tw::plug::TPlugDescription& d) : tw::layer::LayerModule<TEngine>(d) {}

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

template <class TEngine>
void PlayLayerSynth(HeadlessLayerSynth<TEngine>& m, int channels, std::initializer_list<int> keys) {
  std::vector<std::vector<float>> out(8, std::vector<float>(256, 0.0f));
  float* chans[8];
  for (int c = 0; c < 8; ++c) chans[c] = out[static_cast<size_t>(c)].data();
  m.ServiceEffects();
  for (int key : keys) m.EntryPostMIDIMessage(0x90 | key << 8 | 100 << 16);
  for (int block = 0; block < 4; ++block) {
    if (block == 2) {
      for (int key : keys) m.EntryPostMIDIMessage(0x80 | key << 8);
    }
    // Each block starts from silence, as the host hands the synth a fresh
    // block of its track; the effects run in place over the whole block.
    for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
    m.EntryPostWave(chans, 48000, channels, 256);
    for (int c = 0; c < channels; ++c) {
      for (float v : out[static_cast<size_t>(c)]) {
        if (!std::isfinite(v)) std::abort();
      }
    }
  }
  m.EntryPostMIDIMessage(0xB0 | 123 << 8);
}

// check(block) aborts on a block the synth should not have taken.
template <class TEngine, class TCheck>
void RunLayerSynthInput(HeadlessLayerSynth<TEngine>& m, const uint8_t* data, size_t size,
                        const std::string& programFile, std::initializer_list<int> keys, TCheck check) {
  std::vector<uint8_t> whole(data, data + size);
  m.EntrySetData(whole.data(), static_cast<int32_t>(whole.size()));
  PlayLayerSynth(m, 2, keys);
  whole.resize(TEngine::kBlockSize, 0);
  m.EntrySetData(whole.data(), TEngine::kBlockSize);
  check(m.State);
  PlayLayerSynth(m, 8, keys);
  m.LoadProgramFile(FuzzScratchFile(programFile, data, size));
  check(m.State);
  PlayLayerSynth(m, 2, keys);
}
