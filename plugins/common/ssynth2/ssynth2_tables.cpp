/*
 * Fills the shared wave, pitch and filter tables and supplies the small per-sample helpers: random
 * values, the LFO and wave shapes, and the selector and pitch-word conversions. A wave table holds
 * one cycle of 1024 16-bit samples, the pitch table 4097 increments over the octave at octave 13,
 * and the filter table 128 by 128 coefficient pairs. Both rate tables rebuild only when the rate
 * changes. Voices read them through TOscWave::Next, PitchToIncrement and TFilterTable::GetCoefs.
 */
#include "plugins/common/ssynth2/ssynth2_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iterator>
#include <numbers>

namespace tw {

namespace {

constexpr double kTablePi = std::numbers::pi;

// A double rounded to an unsigned 32-bit word, saturating.
uint32_t SaturatedWord(double x) {
  const double r = std::nearbyint(x);
  // Written as !(r > 0) so that NaN, like any negative value, gives 0.
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

}  // namespace

float RandomValue(TSynthNoise& noise) {
  // Exact in double; as a float it may round up to 1, which the range leaves out.
  const double v = static_cast<double>(noise.Next()) * 0x1p-29 - 1.0;
  // r = 0 gives -1. r = 2^30 - 1 gives 1 - 2^-29, which rounds to 1 as a float and is pulled back
  // to the largest float below 1.
  return std::min(static_cast<float>(v), 0x1.fffffep-1f);
}

// ---- LFO shapes -------------------------------------------------------------

float LfoSine(TLfoPhase& lfo, TSynthNoise&) {
  // Left unsmoothed: the sine is continuous, so Value is not touched.
  return std::sin(static_cast<float>(2.0 * kTablePi) * lfo.Phase);
}

float LfoSawUp(TLfoPhase& lfo, TSynthNoise&) {
  // The saws, the square and the noise jump. Each is passed through a one-pole filter that closes
  // 1% of the gap per sample, rounding its edges, and the result is kept in Value.
  lfo.Value = 0.99f * lfo.Value + 0.01f * (2.0f * UnitFrac(lfo.Phase) - 1.0f);
  return lfo.Value;
}

float LfoSawDown(TLfoPhase& lfo, TSynthNoise&) {
  lfo.Value = 0.99f * lfo.Value + 0.01f * (1.0f - 2.0f * UnitFrac(lfo.Phase));
  return lfo.Value;
}

float ShapeTriangle(TLfoPhase& lfo, TSynthNoise&) {
  // Shifted by a quarter cycle, so phase 0 gives 0 and phase 0.25 gives 1, rising like the sine.
  const float t = UnitFrac(lfo.Phase + 0.25f);
  return t < 0.5f ? 4.0f * t - 1.0f : 1.0f - 4.0f * (t - 0.5f);
}

float ShapeSquare(TLfoPhase& lfo, TSynthNoise&) {
  const float s = UnitFrac(lfo.Phase) < 0.5f ? 1.0f : -1.0f;
  lfo.Value = 0.99f * lfo.Value + 0.01f * s;
  return lfo.Value;
}

float LfoNoise(TLfoPhase& lfo, TSynthNoise& noise) {
  // Takes a new held value on each sample where AdvanceLfo wrapped the phase.
  if (lfo.NewCycle) lfo.Held = RandomValue(noise);
  lfo.Value = 0.99f * lfo.Value + 0.01f * lfo.Held;
  return lfo.Value;
}

float LfoIncrement(float setting, float invRate) { return LfoFrequency(setting) * invRate; }

// ---- wave shapes --------------------------------------------------------------

float WaveTriangleFull(float&, bool, float phase, TSynthNoise&) {
  const float t = UnitFrac(phase + 0.25f);
  return t < 0.5f ? 4.0f * t - 1.0f : 1.0f - 4.0f * (t - 0.5f);
}

float WaveNoiseFree(float&, bool, float, TSynthNoise& noise) { return RandomValue(noise); }

int SelectorIndex(uint8_t b) {
  // Example: b = 64 gives 2.5, which rounds to even 2. b = 255 gives 9.96, which rounds to 10 and
  // is held to 5.
  const int32_t i = RoundToInt32(static_cast<float>(b) / 128.0f * 5.0f);
  return std::clamp(i, 0, 5);
}

int32_t PitchWord(float note) {
  // Note 69 gives 2^27, which is octave 8, and every 12 notes add 2^24. An out-of-range or NaN
  // result gives INT32_MAX when positive and 0 otherwise.
  const double w = (static_cast<double>(note) - 69.0) / 12.0 * 16777216.0 + 134217728.0;
  if (!(std::fabs(w) < 2147483647.0)) return w > 0 ? std::numeric_limits<int32_t>::max() : 0;
  return static_cast<int32_t>(RoundToInt64(w));
}

// ---- TOscWave -----------------------------------------------------------------

void TOscWave::Clear() { std::fill(std::begin(Table), std::end(Table), int16_t{0}); }

void TOscWave::Fill(TWaveFunc shape, float warp, float start, float level, TSynthNoise& noise) {
  // Warp 0.5 gives e = 1, meaning no warp. Warp 1 gives 16 and warp 0 gives 1/16, bending the
  // phase before the shape reads it.
  const double e = std::exp2((static_cast<double>(warp) - 0.5) * 8.0);
  const double scale = static_cast<double>(level) * 32767.0;
  float x = start;
  float held = 0;
  for (int i = 0; i < kSize; ++i) {
    const float warped = static_cast<float>(std::pow(static_cast<double>(UnitFrac(x)), e));
    const double v = std::nearbyint(static_cast<double>(shape(held, false, warped, noise)) * scale);
    Table[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
    x += 1.0f / 1024.0f;
  }
}

void TOscWave::SetPhase(float x) {
  // 2^26 units make one cycle; for example, x = 0.25 gives 2^24.
  double units = static_cast<double>(x) * 67108864.0;
  // Far outside any phase a unit sets: taken modulo 2^32 before rounding, so
  // the conversion stays defined.
  if (!(std::fabs(units) < 9.0e18)) units = std::isfinite(units) ? std::fmod(units, 4294967296.0) : 0.0;
  Phase = static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(units)));
}

// ---- TPitchTable --------------------------------------------------------------

void TPitchTable::SetRate(float rate) {
  // The !(rate > 0) test also skips NaN, which leaves the table as it was.
  if (rate == Rate || !(rate > 0)) return;
  Rate = rate;
  // 14080 Hz is 440 Hz five octaves up, octave 13 of the pitch word. Entries hold frequency / rate
  // scaled by 2^24, and the interpolation weights in PitchToIncrement, which sum to 256, lift that
  // to 2^32 units a cycle.
  const double base = 14080.0 / static_cast<double>(rate) * 16777216.0;
  for (int i = 0; i < kSize; ++i) Table[i] = SaturatedWord(std::exp2(i / 4096.0) * base);
}

// ---- TFilterTable -------------------------------------------------------------

void TFilterTable::SetRate(float rate) {
  if (rate == Rate || !(rate > 0)) return;
  Rate = rate;
  float f = 400.0f;
  for (int i = 0; i < kSize; ++i) {
    float q = 0.0f;
    for (int j = 0; j < kSize; ++j) {
      // The cookbook's w0 is 2 pi f0 / rate, so f here is twice the corner. Row i has its corner
      // at 200 * 1.03^i Hz, from 200 Hz at row 0 to about 8.5 kHz at row 127.
      const double w = kTablePi * static_cast<double>(f) / static_cast<double>(rate);
      const double bigQ = std::pow(16.0, static_cast<double>(q));
      const double alpha = std::sin(w) / (2.0 * bigQ);
      Pairs[i][j] = {static_cast<float>((1.0 - alpha) / (1.0 + alpha)), static_cast<float>(std::cos(w))};
      // q steps by 1/127, so Q = 16^q runs from 1 at column 0 to 16 at column 127.
      q += 1.0f / 127.0f;
    }
    f = static_cast<float>(static_cast<double>(f) * 1.03);
  }
}

}  // namespace tw
