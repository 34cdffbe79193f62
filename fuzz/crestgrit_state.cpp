// Crestgrit's state block comes from songs and presets: any bytes. The first
// 72 bytes are the block (zeros where the input is shorter), the next byte
// picks 1 to 16 channels; the block is checked, derived and runs three
// blocks of seeded noise, which must come out finite with a meter of 0 .. 5.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::crestgrit;
  TPeakLimiterParams p = fuzzfx::BlockOf<TPeakLimiterParams>(data, size);
  CheckPeakLimiterParams(p);
  const int channels = 1 + fuzzfx::ByteAt(data, size, sizeof p, 1) % kMaxChannels;
  TCrestgritDsp dsp;
  dsp.Recalculate(p);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  fuzzfx::Noise noise;
  for (int block = 0; block < 3; ++block) {
    noise.Fill(buf);
    const int meter = dsp.Process(buf.data(), channels, 64);
    if (meter < 0 || meter > 5) std::abort();
    if (!fuzzfx::AllFinite(buf)) std::abort();
  }
  return 0;
}
