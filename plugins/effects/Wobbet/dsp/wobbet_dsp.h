#pragma once
// Wobbet's DSP: a tremolo, a chorus and a wow for each of eight channels,
// the mix m and the gain G.
//
// Setup (the recalculation) sets every block up anew from the state block:
// tremolo depth d_t; chorus line from "Chorus Size" and depth d_c; wow d_w
// and b_w; every block's random source is replaced, seeded from the seed
// source. Process runs, for each channel, tremolo, chorus and wow over the
// channel (the wet signal), then wet := wet m G + dry (1 - m) G.
//
// Seeds: each set-up draws one seed per block from the seed source. The
// default source is a sequence of its own, started from the system's entropy
// when the DSP is made; tests inject theirs, so that one seed gives one
// output. Set-ups never overlap (the shell's hold), so the source is used by
// one thread at a time, and no generator is shared: each block has its own.
//
// Memory: the chorus lines are stored once for the longest line at rates up
// to the reserve, the dry copy once for pieces of kPieceFrames; Setup and
// Process never allocate while the rate stays within the reserve.

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/common/effectlib/effectlib.h"
#include "plugins/effects/Wobbet/dsp/wobbet_blocks.h"
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"

namespace tw::wobbet {

class TWobbetDsp {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kPieceFrames = 1024;
  using TSeedSource = uint32_t (*)(void* context);

  // Stores the lines for rates up to reserveRate (allocates).
  explicit TWobbetDsp(int reserveRate);
  TWobbetDsp(const TWobbetDsp&) = delete;
  TWobbetDsp& operator=(const TWobbetDsp&) = delete;

  // The source of the blocks' seeds (nullptr: the default sequence).
  void SetSeedSource(TSeedSource source, void* context);
  // Whether the stores take rate without allocating; make them for it.
  bool Fits(int rate) const;
  void Reserve(int rate);
  // The recalculation.
  void Setup(const TTremoloVibratoParams& p, int rate);
  // n channels of equal length, in place; n above kChannels: nothing.
  void Process(TWavBuffer* channels, int n);
  // Frees the lines and the dry store; nothing runs afterwards.
  void Free();

  const TATremolo& Tremolo(int c) const { return tremolo_[static_cast<size_t>(c)]; }
  const TAVibrato& Chorus(int c) const { return chorus_[static_cast<size_t>(c)]; }
  const TAFilter& Wow(int c) const { return wow_[static_cast<size_t>(c)]; }
  float Mix() const { return mix_; }
  float Gain() const { return gain_; }

 private:
  static uint32_t DefaultSeed(void* context);

  std::array<TATremolo, kChannels> tremolo_;
  std::array<TAVibrato, kChannels> chorus_;
  std::array<TAFilter, kChannels> wow_;
  std::vector<float> dry_;
  float mix_ = 0.0f;
  float gain_ = 1.0f;
  bool freed_ = false;
  TSeedSource source_ = DefaultSeed;
  void* context_;
  uint64_t sequence_ = 0;  // the default source's state
};

}  // namespace tw::wobbet
