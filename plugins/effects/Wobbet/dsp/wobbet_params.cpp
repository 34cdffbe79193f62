/*
 * Knob labels, the default block, the check that clamps an incoming block, and the curves that map
 * knob values to chorus length and output gain.
 */
#include "plugins/effects/Wobbet/dsp/wobbet_params.h"

#include <algorithm>
#include <cmath>

namespace tw::wobbet {

const char* const kKnobLabels[kKnobCount] = {"Tremolo Depth", "Chorus Size", "Chorus Depth", "Wow Freq.",
                                             "Wow Depth",     "Dry-Wet",     "Gain"};

TTremoloVibratoParams DefaultTremoloVibratoParams() {
  TTremoloVibratoParams p{};
  p.TremoloDepth = 0.7f;
  p.ChorusSize = 0.6f;
  p.ChorusDepth = 0.7f;
  p.WowFreq = 1.0f;
  p.WowDepth = 0.7f;
  p.DryWet = 0.7f;
  p.Gain = 0.6f;
  p.Power = 1;
  return p;
}

void CheckTremoloVibratoParams(TTremoloVibratoParams& p) {
  const TTremoloVibratoParams d = DefaultTremoloVibratoParams();
  for (int i = 0; i < kKnobCount; ++i) {
    float& v = p.Knob(i);
    // NaN fails every comparison, so it is caught first; infinities clamp to 0 or 1.
    v = std::isnan(v) ? d.Knob(i) : std::clamp(v, 0.0f, 1.0f);
  }
}

int ChorusLength(float size, int rate) {
  // Size 0.5 at 44100: 10^2 × 44100 / 100000 = 44.1, rounded to 44, plus 1 gives 45.
  return static_cast<int>(std::nearbyint(std::pow(10.0, 2.0 * size + 1.0) * rate / 100000.0)) + 1;
}

int MaxChorusLength(int rate) { return ChorusLength(1.0f, rate); }

float OutputGain(float gain) { return static_cast<float>(std::exp2(4.0 * gain - 2.0)); }

}  // namespace tw::wobbet
