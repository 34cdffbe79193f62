/*
 * Tests conversion between sample formats and TFlexBuf, a buffer holding one byte block per
 * channel in a single format code. The codes used here are integer widths 8, 16, 24 and 32 (8-bit
 * unsigned around 128), 33 for float and 65 for double, as Sample and Value show. Sample and Value
 * pack and unpack one sample in an 8-byte block, and Convert sends a single value through
 * ConvertSamples. The TFlexBuf tests cover allocation and refusal, format changes through
 * SetFormat and Buffers, gain, clip, ramp, mix, reverse and peak. They also check byte and sample
 * interleaving and that blocks are reused while the shape stays the same.
 */
#include "audio/samplefiles/flex_buf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tw {
namespace {

// NaN and infinity are used for the saturation and clipping cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One sample of any format stored in a little byte block.
std::vector<uint8_t> Sample(int32_t code, double value) {
  // Eight bytes hold the widest format. Bytes beyond the format's width stay 0.
  std::vector<uint8_t> b(8, 0);
  switch (code) {
    case 8: b[0] = static_cast<uint8_t>(value); break;
    case 16: { int16_t v = static_cast<int16_t>(value); std::memcpy(b.data(), &v, 2); break; }
    // Copies the first three bytes of the int32, which on a little-endian host are its low 24
    // bits.
    case 24: { int32_t v = static_cast<int32_t>(value); std::memcpy(b.data(), &v, 3); break; }
    case 32: { int32_t v = static_cast<int32_t>(value); std::memcpy(b.data(), &v, 4); break; }
    case 33: { float v = static_cast<float>(value); std::memcpy(b.data(), &v, 4); break; }
    // Code 65, and any other code, is stored as a double.
    default: std::memcpy(b.data(), &value, 8); break;
  }
  return b;
}

double Value(int32_t code, const uint8_t* b) {
  switch (code) {
    case 8: return b[0];
    case 16: { int16_t v; std::memcpy(&v, b, 2); return v; }
    // Puts the three bytes in the top of an int32 and shifts right by 8 to restore the sign: FF FF
    // FF becomes 0xFFFFFF00, which gives -1.
    case 24: { int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 | b[1] << 16 | static_cast<uint32_t>(b[2]) << 24); return v >> 8; }
    case 32: { int32_t v; std::memcpy(&v, b, 4); return v; }
    case 33: { float v; std::memcpy(&v, b, 4); return v; }
    default: { double v; std::memcpy(&v, b, 8); return v; }
  }
}

double Convert(int32_t from, double value, int32_t to) {
  std::vector<uint8_t> src = Sample(from, value);
  // dst starts as 0xEE, so any byte the converter fails to write shows up in the decoded value.
  std::vector<uint8_t> dst(8, 0xEE);
  ConvertSamples(from, src.data(), to, dst.data(), 1);
  return Value(to, dst.data());
}

struct ConvertCase {
  int32_t from;
  double in;
  int32_t to;
  double out;
};

