#pragma once
// What the five reverb libraries share around their cores: the object each
// library's DSP derives from, and the steps every recalculation takes the same
// way (pre-delay length, seed, decay time, the draws of size, spread and of the
// all-pass diffusers).
//
// A library's DSP object lives as long as the library. The recalculation
// (user-interface thread, or the audio side when the sample rate changes)
// rebuilds it while the plug-in frame holds the audio side off; Process runs
// on the audio side only and neither allocates nor locks: its working buffers
// come from the recalculation, and longer calls are worked in pieces of
// kReverbChunk frames.

#include <atomic>
#include <cstdint>
#include <vector>

#include "plugins/common/reverb/reverb_blocks.h"
#include "plugins/common/reverb/reverb_params.h"
#include "plugins/common/reverb/reverb_random.h"

namespace tw::reverb {

inline constexpr int kReverbChunk = 8192;

// Sample rates the reverbs build for; outside them (0 before the first call,
// a negative or absurd rate from a host) nothing is built and every channel
// only takes the dry gain.
inline constexpr int kMinReverbRate = 1;
inline constexpr int kMaxReverbRate = 384000;
inline bool UsableReverbRate(int rate) { return rate >= kMinReverbRate && rate <= kMaxReverbRate; }

class TReverbDsp {
 public:
  explicit TReverbDsp(TReverbKind kind) : kind_(kind) {}
  virtual ~TReverbDsp() = default;
  TReverbDsp(const TReverbDsp&) = delete;
  TReverbDsp& operator=(const TReverbDsp&) = delete;

  TReverbKind Kind() const { return kind_; }

  // Derives every setting from p at rate and rebuilds the lines (their tails
  // end). Answers false, building nothing, when the rate is not usable (the
  // gains still follow p).
  bool Recalculate(const TReverbParams& p, int rate);
  // Whether a recalculation has built the DSP (and at which rate).
  bool Built() const { return builtRate_.load() != 0; }
  int BuiltRate() const { return builtRate_.load(); }

  // Silences every delay line, filter and all-pass; the settings stay.
  virtual void Clear() = 0;
  virtual bool Accepts(int channels) const = 0;
  // frames ≥ 1 of an accepted channel count, on a built DSP.
  virtual void Process(float* const* chans, int channels, int frames) = 0;

  // The hold path: every channel times the dry gain. Readable while a
  // recalculation runs on another thread.
  void ApplyDryGain(float* const* chans, int channels, int frames) const;
  float DryGain() const { return dry_.load(std::memory_order_relaxed); }
  float WetGain() const { return wet_.load(std::memory_order_relaxed); }

  // The clock that re-seeds the generator after each recalculation.
  void SetSeedClock(TSeedClock clock) { clock_ = clock; }
  // The generator (its seed after a recalculation is the clock's value).
  const TReverbRandom& Generator() const { return rng_; }

 protected:
  // The library's own part of the recalculation; rng_ is seeded from Color.
  virtual void Rebuild(const TReverbParams& p, int rate) = 0;
  // Called after the re-seed (Vastroom seeds its cores' generators here).
  virtual void Reseeded() {}

  // Working buffers of kReverbChunk frames, made once by the first
  // recalculation.
  void EnsureScratch(int buffers);
  float* Scratch(int i) { return scratch_.data() + static_cast<size_t>(i) * kReverbChunk; }

  TReverbRandom rng_;

 private:
  TReverbKind kind_;
  TSeedClock clock_ = MillisecondClock;
  std::vector<float> scratch_;
  std::atomic<int> builtRate_{0};
  std::atomic<float> dry_{1.0f};
  std::atomic<float> wet_{0.0f};
};

// ---- steps every recalculation shares

// Nearest((PreDelay²·199 + 1)·rate/1000) samples.
int PreDelayLength(const TReverbParams& p, int rate);
// Nearest((Color − 0.5)·65535·65536), as the generator's 32-bit seed.
uint32_t ColorSeed(const TReverbParams& p);
// A frequency setting in Hz: v²·span + 100 (span 9800, or 19900 in the light
// reverbs).
float CutoffHz(float v, double span);
// T = 9.8·RevTime + 0.1 seconds.
float DecayTime(const TReverbParams& p);
// u := Random(20000)/1000 + Size·80 + 10.
float DrawSize(TReverbRandom& rng, const TReverbParams& p);
// The stereo reverbs' spread: (Random(20001)/10000 − 10000)·Color·0.000005 + (Color − 0.5)·0.1.
float DrawStereoSpread(TReverbRandom& rng, const TReverbParams& p);
// The surround reverbs' spread: (Random(101) − 50)/300 + 0.5.
float DrawRoomSpread(TReverbRandom& rng);
// H := (99·Size + 1)·rate/360·0.3·Diffusion + 1.
double DiffuserBase(const TReverbParams& p, int rate);
// Length Nearest(H + H·Random(500)/10000), then Gain := Random(5000)·Diffusion/10000.
void DrawDiffuser(TReverbRandom& rng, TDelay2& allPass, double H, const TReverbParams& p);
// A new line only where the length changes.
void SetDelayIfChanged(TDelayLine& d, int n);

// Copies, sums and gains over runs of samples.
void CopyRun(const float* src, float* dst, int n);
void AddRun(const float* src, float* dst, int n);
// dst += x·src; nothing for x = 0, a plain add for x = 1.
void AddScaledRun(const float* src, float x, float* dst, int n);
// dst := dst·selfGain + src·srcGain.
void MixRun(float* dst, float selfGain, const float* src, float srcGain, int n);
void ScaleRun(float* dst, float x, int n);

}  // namespace tw::reverb
