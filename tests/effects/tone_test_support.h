#pragma once
// Helpers of the tone family's tests: settings, seeded signals, a state of
// either side run block by block as the engine runs it, the DTFT of an
// impulse response, and bit-for-bit comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/dsp/effect_slot.h"
#include "effects/dsp/effect_state.h"
#include "effects/dsp/effect_types.h"
#include "tests/effects/effect_setting.h"
#include "tests/effects/signal_bits.h"

namespace tw::tonetest {

using Samples = std::vector<float>;
using Response = std::complex<double>;

using test::Context;
using test::Setting;

// The setting of a code at its defaults on a side.
inline EffectSetting Defaults(EffectSide side, int32_t code) {
  EffectSetting s = Setting(code);
  EXPECT_TRUE(EffectTypes().ApplyDefaults(side, code, true, s.Params)) << std::hex << code;
  return s;
}

// n samples of seeded noise in -amp .. amp.
inline Samples Noise(size_t n, uint32_t seed, float amp = 1.0f) {
  Samples x(n);
  uint32_t s = seed * 2654435761u + 1u;
  for (float& v : x) {
    s = s * 1664525u + 1013904223u;
    v = amp * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// Noise with the odd values a bit-for-bit comparison must see: -0, a
// denormal, 1, -1 and values past full scale.
inline Samples Awkward(size_t n, uint32_t seed) {
  Samples x = Noise(n, seed, 1.5f);
  const float odd[] = {-0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f, 7.5f, -3.25e-30f};
  for (size_t i = 0; i < n; i += 13) x[i] = odd[(i / 13) % std::size(odd)];
  return x;
}

inline Samples Impulse(size_t n, float height = 1.0f) {
  Samples x(n, 0.0f);
  if (n > 0) x[0] = height;
  return x;
}

using test::FirstDifference;
using test::SameBits;

// An insertion effect on one channel, set up at a rate, run in blocks.
class IERun {
 public:
  IERun(const EffectSetting& setting, int32_t rate) : cx_(Context(rate)) { SetupIE(setting, s_, cx_); }
  ~IERun() { FreeIE(s_); }
  IERun(const IERun&) = delete;
  IERun& operator=(const IERun&) = delete;
  TIEState& State() { return s_; }
  // x in place, in blocks of the given lengths in turn (256 when none).
  void Run(Samples& x, std::initializer_list<int32_t> blocks = {256}) {
    const std::vector<int32_t> lengths(blocks);
    size_t at = 0, k = 0;
    while (at < x.size()) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(lengths[k++ % lengths.size()], x.size() - at));
      bool running = true, produced = true;
      ProcessIEBlock(x.data() + at, s_, 0, n - 1, running, produced, false, cx_);
      at += static_cast<size_t>(n);
    }
  }
  Samples Out(Samples x, std::initializer_list<int32_t> blocks = {256}) {
    Run(x, blocks);
    return x;
  }

 private:
  EffectContext cx_;
  TIEState s_;
};

// A system effect on one pair, set up at a rate, run in blocks.
class SERun {
 public:
  SERun(const EffectSetting& setting, int32_t rate, int32_t pair = 0) : cx_(Context(rate)) {
    SetupSE(setting, s_, pair, cx_);
  }
  ~SERun() { FreeSE(s_); }
  SERun(const SERun&) = delete;
  SERun& operator=(const SERun&) = delete;
  TSEState& State() { return s_; }
  void Run(Samples& a, Samples& b, std::initializer_list<int32_t> blocks = {256}) {
    const std::vector<int32_t> lengths(blocks);
    size_t at = 0, k = 0;
    while (at < a.size()) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(lengths[k++ % lengths.size()], a.size() - at));
      bool running = true, produced = true;
      float* pair[2] = {a.data() + at, b.data() + at};
      ProcessSEBlock(pair, s_, 0, n - 1, running, produced, false, cx_);
      at += static_cast<size_t>(n);
    }
  }

 private:
  EffectContext cx_;
  TSEState s_;
};

// The impulse response of an insertion effect: n samples.
inline Samples ImpulseResponse(const EffectSetting& setting, int32_t rate, size_t n) {
  IERun run(setting, rate);
  return run.Out(Impulse(n));
}

// The DTFT of h at hz (rate in Hz).
inline Response Dtft(const Samples& h, double hz, int32_t rate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  Response sum = 0.0;
  for (size_t k = 0; k < h.size(); ++k) sum += static_cast<double>(h[k]) * std::polar(1.0, -w * static_cast<double>(k));
  return sum;
}

// z^-1 at hz.
inline Response ZInv(double hz, int32_t rate) { return std::polar(1.0, -2.0 * std::numbers::pi * hz / rate); }

// The one-pole low-pass y := (a y + x) c at hz.
inline Response OnePole(double a, double c, double hz, int32_t rate) { return c / (1.0 - a * c * ZInv(hz, rate)); }

inline double Db(Response h) { return 20.0 * std::log10(std::abs(h)); }

// A band's factor minus 1 for a gain in 0.1 dB, in double.
inline double GainDelta(int32_t tenthsDb) { return std::pow(10.0, tenthsDb / 200.0) - 1.0; }

// A table of frequencies from 10 Hz to just below half the rate.
inline std::vector<double> Frequencies(int32_t rate) {
  std::vector<double> f;
  for (double hz = 10.0; hz < rate * 0.49; hz *= 1.31) f.push_back(hz);
  return f;
}

// The DTFT of the impulse response against the analytic response at every
// frequency of the table, in dB (the largest difference).
template <class Model>
double WorstDbError(const Samples& h, int32_t rate, Model model) {
  double worst = 0.0;
  for (double hz : Frequencies(rate)) worst = std::max(worst, std::abs(Db(Dtft(h, hz, rate)) - Db(model(hz))));
  return worst;
}

}  // namespace tw::tonetest
