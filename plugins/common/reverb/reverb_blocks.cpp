/*
 * Supplies the reverbs' sample blocks and their helpers: saturating rounding, a cutoff warp, the
 * one-pole coefficient, a ring delay, an all-pass on the same ring, one-pole low- and high-pass
 * filters, and a table of primes. Each block's Process (in place), ProcessTo (overwriting) and
 * ProcessAdd (adding) go through shared template runs that differ only in the Assign or Accumulate
 * output. Each run keeps its ring position or filter state between calls. Delay lines are sized by
 * SetDelay, which allocates, or by Fit, which stays within reserved capacity unless allocation is
 * allowed, so an earlier Reserve of enough samples lets Fit succeed.
 */
#include "plugins/common/reverb/reverb_blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace tw::reverb {

int Nearest(double x) {
  // A NaN is the only value unequal to itself, and it maps to 0.
  if (!(x == x)) return 0;
  // nearbyint follows the current rounding mode; under the default, halves go to the even
  // neighbour, so 2.5 gives 2.
  const double r = std::nearbyint(x);
  // Out-of-range values saturate to the int limits instead of overflowing the cast.
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

void WarpCutoff(float& freq, float rate, float minFreq, float maxFreq) {
  const double r = rate;
  // With freq = rate / 4, e is 1 and atan2(2, 0) is π/2, so f comes out as rate / 2 before the
  // clamp.
  const double e = r / (4.0 * freq);
  double f = r / 2.0 - (2.0 * r * std::atan2(1.0 + e, 1.0 - e) / std::numbers::pi - r);
  // The clamp bounds the result whatever the input; a freq of 0 makes e infinite and f 0, which
  // becomes minFreq.
  if (f < minFreq) f = minFreq;
  if (f > maxFreq) f = maxFreq;
  freq = static_cast<float>(f);
}

float OnePoleCoef(float rate, float freq) {
  // freq = rate / 4 gives c = π/8, tan c ≈ 0.414 and A ≈ 2.414. freq = rate / 2 gives A = 1, and A
  // grows without bound as freq falls toward 0.
  const double c = (static_cast<double>(rate) / 2.0 - freq) / rate * std::numbers::pi / 2.0;
  const double t = std::tan(c);
  const double a = (t + 1.0) / (1.0 - t);
  // Frequencies above half the rate would give A below 1, and they are raised to 1.
  return a < 1.0 ? 1.0f : static_cast<float>(a);
}

namespace {

// A line of no length passes its input.
template <class Out>
void PassThrough(const float* src, float* dst, int n) {
  // Assigning a buffer onto itself changes nothing, so it is skipped; the accumulating form still
  // runs.
  if constexpr (std::is_same_v<Out, Assign>) {
    if (src == dst) return;
  }
  for (int i = 0; i < n; ++i) Out::Put(dst[i], src[i]);
}

// Every block's run reads src[i] before it writes dst[i], so src may be dst.
template <class Out>
void RunZDelay(std::vector<float>& buffer, int length, int& pos, const float* src, float* dst, int n) {
  // A line of length 0 has no buffer to index and passes its input through.
  if (length == 0) {
    PassThrough<Out>(src, dst, n);
    return;
  }
  float* line = buffer.data();
  int p = pos;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    // The slot is read before it is overwritten, so the output is the input from length samples
    // earlier. After a Clear, a line of length 3 yields three zeros first.
    const float y = line[p];
    line[p] = x;
    Out::Put(dst[i], y);
    if (++p == length) p = 0;
  }
  pos = p;
}

// The copying forms (kFlush false) skip the flush of the line; the reverbs
// run the all-pass in place only.
template <class Out, bool kFlush>
void RunDelay2(std::vector<float>& buffer, int length, int& pos, float g, const float* src, float* dst, int n) {
  if (length == 0) {
    PassThrough<Out>(src, dst, n);
    return;
  }
  float* line = buffer.data();
  int p = pos;
  for (int i = 0; i < n; ++i) {
    const float old = line[p];
    // The line stores v = old·g + x and the output is old − g·v, so the delay length and g
    // together form the all-pass.
    const float v = old * g + src[i];
    line[p] = kFlush ? Flushed(v) : v;
    Out::Put(dst[i], old - g * v);
    if (++p == length) p = 0;
  }
  pos = p;
}

// One pole: State := (State·A + x)·B; the low-pass gives State, the
// high-pass x − State. The state is flushed after the run.
template <class Out, bool kHighPass>
void RunOnePole(float& state, float a, float b, const float* src, float* dst, int n) {
  float s = state;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    // Both setters choose B = 1/(A + 1), so a constant input x settles at s = x: the low-pass
    // passes it unchanged and the high-pass removes it.
    s = (s * a + x) * b;
    Out::Put(dst[i], kHighPass ? x - s : s);
  }
  state = Flushed(s);
}

}  // namespace

