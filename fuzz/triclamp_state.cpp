// Triclamp's state block comes from songs and presets: any bytes. The first
// 72 bytes are the block (zeros where the input is shorter), the next byte
// picks 1 or 2 channels; the block is checked, derived and runs three blocks
// of seeded noise, which must come out finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::triclamp;
  TMultibandCompParams p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(&p, data, size < sizeof p ? size : sizeof p);
  CheckMultibandCompParams(p);
  const int channels = 1 + (size > sizeof p ? data[sizeof p] : 0) % 2;
  TTriclampDsp dsp;
  dsp.Recalculate(p, 48000);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  uint32_t seed = 12345;
  float meters[kMeterCount];
  for (int block = 0; block < 3; ++block) {
    for (float& v : buf) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    dsp.Process(buf.data(), channels, 64, meters);
    for (float v : buf)
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