TEST(SampleFormats, ConvertsSingleSamples) {
  // Worked rows: 8-bit 255 becomes (255 - 128) * 256 = 32512. 16-bit -1 keeps its top byte 0xFF,
  // which as 8-bit is 127. Float 1.5/128 scales to 1.5 and rounds to 2, giving 130. 2.5/32768
  // rounds to even 2.
  const ConvertCase cases[] = {
      // 8-bit samples are unsigned around 128.
      {8, 0, 16, -32768}, {8, 128, 16, 0}, {8, 255, 16, 32512},
      {8, 0, 33, -1.0}, {8, 128, 33, 0.0}, {8, 255, 33, 0.9921875},
      {8, 255, 24, 0x7F0000}, {8, 0, 32, -2147483648.0}, {8, 192, 65, 0.5},
      // Integer to integer keeps the top bits.
      {16, -32768, 8, 0}, {16, 32767, 8, 255}, {16, -1, 8, 127}, {16, 255, 8, 128},
      {16, -2, 24, -512}, {16, 1, 32, 65536},
      {24, 0x7FFFFF, 16, 32767}, {24, -1, 16, -1}, {24, 0x123456, 32, 0x12345600}, {24, -0x800000, 8, 0},
      {32, 0x12345678, 24, 0x123456}, {32, 0x12345678, 16, 0x1234}, {32, -1, 16, -1}, {32, 0x7FFFFFFF, 8, 255},
      // Integer to float divides by full scale.
      {16, -32768, 33, -1.0}, {16, 16384, 65, 0.5}, {24, 0x400000, 33, 0.5}, {32, -2147483647, 65, -2147483647.0 / 2147483648.0},
      // Float to integer rounds to nearest, ties to even.
      {33, 0.5, 16, 16384}, {33, -0.5, 8, 64}, {33, 0.5 / 128, 8, 128}, {33, 1.5 / 128, 8, 130},
      {65, 2.5 / 32768, 16, 2}, {65, -2.5 / 32768, 16, -2}, {33, 0.25, 24, 0x200000}, {65, 0.25, 32, 536870912},
      // Full scale saturates instead of wrapping, in every width.
      {33, 1.0, 16, 32767}, {33, -1.0, 16, -32768}, {65, 1.0, 8, 255}, {65, -1.0, 8, 0},
      {33, 1.0, 24, 0x7FFFFF}, {65, -1.0, 24, -0x800000}, {33, 1.0, 32, 2147483647}, {65, 1.0, 32, 2147483647},
      {33, 1e9, 16, 32767}, {65, -1e300, 32, -2147483648.0}, {33, kInf, 8, 255}, {65, -kInf, 16, -32768},
      // NaN gives the most negative value, as clipping before converting would.
      {33, kNaN, 16, -32768}, {65, kNaN, 8, 0}, {33, kNaN, 24, -0x800000}, {65, kNaN, 32, -2147483648.0},
      // Float to float.
      {33, 0.1f, 65, static_cast<double>(0.1f)}, {65, 0.1, 33, static_cast<double>(0.1f)},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(Convert(c.from, c.in, c.to), c.out) << c.from << " -> " << c.to << " of " << c.in;
  }
}

TEST(SampleFormats, WideningAndBackIsLossless) {
  // Every pair where the target holds the source exactly: 8/16/24 in float,
  // everything in double, narrower integers in wider ones.
  const int32_t codes[] = {8, 16, 24, 32, 33, 65};
  // A double holds every format exactly. A float holds every integer width up to 24. A float
  // source fits only in a double, and an integer fits in any wider integer.
  auto holds = [](int32_t from, int32_t to) {
    if (to == 65) return true;
    if (to == 33) return from != 32 && from != 65;
    if (from == 33 || from == 65) return false;
    return to > from;
  };
  for (int32_t from : codes) {
    for (int32_t to : codes) {
      if (from == to || !holds(from, to)) continue;
      const int n = 600;
      std::vector<uint8_t> src(static_cast<size_t>(n) * 8);
      // For integer formats any byte pattern is a valid sample, so the pattern bytes are used as
      // they are.
      for (int i = 0; i < n * 8; ++i) src[i] = static_cast<uint8_t>(i * 37 + i / 7);
      if (from == 33 || from == 65) {  // keep float sources finite and in range
        for (int i = 0; i < n; ++i) {
          double v = std::sin(i * 0.37) * (i % 3 == 0 ? 1.0 : 0.8);
          std::vector<uint8_t> s = Sample(from, v);
          std::memcpy(src.data() + i * FormatBytes(from), s.data(), FormatBytes(from));
        }
      }
      std::vector<uint8_t> mid(static_cast<size_t>(n) * 8), back(static_cast<size_t>(n) * 8);
      ConvertSamples(from, src.data(), to, mid.data(), n);
      // Converts to the target and then back into a separate buffer, so a match shows the
      // narrow-wide-narrow trip loses nothing.
      ConvertSamples(to, mid.data(), from, back.data(), n);
      // Buffers are sized for 8-byte samples, so only n samples of the source width are compared.
      EXPECT_EQ(std::memcmp(src.data(), back.data(), static_cast<size_t>(n) * FormatBytes(from)), 0)
          << from << " -> " << to << " -> " << from;
    }
  }
}

