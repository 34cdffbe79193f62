#pragma once
// Specsieve's filter: a linear-phase FIR kernel drawn by frequency sampling
// from the curve, applied by fast convolution with overlap-add, with the
// double-precision FFT.
//
// Design (the recalculation): the gains g_k = 2^(curve[k] range / 384) of the
// first M points, with the sign (-1)^k that centres the kernel at C/2, are
// mirrored into C + 1 bins (W[C - k] = W[k], bin M zero), transformed back
// over C points and divided by C: the C real taps; zero-padded to N and
// transformed forward, their first C + 1 bins are the filter spectrum H,
// kept as floats. Then the ring is planned for the channel count: zeroed, the
// input count and read position 0, the write position N for one channel and
// C for two, the output scale s = 2^(output/60)/N (the inverse transform is
// unscaled).
//
// Processing: two channels go into one complex block of C frames (left the
// real, right the imaginary part), one channel into two successive blocks of
// C samples (the first the real, the second the imaginary part); every
// sample out is ring[read] * s. A full block is zero-padded to N,
// transformed, separated into its two real spectra, both multiplied by H,
// recombined, transformed back and added into the ring, where the second
// half of each result starts anew. The output lags the input by C plus the
// kernel's centre (3N/4) with two channels and by N plus it (5N/4) with one.
//
// Memory: Reserve makes everything for the largest frame (e = 3) once;
// Design, Plan and Process allocate nothing. The transform tables for C and
// N are kept from one design to the next and made anew only when e changes;
// the kernel is computed anew only when e, the range or one of the points it
// reads changes.

#include <array>
#include <cstdint>
#include <vector>

#include "plugins/common/fft/fft.h"
#include "plugins/effects/Specsieve/dsp/specsieve_params.h"

namespace tw::specsieve {

class TSpectrumFilter {
 public:
  // Memory for e = 3 (allocates); Free releases it.
  void Reserve();
  void Free();
  bool Reserved() const { return !ring_.empty(); }

  // The kernel of p's curve, range and e, then Plan(channels) and the output
  // scale of p. Does nothing before Reserve.
  void Design(const TSpectrumFilterParams& p, int channels);
  // A fresh, silent ring for one or two channels.
  void Plan(int channels);
  // The output scale of an output gain (0.1 dB).
  void SetOutput(int32_t output);

  // Interleaved frames of one or two channels, in place (other counts, or
  // nothing designed yet: nothing).
  void Process(float* data, int channels, int frames);

  int Exponent() const { return e_; }
  int Frame() const { return n_; }   // N (0 before the first design)
  int Kernel() const { return c_; }  // C
  int Channels() const { return channels_; }
  double Scale() const { return s_; }
  // The filter spectrum, bins 0 .. C.
  const float* SpectrumRe() const { return hRe_.data(); }
  const float* SpectrumIm() const { return hIm_.data(); }

 private:
  void BlockStep();
  // The kernel (hRe_, hIm_) of p's points at the range, for e_.
  void DesignKernel(const TSpectrumFilterParams& p, int range);

  int e_ = 0, n_ = 0, c_ = 0, m_ = 0;
  int channels_ = 2;
  std::vector<float> ring_;                // 2N
  std::vector<plug::TDComplex> w_;         // 2N + 3: the block, then X and Y
  std::vector<plug::TDComplex> twiddle_;   // N + 1
  std::vector<int32_t> bitrev_;            // N
  std::vector<plug::TDComplex> twiddleC_;  // C + 1
  std::vector<int32_t> bitrevC_;           // C
  int tablesFor_ = -1;                     // the e both table sets are made for
  // What the kernel was computed from (e -1: none since Reserve).
  int designedE_ = -1, designedRange_ = 0;
  std::array<int16_t, kPoints> designedCurve_{};
  std::vector<float> hRe_, hIm_;           // C + 1
  int count_ = 0, read_ = 0, write_ = 0;
  double s_ = 0.0;
};

}  // namespace tw::specsieve
