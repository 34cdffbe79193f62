#pragma once
// Helpers of the dynamics family's tests: settings, seeded signals, and runs
// of one insertion state or one system state over whole signals in blocks,
// as the engine runs them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "effects/dsp/effect_slot.h"
#include "tests/effects/effect_setting.h"
#include "tests/effects/signal_bits.h"

namespace tw::dyntest {

using test::Context;
using test::Setting;

// n samples of seeded noise in -amplitude .. amplitude, with a loud burst,
// a stretch of silence and a quiet stretch, so that every detector moves.
inline std::vector<float> Program(int n, uint32_t seed, float amplitude = 0.8f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int part = i * 8 / std::max(n, 1);
    float a = amplitude;
    if (part == 2) a = 1.0f;          // a burst at full scale
    if (part == 4) a = 0.0f;          // silence
    if (part == 6) a = 0.01f;         // quiet
    v[static_cast<size_t>(i)] = a * d(rng);
  }
  return v;
}

// A square wave of amplitude a and a period of `period` samples.
inline std::vector<float> Square(int n, float a, int period = 64) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = (i % period) < period / 2 ? a : -a;
  return v;
}

// The cut points of a run: every `block` samples, or (block 0) seeded
// irregular cuts of 1 .. 700 samples.
inline std::vector<int> Cuts(int n, int block, uint32_t seed = 5) {
  std::vector<int> cuts;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> len(1, 700);
  for (int at = 0; at < n;) {
    at = std::min(n, at + (block > 0 ? block : len(rng)));
    cuts.push_back(at);
  }
  return cuts;
}

// Runs an insertion state set up from s over x in blocks; after every block
// `probe` (when given) sees the state.
inline std::vector<float> RunIE(const EffectSetting& s, std::vector<float> x, int32_t rate, int block = 256,
                                const std::function<void(const TIEState&, int)>& probe = {}) {
  const EffectContext cx = Context(rate);
  TIEState st;
  SetupIE(s, st, cx);
  int from = 0;
  for (int to : Cuts(static_cast<int>(x.size()), block)) {
    bool running = true, produced = true;
    ProcessIEBlock(x.data(), st, from, to - 1, running, produced, false, cx);
    if (probe) probe(st, to);
    from = to;
  }
  FreeIE(st);
  return x;
}

// Runs a system state of a pair over a and b in blocks.
inline std::pair<std::vector<float>, std::vector<float>> RunSE(
    const EffectSetting& s, std::vector<float> a, std::vector<float> b, int32_t rate, int block = 256, int pair = 0,
    const std::function<void(const TSEState&, int)>& probe = {}) {
  const EffectContext cx = Context(rate);
  TSEState st;
  SetupSE(s, st, pair, cx);
  int from = 0;
  for (int to : Cuts(static_cast<int>(a.size()), block)) {
    bool running = true, produced = true;
    float* chans[2] = {a.data(), b.data()};
    ProcessSEBlock(chans, st, from, to - 1, running, produced, false, cx);
    if (probe) probe(st, to);
    from = to;
  }
  FreeSE(st);
  return {std::move(a), std::move(b)};
}

using test::FirstDifference;
using test::SameBits;

inline bool AllFinite(const std::vector<float>& x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace tw::dyntest