TEST(SampleFormats, EveryPairHasAConverter) {
  int pairs = 0;
  for (int32_t from : kSampleFormats) {
    for (int32_t to : kSampleFormats) {
      if (from == to) {
        EXPECT_EQ(GetSampleConverter(from, to), nullptr);
      } else {
        EXPECT_NE(GetSampleConverter(from, to), nullptr) << from << " -> " << to;
        ++pairs;
      }
    }
  }
  // 30 pairs means kSampleFormats holds six codes, 6 * 5 ordered pairs. A pair of equal formats
  // has no converter.
  EXPECT_EQ(pairs, 30);
  // 12 and 64 are not format codes, so no converter exists for them.
  EXPECT_EQ(GetSampleConverter(12, 16), nullptr);
  EXPECT_EQ(GetSampleConverter(16, 64), nullptr);
}

class FlexBufTest : public ::testing::Test {
 protected:
  // A float buffer with the given samples in every channel.
  void FillFloat(TFlexBuf& b, int channels, const std::vector<float>& samples) {
    // Allocates with no sources, then copies 4 bytes per float into each channel's block.
    ASSERT_TRUE(b.Allocate(nullptr, channels, static_cast<int32_t>(samples.size()), 33));
    for (int c = 0; c < channels; ++c) std::memcpy(b.Channel(c), samples.data(), samples.size() * 4);
  }
};

TEST_F(FlexBufTest, AllocateAssignAndRefusals) {
  const int16_t left[] = {1, 2, 3};
  const int16_t right[] = {-1, -2, -3};
  const uint8_t* sources[] = {reinterpret_cast<const uint8_t*>(left), reinterpret_cast<const uint8_t*>(right)};
  TFlexBuf a;
  // Each source pointer fills one channel. ByteSize is per channel: 3 frames * 2 bytes = 6.
  ASSERT_TRUE(a.Allocate(sources, 2, 3, 16));
  EXPECT_EQ(a.ByteSize(), 6);
  EXPECT_EQ(a.BytesPerSample(), 2);
  TFlexBuf b;
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Channels(), 2);
  EXPECT_EQ(b.Frames(), 3);
  EXPECT_EQ(b.Format(), 16);
  EXPECT_EQ(std::memcmp(b.Channel(1), right, 6), 0);
  // Assign gives b blocks of its own, holding the same bytes as a.
  EXPECT_NE(b.Channel(0), a.Channel(0));

  EXPECT_FALSE(b.Allocate(nullptr, 17, 10, 16));
  EXPECT_FALSE(b.Allocate(nullptr, 2, 10, 12));
  EXPECT_FALSE(b.Allocate(nullptr, 2, -1, 16));
  // 0x7FFFFFFF frames * 8 bytes is too large. Like 17 channels, width 12 and -1 frames, it is
  // refused.
  EXPECT_FALSE(b.Allocate(nullptr, 1, 0x7FFFFFFF, 65));  // a block above 2 GiB
  // After the refusals b reports no channels and no frames, not the shape it had before.
  EXPECT_EQ(b.Channels(), 0);
  EXPECT_EQ(b.Frames(), 0);
}

TEST_F(FlexBufTest, SetFormatConvertsEveryChannelAndKeepsCounts) {
  TFlexBuf b;
  FillFloat(b, 3, {0.5f, -0.25f, 1.0f});
  b.SetFormat(16);
  EXPECT_EQ(b.Format(), 16);
  EXPECT_EQ(b.ByteSize(), 6);
  EXPECT_EQ(b.Channels(), 3);
  // 0.5 * 32768 = 16384 and -0.25 * 32768 = -8192. 1.0 saturates to 32767 instead of wrapping.
  const int16_t expected[] = {16384, -8192, 32767};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(std::memcmp(b.Channel(c), expected, 6), 0);
  // Buffers(code) converts first.
  float* f = reinterpret_cast<float*>(b.Buffers(33)[2]);
  EXPECT_EQ(b.Format(), 33);
  EXPECT_FLOAT_EQ(f[0], 0.5f);

  TFlexBuf empty;
  ASSERT_TRUE(empty.Allocate(nullptr, 2, 0, 24));
  empty.SetFormat(16);
  EXPECT_EQ(empty.Format(), 24) << "no frames: the format stays";
}