// ---- TDelayLine, TZDelay

void TDelayLine::SetDelay(int n) {
  // The old buffer is released first, so n ≤ 0 leaves an empty line of length 0 that passes input
  // through.
  FreeLine();
  if (n <= 0) return;
  buffer_.assign(static_cast<size_t>(n), 0.0f);
  length_ = n;
}

bool TDelayLine::Fit(int n, bool mayAllocate) {
  if (n < 0) n = 0;
  // Growing past the capacity without permission fails and leaves length, position and contents as
  // they were.
  if (static_cast<size_t>(n) > buffer_.capacity() && !mayAllocate) return false;
  buffer_.assign(static_cast<size_t>(n), 0.0f);  // within the capacity: no new memory
  length_ = n;
  pos_ = 0;
  return true;
}

void TDelayLine::Reserve(int n) {
  // Reserve only raises capacity; length and contents stay unchanged.
  if (n > 0) buffer_.reserve(static_cast<size_t>(n));
}

void TDelayLine::FreeLine() {
  // Length and position go back to 0, so the line passes input through until it is sized again.
  buffer_.clear();
  buffer_.shrink_to_fit();
  length_ = 0;
  pos_ = 0;
}

void TDelayLine::Clear() {
  // The length and capacity are kept; only the contents and position reset.
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  pos_ = 0;
}

namespace {

// The TWavBuffer forms: dst gets src's length (no new memory when it has it).
template <class Run>
void ToBuffer(const TWavBuffer& src, TWavBuffer& dst, Run run) {
  // The run covers the shorter of the two counts.
  dst.SetLength(src.Count());
  run(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}

}  // namespace

void TZDelay::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  ToBuffer(src, dst, [this](const float* s, float* d, int n) { ProcessTo(s, d, n); });
}
void TZDelay::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  // The adding forms do not resize dst, so only the shorter count is processed.
  ProcessAdd(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}
void TZDelay::Process(float* buf, int n) { RunZDelay<Assign>(buffer_, length_, pos_, buf, buf, n); }
void TZDelay::ProcessTo(const float* src, float* dst, int n) { RunZDelay<Assign>(buffer_, length_, pos_, src, dst, n); }
void TZDelay::ProcessAdd(const float* src, float* dst, int n) {
  RunZDelay<Accumulate>(buffer_, length_, pos_, src, dst, n);
}

// ---- TDelay2

void TDelay2::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  ToBuffer(src, dst, [this](const float* s, float* d, int n) { ProcessTo(s, d, n); });
}
void TDelay2::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  ProcessAdd(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}
// Only this in-place form flushes the stored value; ProcessTo and ProcessAdd store v as computed.
void TDelay2::Process(float* buf, int n) { RunDelay2<Assign, true>(buffer_, length_, pos_, Gain, buf, buf, n); }
void TDelay2::ProcessTo(const float* src, float* dst, int n) {
  RunDelay2<Assign, false>(buffer_, length_, pos_, Gain, src, dst, n);
}
void TDelay2::ProcessAdd(const float* src, float* dst, int n) {
  RunDelay2<Accumulate, false>(buffer_, length_, pos_, Gain, src, dst, n);
}

// ---- TLPF

