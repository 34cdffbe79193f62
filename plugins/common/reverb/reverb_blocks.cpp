#include "plugins/common/reverb/reverb_blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw::reverb {

namespace {

inline float Flushed(float v) { return std::fabs(v) < kReverbThreshold ? 0.0f : v; }

}  // namespace

int Nearest(double x) {
  if (!(x == x)) return 0;
  const double r = std::nearbyint(x);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

void WarpCutoff(float& freq, float rate, float minFreq, float maxFreq) {
  const double r = rate;
  const double e = r / (4.0 * freq);
  double f = r / 2.0 - (2.0 * r * std::atan2(1.0 + e, 1.0 - e) / std::numbers::pi - r);
  if (f < minFreq) f = minFreq;
  if (f > maxFreq) f = maxFreq;
  freq = static_cast<float>(f);
}

float OnePoleCoef(float rate, float freq) {
  const double c = (static_cast<double>(rate) / 2.0 - freq) / rate * std::numbers::pi / 2.0;
  const double t = std::tan(c);
  const double a = (t + 1.0) / (1.0 - t);
  return a < 1.0 ? 1.0f : static_cast<float>(a);
}

// ---- TZDelay

void TZDelay::SetDelay(int n) {
  FreeLine();
  if (n <= 0) return;
  buffer_.assign(static_cast<size_t>(n), 0.0f);
  length_ = n;
}

void TZDelay::FreeLine() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  length_ = 0;
  pos_ = 0;
}

void TZDelay::Clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  pos_ = 0;
}

void TZDelay::Process(float* buf, int n) {
  if (length_ == 0) return;
  float* line = buffer_.data();
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float x = buf[i];
    buf[i] = line[pos];
    line[pos] = x;
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

void TZDelay::ProcessTo(const float* src, float* dst, int n) {
  if (length_ == 0) {
    std::copy(src, src + n, dst);
    return;
  }
  float* line = buffer_.data();
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    dst[i] = line[pos];
    line[pos] = x;
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

void TZDelay::ProcessAdd(const float* src, float* dst, int n) {
  if (length_ == 0) {
    for (int i = 0; i < n; ++i) dst[i] += src[i];
    return;
  }
  float* line = buffer_.data();
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    dst[i] += line[pos];
    line[pos] = x;
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

// ---- TDelay2

void TDelay2::SetDelay(int n) {
  FreeLine();
  if (n <= 0) return;
  buffer_.assign(static_cast<size_t>(n), 0.0f);
  length_ = n;
}

void TDelay2::FreeLine() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  length_ = 0;
  pos_ = 0;
}

void TDelay2::Clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  pos_ = 0;
}

void TDelay2::Process(float* buf, int n) {
  if (length_ == 0) return;
  float* line = buffer_.data();
  const float g = Gain;
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float old = line[pos];
    const float v = old * g + buf[i];
    buf[i] = old - g * v;
    line[pos] = Flushed(v);
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

// The copying forms skip the flush of the line, as the in-place form's callers
// never use them on a recirculating path.
void TDelay2::ProcessTo(const float* src, float* dst, int n) {
  if (length_ == 0) {
    std::copy(src, src + n, dst);
    return;
  }
  float* line = buffer_.data();
  const float g = Gain;
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float old = line[pos];
    const float v = old * g + src[i];
    line[pos] = v;
    dst[i] = old - g * v;
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

void TDelay2::ProcessAdd(const float* src, float* dst, int n) {
  if (length_ == 0) {
    for (int i = 0; i < n; ++i) dst[i] += src[i];
    return;
  }
  float* line = buffer_.data();
  const float g = Gain;
  int pos = pos_;
  for (int i = 0; i < n; ++i) {
    const float old = line[pos];
    const float v = old * g + src[i];
    line[pos] = v;
    dst[i] += old - g * v;
    if (++pos == length_) pos = 0;
  }
  pos_ = pos;
}

// ---- TLPF

void TLPF::SetCutoff(float rate, float freq) {
  WarpCutoff(freq, rate, 10.0f, rate / 2.1f);
  A = OnePoleCoef(rate, freq);
  B = 1.0f / (A + 1.0f);
}

void TLPF::Process(float* buf, int n) {
  float s = State;
  for (int i = 0; i < n; ++i) {
    s = (s * A + buf[i]) * B;
    buf[i] = s;
  }
  State = Flushed(s);
}

void TLPF::ProcessTo(const float* src, float* dst, int n) {
  float s = State;
  for (int i = 0; i < n; ++i) {
    s = (s * A + src[i]) * B;
    dst[i] = s;
  }
  State = Flushed(s);
}

void TLPF::ProcessAdd(const float* src, float* dst, int n) {
  float s = State;
  for (int i = 0; i < n; ++i) {
    s = (s * A + src[i]) * B;
    dst[i] += s;
  }
  State = Flushed(s);
}

// ---- TFilter

void TFilter::SetFilter(int mode, float rate, float freq) {
  Mode = mode;
  A = OnePoleCoef(rate, freq);
  B = 1.0f / (A + 1.0f);
}

void TFilter::Process(float* buf, int n) {
  if (Mode != kLowPass && Mode != kHighPass) return;
  float s = State;
  if (Mode == kLowPass) {
    for (int i = 0; i < n; ++i) {
      s = (s * A + buf[i]) * B;
      buf[i] = s;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const float x = buf[i];
      s = (s * A + x) * B;
      buf[i] = x - s;
    }
  }
  State = Flushed(s);
}

void TFilter::ProcessTo(const float* src, float* dst, int n) {
  if (Mode != kLowPass && Mode != kHighPass) {
    std::copy(src, src + n, dst);
    return;
  }
  float s = State;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    s = (s * A + x) * B;
    dst[i] = Mode == kLowPass ? s : x - s;
  }
  State = Flushed(s);
}

void TFilter::ProcessAdd(const float* src, float* dst, int n) {
  if (Mode != kLowPass && Mode != kHighPass) {
    for (int i = 0; i < n; ++i) dst[i] += src[i];
    return;
  }
  float s = State;
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    s = (s * A + x) * B;
    dst[i] += Mode == kLowPass ? s : x - s;
  }
  State = Flushed(s);
}

// ---- TPrimeTable

TPrimeTable::TPrimeTable(int n) {
  primes_.push_back(2);
  if (n < 3) return;
  // A sieve lists exactly the numbers that no smaller prime divides.
  std::vector<bool> composite(static_cast<size_t>(n) + 1, false);
  for (int b = 3; b <= n; b += 2) {
    if (composite[b]) continue;
    primes_.push_back(b);
    for (int64_t m = static_cast<int64_t>(b) * b; m <= n; m += 2 * b) composite[m] = true;
  }
}

int TPrimeTable::NextPrime(int64_t x) const {
  const auto it = std::upper_bound(primes_.begin(), primes_.end(), x,
                                   [](int64_t v, int p) { return v < p; });
  return it == primes_.end() ? primes_.back() : *it;
}

}  // namespace tw::reverb
