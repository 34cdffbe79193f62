#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::crestgrit {

namespace {

constexpr float kFlush = 5.421010862427522e-20f;  // 2^-64

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

TPeakLimiterParams DefaultPeakLimiterParams() {
  TPeakLimiterParams p;
  std::memset(&p, 0, sizeof p);
  p.Dist = 0;
  p.Speed = 100;
  for (int k = 0; k < kPoints; ++k) p.Curve[k] = k <= 8 ? PointInput(k) : 0;
  p.Power = 1;
  return p;
}

void CheckPeakLimiterParams(TPeakLimiterParams& p) {
  p.Dist = Clamp(p.Dist, 0, 100);
  p.Speed = Clamp(p.Speed, 1, 100);
  p.Input = Clamp(p.Input, 0, 480);
  p.Output = Clamp(p.Output, -180, 180);
  for (int32_t& v : p.Curve) v = Clamp(v, -240, 0);
}

void TCrestgritDsp::Recalculate(const TPeakLimiterParams& p) {
  gin_ = static_cast<float>(std::exp2(p.Input / 60.0));
  gout_ = static_cast<float>(std::exp2(p.Output / 60.0));
  keep_ = static_cast<float>(1.0 - p.Dist / 100.0);
  s_ = static_cast<float>(p.Speed / 100.0);
  for (int k = 0; k < kPoints; ++k) curve_[k] = static_cast<float>(p.Curve[k]);
  Clear();
}

void TCrestgritDsp::Clear() noexcept { std::fill(e_, e_ + kMaxChannels, 0.0f); }

double TCrestgritDsp::CurveLookup(double a) const noexcept { return Lookup(static_cast<float>(a)); }

int TCrestgritDsp::Process(float* data, int n, int frames) noexcept {
  if (n < 1 || n > kMaxChannels || frames < 1 || data == nullptr) return 0;
  int meter = 0;
  const float s = s_, keep = keep_, fall = 1.0f - s_;
  // Frame by frame, every channel in turn: the channels' chains of
  // dependence (store, shaped sample, store) are independent, so the
  // processor works on them side by side. The results are those of one
  // channel after the other.
  for (int f = 0; f < frames; ++f) {
    float* x = data + static_cast<ptrdiff_t>(f) * n;
    for (int i = 0; i < n; ++i) {
      const float old = e_[i];
      float e = fall * old;
      const float h = gin_ * x[i] + s * old;
      const float a = std::fabs(h);
      // Chosen without branches (a signal's magnitude jumps across the
      // curve's ends at random): the lookup runs on the magnitude held to
      // the curve's range; NaN takes the full-scale arm as the rules have it.
      const float looked = Lookup(a > 0.0625f ? std::min(a, 4.0f) : 0.0625f);
      const float shaped = a < 4.0f ? looked : 1.0f;
      const float y = a <= 0.0625f ? h : std::copysign(shaped, h);
      const float excess = (h - y) * keep;
      e += std::isfinite(excess) ? excess : 0.0f;
      // A store released into silence decays by (1 - s) a sample: it stops
      // at 2^-64 rather than creeping through the denormal numbers.
      e_[i] = std::fabs(e) < kFlush ? 0.0f : e;
      const float ay = std::fabs(y);
      const int m = m_[i];
      const int lower = ay == 0.0f ? 0 : ay <= 0.5f ? 1 : 2;
      const int full = m < 3 ? 3 : std::min(m + 1, 5);
      m_[i] = ay == 1.0f ? full : lower;
      meter = std::max(meter, m_[i]);
      x[i] = y * gout_;
    }
  }
  return meter;
}

}  // namespace tw::crestgrit
