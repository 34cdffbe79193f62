/*
 * Builds the DSP's stores, supplies the blocks' seeds, and runs the three blocks per channel in
 * pieces of kPieceFrames, keeping a dry copy of each piece for the mix. Free drops the stores and
 * sets freed_. After that, Process does nothing and Fits answers false until Reserve runs again.
 */
#include "plugins/effects/Wobbet/dsp/wobbet_dsp.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tw::wobbet {

namespace {

uint64_t Entropy() {
  try {
    std::random_device device;
    // Two 32-bit draws fill the 64-bit start value; if the device throws, the steady clock's count
    // is used instead.
    return (static_cast<uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

}  // namespace

TWobbetDsp::TWobbetDsp(int reserveRate) : dry_(kPieceFrames), context_(this), sequence_(Entropy()) {
  Reserve(reserveRate);
}

uint32_t TWobbetDsp::DefaultSeed(void* context) {
  // A splitmix64 step.
  uint64_t& s = static_cast<TWobbetDsp*>(context)->sequence_;
  s += 0x9E3779B97F4A7C15ull;
  uint64_t z = s;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

void TWobbetDsp::SetSeedSource(TSeedSource source, void* context) {
  // A null source restores the default sequence with this DSP as its context, because DefaultSeed
  // reaches sequence_ through that context.
  source_ = source != nullptr ? source : DefaultSeed;
  context_ = source != nullptr ? context : this;
}

bool TWobbetDsp::Fits(int rate) const { return !freed_ && MaxChorusLength(rate) <= chorus_[0].Capacity(); }

void TWobbetDsp::Reserve(int rate) {
  for (TAVibrato& c : chorus_) c.Reserve(MaxChorusLength(rate));
  if (dry_.empty()) dry_.assign(kPieceFrames, 0.0f);
  freed_ = false;
}

void TWobbetDsp::Setup(const TTremoloVibratoParams& p, int rate) {
  // Seeds are drawn channel by channel in the order tremolo, chorus, wow, so a repeatable source
  // gives repeatable blocks.
  auto seed = [this] { return source_(context_); };
  const int length = ChorusLength(p.ChorusSize, rate);
  for (int c = 0; c < kChannels; ++c) {
    tremolo_[c].Setup(p.TremoloDepth, rate, seed());
    chorus_[c].Setup(length, p.ChorusDepth, rate, seed());
    wow_[c].Setup(p.WowDepth, p.WowFreq, rate, seed());
  }
  mix_ = p.DryWet;
  gain_ = OutputGain(p.Gain);
}

void TWobbetDsp::Process(TWavBuffer* channels, int n) {
  if (n < 1 || n > kChannels || freed_) return;
  const float wetGain = mix_ * gain_;
  const float dryGain = (1.0f - mix_) * gain_;
  float* dry = dry_.data();
  for (int c = 0; c < n; ++c) {
    float* wet = channels[c].Data();
    const int frames = channels[c].Count();
    for (int at = 0; at < frames; at += kPieceFrames) {
      const int len = std::min(kPieceFrames, frames - at);
      float* w = wet + at;
      // The dry piece must be copied before the blocks change w in place; a piece never exceeds
      // kPieceFrames, which is dry_'s size.
      std::copy_n(w, len, dry);
      tremolo_[c].ProcessSamples(w, len);
      chorus_[c].ProcessSamples(w, len);
      wow_[c].ProcessSamples(w, len);
      plug::MixSamples(w, dry, wetGain, dryGain, len);
    }
  }
}

void TWobbetDsp::Free() {
  for (TAVibrato& c : chorus_) c.Reserve(0);
  dry_ = {};
  freed_ = true;
}

}  // namespace tw::wobbet
