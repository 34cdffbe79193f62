// Keyslide's state block of any content, at any sample rate, through the
// library's module (run without its window): the first three bytes give the
// rate (1 .. 384000, past what the stores were made for), the next 20 the
// block (missing bytes 0), the rest seeds the noise played through it. The
// whole input goes to SetData too, which takes only a block of 20 bytes.
// Every value must come out held to 0 .. 1, the output of one and two
// channels finite and at most twice the loudest input (where two grains
// overlap, each is weighted by at most 1; the weights sum to exactly 1 only
// at the unshifted pitch), and three channels untouched. The module is kept
// from one input to the next (kept_module.h); an input at a rate above what
// its stores were made for runs on a new module, which grows them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "fuzz/kept_module.h"
#include "plugins/effects/Keyslide/library/keyslide_module.h"

namespace {

using tw::keyslide::TPitchShiftParams;

class Headless : public tw::keyslide::TKeyslideModule {
 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

bool Unit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  fuzzfx::RateBlockSeed<TPitchShiftParams> input(data, size);
  const int rate = input.rate;
  TPitchShiftParams& block = input.block;
  const bool grows = rate > tw::plug::kMaxStartRate;

  fuzzkeep::RunInput<Headless>(grows, [&](Headless& m, fuzzkeep::Digest& digest) {
    const int ring = m.Shifter(0).RingCapacity(), grain = m.Shifter(0).GrainCapacity();
    if (!fuzzfx::SetDataTakesOnlyABlock(m, data, size, sizeof block)) std::abort();
    m.EntrySetData(&block, sizeof block);
    const TPitchShiftParams& s = m.State;
    if (!Unit(s.Key) || !Unit(s.Fine) || !Unit(s.Quality) || !Unit(s.XFade)) std::abort();
    if (s.Power != block.Power) std::abort();
    digest.AddValue(s);

    constexpr int kFrames = 700;
    std::vector<float> buffer(3 * kFrames);
    fuzzfx::Noise noise(input.seed);
    for (const int channels : {1, 2, 3, 2, 1}) {
      noise.Fill(buffer);
      const std::vector<float> in = buffer;
      m.EntryPostWaveData(buffer.data(), rate, channels, kFrames);
      if (channels == 3 && buffer != in) std::abort();
      for (float v : buffer)
        if (!std::isfinite(v) || std::fabs(v) > 2.0f) std::abort();
      digest.Add(buffer);
    }
    m.EntryClear();
    // The kept module's stores stay as they were made.
    if (!grows && (m.Shifter(0).RingCapacity() != ring || m.Shifter(0).GrainCapacity() != grain)) std::abort();
  });
  return 0;
}
