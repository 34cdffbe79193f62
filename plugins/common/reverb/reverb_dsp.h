#pragma once
// What the five reverb libraries share around their cores: the object each
// library's DSP derives from, and the steps every recalculation takes the same
// way (pre-delay length, seed, decay time, the draws of size, spread and of the
// all-pass diffusers).
//
// A library's DSP object lives as long as the library. The recalculation
// (user-interface thread, or the audio side when the sample rate changes)
// rebuilds it while the plug-in frame holds the audio side off. Memory comes
// only from Reserve: every line, the prime table and the working buffers for
// the worst case of a checked block at a rate, so that a recalculation at a
// rate up to it never allocates and may run on the audio side. Process runs
// on the audio side only and neither allocates nor locks; longer calls are
// worked in pieces of kReverbChunk frames.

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
inline constexpr int kMaxReverbRate = 768000;  // as the plug-in frame takes them
inline bool UsableReverbRate(int rate) { return rate >= kMinReverbRate && rate <= kMaxReverbRate; }
// The rate the libraries reserve for when they load.
inline constexpr int kReverbStartRate = 48000;

// A rebuild's memory rule and result: lines only in the memory they have
// unless mayAllocate; ok turns false when one did not fit.
struct TBuild {
  bool mayAllocate = true;
  bool ok = true;
  void Need(bool fitted) { ok = ok && fitted; }
};

class TReverbDsp {
 public:
  explicit TReverbDsp(TReverbKind kind) : kind_(kind) {}
  virtual ~TReverbDsp() = default;
  TReverbDsp(const TReverbDsp&) = delete;
  TReverbDsp& operator=(const TReverbDsp&) = delete;

  TReverbKind Kind() const { return kind_; }

  // Derives every setting from p at rate and rebuilds the lines (their tails
  // end). mayAllocate false (the audio side): only in the memory reserved
  // for a rate up to this one, false when that does not suffice. False also,
  // building nothing, for a rate that is not usable (the gains follow p all
  // the same). A false leaves the DSP unbuilt until a recalculation succeeds.
  bool Recalculate(const TReverbParams& p, int rate, bool mayAllocate = true);
  // Memory for every line, the prime table and the working buffers, enough
  // for any checked block at rates up to rate. Allocates; never shrinks.
  void Reserve(int rate);
  int ReservedRate() const { return reservedRate_; }
  // Whether a recalculation has built the DSP (and at which rate).
  bool Built() const { return builtRate_.load() != 0; }
  int BuiltRate() const { return builtRate_.load(); }

  // Silences every delay line, filter and all-pass; the settings stay.
  virtual void Clear() = 0;
  // Frees every line (Destroy); a later recalculation reserves again.
  virtual void FreeLines() = 0;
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
  // The library's own part of the recalculation, with rng_ seeded from Color
  // and table listing the primes up to PrimeBound(rate).
  virtual void Rebuild(const TReverbParams& p, int rate, const TPrimeTable& table, TBuild& build) = 0;
  // Called after the re-seed (Vastroom seeds its cores' generators here).
  virtual void Reseeded() {}
  // The bound of the prime table at a rate: Nearest(110·rate/360), or
  // Nearest(200·rate/360) in Vastroom and Vastbase.
  virtual int PrimeBound(int rate) const { return Nearest(110.0 * rate / 360.0); }
  // Reserves every line for rate; table lists the primes up to PrimeBound(rate).
  virtual void ReserveLines(int rate, const TPrimeTable& table) = 0;
  // Working buffers of kReverbChunk frames.
  virtual int ScratchBuffers() const = 0;
  float* Scratch(int i) { return scratch_.data() + static_cast<size_t>(i) * kReverbChunk; }

  TReverbRandom rng_;

 private:
  TReverbKind kind_;
  TSeedClock clock_ = MillisecondClock;
  std::vector<float> scratch_;
  TPrimeTable table_{1};
  int reservedRate_ = 0;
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
void DrawDiffuser(TReverbRandom& rng, TDelay2& allPass, double H, const TReverbParams& p, TBuild& build);
// A new line only where the length changes.
void SetDelayIfChanged(TDelayLine& d, int n, TBuild& build);

// The longest lines of a checked block at a rate: the pre-delay, and an
// all-pass diffuser.
int MaxPreDelayLength(int rate);
int MaxDiffuserLength(int rate);

// Copies, sums and gains over runs of samples.
void CopyRun(const float* src, float* dst, int n);
void AddRun(const float* src, float* dst, int n);
// dst += x·src; nothing for x = 0, a plain add for x = 1.
void AddScaledRun(const float* src, float x, float* dst, int n);
// dst := dst·selfGain + src·srcGain.
void MixRun(float* dst, float selfGain, const float* src, float srcGain, int n);
void ScaleRun(float* dst, float x, int n);

}  // namespace tw::reverb
