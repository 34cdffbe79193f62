// Panwise's state block of any content through its module, headless: the
// check holds every value in 0 .. 1, the frame processor is sized at load
// and re-sized by "Quality", and blocks of any channel count at any rate come
// out finite.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/spectral_fuzz.h"
#include "plugins/effects/Panwise/library/panwise_module.h"

using namespace tw::panwise;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  spectral_fuzz::TRun run;
  run.checkHeld = [](const uint8_t* block) {
    TStereoImageParams p;
    std::memcpy(&p, block, sizeof p);
    for (float v : p.Value)
      if (!(v >= 0.0f && v <= 1.0f)) std::abort();
  };
  spectral_fuzz::Drive<TPanwiseModule>(data, size, run);
  return 0;
}
