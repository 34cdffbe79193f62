// The reverbs' state blocks of any content, at any sample rate: the first
// byte picks the library, the next three the rate (1 … 192000), then the
// 92-byte block (missing bytes 0); the rest, if any, seeds the noise played
// through it. The block passes the check every block entering a library
// passes, the DSP is rebuilt at the rate, and blocks of 1, 2, 6 and 7
// channels (those the library takes) must come out finite. Each library's
// DSP is kept from one input to the next: cleared (a recalculation keeps a
// pre-delay line of unchanged length and the filters' state, as a change of
// setting does in the library) and recalculated, so a run on it sees what a
// run on a new one sees (with TW_FUZZ_FRESH_CHECK, as the corpus replay sets it, every input
// runs on a new one too and the two must agree); what it keeps is the memory
// reserved for the highest rate it has met.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/kept_module.h"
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

// The kept DSP of a library, made on first use.
TReverbDsp& Kept(int kind) {
  static std::unique_ptr<TReverbDsp> kept[kReverbKindCount];
  if (!kept[kind]) {
    kept[kind] = Make(kind);
    kept[kind]->SetSeedClock(FixedClock);
  }
  return *kept[kind];
}

void Run(TReverbDsp& dsp, const TReverbParams& p, int rate, uint32_t seed, fuzzkeep::Digest& digest) {
  if (!dsp.Recalculate(p, rate)) __builtin_trap();

  constexpr int kFrames = 300;
  std::vector<std::vector<float>> chans(7, std::vector<float>(kFrames));
  for (const int n : {1, 2, 6, 7}) {
    if (!dsp.Accepts(n)) continue;
    std::vector<float*> ptr;
    for (int c = 0; c < n; ++c) {
      for (float& v : chans[c]) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
      }
      ptr.push_back(chans[c].data());
    }
    dsp.Process(ptr.data(), n, kFrames);
    for (int c = 0; c < n; ++c) {
      for (float v : chans[c])
        if (!std::isfinite(v)) __builtin_trap();
      digest.Add(chans[c]);
    }
  }
}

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
  fuzzkeep::Digest kept;
  TReverbDsp& dsp = Kept(kind);
  dsp.Clear();  // a recalculation keeps a pre-delay of the same length and the filters' state
  Run(dsp, p, rate, seed, kept);
  if (fuzzkeep::FreshCheck()) {
    auto made = Make(kind);
    made->SetSeedClock(FixedClock);
    fuzzkeep::Digest fresh;
    Run(*made, p, rate, seed, fresh);
    if (fresh.Value() != kept.Value()) std::abort();  // the kept DSP carried something over
  }
  return 0;
}
