/*
 * Runs Specsieve's FIR filter by fast convolution, without allocating after setup. Reserve must
 * come first, and Design before Process: until Design sets n_, Process returns at once. Design
 * sets the sizes from the exponent and redesigns the kernel only when its inputs change, then
 * resets the ring and the output scale. Process moves samples into w_ and out of ring_, and calls
 * BlockStep whenever w_ holds a full block. BlockStep adds the filtered block into ring_ and moves
 * the write position on.
 */
#include "plugins/effects/Specsieve/dsp/spectrum_filter.h"

#include <algorithm>
#include <cmath>

namespace tw::specsieve {

using plug::TDComplex;

void TSpectrumFilter::Reserve() {
  const int n = FrameOf(kMaxExponent), c = KernelOf(kMaxExponent);
  // With two channels the left output uses ring[0, N) and the right ring[N, 2N). With one channel
  // the whole 2N is a single ring.
  ring_.assign(2 * static_cast<size_t>(n), 0.0f);
  // The 2N + 3 slots hold the block (N + 1, with slot N used for wrap-around), then X at N + 1 and
  // Y at N + C + 2, each C + 1 long. With C = N/2 that is N + 1 + 2(C + 1) = 2N + 3.
  w_.assign(2 * static_cast<size_t>(n) + 3, TDComplex{0.0, 0.0});
  twiddle_.assign(static_cast<size_t>(n) + 1, TDComplex{0.0, 0.0});
  bitrev_.assign(static_cast<size_t>(n), 0);
  twiddleC_.assign(static_cast<size_t>(c) + 1, TDComplex{0.0, 0.0});
  bitrevC_.assign(static_cast<size_t>(c), 0);
  // −1 matches no exponent, so the first Design after Reserve builds both tables and the kernel.
  tablesFor_ = -1;
  designedE_ = -1;
  hRe_.assign(static_cast<size_t>(c) + 1, 0.0f);
  hIm_.assign(static_cast<size_t>(c) + 1, 0.0f);
  n_ = c_ = m_ = 0;
}

void TSpectrumFilter::Free() {
  // Swapping with an empty vector gives the memory back, which clear() would keep.
  std::vector<float>().swap(ring_);
  std::vector<TDComplex>().swap(w_);
  std::vector<TDComplex>().swap(twiddle_);
  std::vector<int32_t>().swap(bitrev_);
  std::vector<TDComplex>().swap(twiddleC_);
  std::vector<int32_t>().swap(bitrevC_);
  tablesFor_ = -1;
  designedE_ = -1;
  std::vector<float>().swap(hRe_);
  std::vector<float>().swap(hIm_);
  n_ = c_ = m_ = 0;
}

void TSpectrumFilter::Design(const TSpectrumFilterParams& p, int channels) {
  // Before Reserve n_ stays 0, so Process also does nothing.
  if (!Reserved()) return;
  e_ = std::clamp(p.Exponent, 0, kMaxExponent);
  n_ = FrameOf(e_);
  c_ = KernelOf(e_);
  m_ = PointsOf(e_);
  const int range = std::clamp(p.Range, 0, kMaxRange);
  // The kernel of the size, range and points of the last design is the one
  // that design left (a new sample rate or a Clear designs again with them).
  if (designedE_ != e_ || designedRange_ != range || !std::equal(p.Curve, p.Curve + m_, designedCurve_.begin())) {
    DesignKernel(p, range);
    designedE_ = e_;
    designedRange_ = range;
    std::copy(p.Curve, p.Curve + m_, designedCurve_.begin());
  }
  Plan(channels);
  SetOutput(p.Output);
}

void TSpectrumFilter::DesignKernel(const TSpectrumFilterParams& p, int range) {
  TDComplex* w = w_.data();
  // The sampled response, its sign centring the kernel, mirrored.
  for (int k = 0; k < m_; ++k) {
    const int v = std::clamp<int>(p.Curve[k], -kMaxPoint, kMaxPoint);
    // The exponent is v·range/384, so v = 64 at range 36 gives 2^6 = 64, and v = 0 gives 1.
    const double g = std::exp2(v * range * 0.15625 / 60.0);
    w[k] = {(k & 1) != 0 ? -g : g, 0.0};
  }
  // k = 0 copies bin 0 into bin C. Bin M, which neither loop writes, is zeroed next.
  for (int k = 0; k < m_; ++k) w[c_ - k] = w[k];
  w[m_] = {0.0, 0.0};
  // Both table sets depend only on e, so a range or curve edit reuses them.
  if (tablesFor_ != e_) {
    plug::DFftInitTables(twiddleC_.data(), bitrevC_.data(), c_);
    plug::DFftInitTables(twiddle_.data(), bitrev_.data(), n_);
    tablesFor_ = e_;
  }
  // The C real taps.
  plug::DFftInverse(w, twiddleC_.data(), bitrevC_.data(), c_);
  // Zero-pads the C taps out to N, clearing bin C set by the mirror and any leftovers of an
  // earlier block.
  for (int k = c_; k <= n_; ++k) w[k].re = 0.0;
  for (int k = 0; k <= n_; ++k) w[k].im = 0.0;
  for (int k = 0; k <= c_; ++k) w[k].re /= c_;
  // Their spectrum over N points; the tables for N serve the blocks too.
  plug::DFftForward(w, twiddle_.data(), bitrev_.data(), n_);
  // Only bins 0 .. C are kept; BlockStep reads nothing beyond C.
  for (int k = 0; k <= c_; ++k) {
    hRe_[k] = static_cast<float>(w[k].re);
    hIm_[k] = static_cast<float>(w[k].im);
  }
}

void TSpectrumFilter::Plan(int channels) {
  // Any count other than 1 plans for two channels.
  channels_ = channels == 1 ? 1 : 2;
  count_ = 0;
  read_ = 0;
  // Read starts at 0 and write ahead of it, so the first outputs are silent; this gap is part of
  // the lag.
  write_ = channels_ == 1 ? n_ : c_;
  std::fill(ring_.begin(), ring_.begin() + 2 * static_cast<ptrdiff_t>(n_), 0.0f);
}

void TSpectrumFilter::SetOutput(int32_t output) {
  // Output 0 gives s = 1/N, and output 60 (6 dB) gives 2/N. Before any design s_ keeps its old
  // value.
  if (n_ > 0) s_ = std::exp2(std::clamp(output, -kMaxOutput, kMaxOutput) / 60.0) / n_;
}

void TSpectrumFilter::Process(float* data, int channels, int frames) {
  // A call whose channel count differs from the plan leaves the data unchanged.
  if (n_ == 0 || channels != channels_) return;
  TDComplex* w = w_.data();
  float* ring = ring_.data();
  const double s = s_;
  if (channels == 2) {
    for (int i = 0; i < frames; ++i) {
      float* frame = data + 2 * static_cast<ptrdiff_t>(i);
      // The frame goes into the block before its slot is overwritten with output, so a finished
      // block affects only later output.
      w[count_] = {frame[0], frame[1]};
      frame[0] = static_cast<float>(ring[read_] * s);
      frame[1] = static_cast<float>(ring[read_ + n_] * s);
      if (++count_ == c_) BlockStep();
      if (++read_ == n_) read_ = 0;
    }
    return;
  }
  for (int i = 0; i < frames; ++i) {
    // The first C samples fill the real parts and the next C the imaginary parts of the same
    // slots. The step therefore comes at N samples, not C.
    if (count_ < c_) {
      w[count_].re = data[i];
    } else {
      w[count_ - c_].im = data[i];
    }
    data[i] = static_cast<float>(ring[read_] * s);
    if (++count_ == n_) BlockStep();
    // One channel reads around the whole 2N ring.
    if (++read_ == 2 * n_) read_ = 0;
  }
}

void TSpectrumFilter::BlockStep() {
  const int n = n_, c = c_;
  TDComplex* w = w_.data();
  TDComplex* x = w + n + 1;
  TDComplex* y = w + n + c + 2;
  // Zero-pads the block to N points and clears slot N.
  for (int k = c; k <= n; ++k) w[k] = {0.0, 0.0};
  plug::DFftForward(w, twiddle_.data(), bitrev_.data(), n);
  // Slot N repeats bin 0, so q = w[N − k] is defined at k = 0.
  w[n] = w[0];
  // The two real sequences' spectra, each times H.
  for (int k = 0; k <= c; ++k) {
    const TDComplex p = w[k], q = w[n - k];
    // a is the spectrum of the real input (left, or the first block) and b that of the imaginary
    // input, each taken from bins k and N − k.
    const TDComplex a = {(q.re + p.re) / 2.0, (p.im - q.im) / 2.0};
    const TDComplex b = {(p.im + q.im) / 2.0, (q.re - p.re) / 2.0};
    const double hr = hRe_[k], hi = hIm_[k];
    x[k] = {a.re * hr - a.im * hi, a.re * hi + a.im * hr};
    y[k] = {b.re * hr - b.im * hi, b.re * hi + b.im * hr};
  }
  for (int k = 0; k <= c; ++k) {
    // Writes Z = X + iY back into bins k and N − k, using the conjugate symmetry of each real
    // result.
    w[k] = {x[k].re - y[k].im, y[k].re + x[k].im};
    w[n - k] = {x[k].re + y[k].im, y[k].re - x[k].im};
  }
  plug::DFftInverse(w, twiddle_.data(), bitrev_.data(), n);
  float* ring = ring_.data();
  int at = write_;
  // The real part of the result is the left output and the imaginary part the right. The first C
  // values add onto the tail left by the last block. The next C overwrite the stale ring data and
  // stay as the tail for the next block.
  if (channels_ == 2) {
    for (int k = 0; k < c; ++k) {
      ring[at] = static_cast<float>(ring[at] + w[k].re);
      ring[at + n] = static_cast<float>(ring[at + n] + w[k].im);
      if (++at == n) at = 0;
    }
    for (int k = 0; k < c; ++k) {
      int to = at + k;
      if (to >= n) to -= n;
      ring[to] = static_cast<float>(w[c + k].re);
      ring[to + n] = static_cast<float>(w[c + k].im);
    }
  } else {
    // The first block's result is the real part and the second's, C samples later, the imaginary
    // part. The middle C outputs are the first's second half plus the second's first half. The
    // second's second half becomes the tail, and write_ advances by N.
    const int length = 2 * n;
    for (int k = 0; k < c; ++k) {
      ring[at] = static_cast<float>(ring[at] + w[k].re);
      if (++at == length) at = 0;
    }
    for (int k = 0; k < c; ++k) {
      ring[at] = static_cast<float>(w[c + k].re + w[k].im);
      if (++at == length) at = 0;
    }
    for (int k = 0; k < c; ++k) {
      int to = at + k;
      if (to >= length) to -= length;
      ring[to] = static_cast<float>(w[c + k].im);
    }
  }
  // The next block's result starts where this block's fresh tail begins.
  write_ = at;
  count_ = 0;
}

}  // namespace tw::specsieve
