#include "effects/dsp/effect_upgrade.h"

#include <cmath>
#include <numbers>

namespace tw {

void ConvertLegacyFrequency(int32_t& value, int32_t scale, int32_t min, int32_t max, int32_t sampleRate) {
  const double sr = sampleRate;
  // 4 x value x scale can pass 32 bits, so in double.
  const double warped = 4.0 * static_cast<double>(value) * static_cast<double>(scale);
  if (value <= 0 || scale <= 0 || !(warped > 0.0)) {
    value = min;
    return;
  }
  const float e = static_cast<float>(sr / warped);
  const double a = std::atan2(1.0 + static_cast<double>(e), 1.0 - static_cast<double>(e));
  const double t = std::nearbyint(a / std::numbers::pi * sr * 2 - sr);
  int64_t v = (int64_t{sampleRate / 2} - static_cast<int64_t>(t)) / scale;
  if (v < min) v = min;
  if (v > max) v = max;
  value = static_cast<int32_t>(v);
}

namespace {

struct WarpedParam {
  int32_t code;
  int param;
  int32_t keep;  // a stored value left as it is (the "Thru" settings), or 0
  int32_t scale, min, max;
  bool insertOnly;
};

// In the order the parameters are converted.
constexpr WarpedParam kWarped[] = {
    {0x0380, 4, 0, 10, 10, 2000, true},     // De-esser: Frequency
    {0x3200, 3, 0, 1, 20, 20000, false},    // 3BandPEQ
    {0x3200, 1, 0, 1, 20, 20000, false},
    {0x3480, 3, 0, 1, 80, 16000, false},    // 3PIsolat
    {0x3480, 1, 0, 1, 80, 16000, false},
    {0x3510, 0, 0, 1, 80, 16000, false},    // SplitHi
    {0x3520, 0, 0, 1, 80, 16000, false},    // SplitMid
    {0x3520, 1, 0, 1, 80, 16000, false},
    {0x3530, 0, 0, 1, 80, 16000, false},    // SplitLo
    {0x3800, 0, 221, 100, 1, 221, false},   // Filter: LPF, 221 "Thru"
    {0x3800, 1, 9, 1, 9, 10000, false},     // Filter: HPF, 9 "Thru"
    {0x3E00, 0, 0, 1, 2000, 10000, false},  // Enhanser
};

void Upgrade(EffectSetting& slot, int32_t sampleRate, bool insert) {
  for (const WarpedParam& w : kWarped) {
    if (w.code != slot.EffectType || (w.insertOnly && !insert)) continue;
    int32_t& value = slot.Params[w.param];
    if (w.keep != 0 && value == w.keep) continue;
    ConvertLegacyFrequency(value, w.scale, w.min, w.max, sampleRate);
  }
}

}  // namespace

void UpgradeIEParams(EffectSetting& slot, int32_t sampleRate) { Upgrade(slot, sampleRate, true); }
void UpgradeSEParams(EffectSetting& slot, int32_t sampleRate) { Upgrade(slot, sampleRate, false); }

}  // namespace tw
