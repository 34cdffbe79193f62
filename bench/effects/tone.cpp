// The tone family's cases: every type on both sides where it has arms (an
// insertion effect on both channels of a stereo track, a system effect on a
// pair), at settings that make every band, window and tap work; against sox
// where sox has the same effect.
#include <string>
#include <vector>

#include "bench/effects/effect_bench.h"

using bench::EffectCase;
using bench::SoxCase;

namespace {

using Params = std::vector<int32_t>;
constexpr tw::EffectSide kIE = tw::EffectSide::kInsert;
constexpr tw::EffectSide kSE = tw::EffectSide::kSystem;

// ------------------------------------------------------------ equalisers

BENCHMARK_CAPTURE(EffectCase, ToneGEQ3_IE, kIE, 0x3000, Params{60, -90, 120});
BENCHMARK_CAPTURE(EffectCase, ToneGEQ3_SE, kSE, 0x3000, Params{60, -90, 120});
BENCHMARK_CAPTURE(EffectCase, ToneGEQ8_IE, kIE, 0x3010, Params{60, -90, 120, -30, 30, 90, -120, 150});
BENCHMARK_CAPTURE(EffectCase, ToneGEQ8_SE, kSE, 0x3010, Params{60, -90, 120, -30, 30, 90, -120, 150});
BENCHMARK_CAPTURE(EffectCase, TonePEQ3_IE, kIE, 0x3200, Params{60, 8000, -90, 400, 120});
BENCHMARK_CAPTURE(EffectCase, TonePEQ3_SE, kSE, 0x3200, Params{60, 8000, -90, 400, 120});

// ------------------------------------------------ isolators and splitters

BENCHMARK_CAPTURE(EffectCase, ToneGIsolat_IE, kIE, 0x3400, Params{80, 120, 150});
BENCHMARK_CAPTURE(EffectCase, ToneGIsolat_SE, kSE, 0x3400, Params{80, 120, 150});
BENCHMARK_CAPTURE(EffectCase, TonePIsolat_IE, kIE, 0x3480, Params{150, 12000, 50, 80, 120});
BENCHMARK_CAPTURE(EffectCase, TonePIsolat_SE, kSE, 0x3480, Params{150, 12000, 50, 80, 120});
BENCHMARK_CAPTURE(EffectCase, ToneSpliter_IE, kIE, 0x3500, Params{1});
BENCHMARK_CAPTURE(EffectCase, ToneSpliter_SE, kSE, 0x3500, Params{1});
BENCHMARK_CAPTURE(EffectCase, ToneSplitHi_IE, kIE, 0x3510, Params{5000});
BENCHMARK_CAPTURE(EffectCase, ToneSplitHi_SE, kSE, 0x3510, Params{5000});
BENCHMARK_CAPTURE(EffectCase, ToneSplitMid_IE, kIE, 0x3520, Params{5000, 80});
BENCHMARK_CAPTURE(EffectCase, ToneSplitMid_SE, kSE, 0x3520, Params{5000, 80});
BENCHMARK_CAPTURE(EffectCase, ToneSplitLo_IE, kIE, 0x3530, Params{80});
BENCHMARK_CAPTURE(EffectCase, ToneSplitLo_SE, kSE, 0x3530, Params{80});

// --------------------------------------------------------- filters, wah

// Filter with both corners (LPF 50, HPF 300); sox's one-pole low-pass and
// high-pass with the same poles, 1 - 1 / WarpRatio(5000) and
// 1 - 1 / WarpRatio(300) at 48 kHz (sox's corners 1378 Hz and 75 Hz).
BENCHMARK_CAPTURE(EffectCase, ToneFilter_IE, kIE, 0x3800, Params{50, 300});
BENCHMARK_CAPTURE(EffectCase, ToneFilter_SE, kSE, 0x3800, Params{50, 300});
BENCHMARK_CAPTURE(SoxCase, ToneFilter_IE_vs_sox, kIE, 0x3800, Params{50, 300},
                  std::string("lowpass -1 1378 highpass -1 75"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// C.Filter with all eight taps; sox's fir with the same taps, the current
// sample's first.
BENCHMARK_CAPTURE(EffectCase, ToneCFilter_IE, kIE, 0x3A00, Params{10, -20, 30, 40, 100, 40, -30, 20});
BENCHMARK_CAPTURE(EffectCase, ToneCFilter_SE, kSE, 0x3A00, Params{10, -20, 30, 40, 100, 40, -30, 20});
BENCHMARK_CAPTURE(SoxCase, ToneCFilter_IE_vs_sox, kIE, 0x3A00, Params{10, -20, 30, 40, 100, 40, -30, 20},
                  std::string("fir 0.2 -0.3 0.4 1 0.4 0.3 -0.2 0.1"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectCase, ToneWah_IE, kIE, 0x3C00, Params{300, 100, 80, 0});
BENCHMARK_CAPTURE(EffectCase, ToneWah_SE, kSE, 0x3C00, Params{300, 100, 80, 0, 90});

// ---------------------------------------------------- enhancer, stereo

BENCHMARK_CAPTURE(EffectCase, ToneEnhanser_IE, kIE, 0x3E00, Params{5000, 100, 50});
BENCHMARK_CAPTURE(EffectCase, ToneEnhanser_SE, kSE, 0x3E00, Params{5000, 100, 50});
BENCHMARK_CAPTURE(EffectCase, ToneSurround_SE, kSE, 0x4000, Params{60});
BENCHMARK_CAPTURE(EffectCase, ToneSuround2_SE, kSE, 0x4010, Params{60, 10});
BENCHMARK_CAPTURE(EffectCase, ToneStCtrl_SE, kSE, 0x4100, Params{50});
// St.Ctrl at 50: A = 0.75 a + 0.25 b, B = 0.25 a + 0.75 b, as sox's remix.
BENCHMARK_CAPTURE(SoxCase, ToneStCtrl_SE_vs_sox, kSE, 0x4100, Params{50},
                  std::string("remix 1v0.75,2v0.25 1v0.25,2v0.75"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ simulation

BENCHMARK_CAPTURE(EffectCase, TonePUSim_IE, kIE, 0x6000, Params{200, 50});
BENCHMARK_CAPTURE(EffectCase, TonePUSim2_IE, kIE, 0x6010, Params{200, 50});
BENCHMARK_CAPTURE(EffectCase, ToneAnalog_IE, kIE, 0x6100, Params{2, 15});
BENCHMARK_CAPTURE(EffectCase, ToneAnalog_SE, kSE, 0x6100, Params{2, 15});
// Analog at its defaults: taps t2..t6 meet the samples 5..1 old; sox's fir
// with the same eight taps, the current sample's first.
BENCHMARK_CAPTURE(SoxCase, ToneAnalog_IE_vs_sox, kIE, 0x6100, Params{2, 15},
                  std::string("fir 0 0.016729 0.111524 0.743494 0.111524 0.016729 0 0"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EffectCase, ToneSLoFi_IE, kIE, 0x7000, Params{14, 3});
BENCHMARK_CAPTURE(EffectCase, ToneSLoFi_SE, kSE, 0x7000, Params{14, 3});

}  // namespace
