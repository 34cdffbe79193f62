// The dynamics family's cases: every type on each of its sides at its defaults (an insertion effect
// on both channels of a stereo track, a system effect on one pair), as a share of one core at 48 kHz;
// and against sox, as whole processes on a minute of stereo, the types sox has: the amp against
// "vol", the compressor, expander, gate and limiter against "compand" with the same static curve and
// times, the tremolo against "tremolo".
#include <string>
#include <vector>

#include "bench/effects/effect_bench.h"

using bench::EffectCase;
using bench::SoxCase;

namespace {

constexpr tw::EffectSide kIE = tw::EffectSide::kInsert, kSE = tw::EffectSide::kSystem;
using Params = std::vector<int32_t>;

}  // namespace

// The amp, the gate, the expanders and compressors.
BENCHMARK_CAPTURE(EffectCase, AMP_IE, kIE, 0x0000, Params{60});
BENCHMARK_CAPTURE(EffectCase, AMP_SE, kSE, 0x0000, Params{60});
BENCHMARK_CAPTURE(EffectCase, Gate_IE, kIE, 0x0100, Params{-600, 10, 30});
BENCHMARK_CAPTURE(EffectCase, Gate_SE, kSE, 0x0100, Params{-600, 10, 30});
BENCHMARK_CAPTURE(EffectCase, Expander_IE, kIE, 0x0180, Params{-200, 32, 10, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Expander_SE, kSE, 0x0180, Params{-200, 32, 10, 200, 0});
BENCHMARK_CAPTURE(EffectCase, ExpandLR_SE, kSE, 0x0190, Params{-200, 32, 10, 200, 0, 50});
BENCHMARK_CAPTURE(EffectCase, Expand2_IE, kIE, 0x01A0, Params{-200, 32, 1, 100, 10, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Expand2_SE, kSE, 0x01A0, Params{-200, 32, 1, 100, 50, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Expnd2LR_SE, kSE, 0x01B0, Params{-200, 32, 1, 100, 50, 200, 0, 50});
BENCHMARK_CAPTURE(EffectCase, Compress_IE, kIE, 0x0300, Params{-60, 32, 10, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Compress_SE, kSE, 0x0300, Params{-60, 32, 10, 200, 0});
BENCHMARK_CAPTURE(EffectCase, CompLR_SE, kSE, 0x0310, Params{-60, 32, 10, 200, 0, 50});
BENCHMARK_CAPTURE(EffectCase, Comp2_IE, kIE, 0x0320, Params{-60, 32, 1, 100, 50, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Comp2_SE, kSE, 0x0320, Params{-60, 32, 1, 100, 50, 200, 0});
BENCHMARK_CAPTURE(EffectCase, Comp2LR_SE, kSE, 0x0330, Params{-60, 32, 1, 100, 50, 200, 0, 50});

// The limiters, the level maximiser, Triclamp, the de-esser and the curves.
BENCHMARK_CAPTURE(EffectCase, Limiter_IE, kIE, 0x0200, Params{-60, 10, 200});
BENCHMARK_CAPTURE(EffectCase, Limit_SE, kSE, 0x0200, Params{-60, 10, 200});
BENCHMARK_CAPTURE(EffectCase, LimitLR_SE, kSE, 0x0210, Params{-60, 10, 200, 50});
BENCHMARK_CAPTURE(EffectCase, LevelMax_IE, kIE, 0x0280, Params{30, 0, 5, 10});
BENCHMARK_CAPTURE(EffectCase, LevelMax_SE, kSE, 0x0280, Params{30, 0, 5, 10});
BENCHMARK_CAPTURE(EffectCase, Triclamp_IE, kIE, 0x0340, Params{-10, 50, 10, 50, 20});
BENCHMARK_CAPTURE(EffectCase, Triclamp_SE, kSE, 0x0340, Params{-10, 50, 10, 50, 20});
BENCHMARK_CAPTURE(EffectCase, TriclampLR_SE, kSE, 0x0350, Params{-10, 50, 10, 50, 20, 50});
BENCHMARK_CAPTURE(EffectCase, DeEsser_IE, kIE, 0x0380, Params{-180, 64, 10, 200, 977});
BENCHMARK_CAPTURE(EffectCase, Dynamics_IE, kIE, 0x0400, Params{-15});
BENCHMARK_CAPTURE(EffectCase, Dynamics_SE, kSE, 0x0400, Params{-15});
BENCHMARK_CAPTURE(EffectCase, Dynamcs2_IE, kIE, 0x0410, Params{-15, 50});
BENCHMARK_CAPTURE(EffectCase, Dynamcs2_SE, kSE, 0x0410, Params{-15, 50});

// Quality change, distortion, tremolo.
BENCHMARK_CAPTURE(EffectCase, Quality_IE, kIE, 0x0600, Params{90, 10, -60, 32, 10});
BENCHMARK_CAPTURE(EffectCase, Quality_SE, kSE, 0x0600, Params{90, 10, -60, 32, 10});
BENCHMARK_CAPTURE(EffectCase, DDist_IE, kIE, 0x0800, Params{100, 0});
BENCHMARK_CAPTURE(EffectCase, DDist_SE, kSE, 0x0800, Params{100, 0});
BENCHMARK_CAPTURE(EffectCase, Tremolo_IE, kIE, 0x0C00, Params{500, 80, 0});
BENCHMARK_CAPTURE(EffectCase, Tremolo_SE, kSE, 0x0C00, Params{500, 80, 0, 90});

// Against sox. The compressor: -6 dB at 2:1, attack 10 ms, release 2 s. The expander's boost above
// -20 dB at 2:1 (+3.2 dB at full scale) lies above 0 dB, so its curve is given 3.2 dB lower and the
// gain made up. The gate opens above -60 dB in 10 ms and closes in 0.3 s; the limiter holds -6 dB.
BENCHMARK_CAPTURE(SoxCase, AMP_IE_vs_sox, kIE, 0x0000, Params{60}, std::string("vol 2"))->Iterations(1);
BENCHMARK_CAPTURE(SoxCase, Compress_IE_vs_sox, kIE, 0x0300, Params{-60, 32, 10, 200, 0},
                  std::string("compand 0.01,2 -6,-6,0,-3"))
    ->Iterations(1);
BENCHMARK_CAPTURE(SoxCase, Expander_IE_vs_sox, kIE, 0x0180, Params{-200, 32, 10, 200, 0},
                  std::string("compand 0.01,2 -20,-23.2,-10,-10.6,0,0 3.2"))
    ->Iterations(1);
BENCHMARK_CAPTURE(SoxCase, Gate_IE_vs_sox, kIE, 0x0100, Params{-600, 10, 30},
                  std::string("compand 0.01,0.3 -60.1,-120,-60,-60,0,0"))
    ->Iterations(1);
BENCHMARK_CAPTURE(SoxCase, Limiter_IE_vs_sox, kIE, 0x0200, Params{-60, 10, 200},
                  std::string("compand 0.01,2 -6,-6,0,-6"))
    ->Iterations(1);
BENCHMARK_CAPTURE(SoxCase, Tremolo_IE_vs_sox, kIE, 0x0C00, Params{500, 80, 0}, std::string("tremolo 5 80"))
    ->Iterations(1);
