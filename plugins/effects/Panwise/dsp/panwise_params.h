#pragma once
// Panwise's state block, TStereoImageParams (28 bytes): six values 0 .. 1
// and the power, "Split" and "Stereo" switches.
//
//   Threshold  phase-difference threshold g = v pi
//   Center     gain of the bins below it: 2 v
//   Side       ("LR") gain of the bins above it: 2 v
//   Quality    frame size N = 512 * 2^(k + 1), k = 4 v rounded (1024 .. 16384)
//   Fade       half-width of the transition h = v pi / 2
//   Width      w = 4 v - 2 (1 leaves the image as it is, 0 mono, -1 swapped)

#include <cstddef>
#include <cstdint>

namespace tw::panwise {

constexpr int kBlockSize = 28;
constexpr int kPowerOffset = 24;
constexpr int kValueCount = 6;
constexpr int kMaxFrame = 16384;

enum TValue : int { kThreshold = 0, kCenter, kSide, kQuality, kFade, kImageWidth };

#pragma pack(push, 1)
struct TStereoImageParams {
  float Value[kValueCount];
  uint8_t Power;
  uint8_t Split;
  uint8_t Stereo;
  uint8_t Padding;
};
#pragma pack(pop)

static_assert(sizeof(TStereoImageParams) == kBlockSize);
static_assert(offsetof(TStereoImageParams, Power) == kPowerOffset);

TStereoImageParams DefaultStereoImageParams();
// Holds every value to 0 .. 1, a NaN taking its default; the switches and
// the padding stay as they came.
void CheckStereoImageParams(TStereoImageParams& p);
// The editor's rule: Fade at most twice the threshold and at most twice its
// distance from 1.
void LimitFade(TStereoImageParams& p);

// The frame size of a "Quality" value.
int FrameSize(float quality);

}  // namespace tw::panwise
