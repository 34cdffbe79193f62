#include "plugins/effects/Levelward/dsp/dynamics.h"

#include <algorithm>
#include <cmath>

namespace tw::levelward {

namespace {

float Peak(const float* s, int n) {
  float p = 0.0f;
  for (int i = 0; i < n; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

}  // namespace

TDynamics2::TDynamics2() : log_(plug::SharedLogTable()) {
  for (int i = 0; i < kCurvePoints; ++i) curve_[i] = static_cast<float>(i - 96);
}

void TDynamics2::SetCompressor(double knee, double ratio, double threshold, double attack, double release) {
  cUp_ = static_cast<float>(1.0 / release);
  cDown_ = static_cast<float>(1.0 / attack);
  const double k = knee, t = threshold, r = ratio;
  const double q = k > 0.0 ? (1.0 / r - 1.0) / (2.0 * k) : 0.0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    double y;
    if (x < t - k) {
      y = x;
    } else if (x < t + k) {
      const double u = x - (t - k);
      y = (t - k) + u + u * u * q / 2.0;
    } else {
      y = t + (x - t) / r;
    }
    curve_[i] = static_cast<float>(y);
  }
}

void TDynamics2::SetExpander(double knee, double ratio, double threshold, double release, double attack) {
  cUp_ = static_cast<float>(1.0 / attack);
  cDown_ = static_cast<float>(1.0 / release);
  const double k = knee, t = threshold, r = ratio;
  const double q = k > 0.0 ? (1.0 - r) / (2.0 * k) : 0.0;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    double y;
    if (x < t - k) {
      y = t - r * (t - x);
    } else if (x < t + k) {
      const double u = x - (t - k);
      y = t - k * r + r * u + u * u * q / 2.0;
    } else {
      y = x;
    }
    curve_[i] = static_cast<float>(y);
  }
}

void TDynamics2::SetGate(double range, double threshold, double release, double attack) {
  cUp_ = static_cast<float>(1.0 / attack);
  cDown_ = static_cast<float>(1.0 / release);
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = i - 96;
    curve_[i] = static_cast<float>(x >= threshold ? x : x - range);
  }
}

// In pieces: the targets first (they depend on the input only, so the
// processor overlaps their table look-ups), then the gain states, whose
// chain runs from sample to sample.
constexpr int kPiece = 64;

void TDynamics2::ProcessSamples(float* s, int n) noexcept {
  float g = g1_;
  float target[kPiece];
  for (int base = 0; base < n; base += kPiece) {
    const int k = std::min(kPiece, n - base);
    float* p = s + base;
    for (int i = 0; i < k; ++i) {
      const float x = log_.LinToDb(std::fabs(p[i]));
      target[i] = CurveAt(x) - x;
    }
    for (int i = 0; i < k; ++i) {
      g = Move(g, target[i]);
      p[i] *= log_.DbToLin(g);
    }
  }
  g1_ = g;
}

template <bool kLinked>
void TDynamics2::PairPieces(float* l, float* r, int n, float m) noexcept {
  float g1 = g1_, g2 = g2_;
  float tl[kPiece], tr[kPiece];
  for (int base = 0; base < n; base += kPiece) {
    const int k = std::min(kPiece, n - base);
    float* pl = l + base;
    float* pr = r + base;
    for (int i = 0; i < k; ++i) {
      const float xl = log_.LinToDb(std::fabs(pl[i]));
      const float xr = log_.LinToDb(std::fabs(pr[i]));
      tl[i] = CurveAt(xl) - xl;
      tr[i] = CurveAt(xr) - xr;
    }
    for (int i = 0; i < k; ++i) {
      g1 = Move(g1, tl[i]);
      g2 = Move(g2, tr[i]);
      if constexpr (kLinked) {
        const float a = (1.0f - m) * g1 + m * g2;
        const float b = (1.0f - m) * g2 + m * g1;
        g1 = a;
        g2 = b;
      }
      pl[i] *= log_.DbToLin(g1);
      pr[i] *= log_.DbToLin(g2);
    }
  }
  g1_ = g1;
  g2_ = g2;
}

