// The reverbs' state blocks of any content, at any sample rate: the first
// byte picks the library, the next three the rate (1 … 192000), then the
// 92-byte block (missing bytes 0); the rest, if any, seeds the noise played
// through it. The block passes the check every block entering a library
// passes, the DSP is rebuilt at the rate, and blocks of 1, 2, 6 and 7
// channels (those the library takes) must come out finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/effects/Amberhall/dsp/amberhall_dsp.h"
#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"
#include "plugins/effects/Vastbase/dsp/vastbase_dsp.h"
#include "plugins/effects/Vastnook/dsp/vastnook_dsp.h"
#include "plugins/effects/Vastroom/dsp/vastroom_dsp.h"

namespace {

using namespace tw::reverb;

std::unique_ptr<TReverbDsp> Make(int kind) {
  switch (kind) {
    case 0: return std::make_unique<TAmberhall>();
    case 1: return std::make_unique<TAmbermote>();
    case 2: return std::make_unique<TVastroom>();
    case 3: return std::make_unique<TVastnook>();
    default: return std::make_unique<TVastbase>();
  }
}

uint32_t FixedClock() { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int kind = data[0] % kReverbKindCount;
  const int rate = 1 + static_cast<int>((data[1] | data[2] << 8 | data[3] << 16) % 192000);
  uint8_t block[kReverbBlockSize] = {};
  std::memcpy(block, data + 4, std::min<size_t>(size - 4, sizeof block));
  uint32_t seed = 1;
  for (size_t i = 4 + sizeof block; i < size; ++i) seed = seed * 31u + data[i];

  TReverbParams p = TReverbParams::Decode(block);
  CheckReverbParams(p, static_cast<TReverbKind>(kind));
  auto dsp = Make(kind);
  dsp->SetSeedClock(FixedClock);
  if (!dsp->Recalculate(p, rate)) __builtin_trap();

  constexpr int kFrames = 300;
  std::vector<std::vector<float>> chans(7, std::vector<float>(kFrames));
  for (const int n : {1, 2, 6, 7}) {
    if (!dsp->Accepts(n)) continue;
    std::vector<float*> ptr;
    for (int c = 0; c < n; ++c) {
      for (float& v : chans[c]) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
      }
      ptr.push_back(chans[c].data());
    }
    dsp->Process(ptr.data(), n, kFrames);
    for (int c = 0; c < n; ++c)
      for (float v : chans[c])
        if (!std::isfinite(v)) __builtin_trap();
  }
  return 0;
}