TEST_F(FlexBufTest, SilenceOfEightBitIs128) {
  TFlexBuf b;
  ASSERT_TRUE(b.Allocate(nullptr, 2, 5, 8));
  b.Silence();
  for (int c = 0; c < 2; ++c) {
    // 8-bit silence is the unsigned midpoint 128.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.Channel(c)[i], 128);
  }
  ASSERT_TRUE(b.Allocate(nullptr, 1, 5, 24));
  b.Silence();
  // 24-bit silence is zero bytes: 5 frames * 3 bytes = 15.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(b.Channel(0)[i], 0);
}

TEST_F(FlexBufTest, GainAndClip) {
  TFlexBuf b;
  const std::vector<float> samples = {0.1f, -0.3f, 1e-30f, std::numeric_limits<float>::quiet_NaN(), -0.0f};
  FillFloat(b, 2, samples);
  b.Gain(1.0f);
  // Even NaN, 1e-30 and -0.0 come through gain 1 bitwise unchanged.
  EXPECT_EQ(std::memcmp(b.Channel(1), samples.data(), samples.size() * 4), 0) << "gain 1 is bit for bit";
  b.Gain(2.0f);
  EXPECT_FLOAT_EQ(b.FloatChannel(0)[1], -0.6f);

  TFlexBuf ints;
  const int16_t raw[] = {100, -100};
  const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(raw)};
  ASSERT_TRUE(ints.Allocate(src, 1, 2, 16));
  ints.Gain(0.5f);
  ints.Clip(16);
  // Gain and Clip leave 16-bit data unchanged.
  EXPECT_EQ(std::memcmp(ints.Channel(0), raw, 4), 0) << "integer buffers are left alone";

  FillFloat(b, 1, {1.0f, 2.0f, -1.0f, -1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f});
  b.Clip(24);
  // The top float value a 24-bit sample can hold is 1 - 2^-23. Clip(24) pulls 1.0 and 2.0 down to
  // it, and sends -1.5 and NaN to -1.
  const float hi24 = 1.0f - std::ldexp(1.0f, -23);
  const float want[] = {hi24, hi24, -1.0f, -1.0f, -1.0f, 0.5f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.FloatChannel(0)[i], want[i]) << i;
  b.Clip(20);  // not a sample width: nothing
  EXPECT_EQ(b.FloatChannel(0)[0], hi24);

  // Float 1.0 after Clip(16) becomes 32767, like the saturated conversion.
  FillFloat(b, 1, {1.0f});
  // Clip(16) lowers 1.0 to 1 - 2^-15, which converts to 32767.
  b.Clip(16);
  b.SetFormat(16);
  EXPECT_EQ(reinterpret_cast<int16_t*>(b.Channel(0))[0], 32767);
}

