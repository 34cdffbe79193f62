// Specsieve's state block of any content through its module, headless: the
// check holds range, size, output and every point, the kernel is designed at
// each size, and blocks of one and two channels (and others, which pass)
// at any rate come out finite while the channel count changes between them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/spectral_fuzz.h"
#include "plugins/effects/Specsieve/library/specsieve_module.h"

using namespace tw::specsieve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spectral_fuzz::TRun run;
  run.checkHeld = [](const uint8_t* block) {
    TSpectrumFilterParams p;
    std::memcpy(&p, block, sizeof p);
    if (p.Range < 0 || p.Range > kMaxRange || p.Exponent < 0 || p.Exponent > kMaxExponent) std::abort();
    if (p.Output < -kMaxOutput || p.Output > kMaxOutput) std::abort();
    for (int16_t v : p.Curve)
      if (v < -kMaxPoint || v > kMaxPoint) std::abort();
  };
  spectral_fuzz::Drive<TSpecsieveModule>(data, size, run);
  return 0;
}
