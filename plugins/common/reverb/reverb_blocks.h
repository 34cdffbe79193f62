#pragma once
// The small DSP blocks the reverbs are built from: a plain circular delay, a
// Schroeder all-pass delay, two one-pole filters and the coefficient routines
// behind them, and a table of primes from which the cores take mutually prime
// delay lengths.
//
// Every block works on whole runs of samples (Process on a pointer and a count)
// with its state in fields; nothing allocates outside SetDelay. Recirculating
// states whose magnitude falls below kReverbThreshold are flushed to 0 so that
// silence never decays into denormal numbers.

#include <cstdint>
#include <vector>

namespace tw::reverb {

// 2^-32: below it a delay-line sample or a filter state counts as silence.
inline constexpr float kReverbThreshold = 2.3283064e-10f;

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
class TDelayLine {
 public:
  void SetDelay(int n);  // a new silent line of n samples; n = 0 leaves none
  void FreeLine();
  void Clear();
  int Length() const { return length_; }

 protected:
  std::vector<float> buffer_;
  int length_ = 0;
  int pos_ = 0;
};

// A pure delay of Length samples; Length 0 passes the signal unchanged.
class TZDelay : public TDelayLine {
 public:
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// Schroeder all-pass: y[n] = −g·x[n] + x[n−L] + g·y[n−L], g = Gain.
class TDelay2 : public TDelayLine {
 public:
  float Gain = 1.0f;

  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// One-pole low-pass with a warped cutoff held to 10 Hz … rate/2.1.
class TLPF {
 public:
  float State = 0.0f;
  float A = 0.0f;
  float B = 0.0f;

  TLPF() { SetCutoff(48000.0f, 1000.0f); }
  void SetCutoff(float rate, float freq);
  void Clear() { State = 0.0f; }
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// One-pole low-pass (Mode 0) or high-pass (Mode 1), cutoff taken as given.
class TFilter {
 public:
  enum : int { kLowPass = 0, kHighPass = 1 };
  float State = 0.0f;
  float A = 0.0f;
  float B = 0.0f;
  int Mode = kLowPass;

  TFilter() { SetFilter(kLowPass, 48000.0f, 1000.0f); }
  void SetFilter(int mode, float rate, float freq);
  void Clear() { State = 0.0f; }
  void Process(float* buf, int n);
  void ProcessTo(const float* src, float* dst, int n);
  void ProcessAdd(const float* src, float* dst, int n);
};

// Every prime from 2 up to and including n (2 alone for n below 3).
class TPrimeTable {
 public:
  explicit TPrimeTable(int n);
  // The smallest listed prime greater than x; the largest listed prime when
  // none is greater.
  int NextPrime(int64_t x) const;
  int Count() const { return static_cast<int>(primes_.size()); }
  const std::vector<int>& Primes() const { return primes_; }

 private:
  std::vector<int> primes_;
};

}  // namespace tw::reverb
