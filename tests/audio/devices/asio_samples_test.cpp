// The ASIO sample types: float samples to every type and back, full scale
// and beyond saturating, the big-endian types silent both ways.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "audio/devices/asio_samples.h"

namespace tw {
namespace {

// Converts one sample into a 16-byte buffer pre-filled with 0xAA, so any byte the conversion did
// not write still reads 0xAA afterwards.
std::vector<uint8_t> ToDriver(int32_t type, float x, size_t room = 16) {
  std::vector<uint8_t> out(room, 0xAA);
  AsioFloatToDriver(type, &x, out.data(), 1);
  return out;
}

// Builds the value from the highest byte down to byte 0, then shifts it to the top of 64 bits and
// back to sign-extend it. For example, 3 bytes 00 00 80 give 0x800000, shifted by 40, which reads
// back as -0x800000.
int64_t LittleEndian(const std::vector<uint8_t>& b, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
  const int shift = 64 - 8 * bytes;
  return static_cast<int64_t>(v << shift) >> shift;  // sign-extended
}

// One conversion: the sample-type code, the float sent in, and the signed integer expected back in
// that type's width.
struct IntCase {
  int32_t type;
  float x;
  int64_t expected;
};

// A full-scale value maps to 2^(bits-1), so 0.5 gives 16384 for type 16; values at or past either
// end hold at the type's extreme. The NaN case expects the negative extreme.
TEST(AsioSamples, FloatToIntegerTypesRoundsAndSaturates) {
  const IntCase cases[] = {
      {16, 0.5f, 16384},
      {16, -0.5f, -16384},
      {16, 0.99999994f, 32767},  // the anti-clip ceiling: no wrap to -32768
      {16, 1.0f, 32767},
      {16, 1.5f, 32767},
      {16, -1.0f, -32768},
      {16, -1.5f, -32768},
      {16, std::numeric_limits<float>::quiet_NaN(), -32768},
      {17, 0.5f, 0x400000},
      {17, 0.99999994f, 0x7FFFFF},
      {17, 1.5f, 0x7FFFFF},
      {17, -1.5f, -0x800000},
      {18, 0.5f, 1 << 30},
      {18, 1.0f, 2147483647},
      {18, 1.5f, 2147483647},
      {18, -1.0f, -2147483648LL},
      {18, -7.0f, -2147483648LL},
      {24, 1.5f, 2147483647},
      {25, 0.5f, 1 << 30},
      {26, -1.5f, -2147483648LL},
      {27, 0.25f, 1 << 29},
  };
  // The width comes from AsioSampleBytes, and the byte just after the sample must still be 0xAA.
  for (const IntCase& c : cases) {
    const int bytes = AsioSampleBytes(c.type);
    const std::vector<uint8_t> out = ToDriver(c.type, c.x);
    EXPECT_EQ(LittleEndian(out, bytes), c.expected) << "type " << c.type << " x " << c.x;
    EXPECT_EQ(out[bytes], 0xAA) << "type " << c.type << " wrote past its sample";
  }
}

// 0.5 is 0x400000 in 24 bits, stored low byte first.
TEST(AsioSamples, HalfToType17GivesTheBytes00_00_40) {
  const std::vector<uint8_t> out = ToDriver(17, 0.5f);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[2], 0x40);
}

// Type 19 copies floats unchanged and type 20 widens them to double. Both directions must give
// back the same bits.
TEST(AsioSamples, FloatTypesAreCopiedAndWidened) {
  const float xs[3] = {0.25f, -1.5f, 0.1f};
  float f[3] = {};
  AsioFloatToDriver(19, xs, f, 3);
  EXPECT_EQ(0, std::memcmp(f, xs, sizeof xs));
  double d[3] = {};
  AsioFloatToDriver(20, xs, d, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], static_cast<double>(xs[i]));
  float back[3] = {};
  AsioDriverToFloat(20, d, back, 3);
  EXPECT_EQ(0, std::memcmp(back, xs, sizeof xs));
  AsioDriverToFloat(19, xs, back, 3);
  EXPECT_EQ(0, std::memcmp(back, xs, sizeof xs));
}

