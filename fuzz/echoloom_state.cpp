// Echoloom's state block comes from songs and presets: any bytes. The first
// 288 bytes are the block (zeros where the input is shorter), the next byte
// picks 1 to 16 channels; the block is checked, the loop laid out, and three
// blocks of seeded noise run, which must come out finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "plugins/effects/Echoloom/dsp/echoloom_dsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::echoloom;
  TTapDelayParams p = fuzzfx::BlockOf<TTapDelayParams>(data, size);
  CheckTapDelayParams(p);
  const int channels = 1 + fuzzfx::ByteAt(data, size, sizeof p, 1) % kMaxChannels;
  static TEcholoomDsp dsp;  // the loop's memory is kept from one input to the next
  if (!dsp.Recalculate(p, 8000, channels, true)) std::abort();
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  fuzzfx::Noise noise;
  for (int block = 0; block < 3; ++block) {
    noise.Fill(buf);
    dsp.Process(buf.data(), channels, 64);
    if (!fuzzfx::AllFinite(buf)) std::abort();
  }
  return 0;
}
