// Levelward's state block comes from songs and presets: any bytes. The
// first 72 bytes are the block (zeros where the input is shorter), the next
// byte picks the channel layout; the block is checked, derived and runs
// three blocks of seeded noise, which must come out finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugins/effects/Levelward/dsp/dynamics.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::levelward;
  TDynamicsParams p;
  std::memset(&p, 0, sizeof p);
  std::memcpy(&p, data, size < sizeof p ? size : sizeof p);
  CheckDynamicsParams(p);
  static const int kLayouts[] = {1, 2, 6, 7};
  const int channels = kLayouts[(size > sizeof p ? data[sizeof p] : 0) % 4];
  TLevelwardDsp dsp;
  dsp.Recalculate(p, 48000);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  std::vector<float*> ch(static_cast<size_t>(channels));
  uint32_t seed = 12345;
  float meters[4];
  for (int block = 0; block < 3; ++block) {
    for (float& v : buf) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    }
    for (int c = 0; c < channels; ++c) ch[static_cast<size_t>(c)] = buf.data() + 64 * c;
    dsp.Process(ch.data(), channels, 64, meters);
    for (float v : buf)
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}
