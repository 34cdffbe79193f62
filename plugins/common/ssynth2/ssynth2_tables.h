#pragma once
// The shared parts of the wavetable voice units: rounding, random values, the
// LFO shapes, the two wave shapes of the layered synth's own, and the three
// kinds of table every voice reads (one cycle of a wave, the pitch table, the
// filter table). The tables are filled by the synth's recalculation while no
// voice renders; voices only read them.
//
// Pitch is a word: Round((note - 69) / 12 * 2^24 + 2^27), octave in bits
// 24..27 (note 69 is octave 8), step within the octave in bits 12..23,
// interpolation fraction in bits 4..11.

#include <cstdint>

#include "plugins/common/ssynth/ssynth_waves.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

namespace tw {

// Rounding to nearest with halves to even (the processor's default mode) in
// one instruction; a value out of range gives the lowest integer instead of
// undefined behaviour.
inline int32_t RoundToInt32(float x) {
#if defined(__SSE2__)
  return _mm_cvtss_si32(_mm_set_ss(x));
#else
  return static_cast<int32_t>(std::lrint(x));
#endif
}
inline int64_t RoundToInt64(double x) {
#if defined(__SSE2__)
  return _mm_cvtsd_si64(_mm_set_sd(x));
#else
  return static_cast<int64_t>(std::llrint(x));
#endif
}

// frac(x) = x - Round(x - 0.5) (WaveFrac of the analog units), the rounding
// done in one instruction: the LFOs take it every sample.
inline float UnitFrac(float x) {
  const double d = static_cast<double>(x);
  return static_cast<float>(d - static_cast<double>(RoundToInt64(d - 0.5)));
}

// A random value r * 2^-29 - 1 of [-1, 1), r uniform in [0, 2^30).
float RandomValue(TSynthNoise& noise);

// The state of one low-frequency oscillator. The owner advances it by its
// increment every sample (AdvanceLfo); Phase starts in [0, 1] and, from its
// first wrap on, stays in (1, 2].
struct TLfoPhase {
  float Phase = 0;       // cycles
  float Value = 0;       // output of the smoothed shapes
  bool NewCycle = false; // the phase wrapped on this sample
  float Held = 0;        // sample-and-hold value of LfoNoise
};

inline void AdvanceLfo(TLfoPhase& lfo, float increment) {
  lfo.Phase += increment;
  lfo.NewCycle = lfo.Phase > 2.0f;
  if (lfo.NewCycle) lfo.Phase -= 1.0f;
}

using LfoShapeFunc = float (*)(TLfoPhase& lfo, TSynthNoise& noise);

float LfoSine(TLfoPhase& lfo, TSynthNoise& noise);
float LfoSawUp(TLfoPhase& lfo, TSynthNoise& noise);
float LfoSawDown(TLfoPhase& lfo, TSynthNoise& noise);
float ShapeTriangle(TLfoPhase& lfo, TSynthNoise& noise);
float ShapeSquare(TLfoPhase& lfo, TSynthNoise& noise);
float LfoNoise(TLfoPhase& lfo, TSynthNoise& noise);

// The six LFO shapes in selector order.
inline constexpr LfoShapeFunc kLfoShapes[6] = {LfoSine, LfoSawUp, LfoSawDown,
                                            ShapeTriangle, ShapeSquare, LfoNoise};

// Cycles a sample of an LFO rate setting x (0..1): 100^(2x - 1) / rate.
float LfoIncrement(float setting, float invRate);

// A triangle over -1..1 with slope 4, continuous over the cycle.
float WaveTriangleFull(float& held, bool wrapped, float phase, TSynthNoise& noise);
// A new random value on every call.
float WaveNoiseFree(float& held, bool wrapped, float phase, TSynthNoise& noise);

// The six shapes of a wave table in selector order: sine, saw up, saw down,
// triangle, square, noise.
inline constexpr TWaveFunc kTableWaves[6] = {WaveSine01,       WaveSaw01,    WaveSawDown01,
                                             WaveTriangleFull, WaveSquare01, WaveNoiseFree};

// The index Round(b / 128 * 5) of a wave or LFO selector byte, held to 0..5.
int SelectorIndex(uint8_t b);

// The pitch word of a note number with fractions.
int32_t PitchWord(float note);

// One cycle of a wave, shared by every voice of a layer. Phase and Increment
// are scratch registers: a unit loads its own phase at the start of each piece
// of a block and stores it back at the end, so voices share the table as long
// as they run one after the other.
class TOscWave {
 public:
  static constexpr int kSize = 1024;