// The reads divide by full scale: 16384 / 32768 = 0.5 and the most negative value gives -1.0. The
// 24-bit bytes 00 00 80 are -0x800000; types 18 and 24 to 27 all read 32-bit words here.
TEST(AsioSamples, IntegerTypesToFloat) {
  const int16_t s16[2] = {16384, -32768};
  const uint8_t s24[6] = {0x00, 0x00, 0x40, 0x00, 0x00, 0x80};
  const int32_t s32[2] = {1 << 30, -2147483647 - 1};
  float out[2] = {};
  AsioDriverToFloat(16, s16, out, 2);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], -1.0f);
  AsioDriverToFloat(17, s24, out, 2);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], -1.0f);
  for (int32_t type : {18, 24, 25, 26, 27}) {
    AsioDriverToFloat(type, s32, out, 2);
    EXPECT_EQ(out[0], 0.5f) << type;
    EXPECT_EQ(out[1], -1.0f) << type;
  }
}

// Each listed code has a fixed width. Writing zeroes exactly two samples' bytes and leaves the
// extra byte alone. Reading bytes of 0x35 returns 0, and back starts at 1 so a zero proves it was
// written.
TEST(AsioSamples, BigEndianTypesAreSilentBothWays) {
  const struct {
    int32_t type;
    int bytes;
  } msb[] = {{0, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 8}, {8, 4}, {9, 4}, {10, 4}, {11, 4}};
  const float xs[2] = {0.5f, -0.75f};
  for (const auto& m : msb) {
    EXPECT_EQ(AsioSampleBytes(m.type), m.bytes);
    std::vector<uint8_t> out(2 * m.bytes + 1, 0xAA);
    AsioFloatToDriver(m.type, xs, out.data(), 2);
    for (int i = 0; i < 2 * m.bytes; ++i) EXPECT_EQ(out[i], 0) << "type " << m.type;
    EXPECT_EQ(out.back(), 0xAA);
    std::vector<uint8_t> in(2 * m.bytes, 0x35);
    float back[2] = {1, 1};
    AsioDriverToFloat(m.type, in.data(), back, 2);
    EXPECT_EQ(back[0], 0.0f) << "type " << m.type;
    EXPECT_EQ(back[1], 0.0f);
  }
}

// Unknown codes have width 0: the output buffer keeps its 0xAA bytes, and a read sets the sample
// to 0.
TEST(AsioSamples, AnUnknownTypeIsLeftAloneAndReadsAsSilence) {
  for (int32_t type : {5, 12, 21, 32, -1}) {
    EXPECT_EQ(AsioSampleBytes(type), 0);
    const std::vector<uint8_t> out = ToDriver(type, 0.5f);
    EXPECT_EQ(out[0], 0xAA) << type;
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float back = 1;
    AsioDriverToFloat(type, in, &back, 1);
    EXPECT_EQ(back, 0.0f);
  }
}

// The 24-bit bytes are little-endian. For example, -0.5 gives -0x400000, whose bytes are 00 00 C0.
TEST(AsioSamples, TakeWidthsSaturate) {
  EXPECT_EQ(AsioTakeSample16(0.99999994f), 32767);
  EXPECT_EQ(AsioTakeSample16(1.5f), 32767);
  EXPECT_EQ(AsioTakeSample16(-1.5f), -32768);
  EXPECT_EQ(AsioTakeSample16(0.5f), 16384);
  struct {
    float x;
    uint8_t b0, b1, b2;
  } cases[] = {{0.5f, 0x00, 0x00, 0x40}, {0.99999994f, 0xFF, 0xFF, 0x7F}, {1.5f, 0xFF, 0xFF, 0x7F},
               {-1.0f, 0x00, 0x00, 0x80}, {-1.5f, 0x00, 0x00, 0x80}, {-0.5f, 0x00, 0x00, 0xC0}};
  for (const auto& c : cases) {
    uint8_t b[3] = {};
    AsioTakeSample24(c.x, b);
    EXPECT_EQ(b[0], c.b0) << c.x;
    EXPECT_EQ(b[1], c.b1) << c.x;
    EXPECT_EQ(b[2], c.b2) << c.x;
  }
}

}  // namespace
}  // namespace tw
