#pragma once
// The sample types of an ASIO driver's buffers and their conversions to and
// from the engine's float samples (full scale +-1.0):
//   16 (16-bit LSB)          int16 := nearest(x * 32768)          s / 32768
//   17 (24-bit LSB)          top three bytes of nearest(x * 2^31)  (b2 b1 b0 00) / 2^31
//   18, 24..27 (32-bit LSB)  int32 := nearest(x * 2^31)            s / 2^31
//   19 (float32 LSB)         copied                               copied
//   20 (float64 LSB)         widened                              narrowed
//   0..4, 8..11 (MSB types)  silence (zeros)                      silence
// "nearest" rounds ties to even; every integer result saturates at its
// type's range (a NaN gives the most negative value), so a sample at or past
// full scale clips instead of wrapping. A type not listed has no known width:
// nothing is written to the driver, and what comes from it reads as silence.

#include <cstdint>

namespace tw {

// Bytes of one sample of a type; 0 for a type not listed above.
int AsioSampleBytes(int32_t type);

// frames float samples into a driver buffer of that type.
void AsioFloatToDriver(int32_t type, const float* src, void* dst, int32_t frames);
// frames samples of a driver buffer of that type into floats.
void AsioDriverToFloat(int32_t type, const void* src, float* dst, int32_t frames);

// The recorder's widths for ASIO inputs: nearest(x * 2^15) as int16, or
// nearest(x * 2^23) as three bytes, least significant first; saturated.
int16_t AsioTakeSample16(float x);
void AsioTakeSample24(float x, uint8_t* dst);

}  // namespace tw
