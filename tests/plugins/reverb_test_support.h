#pragma once
// Small helpers of the reverb tests: the five DSP objects by kind, seeded
// noise, multichannel blocks.

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/common/reverb/reverb_dsp.h"
#include "plugins/effects/Amberhall/dsp/amberhall_dsp.h"
#include "plugins/effects/Ambermote/dsp/ambermote_dsp.h"
#include "plugins/effects/Vastbase/dsp/vastbase_dsp.h"
#include "plugins/effects/Vastnook/dsp/vastnook_dsp.h"
#include "plugins/effects/Vastroom/dsp/vastroom_dsp.h"

namespace tw::reverb::test {

inline constexpr TReverbKind kAllKinds[] = {TReverbKind::Amberhall, TReverbKind::Ambermote, TReverbKind::Vastroom,
                                             TReverbKind::Vastnook, TReverbKind::Vastbase};

inline std::unique_ptr<TReverbDsp> MakeReverb(TReverbKind kind) {
  switch (kind) {
    case TReverbKind::Amberhall: return std::make_unique<TAmberhall>();
    case TReverbKind::Ambermote: return std::make_unique<TAmbermote>();
    case TReverbKind::Vastroom: return std::make_unique<TVastroom>();
    case TReverbKind::Vastnook: return std::make_unique<TVastnook>();
    case TReverbKind::Vastbase: return std::make_unique<TVastbase>();
  }
  return nullptr;
}

// The channel count a library takes first: 2 for the stereo reverbs, 6 else.
inline int MainChannels(TReverbKind kind) {
  return kind == TReverbKind::Amberhall || kind == TReverbKind::Ambermote ? 2 : 6;
}

inline uint32_t TestClock() { return 12345u; }
inline uint32_t OtherTestClock() { return 0xDEADBEEFu; }

// Seeded white noise in −0.5 … 0.5.
inline std::vector<float> Noise(int n, uint32_t seed) {
  std::vector<float> out(static_cast<size_t>(n));
  for (float& v : out) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return out;
}

// Channels of equal length with pointers for a processing call.
struct Block {
  std::vector<std::vector<float>> ch;
  std::vector<float*> ptr;

  Block(int channels, int frames, uint32_t seed = 1) : ch(static_cast<size_t>(channels)) {
    for (int c = 0; c < channels; ++c) ch[c] = Noise(frames, seed + 7919u * static_cast<uint32_t>(c));
    Point();
  }
  Block(const Block& other) : ch(other.ch) { Point(); }
  Block& operator=(const Block& other) {
    ch = other.ch;
    Point();
    return *this;
  }
  void Point() {
    ptr.clear();
    for (auto& c : ch) ptr.push_back(c.data());
  }
  int Channels() const { return static_cast<int>(ch.size()); }
  int Frames() const { return ch.empty() ? 0 : static_cast<int>(ch[0].size()); }
  float* const* Data() { return ptr.data(); }
};

}  // namespace tw::reverb::test