void TLPF::SetCutoff(float rate, float freq) {
  // Unlike TFilter::SetFilter, the cutoff is warped and kept between 10 Hz and rate / 2.1 before
  // the coefficient is taken.
  WarpCutoff(freq, rate, 10.0f, rate / 2.1f);
  A = OnePoleCoef(rate, freq);
  B = 1.0f / (A + 1.0f);
}

void TLPF::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  ToBuffer(src, dst, [this](const float* s, float* d, int n) { ProcessTo(s, d, n); });
}
void TLPF::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  ProcessAdd(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}
void TLPF::Process(float* buf, int n) { RunOnePole<Assign, false>(State, A, B, buf, buf, n); }
void TLPF::ProcessTo(const float* src, float* dst, int n) { RunOnePole<Assign, false>(State, A, B, src, dst, n); }
void TLPF::ProcessAdd(const float* src, float* dst, int n) { RunOnePole<Accumulate, false>(State, A, B, src, dst, n); }

// ---- TFilter

void TFilter::SetFilter(int mode, float rate, float freq) {
  // The frequency is used as given here; a mode that is neither low-pass nor high-pass makes the
  // filter pass its input.
  Mode = mode;
  A = OnePoleCoef(rate, freq);
  B = 1.0f / (A + 1.0f);
}

void TFilter::ProcessTo(const TWavBuffer& src, TWavBuffer& dst) {
  ToBuffer(src, dst, [this](const float* s, float* d, int n) { ProcessTo(s, d, n); });
}
void TFilter::ProcessAdd(const TWavBuffer& src, TWavBuffer& dst) {
  ProcessAdd(src.Data(), dst.Data(), std::min(src.Count(), dst.Count()));
}

void TFilter::Process(float* buf, int n) { ProcessTo(buf, buf, n); }

void TFilter::ProcessTo(const float* src, float* dst, int n) {
  if (Mode == kLowPass) RunOnePole<Assign, false>(State, A, B, src, dst, n);
  else if (Mode == kHighPass) RunOnePole<Assign, true>(State, A, B, src, dst, n);
  else PassThrough<Assign>(src, dst, n);
}

void TFilter::ProcessAdd(const float* src, float* dst, int n) {
  if (Mode == kLowPass) RunOnePole<Accumulate, false>(State, A, B, src, dst, n);
  else if (Mode == kHighPass) RunOnePole<Accumulate, true>(State, A, B, src, dst, n);
  else PassThrough<Accumulate>(src, dst, n);
}

// ---- TPrimeTable

TPrimeTable::TPrimeTable(int n) : made_(n) {
  // 2 is always first, so count_ is at least 1 even for n < 3.
  primes_.push_back(2);
  count_ = 1;
  if (n < 3) return;
  // A sieve lists exactly the numbers that no smaller prime divides.
  std::vector<bool> composite(static_cast<size_t>(n) + 1, false);
  // Only odd numbers are sieved. Each prime marks its odd multiples from b², since smaller
  // multiples already have a smaller prime factor.
  for (int b = 3; b <= n; b += 2) {
    if (composite[b]) continue;
    primes_.push_back(b);
    // b² is formed in 64 bits so it cannot overflow for b near the int limit.
    for (int64_t m = static_cast<int64_t>(b) * b; m <= n; m += 2 * b) composite[m] = true;
  }
  count_ = static_cast<int>(primes_.size());
}

void TPrimeTable::Limit(int n) {
  if (n > made_) n = made_;
  // Limit(6) on a table made to 10 leaves 2, 3 and 5 in use. A limit below 2 still keeps the 2.
  const auto end = std::upper_bound(primes_.begin(), primes_.end(), n);
  count_ = std::max(1, static_cast<int>(end - primes_.begin()));
}

int TPrimeTable::NextPrime(int64_t x) const {
  const auto end = primes_.begin() + count_;
  // The prime returned is strictly greater than x. With 2, 3 and 5 in use, NextPrime(3) is 5,
  // while NextPrime(5) finds none and returns Largest().
  const auto it = std::upper_bound(primes_.begin(), end, x, [](int64_t v, int p) { return v < p; });
  return it == end ? Largest() : *it;
}

}  // namespace tw::reverb
