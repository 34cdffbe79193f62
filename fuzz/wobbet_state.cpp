// Wobbet's state block of any content, at any sample rate, through the
// library's module (run without its window, its seeds fixed): the first three
// bytes give the rate (1 .. 384000, past what the lines were made for), the
// next 32 the block (missing bytes 0), the rest seeds the noise played
// through it. The whole input goes to SetData too, which takes only a block
// of 32 bytes. Every value must come out held to 0 .. 1, the output of one to
// seven channels finite, and eight channels untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "plugins/effects/Wobbet/library/wobbet_module.h"

namespace {

using tw::wobbet::TTremoloVibratoParams;

class Headless : public tw::wobbet::TWobbetModule {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

uint32_t CountingSeed(void* context) { return (*static_cast<uint32_t*>(context))++; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  fuzzfx::RateBlockSeed<TTremoloVibratoParams> input(data, size);
  const int rate = input.rate;
  TTremoloVibratoParams& block = input.block;

  Headless m;
  uint32_t seeds = input.seed;
  m.Dsp().SetSeedSource(CountingSeed, &seeds);
  m.StartUp(nullptr, nullptr);
  if (!fuzzfx::SetDataTakesOnlyABlock(m, data, size, sizeof block)) std::abort();
  m.EntrySetData(&block, sizeof block);
  for (int i = 0; i < tw::wobbet::kKnobCount; ++i) {
    const float v = m.State.Knob(i);
    if (!(v >= 0.0f && v <= 1.0f)) std::abort();
  }

  constexpr int kFrames = 300;
  std::vector<std::vector<float>> chans(8, std::vector<float>(kFrames));
  float* ptr[8];
  for (int c = 0; c < 8; ++c) ptr[c] = chans[c].data();
  fuzzfx::Noise noise(input.seed);
  auto fill = [&](std::vector<float>& v) { noise.Fill(v); };
  for (int n = 1; n <= 8; ++n) {
    for (auto& c : chans) fill(c);
    const auto in = chans;
    m.EntryPostWave(ptr, rate, n, kFrames);
    if (n == 8 && chans != in) std::abort();
    for (const auto& c : chans)
      for (float v : c)
        if (!std::isfinite(v) || std::fabs(v) > 4.01f) std::abort();
  }
  std::vector<float> inter(2 * kFrames);
  for (const int n : {1, 2}) {
    fill(inter);
    m.EntryPostWaveData(inter.data(), rate, n, kFrames);
    for (float v : inter)
      if (!std::isfinite(v) || std::fabs(v) > 4.01f) std::abort();
  }
  m.EntryClear();
  m.EntryDestroy();
  return 0;
}
