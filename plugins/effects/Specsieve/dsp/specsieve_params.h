#pragma once
// Specsieve's state block, TSpectrumFilterParams (4112 bytes): the power
// switch first, the range of the curve in dB, the size exponent e, the output
// gain in 0.1 dB and the 2048 points of the curve.
//
// A point v means v * range / 64 dB. With e the frame is N = 1024 * 2^e, the
// kernel and the block C = N/2 long, and the first M = C/2 points are used
// (256 .. 2048), point k at the kernel's bin k, k * rate / C.

#include <cstddef>
#include <cstdint>

namespace tw::specsieve {

constexpr int kBlockSize = 4112;
constexpr int kPoints = 2048;
constexpr int kMaxRange = 36;
constexpr int kMaxExponent = 3;
constexpr int kMaxOutput = 180;  // 0.1 dB, either way
constexpr int kMaxPoint = 64;    // either way

#pragma pack(push, 1)
struct TSpectrumFilterParams {
  uint8_t Power;
  uint8_t Padding[3];
  int32_t Range;     // dB, 0 .. 36
  int32_t Exponent;  // e, 0 .. 3
  int32_t Output;    // 0.1 dB, -180 .. 180
  int16_t Curve[kPoints];
};
#pragma pack(pop)

static_assert(sizeof(TSpectrumFilterParams) == kBlockSize);
static_assert(offsetof(TSpectrumFilterParams, Curve) == 16);

TSpectrumFilterParams DefaultSpectrumFilterParams();
// Holds the range, e, the output and every point in range; the power byte
// and the padding stay as they came.
void CheckSpectrumFilterParams(TSpectrumFilterParams& p);

// The sizes of an exponent.
constexpr int FrameOf(int e) { return 1024 << e; }   // N
constexpr int KernelOf(int e) { return 512 << e; }   // C
constexpr int PointsOf(int e) { return 256 << e; }   // M

}  // namespace tw::specsieve
