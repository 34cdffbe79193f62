#include "plugins/effects/Crestgrit/dsp/crestgrit_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::crestgrit {

namespace {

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

double TCrestgritDsp::CurveLookup(double a) const noexcept {
  const double o = 2.0 * std::log2(a) + 8.0;
  int j = static_cast<int>(o);
  j = std::clamp(j, 0, kPoints - 2);
  const double f = o - j;
  const double v = (1.0 - f) * curve_[j] + f * curve_[j + 1];
  return std::exp2(v / 60.0);
}

int TCrestgritDsp::Process(float* data, int n, int frames) noexcept {
  if (n < 1 || n > kMaxChannels || frames < 1 || data == nullptr) return 0;
  int meter = 0;
  const float s = s_, keep = keep_, fall = 1.0f - s_;
  for (int i = 0; i < n; ++i) {
    float e = e_[i];
    int m = m_[i];
    float* x = data + i;
    for (int f = 0; f < frames; ++f, x += n) {
      const float old = e;
      e = fall * old;
      const float h = gin_ * *x + s * old;
      const float a = std::fabs(h);
      float y;
      if (a <= 0.0625f) {
        y = h;
      } else if (a < 4.0f) {
        y = std::copysign(static_cast<float>(CurveLookup(a)), h);
      } else {
        y = std::copysign(1.0f, h);  // NaN included: it leaves the store alone below
      }
      const float excess = (h - y) * keep;
      if (std::isfinite(excess)) e += excess;
      const float ay = std::fabs(y);
      if (ay == 1.0f) {
        m = m < 3 ? 3 : std::min(m + 1, 5);
      } else if (ay == 0.0f) {
        m = 0;
      } else if (ay <= 0.5f) {
        m = 1;
      } else {
        m = 2;
      }
      meter = std::max(meter, m);
      *x = y * gout_;
    }
    e_[i] = e;
    m_[i] = m;
  }
  return meter;
}

}  // namespace tw::crestgrit
