// Triclamp's state block comes from songs and presets: any bytes. The first
// 72 bytes are the block (zeros where the input is shorter), the next byte
// picks 1 or 2 channels; the block is checked, derived and runs three blocks
// of seeded noise, which must come out finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "plugins/effects/Triclamp/dsp/triclamp_dsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::triclamp;
  TMultibandCompParams p = fuzzfx::BlockOf<TMultibandCompParams>(data, size);
  CheckMultibandCompParams(p);
  const int channels = 1 + fuzzfx::ByteAt(data, size, sizeof p, 0) % 2;
  TTriclampDsp dsp;
  dsp.Recalculate(p, 48000);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  fuzzfx::Noise noise;
  float meters[kMeterCount];
  for (int block = 0; block < 3; ++block) {
    noise.Fill(buf);
    dsp.Process(buf.data(), channels, 64, meters);
    if (!fuzzfx::AllFinite(buf)) std::abort();
  }
  return 0;
}
