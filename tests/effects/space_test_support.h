#pragma once
// What the space family's tests share: settings with a type's defaults,
// insertion and system runs over whole signals (in blocks of a chosen
// length, so that any split can be compared with one long block), impulses,
// and the python3 helper scripts kept beside the tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "effects/dsp/effect_slot.h"
#include "effects/dsp/effect_types.h"
#include "tests/effects/effect_setting.h"
#include "tests/effects/signal_bits.h"
#include "tests/support/build_paths.h"

namespace tw::spacetest {

using Signal = std::vector<float>;

using test::Context;

// A setting of code: the type's defaults on that side (a master's drylevel
// of 100), then the given parameters from P0 on.
inline EffectSetting Setting(EffectSide side, int32_t code, std::initializer_list<int32_t> params = {}) {
  EffectSetting s = test::Setting(code);
  EffectTypes().ApplyDefaults(side, code, true, s.Params);
  int i = 0;
  for (int32_t p : params) s.Params[i++] = p;
  return s;
}
inline EffectSetting IESetting(int32_t code, std::initializer_list<int32_t> params = {}) {
  return Setting(EffectSide::kInsert, code, params);
}
inline EffectSetting SESetting(int32_t code, std::initializer_list<int32_t> params = {}) {
  return Setting(EffectSide::kSystem, code, params);
}

inline Signal Impulse(int64_t n, float height = 1.0f, int64_t at = 0) {
  Signal x(static_cast<size_t>(n), 0.0f);
  if (at < n) x[static_cast<size_t>(at)] = height;
  return x;
}

// Seeded noise within +-0.5 with no negative zeros.
inline Signal Noise(int64_t n, uint32_t seed = 1) {
  Signal x(static_cast<size_t>(n));
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
    if (v == 0.0f) v = 0.25f;
  }
  return x;
}

using test::SameBits;

// An insertion effect over x in blocks of `block` samples (the last one
// shorter); its state is set up and released here.
inline Signal RunIE(const EffectSetting& s, Signal x, const EffectContext& cx, int64_t block = 256) {
  TIEState st;
  SetupIE(s, st, cx);
  for (int64_t at = 0; at < static_cast<int64_t>(x.size()); at += block) {
    const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(x.size()) - at);
    bool running = true, produced = true;
    ProcessIEBlock(x.data() + at, st, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
  }
  FreeIE(st);
  return x;
}

struct Pair {
  Signal a, b;
};

// A system effect on a pair over a and b in blocks, set up for `pair`.
inline Pair RunSE(const EffectSetting& s, Pair x, const EffectContext& cx, int32_t pair = 0, int64_t block = 256) {
  TSEState st;
  SetupSE(s, st, pair, cx);
  for (int64_t at = 0; at < static_cast<int64_t>(x.a.size()); at += block) {
    const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(x.a.size()) - at);
    float* chans[2] = {x.a.data() + at, x.b.data() + at};
    bool running = true, produced = true;
    ProcessSEBlock(chans, st, 0, static_cast<int32_t>(n - 1), running, produced, false, cx);
  }
  FreeSE(st);
  return x;
}

// The indexes of the samples of x whose magnitude passes `above`.
inline std::vector<int64_t> Peaks(const Signal& x, float above = 0.0f) {
  std::vector<int64_t> at;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > above) at.push_back(static_cast<int64_t>(i));
  return at;
}

// The standard output of /usr/bin/python3 running a script kept beside the
// tests (tests/effects/) with the given arguments; empty when it failed.
inline std::string RunScript(const std::string& script, const std::string& args) {
  const std::string command = "/usr/bin/python3 '" + test::SourceDir() + "tests/effects/" + script + "' " + args;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

// The whitespace-separated integers of a line of text.
inline std::vector<int64_t> Integers(const std::string& line) {
  std::istringstream in(line);
  std::vector<int64_t> v;
  for (int64_t x; in >> x;) v.push_back(x);
  return v;
}

}  // namespace tw::spacetest
