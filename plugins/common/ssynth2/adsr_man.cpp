#include "plugins/common/ssynth2/adsr_man.h"

#include <algorithm>
#include <cmath>

namespace tw {

void TADSRMan::Create(const TADSRSettings& settings) {
  Settings = settings;
  Count = 0;
  ReleaseEnd = 0;
  Stage = 1;
  Slope = 0;
  Ratio = 1;
  Velocity = 0;
  Level = Settings.Levels[0];
  StartSegment(Settings.Times[1]);
}

void TADSRMan::SetVelocity(float v) {
  Velocity = v;
  for (float& l : Settings.Levels) l *= v;
  Level = Settings.Levels[0];
  StartSegment(Settings.Times[1]);
}

void TADSRMan::StartSegment(int32_t n) {
  // A segment of no length reaches its level on its first sample; no slope
  // or logarithm divides by zero.
  const int32_t samples = std::max(n, 1);
  const int stage = std::clamp(Stage, 0, 4);
  const int32_t curve = Settings.Curves[stage];
  float& target = Settings.Levels[stage];
  if (curve == 0) {
    Slope = (target - Level) / static_cast<float>(samples);
    Ratio = 1;
  } else if (curve == 1) {
    Slope = 0;
    const float floor = Velocity / 32768.0f;  // keeps the logarithm finite
    if (floor > Level) Level = floor;
    if (floor > target) target = floor;
    if (Level > 0 && target > 0) {
      Ratio = static_cast<float>(std::exp(std::log(static_cast<double>(target) / Level) / samples));
    } else {
      Ratio = 1;
    }
  }
}

int32_t TADSRMan::SamplesToChange(int32_t n) {
  for (;;) {
    if (Stage >= 5 || (Stage == 4 && ReleaseEnd == 0)) return n;
    if (ReleaseEnd != 0) {
      if (Count < ReleaseEnd) return static_cast<int32_t>(std::min<int64_t>(n, ReleaseEnd - Count));
      Ratio = 1;
      Slope = 0;
      Stage = 5;
      return n;
    }
    if (Count < Settings.Times[Stage]) {
      return static_cast<int32_t>(std::min<int64_t>(n, Settings.Times[Stage] - Count));
    }
    Level = Settings.Levels[Stage];  // the stage ends on its level
    ++Stage;
    if (Stage < 4) {
      const int64_t left = Settings.Times[Stage] - Count;
      if (left > 0) StartSegment(static_cast<int32_t>(left));
    } else {
      Ratio = 1;  // the sustain holds
      Slope = 0;
    }
  }
}

void TADSRMan::Release() {
  Stage = 4;
  // A release of no length still ends (at rates where it rounds to nothing).
  ReleaseEnd = Count + std::max(Settings.Times[4], 1);
  StartSegment(Settings.Times[4]);
}

bool TADSRMan::Finished() const {
  return Stage >= 5 || (Stage >= 4 && Level < 1.1f * Velocity / 32767.0f);
}

}  // namespace tw
