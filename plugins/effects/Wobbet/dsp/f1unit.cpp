/*
 * Resets a source's state and range and derives its low-pass coefficient.
 */
#include "plugins/effects/Wobbet/dsp/f1unit.h"

#include <cmath>

namespace tw::wobbet {

void TF1::Create(float rate, float frequency, uint32_t seed) {
  X = 0.5f;
  Minimum = 0.5f;
  Maximum = 0.5f + 0.00001f;
  const double e = (rate / 2.0 - frequency) / rate * (3.14159265358979323846 / 2.0);
  const double t = std::tan(e);
  // (1 - tan e)/(1 + tan e) = tan(pi/4 - e) = tan(pi f/(2 rate)); at 48000 Hz and 1 Hz this is
  // about 3.27e-5.
  double k = (1.0 - t) / (1.0 + t);
  if (!(k <= 1.0)) k = 1.0;  // also where 1 + tan e is 0
  K = static_cast<float>(k);
  OneMinusK = 1.0f - K;
  seed_ = seed;
}

}  // namespace tw::wobbet