TEST_F(FlexBufTest, RampMovesEveryChannelFromTheSameGain) {
  TFlexBuf b;
  FillFloat(b, 2, {1, 1, 1, 1, 1, 1});
  float gain = 1.0f;
  float step = -0.25f;
  // Linear ramp over frames 1..4: each frame uses the current gain, then adds the step, 1, 0.75,
  // 0.5, 0.25. Gain ends at 0.
  b.Ramp(0, gain, step, 1, 4);
  for (int c = 0; c < 2; ++c) {
    const float want[] = {1, 1, 0.75f, 0.5f, 0.25f, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.FloatChannel(c)[i], want[i]) << c << " " << i;
  }
  // The gain moves once per frame, not once per channel, so both channels get the same values.
  EXPECT_EQ(gain, 0.0f);

  // Exponential, in double precision.
  FillFloat(b, 1, {1, 1, 1});
  b.SetFormat(65);
  gain = 2.0f;
  step = 0.5f;
  // Kind 1 multiplies the gain by step. Range 0..3 is cut to the three frames, giving 2, 1, 0.5,
  // and the gain ends at 0.25.
  b.Ramp(1, gain, step, 0, 3);
  EXPECT_EQ(b.DoubleChannel(0)[0], 2.0);
  EXPECT_EQ(b.DoubleChannel(0)[2], 0.5);
  EXPECT_EQ(gain, 0.25f);
  // A range past the end is cut; another kind does nothing.
  gain = 1.0f;
  // Range 2..100 is cut to frame 2 alone, so the linear step is added once: 1 + 0.5 = 1.5.
  b.Ramp(0, gain, step, 2, 100);
  EXPECT_EQ(gain, 1.5f);
  // Kind 2 leaves the gain unchanged.
  b.Ramp(2, gain, step, 0, 3);
  EXPECT_EQ(gain, 1.5f);
}

TEST_F(FlexBufTest, MixConvertsTheOtherBuffer) {
  TFlexBuf a;
  FillFloat(a, 2, {0.25f, 0.25f, 0.25f});
  TFlexBuf other;
  const int16_t raw[] = {16384, -16384, 0, 8192};
  const uint8_t* src[] = {reinterpret_cast<const uint8_t*>(raw)};
  ASSERT_TRUE(other.Allocate(src, 1, 4, 16));
  // other is converted to float in place, then added: 0.25 + 16384/32768 = 0.75 and 0.25 - 0.5 =
  // -0.25. other's fourth frame has no partner in a.
  a.Mix(other);
  EXPECT_EQ(other.Format(), 33);
  EXPECT_EQ(a.FloatChannel(0)[0], 0.75f);
  EXPECT_EQ(a.FloatChannel(0)[1], -0.25f);
  EXPECT_EQ(a.FloatChannel(0)[2], 0.25f);
  EXPECT_EQ(a.FloatChannel(1)[0], 0.25f) << "channels the other lacks stay";
}

TEST_F(FlexBufTest, ReverseAndPeak) {
  TFlexBuf b;
  const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t* src[] = {raw};
  ASSERT_TRUE(b.Allocate(src, 1, 3, 24));
  // Reverse moves whole 3-byte samples, so byte order inside each sample stays.
  b.Reverse();
  const uint8_t want[] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
  EXPECT_EQ(std::memcmp(b.Channel(0), want, 9), 0);

  FillFloat(b, 2, {0.1f, -0.7f, std::numeric_limits<float>::quiet_NaN(), 0.3f});
  b.FloatChannel(1)[3] = -0.9f;
  float peaks[2] = {0.8f, 0.0f};
  // Peak keeps the larger of the passed value and the channel's magnitude, skipping NaN. Channel 0
  // stays at 0.8 because 0.7 is smaller.
  b.Peak(peaks);
  EXPECT_EQ(peaks[0], 0.8f);
  EXPECT_EQ(peaks[1], 0.9f);
}

TEST(SampleBlocks, InterleaveAndDeinterleaveBytes) {
  for (int32_t bps : {1, 2, 3, 4, 8}) {
    const int channels = 3;
    const int frames = 5;
    std::vector<uint8_t> interleaved(static_cast<size_t>(bps) * channels * frames);
    for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<uint8_t>(i);
    std::vector<std::vector<uint8_t>> blocks(channels, std::vector<uint8_t>(static_cast<size_t>(bps) * frames));
    uint8_t* ptrs[] = {blocks[0].data(), blocks[1].data(), blocks[2].data()};
    DeinterleaveBytes(interleaved.data(), ptrs, bps, channels, frames);
    // Each byte equals its index, so channel 1's first byte sits bps bytes into the interleaved
    // block.
    EXPECT_EQ(blocks[1][0], bps) << "frame 0 of channel 1 starts after channel 0's sample";
    // Frame 4 of channel 2 starts at byte (4 * 3 + 2) * bps; for bps 8 that is 112.
    EXPECT_EQ(blocks[2][static_cast<size_t>(bps) * 4], (4 * channels + 2) * bps);
    std::vector<uint8_t> back(interleaved.size());
    InterleaveBytes(ptrs, back.data(), bps, channels, frames);
    EXPECT_EQ(back, interleaved) << bps;
  }
}

