#pragma once
// The slot setting and the engine context the effect tests hand the built-in
// effects.

#include <cstdint>
#include <initializer_list>

#include "effects/dsp/effect_state.h"

namespace tw::test {

// A setting of code, on unless said, with the given parameters from P0 on
// and 0 after them; Slot is EffectSetting or a record with the same fields
// (TEffectSlot).
template <class Slot = EffectSetting>
Slot Setting(int32_t code, std::initializer_list<int32_t> params = {}, uint8_t on = 1) {
  Slot s;
  s.On = on;
  s.EffectType = code;
  int i = 0;
  for (int32_t p : params) s.Params[i++] = p;
  return s;
}

// The context of an engine at rate whose buffer holds frames stereo frames.
inline EffectContext Context(int32_t rate = 48000, int32_t frames = 256) {
  EffectContext cx;
  cx.SampleRate = rate;
  cx.EngineBufSamples = 2 * frames;
  return cx;
}

}  // namespace tw::test