void TDynamics2::ProcessPairSamples(float* l, float* r, int n, float link) noexcept {
  const float m = link / 2.0f;
  if (m > 0.0f) {
    PairPieces<true>(l, r, n, m);
  } else {
    PairPieces<false>(l, r, n, m);
  }
}

void TLevelwardDsp::Recalculate(const TDynamicsParams& p, int32_t rate) {
  const double sr = rate;
  const float* k = p.K;
  for (int g = 0; g < kGroups; ++g) {
    comp_[g].SetCompressor(KneeDb(k[kCompKnee]), Ratio(k[kCompRatio]), ThresholdDb(k[kCompThreshold]),
                           double(k[kCompAttack]) * k[kCompAttack] * 0.2 * sr + 1.0,
                           double(k[kCompRelease]) * k[kCompRelease] * k[kCompRelease] * 10.0 * sr + 1.0);
    exp_[g].SetExpander(KneeDb(k[kExpKnee]), Ratio(k[kExpRatio]), ThresholdDb(k[kExpThreshold]),
                        double(k[kExpRelease]) * k[kExpRelease] * k[kExpRelease] * 10.0 * sr + 1.0,
                        double(k[kExpAttack]) * k[kExpAttack] * 0.2 * sr + 1.0);
    gate_[g].SetGate(RangeDb(k[kGateRange]), GateThresholdDb(k[kGateThreshold]),
                     double(k[kGateRelease]) * k[kGateRelease] * k[kGateRelease] * 10.0 * sr + 1.0,
                     double(k[kGateAttack]) * k[kGateAttack] * 0.2 * sr + 1.0);
  }
  compOn_ = p.CompOn != 0;
  expOn_ = p.ExpOn != 0;
  gateOn_ = p.GateOn != 0;
  link_ = k[kStereoLink];
  gain_ = static_cast<float>(std::exp2(OutputDb(k[kOutputGain]) / 6.0));
}

void TLevelwardDsp::RunPair(int group, float* l, float* r, int frames, float link) noexcept {
  if (gateOn_) gate_[group].ProcessPairSamples(l, r, frames, link);
  if (expOn_) exp_[group].ProcessPairSamples(l, r, frames, link);
  if (compOn_) comp_[group].ProcessPairSamples(l, r, frames, link);
}

void TLevelwardDsp::RunOne(int group, float* s, int frames) noexcept {
  if (gateOn_) gate_[group].ProcessSamples(s, frames);
  if (expOn_) exp_[group].ProcessSamples(s, frames);
  if (compOn_) comp_[group].ProcessSamples(s, frames);
}

void TLevelwardDsp::Process(float* const* ch, int channelCount, int frames, float* meters) noexcept {
  if (!Accepts(channelCount) || frames < 1) return;
  if (channelCount == 1) {
    if (meters != nullptr) {
      meters[0] = Peak(ch[0], frames);
      meters[1] = 0.0f;
    }
    RunOne(0, ch[0], frames);
    if (meters != nullptr) {
      meters[2] = Peak(ch[0], frames);
      meters[3] = 0.0f;
    }
  } else {
    if (meters != nullptr) {
      meters[0] = Peak(ch[0], frames);
      meters[1] = Peak(ch[1], frames);
    }
    RunPair(0, ch[0], ch[1], frames, link_);
    if (meters != nullptr) {
      meters[2] = Peak(ch[0], frames);
      meters[3] = Peak(ch[1], frames);
    }
    if (channelCount >= 6) {
      RunPair(1, ch[2], ch[3], frames, 0.0f);
      RunPair(2, ch[4], ch[5], frames, link_);
      if (channelCount == 7) RunOne(3, ch[6], frames);
    }
  }
  if (gain_ != 1.0f) {
    for (int c = 0; c < channelCount; ++c) plug::ScaleSamples(ch[c], gain_, frames);
  }
}

}  // namespace tw::levelward
