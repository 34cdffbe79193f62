// Crestgrit's state block comes from songs and presets: any bytes. The first
// 72 bytes are the block (zeros where the input is shorter), the next byte
// picks 1 to 16 channels; the block is checked, derived and runs three
// blocks of seeded noise, which must come out finite with a meter of 0 .. 5.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::crestgrit;
  TPeakLimiterParams p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(&p, data, size < sizeof p ? size : sizeof p);
  CheckPeakLimiterParams(p);
  const int channels = 1 + (size > sizeof p ? data[sizeof p] : 1) % kMaxChannels;
  TCrestgritDsp dsp;
  dsp.Recalculate(p);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  uint32_t seed = 12345;
  for (int block = 0; block < 3; ++block) {
    for (float& v : buf) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    const int meter = dsp.Process(buf.data(), channels, 64);
    if (meter < 0 || meter > 5) std::abort();
    for (float v : buf)
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
