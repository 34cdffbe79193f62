/*
 * Builds each of the five reverb DSP objects from its kind and gives the tests reproducible input:
 * a linear congruential noise generator, and a Block that owns its channel buffers together with
 * the pointer array a processing call takes. Fingerprint turns the delay lengths, taps, gains and
 * filter coefficients of a DSP into one vector of doubles, so that two objects can be compared as
 * a whole. It picks the fields by testing the object's concrete type, and AddCore serves it for
 * the stereo cores. Block's pointers refer into its own channel vectors, so each copy has to point
 * them again.
 */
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

// The switch names all five kinds, so the nullptr below is reached only for a value outside the
// enum.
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
    // One linear congruential step, wrapping modulo 2^32 through unsigned overflow; the top 24
    // bits divided by 2^24 lie in 0 … 0.99999994, so v lies in −0.5 … just under 0.5.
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
    // Channel c takes seed + 7919·c, so channels differ: with the default seed 1, channel 1 starts
    // from 7920.
    for (int c = 0; c < channels; ++c) ch[c] = Noise(frames, seed + 7919u * static_cast<uint32_t>(c));
    Point();
  }
  // A member-wise copy would keep pointers into the other block's vectors; Point aims them at this
  // block's copies.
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
  // The length of channel 0 stands for all channels; a block without channels has 0 frames.
  int Frames() const { return ch.empty() ? 0 : static_cast<int>(ch[0].size()); }
  float* const* Data() { return ptr.data(); }
};

// For each channel: length, tap count, each tap's position and gain, then Norm; after both
// channels, the shared damping, scale and feedback values. Comparisons depend on this fixed order.
inline void AddCore(std::vector<double>& out, const TStereoReverb32& c) {
  for (int ch = 0; ch < 2; ++ch) {
    out.push_back(c.Len[ch]);
    out.push_back(c.TapCount[ch]);
    for (int j = 0; j < c.TapCount[ch]; ++j) {
      out.push_back(c.TapPos[ch][j]);
      out.push_back(c.TapGain[ch][j]);
    }
    out.push_back(c.Norm[ch]);
  }
  for (float v : {c.DampA, c.DampB, c.DampMix, c.Scale, c.FeedSelf, c.FeedCross}) out.push_back(v);
}

// withAllPass false: Ambermote's early-reflection core, whose all-pass lines
// shrink to 2 samples after the first recalculation (they never reach its
// output, which has no feedback).
inline void AddCore(std::vector<double>& out, const TStereoReverb32_Diff& c, bool withAllPass = true) {
  AddCore(out, static_cast<const TStereoReverb32&>(c));
  if (!withAllPass) return;
  out.push_back(c.LenA);
  out.push_back(c.DiffGain);
}

// Every length, offset, gain and sign the recalculation set.
inline std::vector<double> Fingerprint(const TReverbDsp& dsp) {
  std::vector<double> out;
  auto allPass = [&](const TDelay2& a) {
    out.push_back(a.Length());
    out.push_back(a.Gain);
  };
  // A DSP of none of these types gives an empty fingerprint.
  if (auto* d = dynamic_cast<const TAmberhall*>(&dsp)) {
    for (const auto& c : d->Cores) AddCore(out, c);
    for (const auto& a : d->AllPasses) allPass(a);
    for (const auto& f : d->Filters) out.push_back(f.A);
    for (const auto& z : d->PreDelays) out.push_back(z.Length());
  } else if (auto* d = dynamic_cast<const TAmbermote*>(&dsp)) {
    // Of the ten cores, only index 9 leaves out its all-pass length and gain.
    for (int k = 0; k < 10; ++k) AddCore(out, d->Cores[k], k != 9);
    for (const auto& f : d->Filters) out.push_back(f.A);
  } else if (auto* d = dynamic_cast<const TVastroom*>(&dsp)) {
    for (const auto& c : d->Cores) {
      AddCore(out, c);
      out.push_back(c.ModDepth);
    }
    for (const auto& a : d->AllPasses) allPass(a);
  } else if (auto* d = dynamic_cast<const TVastnook*>(&dsp)) {
    for (const auto& c : d->Cores) AddCore(out, c);
    for (const auto& z : d->PreDelays) out.push_back(z.Length());
  } else if (auto* d = dynamic_cast<const TVastbase*>(&dsp)) {
    // The Vastbase cores have one length and one tap set each, not one per channel.
    for (const auto& c : d->Cores) {
      out.push_back(c.Len);
      for (int j = 0; j < c.TapCount; ++j) {
        out.push_back(c.TapPos[j]);
        out.push_back(c.TapGain[j]);
      }
      for (float v : {c.Norm, c.Scale, c.Feed, c.DampA, c.DampMix}) out.push_back(v);
    }
    for (const auto& a : d->AllPasses) allPass(a);
  }
  return out;
}

}  // namespace tw::reverb::test
