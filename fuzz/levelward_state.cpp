// Levelward's state block comes from songs and presets: any bytes. The
// first 72 bytes are the block (zeros where the input is shorter), the next
// byte picks the channel layout; the block is checked, derived and runs
// three blocks of seeded noise, which must come out finite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/effect_state_fuzz.h"
#include "plugins/effects/Levelward/dsp/dynamics.h"
#include "plugins/effects/Levelward/dsp/dynamics_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::levelward;
  TDynamicsParams p = fuzzfx::BlockOf<TDynamicsParams>(data, size);
  CheckDynamicsParams(p);
  static const int kLayouts[] = {1, 2, 6, 7};
  const int channels = kLayouts[fuzzfx::ByteAt(data, size, sizeof p, 0) % 4];
  TLevelwardDsp dsp;
  dsp.Recalculate(p, 48000);
  std::vector<float> buf(static_cast<size_t>(channels) * 64);
  std::vector<float*> ch(static_cast<size_t>(channels));
  fuzzfx::Noise noise;
  float meters[4];
  for (int block = 0; block < 3; ++block) {
    noise.Fill(buf);
    for (int c = 0; c < channels; ++c) ch[static_cast<size_t>(c)] = buf.data() + 64 * c;
    dsp.Process(ch.data(), channels, 64, meters);
    if (!fuzzfx::AllFinite(buf)) std::abort();
  }
  return 0;
}
