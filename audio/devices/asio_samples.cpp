/*
 * Converts samples between the engine's floats and an ASIO driver's buffer types. Each type first
 * maps to a sample-file code. Type 19 is copied as floats, other coded types go through
 * ConvertSamples, and types without a code give zeros. The two Take functions quantise single
 * samples for the recorder.
 */
#include "audio/devices/asio_samples.h"

#include <cmath>
#include <cstring>

#include "audio/samplefiles/flex_buf.h"

namespace tw {

namespace {

// The sample-file format that a type's samples share, for the converters of
// the sample buffers; 0 for the MSB types and the unknown ones.
int32_t AsioFormatCode(int32_t type) {
  switch (type) {
    case 16: return 16;
    case 17: return 24;
    case 18: case 24: case 25: case 26: case 27: return 32;
    case 19: return 33;
    case 20: return 65;
    default: return 0;
  }
}

// nearest(v), clamped to [lo, hi]; a NaN gives lo.
int32_t SaturatedNearest(double v, double lo, double hi) {
  // Clamping before the cast keeps it in range. A NaN fails both comparisons and ends at lo. For
  // example, x = 1.0 gives 32768, which becomes 32767.
  v = v > lo ? v : lo;
  v = v < hi ? v : hi;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

int AsioSampleBytes(int32_t type) {
  switch (type) {
    case 0: case 16: return 2;
    case 1: case 17: return 3;
    case 2: case 3: case 8: case 9: case 10: case 11:
    case 18: case 19: case 24: case 25: case 26: case 27: return 4;
    case 4: case 20: return 8;
    default: return 0;
  }
}

void AsioFloatToDriver(int32_t type, const float* src, void* dst, int32_t frames) {
  if (dst == nullptr || frames <= 0) return;
  const int32_t code = AsioFormatCode(type);
  if (code == 33) {
    std::memcpy(dst, src, static_cast<size_t>(frames) * sizeof(float));
  } else if (code != 0) {
    ConvertSamples(33, src, code, dst, frames);
  } else if (const int bytes = AsioSampleBytes(type)) {
    std::memset(dst, 0, static_cast<size_t>(frames) * bytes);
  }
}

void AsioDriverToFloat(int32_t type, const void* src, float* dst, int32_t frames) {
  if (dst == nullptr || frames <= 0) return;
  const int32_t code = AsioFormatCode(type);
  if (code == 33) {
    std::memcpy(dst, src, static_cast<size_t>(frames) * sizeof(float));
  } else if (code != 0 && src != nullptr) {
    ConvertSamples(code, src, 33, dst, frames);
  } else {
    // MSB types, unknown types and a null source all read as silence.
    std::memset(dst, 0, static_cast<size_t>(frames) * sizeof(float));
  }
}

int16_t AsioTakeSample16(float x) {
  return static_cast<int16_t>(SaturatedNearest(static_cast<double>(x) * 32768.0, -32768.0, 32767.0));
}

void AsioTakeSample24(float x, uint8_t* dst) {
  // For example, x = -1.0 gives -8388608, stored as bytes 00 00 80.
  const int32_t v = SaturatedNearest(static_cast<double>(x) * 8388608.0, -8388608.0, 8388607.0);
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
  dst[2] = static_cast<uint8_t>(v >> 16);
}

}  // namespace tw