  void Clear();
  // e = 2^((warp - 0.5) * 8); Table[i] = Round(shape(frac(x)^e) * level * 32767)
  // with x = start + i / 1024, held to +-32767 (so Next never overflows).
  void Fill(TWaveFunc shape, float warp, float start, float level, TSynthNoise& noise);

  // The entry at the index takes the weight of the fraction f, the next entry
  // the weight 65536 - f; full scale is +-32767 * 65536.
  int32_t Next() {
    const uint32_t idx = (Phase >> 16) & 1023u;
    const int32_t f = static_cast<int32_t>(Phase & 65535u);
    const int32_t y = Table[idx] * f + Table[(idx + 1) & 1023u] * (65536 - f);
    Phase += Increment;
    return y;
  }
  // Phase := Round(x * 2^26) modulo 2^32 (x in cycles).
  void SetPhase(float x);
  void ResetPhase() { Phase = 0; }
  // Increment := Round(v / 64), halves to even.
  void SetIncrement(uint32_t v) {
    const uint32_t q = v >> 6, r = v & 63u;
    Increment = q + ((r > 32u || (r == 32u && (q & 1u) != 0)) ? 1u : 0u);
  }
  float GetPhase() const { return static_cast<float>(Phase) * 0x1p-26f; }
  uint32_t PhaseFraction() const { return Phase & ((1u << 26) - 1u); }

  int16_t Table[kSize] = {};
  uint32_t Phase = 0;      // 2^26 units a cycle; bits 26..31 count cycles
  uint32_t Increment = 0;  // added to Phase every sample
};

// 4097 phase increments over one octave at octave 13, for one sample rate.
class TPitchTable {
 public:
  static constexpr int kSize = 4097;
  // Table[i] = Round(2^(i / 4096) * (14080 / rate) * 2^24); nothing when the
  // rate is the one already made.
  void SetRate(float rate);

  float Rate = 0;
  uint32_t Table[kSize] = {};
};

// The phase increment (2^32 units a cycle) of a pitch word: entry i takes the
// weight f, entry i + 1 the weight 256 - f, shifted down by 13 - octave
// (modulo 32). The products are taken in 64 bits, so rates below 28160 Hz
// get the same increments the formula gives above it.
inline uint32_t PitchToIncrement(const TPitchTable& table, int32_t pitch) {
  const uint32_t p = static_cast<uint32_t>(pitch);
  const uint32_t o = (p >> 24) & 15u;
  const uint32_t i = (p >> 12) & 4095u;
  const uint32_t f = (p >> 4) & 255u;
  const uint64_t sum = static_cast<uint64_t>(table.Table[i]) * f +
                       static_cast<uint64_t>(table.Table[i + 1]) * (256u - f);
  return static_cast<uint32_t>(sum >> ((13u - o) & 31u));
}

// Low-pass coefficients for 128 corner frequencies (200 * 1.03^i Hz) and 128
// resonances (Q = 16^(j / 127)).
class TFilterTable {
 public:
  static constexpr int kSize = 128;
  struct CoefPair {
    float G;     // (1 - alpha) / (1 + alpha)
    float CosW;  // cos w
  };
  // Nothing when the rate is the one already made.
  void SetRate(float rate);
  const CoefPair& GetCoefs(int cutoffIndex, int resoIndex) const { return Pairs[cutoffIndex][resoIndex]; }

  float Rate = 0;
  CoefPair Pairs[kSize][kSize] = {};
};

}  // namespace tw
