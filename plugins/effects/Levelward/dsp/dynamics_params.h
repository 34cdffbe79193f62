#pragma once
// TDynamicsParams: Levelward's state block, 72 bytes. Sixteen knob values
// (32-bit floats, 0 .. 1) at offsets 0 .. 63, four reserved bytes that are
// never read or written, then the compressor, expander and gate switches
// and the power byte.

#include <cstddef>
#include <cstdint>

namespace tw::levelward {

enum TKnob : int {
  kCompAttack = 0,
  kCompThreshold = 1,
  kCompRelease = 2,
  kCompRatio = 3,
  kCompKnee = 4,
  kExpAttack = 5,
  kExpThreshold = 6,
  kExpRelease = 7,
  kExpRatio = 8,
  kExpKnee = 9,
  kGateAttack = 10,
  kGateThreshold = 11,
  kGateRelease = 12,
  kGateRange = 13,
  kOutputGain = 14,
  kStereoLink = 15,
  kKnobCount = 16,
};

struct TDynamicsParams {
  float K[kKnobCount];
  uint8_t Reserved[4];
  uint8_t CompOn;
  uint8_t ExpOn;
  uint8_t GateOn;
  uint8_t Power;
};
static_assert(sizeof(TDynamicsParams) == 72);
static_assert(offsetof(TDynamicsParams, CompOn) == 68);
static_assert(offsetof(TDynamicsParams, Power) == 71);

constexpr int kBlockSize = 72;
constexpr int kPowerOffset = 71;

// The knobs' defaults, in knob order.
inline constexpr float kKnobDefaults[kKnobCount] = {0.5f, 1.0f, 0.2f, 0.4f, 0.0f, 0.2f, 0.7f, 0.5f,
                                                    0.26f, 0.0f, 0.1f, 0.0f, 0.8f, 1.0f, 0.5f, 0.0f};

// A new instance's settings: every stage off, power on, reserved bytes 0.
TDynamicsParams DefaultDynamicsParams();
// Holds an entering block to its ranges: a knob that is not a number takes
// its default, the others are limited to 0 .. 1. The switches are Booleans
// (any byte); the reserved bytes stay as they came.
void CheckDynamicsParams(TDynamicsParams& p);

// What the knobs mean (v: the stored value, 0 .. 1).
inline double AttackMs(float v) { return 200.0 * v * v; }
inline double ReleaseMs(float v) { return 10000.0 * v * v * v; }
inline double ThresholdDb(float v) { return -60.0 * (1.0 - v); }
inline double GateThresholdDb(float v) { return -96.0 * (1.0 - v); }
inline double Ratio(float v) { return 15.0 * v * v + 1.0; }
inline double KneeDb(float v) { return 24.0 * v; }
inline double RangeDb(float v) { return 60.0 * v; }
inline double OutputDb(float v) { return 36.0 * (v - 0.5); }

}  // namespace tw::levelward
