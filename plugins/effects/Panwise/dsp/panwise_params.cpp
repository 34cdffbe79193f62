/*
 * Supplies Panwise's default block, its range check, the editor's fade limit and the frame size
 * for a quality value.
 */
#include "plugins/effects/Panwise/dsp/panwise_params.h"

#include <algorithm>
#include <cmath>

namespace tw::panwise {

TStereoImageParams DefaultStereoImageParams() {
  return {{0.2f, 0.5f, 0.5f, 0.5f, 0.066f, 0.75f}, 1, 1, 1, 0};
}

void CheckStereoImageParams(TStereoImageParams& p) {
  const TStereoImageParams d = DefaultStereoImageParams();
  for (int i = 0; i < kValueCount; ++i) {
    if (std::isnan(p.Value[i])) p.Value[i] = d.Value[i];
    p.Value[i] = std::clamp(p.Value[i], 0.0f, 1.0f);
  }
}

void LimitFade(TStereoImageParams& p) {
  // Threshold 0.25 caps Fade at 0.5; threshold 0.9 caps it at 0.2.
  p.Value[kFade] = std::min({p.Value[kFade], 2.0f * p.Value[kThreshold], 2.0f * (1.0f - p.Value[kThreshold])});
}

int FrameSize(float quality) {
  const float q = std::isnan(quality) ? 0.5f : std::clamp(quality, 0.0f, 1.0f);
  const int k = static_cast<int>(std::nearbyint(4.0f * q));
  // Quality 0.5 gives k = 2 and 4096; NaN acts as 0.5.
  return 512 << (k + 1);
}

}  // namespace tw::panwise
