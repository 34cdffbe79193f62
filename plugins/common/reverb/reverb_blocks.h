#pragma once
// The small DSP blocks the reverbs are built from: a plain circular delay, a
// Schroeder all-pass delay, two one-pole filters and the coefficient routines
// behind them, and a table of primes from which the cores take mutually prime
// delay lengths.
//
// Every block is a TEffect working on whole TWavBuffers, and on runs of
// samples (a pointer and a count) where the reverbs' own code works on
// pointers; its state is in fields. Memory is made only by SetDelay, Reserve
// and a Fit that is allowed to allocate, so a recalculation on the audio side
// can work in memory reserved beforehand. Recirculating states whose
// magnitude falls below the threshold are flushed to 0 so that silence never
// decays into denormal numbers.

#include <cmath>
#include <cstdint>
#include <vector>

#include "plugins/common/effectlib/effectlib.h"

namespace tw::reverb {

using plug::TEffect;
using plug::TWavBuffer;

// 2^-32: below it a delay-line sample or a filter state counts as silence.
inline constexpr float kReverbThreshold = TEffect::kThreshold;
// A sample or state below the threshold becomes silence.
inline float Flushed(float v) { return std::fabs(v) < kReverbThreshold ? 0.0f : v; }

// Where a block's output goes: over the destination, or added to it.
struct Assign {
  static void Put(float& dst, float y) { dst = y; }
};
struct Accumulate {
  static void Put(float& dst, float y) { dst += y; }
};

// Round to the nearest integer, halves to even; saturates at the Int32 range
// (NaN gives 0).
int Nearest(double x);

// (2·rate/π)·atan(4·freq/rate), then held to minFreq, then to maxFreq. freq > 0.
void WarpCutoff(float& freq, float rate, float minFreq, float maxFreq);

// The pole coefficient A of the one-pole filters: with c = (rate/2 − freq)/rate·π/2,
// A = (tan c + 1)/(1 − tan c), which is cot(π·freq/(2·rate)); 1 when A is below 1
// (at and above rate/2).
float OnePoleCoef(float rate, float freq);

// A circular line of Length samples, the state of both delays.
class TDelayLine : public TEffect {
 public:
  // A new silent line of n samples (n = 0 leaves none).
  void SetDelay(int n);
  // A silent line of n samples in the line's memory when it suffices (the
  // recalculation calls it only where the length changes); false, the line
  // unchanged, when it would need more memory and mayAllocate is false.
  bool Fit(int n, bool mayAllocate);
  // Memory for n samples, so that Fit up to n never allocates.
  void Reserve(int n);
  void FreeLine();
  void Clear() override;
  int Length() const { return length_; }

 protected:
  std::vector<float> buffer_;
  int length_ = 0;
  int pos_ = 0;
};

// A pure delay of Length samples; Length 0 passes the signal unchanged.
class TZDelay : public TDelayLine {
 public:
  void Process(TWavBuffer& buf) override { Process(buf.Data(), buf.Count()); }
  void ProcessTo(const TWavBuffer& src, TWavBuffer& dst) override;
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override;
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// Schroeder all-pass: y[n] = −g·x[n] + x[n−L] + g·y[n−L], g = Gain.
class TDelay2 : public TDelayLine {
 public:
  float Gain = 1.0f;

  void Process(TWavBuffer& buf) override { Process(buf.Data(), buf.Count()); }
  void ProcessTo(const TWavBuffer& src, TWavBuffer& dst) override;
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override;
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// One-pole low-pass with a warped cutoff held to 10 Hz … rate/2.1.
class TLPF : public TEffect {
 public:
  float State = 0.0f;
  float A = 0.0f;
  float B = 0.0f;

  TLPF() { SetCutoff(48000.0f, 1000.0f); }
  void SetCutoff(float rate, float freq);
  void Clear() override { State = 0.0f; }
  void Process(TWavBuffer& buf) override { Process(buf.Data(), buf.Count()); }
  void ProcessTo(const TWavBuffer& src, TWavBuffer& dst) override;
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override;
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// One-pole low-pass (Mode 0) or high-pass (Mode 1), cutoff taken as given;
// any other Mode passes the samples unchanged.
class TFilter : public TEffect {
 public:
  enum : int { kLowPass = 0, kHighPass = 1 };
  float State = 0.0f;
  float A = 0.0f;
  float B = 0.0f;
  int Mode = kLowPass;

  TFilter() { SetFilter(kLowPass, 48000.0f, 1000.0f); }
  void SetFilter(int mode, float rate, float freq);
  void Clear() override { State = 0.0f; }
  void Process(TWavBuffer& buf) override { Process(buf.Data(), buf.Count()); }
  void ProcessTo(const TWavBuffer& src, TWavBuffer& dst) override;
  void ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) override;
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// Every prime from 2 up to and including n (2 alone for n below 3).
// Limit(m) lists only the primes up to m ≤ n from then on, so that one table
// made for the largest rate serves every recalculation without new memory.
class TPrimeTable {
 public:
  explicit TPrimeTable(int n);
  // The smallest listed prime greater than x; the largest listed prime when
  // none is greater.
  int NextPrime(int64_t x) const;
  int Count() const { return count_; }
  int Largest() const { return primes_[static_cast<size_t>(count_) - 1]; }
  std::vector<int> Primes() const { return {primes_.begin(), primes_.begin() + count_}; }
  // The n the table was made for, and the bound it lists up to now.
  int Made() const { return made_; }
  void Limit(int n);

 private:
  std::vector<int> primes_;
  int made_ = 0;
  int count_ = 0;
};

}  // namespace tw::reverb
