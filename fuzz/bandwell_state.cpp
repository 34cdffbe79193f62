// Bandwell's state block of any content through its module, headless: the
// check holds every band in range, the filters are set up at rates taken
// from the input and run over one to eight channels. The output must be
// finite unless the bands that are on add up to more boost than a float
// holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/spectral_fuzz.h"
#include "plugins/effects/Bandwell/library/bandwell_module.h"

namespace {

using namespace tw::bandwell;

TEqualizerParams Read(const uint8_t* block) {
  TEqualizerParams p;
  std::memcpy(&p, block, sizeof p);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spectral_fuzz::TRun run;
  run.checkHeld = [](const uint8_t* block) {
    for (const TBandRecord& b : Read(block).Bands) {
      if (!(b.Type >= 0.0f && b.Type <= 4.0f && b.Type == static_cast<float>(static_cast<int>(b.Type))))
        std::abort();
      if (!(b.Frequency >= 20.0f && b.Frequency <= 20000.0f)) std::abort();
      if (!(b.Gain >= -96.0f && b.Gain <= 96.0f)) std::abort();
      if (!(b.Taps >= 1.0f && b.Taps <= 4.0f)) std::abort();
    }
  };
  // Ten boosts of 96 dB reach 2^160; six stay well inside the float range.
  run.mustBeFinite = [](const uint8_t* block) {
    const TEqualizerParams p = Read(block);
    float boost = 0.0f;
    for (int i = 0; i < kBandCount; ++i)
      if (p.BandOn[i] != 0 && p.Bands[i].Gain > 0.0f) boost += p.Bands[i].Gain;
    return boost <= 600.0f;
  };
  spectral_fuzz::Drive<TBandwellModule>(data, size, run);
  return 0;
}
