#include "plugins/effects/Panwise/dsp/stereo_image.h"

#include <cmath>
#include <cstring>

namespace tw::panwise {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// ------------------------------------------------------------ TStereoWindowFFT

TStereoWindowFFT::TStereoWindowFFT() { plug::NspFftLoad(); }

TStereoWindowFFT::~TStereoWindowFFT() {
  FreeBuffers();
  plug::NspFftUnload();
}

void TStereoWindowFFT::Reserve(int n) {
  if (n <= room_) return;
  // Made without zeroing (see the header).
  const size_t two = 2 * static_cast<size_t>(n);
  in_.reset(new float[two]);
  out_.reset(new float[two]);
  frame_.reset(new float[two]);
  for (auto* v : {&a_, &l_, &r_}) v->reset(new plug::TSComplex[static_cast<size_t>(n) + 1]);
  silent_ = 0;
  tables_.Reserve(n);
  room_ = n;
  n_ = w_ = 0;
}

bool TStereoWindowFFT::SetSize(int n) {
  if (n < 4 || n > room_ || (n & (n - 1)) != 0) return false;
  n_ = n;
  w_ = n / 2;
  plug::FftInitTables(tables_, n);
  Clear();
  frames_ = 0;
  return true;
}

void TStereoWindowFFT::FreeBuffers() {
  for (auto* v : {&in_, &out_, &frame_}) v->reset();
  for (auto* v : {&a_, &l_, &r_}) v->reset();
  plug::FftFreeTables(tables_);
  room_ = n_ = w_ = 0;
  silent_ = 0;
}

void TStereoWindowFFT::Clear() {
  // Rings that nothing has written since they were zeroed are zeroed still.
  const int used = 2 * n_;
  if (silent_ < used) {
    std::memset(in_.get(), 0, sizeof(float) * static_cast<size_t>(used));
    std::memset(out_.get(), 0, sizeof(float) * static_cast<size_t>(used));
    silent_ = used;
  }
  position_ = 0;
  countdown_ = 0;
}

void TStereoWindowFFT::ProcessStereo(float* left, float* right, int frames) {
  if (n_ == 0) return;
  if (frames > 0) silent_ = 0;
  float* inL = in_.get();
  float* inR = inL + n_;
  float* outL = out_.get();
  float* outR = outL + n_;
  for (int i = 0; i < frames; ++i) {
    inL[position_] = left[i];
    inR[position_] = right[i];
    left[i] = outL[position_];
    right[i] = outR[position_];
    if (++position_ == n_) position_ = 0;
    if (countdown_ == 0) {
      LoadFrame();
      Transform();
      countdown_ = OverlapAdd();
      ++frames_;
    }
    --countdown_;
  }
}

// The last N input samples of each channel, oldest first (the oldest is at
// the ring position), under the window: (k + 1)/W over the first W, (W - k -
// 1)/W over the last W, 1 between.
void TStereoWindowFFT::LoadFrame() {
  const int f = n_;
  for (int c = 0; c < 2; ++c) {
    const float* ring = in_.get() + static_cast<size_t>(c) * n_;
    float* frame = frame_.get() + static_cast<size_t>(c) * f;
    for (int j = 0; j < f; ++j) {
      int at = position_ + j;
      if (at >= n_) at -= n_;
      frame[j] = ring[at];
    }
    for (int k = 0; k < w_; ++k) {
      frame[k] = static_cast<float>(frame[k] * (static_cast<double>(k + 1) / w_));
      frame[f - w_ + k] = static_cast<float>(frame[f - w_ + k] * (static_cast<double>(w_ - k - 1) / w_));
    }
  }
}

void TStereoWindowFFT::Transform() {
  const int f = n_;
  plug::TSComplex* a = a_.get();
  plug::TSComplex* l = l_.get();
  plug::TSComplex* r = r_.get();
  const float* left = frame_.get();
  const float* right = left + f;
  for (int j = 0; j < f; ++j) a[j] = {left[j], right[j]};
  plug::FftForward(tables_, a, f);
  a[f] = a[0];
  for (int k = 0; k <= f / 2; ++k) {
    const plug::TSComplex p = a[k], q = a[f - k];
    l[k] = {(q.re + p.re) / 2.0f, (p.im - q.im) / 2.0f};
    r[k] = {(p.im + q.im) / 2.0f, (q.re - p.re) / 2.0f};
  }
  ProcessSpectrum(l, r, f);
  for (int k = 0; k <= f / 2; ++k) {
    const plug::TSComplex L = l[k], R = r[k];
    a[k] = {L.re - R.im, R.re + L.im};
    a[f - k] = {L.re + R.im, R.re - L.im};
  }
  plug::FftInverse(tables_, a, f);
  float* outLeft = frame_.get();
  float* outRight = outLeft + f;
  for (int j = 0; j < f; ++j) {
    outLeft[j] = a[j].re;
    outRight[j] = a[j].im;
  }
}

// From the ring position on: the frame's first W samples added to the output
// rings, the other F - W written over them; the next frame comes F - W
// samples later.
int TStereoWindowFFT::OverlapAdd() {
  const int f = n_;
  for (int c = 0; c < 2; ++c) {
    float* ring = out_.get() + static_cast<size_t>(c) * n_;
    const float* frame = frame_.get() + static_cast<size_t>(c) * f;
    int at = position_;
    for (int j = 0; j < f; ++j) {
      if (j < w_) {
        ring[at] += frame[j];
      } else {
        ring[at] = frame[j];
      }
      if (++at == n_) at = 0;
    }
  }
  return f - w_;
}

// ------------------------------------------------------------ TStereoControl2

double TStereoControl2::Gain(double d) const {
  if (d < g_ - h_) return center_;
  if (d >= g_ + h_) return side_;
  const double t = (d - (g_ - h_)) / (2.0 * h_);
  return t * side_ + (1.0 - t) * center_;
}

// The phase difference d, brought into 0 .. pi, is the angle between the two
// bins as vectors: one atan2 of their cross and dot products. A bin of zero
// has no angle; there the difference is taken as the two angles stand
// (atan2 of 0 and 0 is 0).
double PhaseDifference(const plug::TSComplex& l, const plug::TSComplex& r) {
  const double lr = l.re, li = l.im, rr = r.re, ri = r.im;
  if ((lr != 0.0 || li != 0.0) && (rr != 0.0 || ri != 0.0))
    return std::atan2(std::fabs(lr * ri - li * rr), lr * rr + li * ri);
  double a = std::atan2(lr, li);
  double b = std::atan2(rr, ri);
  if (std::fabs(a - b) > kPi) {
    if (a > b) {
      a -= 2.0 * kPi;
    } else {
      b -= 2.0 * kPi;
    }
  }
  return std::fabs(a - b);
}

void TStereoControl2::ProcessSpectrum(plug::TSComplex* l, plug::TSComplex* r, int f) {
  // Equal gains need no angles.
  const bool flat = center_ == side_;
  for (int k = 0; k <= f / 2; ++k) {
    const float gain = static_cast<float>(flat ? center_ : Gain(PhaseDifference(l[k], r[k])));
    l[k].re *= gain;
    l[k].im *= gain;
    r[k].re *= gain;
    r[k].im *= gain;
  }
}

// ------------------------------------------------------------ TStereoControl

void TStereoControl::ProcessStereo(float* left, float* right, int frames) const {
  const double w = w_, rest = 1.0 - w_;
  for (int i = 0; i < frames; ++i) {
    const double l = left[i], r = right[i];
    const double m = (l + r) / 2.0;
    left[i] = static_cast<float>(w * l + rest * m);
    right[i] = static_cast<float>(w * r + rest * m);
  }
}

}  // namespace tw::panwise