TEST(SampleBlocks, ClipKernelsBoundEachWidth) {
  float f[] = {1.0f, 0.995f, -1.01f, std::numeric_limits<float>::quiet_NaN()};
  ClipFloatSamples(f, 4, 8);
  // The 8-bit top, 1 - 1/128, also catches 0.995, which lies above it.
  EXPECT_EQ(f[0], 1.0f - 1.0f / 128);
  EXPECT_EQ(f[1], 1.0f - 1.0f / 128);
  EXPECT_EQ(f[2], -1.0f);
  EXPECT_EQ(f[3], -1.0f);
  double d[] = {1.0, std::numeric_limits<double>::quiet_NaN()};
  ClipDoubleSamples(d, 2, 32);
  // The 32-bit top is 1 - 2^-31. NaN goes to -1 as in the float kernel.
  EXPECT_EQ(d[0], 1.0 - std::ldexp(1.0, -31));
  EXPECT_EQ(d[1], -1.0);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Interleaved noise of a format: any bytes for integers, values about full
// scale (some beyond it, a NaN) for floats.
std::vector<uint8_t> Noise(int32_t code, size_t samples, uint32_t seed) {
  std::vector<uint8_t> bytes(samples * static_cast<size_t>(FormatBytes(code)));
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A linear congruential step. The top byte of each new seed becomes one noise byte.
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(seed >> 24);
  }
  if (IsFloatFormat(code)) {
    for (size_t i = 0; i < samples; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Every 97th sample (i % 97 == 5) is NaN. The rest spread over [-1.15, 1.15), so some lie
      // past full scale.
      const double v = i % 97 == 5 ? kNaN : (static_cast<double>(seed) / 4294967296.0 - 0.5) * 2.3;
      const std::vector<uint8_t> one = Sample(code, v);
      std::memcpy(bytes.data() + i * FormatBytes(code), one.data(), static_cast<size_t>(FormatBytes(code)));
    }
  }
  return bytes;
}

// De-interleaving into any format equals converting sample by sample, for
// every pair of formats and channel counts with rows of their own and not,
// from an offset in the blocks; interleaving gives the frames back.
TEST(SampleBlocks, DeinterleaveSamplesEqualsConvertingEachSample) {
  for (int32_t from : kSampleFormats) {
    for (int32_t to : kSampleFormats) {
      for (int32_t channels : {1, 2, 3, 6, 8, 16}) {
        // (Rows of four, eight and sixteen frames, each body's end and the
        // ones after it: the wider bodies hand their ends to the narrower.)
        for (int32_t frames : {0, 1, 3, 4, 5, 8, 9, 12, 15, 16, 17, 23, 28, 31, 32, 37, 44, 47, 61}) {
          SCOPED_TRACE(testing::Message() << from << " to " << to << ", " << channels << " channels, " << frames
                                          << " frames");
          const int32_t at = 3;
          // The seed changes with the format pair, so each pair gets its own noise.
          const std::vector<uint8_t> src = Noise(from, static_cast<size_t>(channels * frames), 77u + from * to);
          const size_t ob = static_cast<size_t>(FormatBytes(to));
          // Every block is prefilled with 0xA5 and has room for `at` frames ahead of the data.
          std::vector<std::vector<uint8_t>> blocks(channels, std::vector<uint8_t>((at + frames) * ob, 0xA5));
          uint8_t* ptrs[kMaxSampleChannels] = {};
          for (int32_t c = 0; c < channels; ++c) ptrs[c] = blocks[c].data();
          DeinterleaveSamples(src.data(), from, ptrs, to, channels, frames, at);
          for (int32_t f = 0; f < frames; ++f) {
            for (int32_t c = 0; c < channels; ++c) {
              uint8_t want[8] = {};
              const uint8_t* one = src.data() + (static_cast<size_t>(f) * channels + c) * FormatBytes(from);
              // Equal formats have no converter, so the expected bytes are a plain copy.
              if (from == to) {
                std::memcpy(want, one, ob);
              } else {
                ConvertSamples(from, one, to, want, 1);
              }
              ASSERT_EQ(std::memcmp(want, blocks[c].data() + (at + f) * ob, ob), 0) << "frame " << f << " channel " << c;
            }
          }
          for (int32_t c = 0; c < channels; ++c) {
            // The first `at` frames of each block must keep the 0xA5 fill.
            for (size_t i = 0; i < at * ob; ++i) ASSERT_EQ(blocks[c][i], 0xA5) << "before the offset";
          }
          if (from == to) {
            // One extra byte of 0x5A catches any write past the last frame.
            std::vector<uint8_t> back(src.size() + 1, 0x5A);
            // Reads the frames back from offset `at` in each block and interleaves them from the
            // start of back.
            InterleaveSamples(ptrs, at, back.data(), to, channels, frames);
            EXPECT_EQ(back.back(), 0x5A) << "nothing written past the frames";
            back.pop_back();
            EXPECT_EQ(back, src);
          }
        }
      }
    }
  }
}

