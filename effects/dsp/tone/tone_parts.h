#pragma once
// What the units of the tone family share: each unit's registration routine
// (tone_types.cpp calls them in turn), the rate bands of the equalisers and
// isolators, the gain factors, the guard of decaying memories, the saturating
// roundings and the eight-tap FIR engine that C.Filter and Analog run.
//
// Decaying memories (filter and average memories) are set to 0 once their
// magnitude falls below 2^-48, after every sample, so that silence never
// decays into denormal numbers and a block split anywhere gives the same
// samples as one long block.

#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/dsp/effect_state.h"

namespace tw {

class EffectTypeTable;

// The units' registration routines.
void AddEqualiserTypes(EffectTypeTable& table);   // 3BandGEQ, 8BandGEQ, 3BandPEQ, the automatic EQs' rows
void AddIsolatorTypes(EffectTypeTable& table);    // 3GIsolat, 3PIsolat, Spliter, SplitHi, SplitMid, SplitLo
void AddFilterTypes(EffectTypeTable& table);      // Filter, Res.Filt's rows, C.Filter, Wah
void AddStereoTypes(EffectTypeTable& table);      // Enhanser, Surround, Suround2, St.Ctrl
void AddNoiseTypes(EffectTypeTable& table);       // N.Reduct's rows, N.Shaper's set-up
void AddSimulationTypes(EffectTypeTable& table);  // P.U.Sim, P.U.Sim2, Analog, S.Lo-Fi

// The rate band of a sample rate (inclusive limits): 1 for 32000..48000 Hz,
// 2 for 88200..96000, 3 for 176400..192000, 0 for any other rate, where the
// graphic equalisers, the isolators and the splitters leave their samples
// unchanged.
constexpr int ToneRateBand(int32_t rate) {
  if (rate >= 32000 && rate <= 48000) return 1;
  if (rate >= 88200 && rate <= 96000) return 2;
  if (rate >= 176400 && rate <= 192000) return 3;
  return 0;
}

// A gain in 0.1 dB as the factor a band adds: 10^(g / 200) - 1, the power
// taken as an integer power of 10^(1/200) (0 dB gives exactly 0); g is held
// to +-120 dB.
float ToneGainDelta(int32_t tenthsDb);

// The decay guard: v, or 0 when |v| < 2^-48.
inline float ToneFlush(float v) { return std::fabs(v) < 0x1p-48f ? 0.0f : v; }

// The nearest integer (ties to even) of v, saturated to the type's range; NaN
// gives 0. (Adding and taking away 1.5 x 2^52 rounds a double below 2^51 in
// magnitude to an integer in the current rounding mode, to nearest, as
// nearbyint does, without a library call.)
inline constexpr double kToneRoundMagic = 6755399441055744.0;
inline int32_t ToneRoundInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>((v + kToneRoundMagic) - kToneRoundMagic);
}
inline int64_t ToneRoundInt64(double v) {
  if (!(v == v)) return 0;
  if (std::fabs(v) < 0x1p51) return static_cast<int64_t>((v + kToneRoundMagic) - kToneRoundMagic);
  // Larger doubles are whole numbers already.
  if (v >= 0x1p63) return std::numeric_limits<int64_t>::max();
  if (v <= -0x1p63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The processing arms of a type whose channel keeps two memories, in cells 8
// and 9 (a system effect's channel B in 10 and 11), with coefficients that
// Of reads from the cells (false: the samples pass) and Run applies to one
// channel's samples.
template <class Coefs, bool (*Of)(const EffectCells&, Coefs&),
          void (*Run)(float*, int32_t, const Coefs&, float&, float&)>
void ToneTwoMemoriesIE(float* x, int32_t count, TIEState& s) {
  Coefs c;
  if (!Of(s, c)) return;
  float m0 = s.CoefF(8), m1 = s.CoefF(9);
  Run(x, count, c, m0, m1);
  s.SetCoefF(8, m0);
  s.SetCoefF(9, m1);
}
template <class Coefs, bool (*Of)(const EffectCells&, Coefs&),
          void (*Run)(float*, int32_t, const Coefs&, float&, float&)>
void ToneTwoMemoriesSE(float* a, float* b, int32_t count, TSEState& s) {
  Coefs c;
  if (!Of(s, c)) return;
  for (int ch = 0; ch < 2; ++ch) {
    float m0 = s.CoefF(8 + 2 * ch), m1 = s.CoefF(9 + 2 * ch);
    Run(ch == 0 ? a : b, count, c, m0, m1);
    s.SetCoefF(8 + 2 * ch, m0);
    s.SetCoefF(9 + 2 * ch, m1);
  }
}

// The eight-tap FIR on the last eight samples of a channel (C.Filter's, which
// Analog runs with taps of its own). Its line is kept twice over (16 floats),
// so that tap i reads line[w + i] without a wrap; w is the write position
// 0..7. Every sample: the sample goes into the line at w, w steps on
// (wrapping at 8), then out := the sum over i = first..last of line[w + i] x
// taps[i], from the first tap on (no terms, so 0, when first > last). Tap i
// therefore meets the sample 7 - i samples old.
inline constexpr int kToneFirLine = 16;
void ToneFirRun(float* x, int32_t count, float* line, int32_t& w, const float* taps, int32_t first, int32_t last);
// The cells and lines of a FIR type (0 line length 8, 8 W, 16..23 taps,
// 32 first, 33 last; a line per channel in Buffer and Buffer2); first and
// last within 0..7, or first > last for silence.
void ToneFirSetupIE(TIEState& s, const float (&taps)[8], int32_t first, int32_t last);
void ToneFirSetupSE(TSEState& s, const float (&taps)[8], int32_t first, int32_t last);
void ToneFirProcessIE(float* x, int32_t count, TIEState& s);
void ToneFirProcessSE(float* a, float* b, int32_t count, TSEState& s);

}  // namespace tw
