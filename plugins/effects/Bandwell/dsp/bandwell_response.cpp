/*
 * Computes the graph's view of Bandwell. The bands that are on run one after another over a unit
 * impulse, and the impulse's spectrum is turned into decibel levels.
 */
#include "plugins/effects/Bandwell/dsp/bandwell_response.h"

#include <algorithm>
#include <algorithm>
#include <cmath>

#include "plugins/common/fft/fft.h"
#include "plugins/effects/Bandwell/dsp/bandwell_filter.h"

namespace tw::bandwell {

std::vector<float> BandwellImpulse(const TEqualizerParams& p, float rate) {
  std::vector<float> x(kImpulseLength, 0.0f);
  x[0] = 1.0f;
  for (int i = 0; i < kBandCount; ++i) {
    if (p.BandOn[i] == 0) continue;
    const TBandRecord& b = p.Bands[i];
    // A new filter per band starts from zero states, so each band sees exactly the output of the
    // bands before it.
    TBandwell f;
    f.Setup(BandType(b), b.Gain, b.Taps, b.Frequency, rate);
    f.Process(x.data(), kImpulseLength);
  }
  return x;
}

std::vector<double> BandwellResponse(const TEqualizerParams& p, float rate) {
  const std::vector<float> h = BandwellImpulse(p, rate);
  plug::NspFftLoad();
  plug::TSFftTables tables;
  plug::FftInitTables(tables, kResponsePoints);
  std::vector<plug::TSComplex> spectrum(kResponsePoints, plug::TSComplex{0.0f, 0.0f});
  // Samples 2048 .. 8191 stay zero, padding the impulse to the transform length.
  for (int i = 0; i < kImpulseLength; ++i) spectrum[i].re = h[i];
  plug::FftForward(tables, spectrum.data(), kResponsePoints);
  std::vector<double> levels(kResponseBins);
  for (int j = 0; j < kResponseBins; ++j) {
    const double m = std::hypot(static_cast<double>(spectrum[j].re), static_cast<double>(spectrum[j].im));
    // 6 log2 m gives 6 dB per doubling, so m = 0.5 gives -6 dB; a magnitude of zero or below 2^-32
    // reads -192.
    levels[j] = m > 0.0 ? std::max(6.0 * std::log2(m), -192.0) : -192.0;
  }
  plug::FftFreeTables(tables);
  plug::NspFftUnload();
  return levels;
}

}  // namespace tw::bandwell
