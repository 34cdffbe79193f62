// Any bytes into Noramb's SetData, through the library's module run without
// its window: a block is taken whole or not at all. A block taken must come
// back from GetData as a block that is taken again unchanged; one refused
// must leave the state that was there. Each time notes on keys of every
// record sound in one and two channels, with the pedal, note-offs and
// controllers, and every sample must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugins/common/sampleplayer/sampler_module.h"
#include "plugins/common/shell/plug_description.h"

namespace {

class Headless final : public tw::sampler::TSamplerModule {
 public:
  static constexpr tw::plug::TPlugDescription kDescription = tw::plug::LibraryDescription("Noramb");
  Headless() : TSamplerModule(kDescription) {}

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

std::vector<uint8_t> Saved(Headless& m) {
  void* block = nullptr;
  int32_t size = 0;
  m.EntryGetData(&block, &size);
  std::vector<uint8_t> b(static_cast<size_t>(size));
  block = b.data();
  m.EntryGetData(&block, &size);
  if (size != static_cast<int32_t>(b.size())) std::abort();
  return b;
}

void Play(Headless& m, int channels, int32_t rate) {
  std::vector<std::vector<float>> out(2, std::vector<float>(300, 0.0f));
  float* chans[2] = {out[0].data(), out[1].data()};
  for (uint32_t key : {0u, 36u, 60u, 61u, 127u}) m.EntryPostMIDIMessage(0x90u | key << 8 | 100u << 16);
  for (int block = 0; block < 4; ++block) {
    if (block == 1) m.EntryPostMIDIMessage(0xB0u | 64u << 8 | 127u << 16);
    if (block == 2) {
      for (uint32_t key : {0u, 36u, 60u}) m.EntryPostMIDIMessage(0x80u | key << 8);
      m.EntryPostMIDIMessage(0xB0u | 64u << 8);
      m.EntryPostMIDIMessage(0xB0u | 10u << 8 | 3u << 16);
    }
    m.EntryPostWave(chans, rate, channels, 300);
    for (int c = 0; c < channels; ++c) {
      for (float v : out[static_cast<size_t>(c)]) {
        if (!std::isfinite(v)) std::abort();
      }
    }
  }
  m.EntryPostMIDIMessage(0xB0u | 123u << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Headless* module = [] {
    auto* m = new Headless;
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  Headless& m = *module;
  if (size > (size_t{1} << 24)) return 0;
  const std::vector<uint8_t> before = Saved(m);
  std::vector<uint8_t> whole(data, data + size);
  const bool taken = m.LoadState(whole.data(), static_cast<int32_t>(whole.size()));
  const std::vector<uint8_t> after = Saved(m);
  if (!taken && after != before) std::abort();
  if (taken) {
    std::vector<uint8_t> again = after;
    if (!m.LoadState(again.data(), static_cast<int32_t>(again.size())) || Saved(m) != after) std::abort();
  }
  Play(m, 2, 44100);
  Play(m, 1, 48000);
  return 0;
}
