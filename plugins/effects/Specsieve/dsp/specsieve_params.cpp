/*
 * Gives Specsieve's state block its defaults, and holds every field that has a range within it.
 */
#include "plugins/effects/Specsieve/dsp/specsieve_params.h"

#include <algorithm>

namespace tw::specsieve {

TSpectrumFilterParams DefaultSpectrumFilterParams() {
  // The default block is all zeros (flat curve, e = 0, output 0 dB) except power on and range 18
  // dB.
  TSpectrumFilterParams p{};
  p.Power = 1;
  p.Range = 18;
  return p;
}

void CheckSpectrumFilterParams(TSpectrumFilterParams& p) {
  p.Range = std::clamp(p.Range, 0, kMaxRange);
  p.Exponent = std::clamp(p.Exponent, 0, kMaxExponent);
  p.Output = std::clamp(p.Output, -kMaxOutput, kMaxOutput);
  for (int16_t& v : p.Curve) v = static_cast<int16_t>(std::clamp<int>(v, -kMaxPoint, kMaxPoint));
}

}  // namespace tw::specsieve