// A buffer keeps its blocks: the same shape again (or fewer frames) and a
// change of format to and fro come to no new blocks after the first rounds.
TEST(FlexBufBlocks, AreKeptWhileTheShapeStays) {
  TFlexBuf b;
  ASSERT_TRUE(b.Allocate(nullptr, 2, 100, kSampleFormat24));
  uint8_t* const first = b.Channel(0);
  ASSERT_TRUE(b.Allocate(nullptr, 2, 100, kSampleFormat24));
  // Allocating the same shape again keeps the same block.
  EXPECT_EQ(b.Channel(0), first);
  ASSERT_TRUE(b.Allocate(nullptr, 2, 60, kSampleFormat24));
  EXPECT_EQ(b.Channel(0), first) << "fewer frames fit";
  // 60 frames * 3 bytes = 180 per channel.
  EXPECT_EQ(b.ByteSize(), 180);
  std::vector<uint8_t*> seen;
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(b.Allocate(nullptr, 2, 100, kSampleFormat24));
    std::memset(b.Channel(0), 0x40, 300);
    std::memset(b.Channel(1), 0xC0, 300);
    b.SetFormat(kSampleFormatFloat);
    EXPECT_EQ(b.Format(), kSampleFormatFloat);
    // 0x40 bytes read as 24-bit 0x404040, shifted into the top of an int32 and divided by 2^31.
    // 0xC0 bytes come out negative.
    EXPECT_FLOAT_EQ(b.FloatChannel(0)[99], static_cast<float>(0x404040 << 8) / 2147483648.0f);
    EXPECT_LT(b.FloatChannel(1)[0], 0.0f);
    for (uint8_t* p : {b.Channel(0), b.Channel(1)}) {
      // From round 2 on, every block pointer must already have appeared in an earlier round.
      if (round >= 2) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), p), seen.end()) << "round " << round;
      }
      seen.push_back(p);
    }
    EXPECT_EQ(b.Channel(2), nullptr);
  }
  // Another channel count: the blocks not shown are nil.
  ASSERT_TRUE(b.Allocate(nullptr, 1, 100, kSampleFormatFloat));
  // With one channel, Channel(1) is null; with three, Channel(2) gets a block.
  EXPECT_EQ(b.Channel(1), nullptr);
  ASSERT_TRUE(b.Allocate(nullptr, 3, 100, kSampleFormatFloat));
  EXPECT_NE(b.Channel(2), nullptr);
  b.FreeBuffers();
  // FreeBuffers drops the blocks and resets the frame count.
  EXPECT_EQ(b.Channel(0), nullptr);
  EXPECT_EQ(b.Frames(), 0);
}

}  // namespace
}  // namespace tw
