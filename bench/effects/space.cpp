// The space family's cases: each type at its defaults (bench::EffectCase, an
// insertion effect on both channels of a stereo track, a system effect on one
// pair) and, where sox has the like effect, both as whole processes on the
// same minute of audio (bench::SoxCase).
#include <string>
#include <vector>

#include "bench/effects/effect_bench.h"

using bench::EffectCase;
using bench::SoxCase;

namespace {

// Short names for the two sides keep the case lines readable; the insertion side runs each channel
// on its own state, the system side runs one stereo pair.
constexpr auto kIE = tw::EffectSide::kInsert;
constexpr auto kSE = tw::EffectSide::kSystem;
using Params = std::vector<int32_t>;

// ------------------------------------------------------- reverb, early echoes

BENCHMARK_CAPTURE(EffectCase, Reverb_IE, kIE, 0x1000, Params{10, 20, 130, 12, 0, 30});
// The system-side case takes more values than its insertion twin (eight against six), each list
// given as the type's defaults for that side.
BENCHMARK_CAPTURE(EffectCase, Reverb_SE, kSE, 0x1000, Params{10, 20, 130, 140, 8, 0, 30, 100});
// The same type as Reverb_IE with only the fourth value changed from 12 to 16, the case its name
// marks.
BENCHMARK_CAPTURE(EffectCase, Reverb_IE_16taps, kIE, 0x1000, Params{10, 20, 130, 16, 0, 30});
BENCHMARK_CAPTURE(EffectCase, EEchos_IE, kIE, 0x1500, Params{100, 50, 50, 20, 30});
BENCHMARK_CAPTURE(EffectCase, EEchos_SE, kSE, 0x1500, Params{100, 50, 50, 20, 30, 100});
BENCHMARK_CAPTURE(EffectCase, CEEcho_SE, kSE, 0x1510, Params{100, 50, 0, 50, 20, 0, 30, 100});
// Iterations(1) because SoxCase does all five rounds of four processes within one iteration;
// kMillisecond only sets how the time columns print, the counters stay in seconds and percent.
BENCHMARK_CAPTURE(SoxCase, Reverb_SE_vs_sox_reverb, kSE, 0x1000, Params{10, 20, 130, 140, 8, 0, 30, 100},
                  std::string("reverb 50 50 100 100 10"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// -------------------------------------------------------------------- delays

BENCHMARK_CAPTURE(EffectCase, Delay_IE, kIE, 0x1800, Params{250, 40, 50, 30});
BENCHMARK_CAPTURE(EffectCase, Delay_SE, kSE, 0x1800, Params{250, 40, 50, 30, 100});
BENCHMARK_CAPTURE(EffectCase, CDelay_SE, kSE, 0x1810, Params{250, 0, 40, 50, 0, 30, 100});
BENCHMARK_CAPTURE(EffectCase, ThreeTapDelay_IE, kIE, 0x1B00, Params{400, 200, 100, 40, 50, 10, 20, 30});
// The same type code as ThreeTapDelay_IE, run on the system side with one more value.
BENCHMARK_CAPTURE(EffectCase, DelayLCR_SE, kSE, 0x1B00, Params{400, 200, 100, 40, 50, 20, 20, 30, 100});
BENCHMARK_CAPTURE(EffectCase, ChDelay_IE, kIE, 0x1D00, Params{200});
// The insertion case passes one value, the system case two.
BENCHMARK_CAPTURE(EffectCase, ChDelay_SE, kSE, 0x1D00, Params{200, 300});
// The sox string is split on spaces and the words follow the input and output file names on sox's
// command line.
BENCHMARK_CAPTURE(SoxCase, Delay_SE_vs_sox_echo, kSE, 0x1800, Params{250, 40, 50, 30, 100},
                  std::string("echo 1 1 250 0.3"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SoxCase, ChDelay_SE_vs_sox_delay, kSE, 0x1D00, Params{200, 300}, std::string("delay 0.002 0.003"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------ chorus, flanger, phaser

BENCHMARK_CAPTURE(EffectCase, Chorus_IE, kIE, 0x2000, Params{50, 10, 200, 0, 70});
// Each system-side case in this group adds values to its insertion twin, ending in 100 like the
// other system cases here.
BENCHMARK_CAPTURE(EffectCase, Chorus_SE, kSE, 0x2000, Params{50, 10, 200, 0, 0, 70, 100});
BENCHMARK_CAPTURE(EffectCase, CChorus_SE, kSE, 0x2010, Params{50, 10, 200, 0, 0, 0, 70, 100});
BENCHMARK_CAPTURE(EffectCase, Chorus2_IE, kIE, 0x2040, Params{50, 10, 200, 0, 70, 100});
BENCHMARK_CAPTURE(EffectCase, Chorus2_SE, kSE, 0x2040, Params{50, 10, 200, 0, 0, 70, 100});
BENCHMARK_CAPTURE(EffectCase, Flanger_IE, kIE, 0x2200, Params{20, 80, 60, 20, 0, 40});
BENCHMARK_CAPTURE(EffectCase, Flanger_SE, kSE, 0x2200, Params{20, 80, 60, 20, 0, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, CFlange_SE, kSE, 0x2210, Params{20, 80, 0, 60, 20, 0, 0, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, Flanger2_IE, kIE, 0x2240, Params{20, 80, 60, 20, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, Flanger2_SE, kSE, 0x2240, Params{20, 80, 60, 20, 0, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, Phaser_IE, kIE, 0x2400, Params{10, 90, -60, 50, 4000, 0, 40});
BENCHMARK_CAPTURE(EffectCase, Phaser_SE, kSE, 0x2400, Params{10, 90, -60, 50, 4000, 0, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, Phaser2_IE, kIE, 0x2440, Params{10, 90, -60, 50, 4000, 0, 40, 100});
BENCHMARK_CAPTURE(EffectCase, Phaser2_SE, kSE, 0x2440, Params{10, 90, -60, 50, 4000, 0, 0, 40, 100});
// Both sides read the same minute of seeded stereo and are timed less their own pass-through runs,
// so the ratio compares the effects alone.
BENCHMARK_CAPTURE(SoxCase, Chorus_SE_vs_sox_chorus, kSE, 0x2000, Params{50, 10, 200, 0, 0, 70, 100},
                  std::string("chorus 1 1 20 0.7 0.5 2 -t"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SoxCase, Flanger_SE_vs_sox_flanger, kSE, 0x2200, Params{20, 80, 60, 20, 0, 0, 40, 100},
                  std::string("flanger 2 1.6 0 60 0.2 triangle 0 linear"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SoxCase, Phaser_SE_vs_sox_phaser, kSE, 0x2400, Params{10, 90, -60, 50, 4000, 0, 0, 40, 100},
                  std::string("phaser 1 1 0.25 0.6 0.1 -t"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------- ring and frequency mod

BENCHMARK_CAPTURE(EffectCase, RingMod_IE, kIE, 0x2E00, Params{400, 50});
BENCHMARK_CAPTURE(EffectCase, RingMod_SE, kSE, 0x2E00, Params{400, 50});
BENCHMARK_CAPTURE(EffectCase, FreqMod_IE, kIE, 0x2E80, Params{0, 20, 100, 50, 50, 50});
BENCHMARK_CAPTURE(EffectCase, FreqMod_SE, kSE, 0x2E80, Params{0, 20, 100, 50, 50, 50});
// Only the first value differs from FreqMod_IE (0), giving one case for each of 1, 2 and 3 so
// their costs can be set side by side.
BENCHMARK_CAPTURE(EffectCase, FreqMod_IE_triangle, kIE, 0x2E80, Params{1, 20, 100, 50, 50, 50});
BENCHMARK_CAPTURE(EffectCase, FreqMod_IE_saw, kIE, 0x2E80, Params{2, 20, 100, 50, 50, 50});
BENCHMARK_CAPTURE(EffectCase, FreqMod_IE_square, kIE, 0x2E80, Params{3, 20, 100, 50, 50, 50});

}  // namespace
