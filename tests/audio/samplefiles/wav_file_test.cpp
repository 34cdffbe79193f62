/*
 * Tests the WAV header reader and writer and the two-sided file buffer built on them, using
 * helpers that assemble little-endian RIFF bytes by hand so every expected offset and size can be
 * traced. WriteWaveHeader output is compared byte for byte and then read back. ReadWaveHeader is
 * driven over a table of well-formed and damaged files, checking whether a data chunk is found,
 * what CheckWaveHeader reports and where the samples start. TFlexFileBuf tests open a write or
 * read side, fill or read its channel buffer, and check the bytes and patched sizes once the side
 * is closed, for WAV files and for take files with their 8-byte rate-and-format header. The last
 * test checks that reading with AutoConvertFormat set gives the same bytes as reading as stored
 * and then calling ConvertSamples.
 */
#include "audio/samplefiles/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/samplefiles/flex_file_buf.h"
#include "audio/samplefiles/take_file.h"
#include "platform/os/byte_io.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Two bytes, low first, of the bottom 16 bits of v; higher bits are dropped, so Le16(0x12345)
// gives 0x45, 0x23.
std::string Le16(uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Four little-endian bytes, low half first, e.g. Le32(44100) gives 0x44 0xAC 0x00 0x00.
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A RIFF chunk is id, size field, body, then one zero pad byte when the body length is odd. A
// non-negative sizeField replaces the true length so rows can build lying headers, but the pad
// still follows the real body, e.g. Chunk("junk", "abc") is 8+3+1 = 12 bytes with size field 3.
std::string Chunk(const std::string& id, const std::string& body, int64_t sizeField = -1) {
  std::string c = id + Le32(sizeField < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(sizeField)) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

// A 16-byte fmt body: tag, channels, rate, byte rate, block align, bits. Bits 33 and 65 mean 4-
// and 8-byte samples; other bits are divided by 8, so 12 bits gives 1. The 0xFFFF align means
// channels times bytes, e.g. stereo 24-bit gives 6 and byte rate 44100×6. extra > 0 adds a size
// word and that many zero bytes, so Fmt(2, 1, 44100, 4, 2) is 20 bytes.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int extra = 0, uint16_t align = 0xFFFF) {
  const uint16_t bytes = bits == 33 ? 4 : bits == 65 ? 8 : bits / 8;
  if (align == 0xFFFF) align = static_cast<uint16_t>(channels * bytes);
  std::string f = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
  if (extra > 0) f += Le16(static_cast<uint16_t>(extra)) + std::string(static_cast<size_t>(extra), '\0');
  return f;
}

// An extensible fmt body whose sub-format GUID carries subTag.
std::string FmtExtensible(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits, bool knownGuid = true) {
  // The 16-byte base with tag 0xFFFE, then a 22-byte extension: size word, valid bits, channel
  // mask 3, and a 16-byte GUID whose first two bytes are subTag. The body is 40 bytes, so the fmt
  // chunk is 48.
  std::string f = Fmt(0xFFFE, channels, rate, bits);
  f += Le16(22) + Le16(bits) + Le32(3) + Le16(subTag);
  const char tail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
  std::string t(tail, 14);
  // Changing one byte of the fixed tail makes the sub-format unrecognized, which the read table
  // expects to report as kNotPcm.
  if (!knownGuid) t[5] = 0x11;
  return f + t;
}

// The size field counts "WAVE" plus the chunks but not the 8-byte RIFF header: a 24-byte fmt chunk
// and a 16-byte data chunk give size 44 in a 52-byte file.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

// Samples are written in the order given, two bytes each; any interleaving is up to the caller.
std::string Pcm16(std::initializer_list<int16_t> samples) {
  std::string s;
  for (int16_t v : samples) s += Le16(static_cast<uint16_t>(v));
  return s;
}

class WaveFileTest : public ::testing::Test {
 protected:
  // A failed write is a non-fatal failure, so the path is still returned and the case goes on.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = home_.File(name);
    EXPECT_TRUE(test::WriteFile(path, bytes));
    return path;
  }
  // Every call rewrites the same h.wav, and h is reset first so no field survives from an earlier
  // case; the result is true when a data chunk was found.
  bool Header(const std::string& bytes, TWaveHeader& h) {
    SampleFile f;
    EXPECT_TRUE(f.OpenRead(Put("h.wav", bytes)));
    h = TWaveHeader{};
    return ReadWaveHeader(f, h);
  }
  test::TempHome home_;
};

TEST_F(WaveFileTest, WritesTheStandardHeader) {
  struct Case {
    int32_t format;
    uint16_t tag, bits;
  };
  // Each row is a sample-format code, then the tag and bits it must write. Codes 33 and 65 are
  // float: tag 3 with 32 or 64 bits.
  const Case cases[] = {{8, 1, 8}, {16, 1, 16}, {24, 1, 24}, {32, 1, 32}, {33, 3, 32}, {65, 3, 64}};
  for (const Case& c : cases) {
    SampleFile f;
    const std::string path = home_.File("w.wav");
    ASSERT_TRUE(f.Create(path));
    // 1000 frames, 44100 Hz, 3 channels. Only the header is written, so the file ends right after
    // the data size.
    ASSERT_TRUE(WriteWaveHeader(f, 1000, 44100, c.format, 3));
    f.Close();
    // Integer division maps 33 to 4 bytes and 65 to 8; for code 16 the data is 1000×3×2 = 6000
    // bytes.
    const uint32_t bytes = c.format / 8;
    const uint32_t data = 1000 * 3 * bytes;
    const bool isFloat = c.tag == 3;
    // Float samples: an 18-byte fmt chunk with an empty extension and a fact
    // chunk with the frame count, as a non-PCM tag asks.
    std::string fmt = Le16(c.tag) + Le16(3) + Le32(44100) + Le32(3 * bytes * 44100) +
                      Le16(static_cast<uint16_t>(3 * bytes)) + Le16(c.bits);
    if (isFloat) fmt += Le16(0);
    // No samples follow the data header. PCM headers come to 12+24+8 = 44 bytes, float ones to
    // 12+26+12+8 = 58.
    const std::string chunks = Chunk("fmt ", fmt) + (isFloat ? Chunk("fact", Le32(1000)) : "") + "data" + Le32(data);
    // The RIFF size counts the samples still to come: for code 16 it is 4+32+6000 = 6036.
    const std::string want = "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size()) + data) + "WAVE" + chunks;
    EXPECT_EQ(test::ReadFile(path), want) << c.format;
    // DataOffset is checked against WaveHeaderSize below, so that size must match the bytes
    // WriteWaveHeader wrote.
    EXPECT_EQ(want.size(), static_cast<size_t>(WaveHeaderSize(c.format)));
    TWaveHeader h;
    ASSERT_TRUE(f.OpenRead(path));
    ASSERT_TRUE(ReadWaveHeader(f, h));
    EXPECT_EQ(WaveSampleFormat(h), c.format);
    EXPECT_EQ(h.DataOffset, WaveHeaderSize(c.format));
  }
  SampleFile f;
  ASSERT_TRUE(f.Create(home_.File("bad.wav")));
  // Code 12 is not a sample format and 17 channels is over the limit the read table also rejects,
  // so both writes are refused.
  EXPECT_FALSE(WriteWaveHeader(f, 10, 44100, 12, 2));
  EXPECT_FALSE(WriteWaveHeader(f, 10, 44100, 16, 17));
}

// One row of the read table. When found is false, only check and format are compared, against what
// the reset header holds after the failed walk.
struct ReadCase {
  const char* name;
  std::string bytes;
  bool found;            // a data chunk was found
  WaveCheck check;      // what the fmt says
  int32_t format;        // sample-format code
  // Byte offset of the first sample and the sample byte count after clamping to the file; compared
  // only when found is true.
  int64_t dataOffset;
  int64_t dataBytes;
};

TEST_F(WaveFileTest, ReadsHeadersByWalkingTheChunks) {
  const std::string data = Pcm16({1, -1, 2, -2});
  // The body is 4+4+4+3 = 15 bytes, so the chunk takes 8+15+1 = 24 bytes.
  const std::string list = Chunk("LIST", "INFOICMT" + Le32(3) + "abc");  // odd: padded
  // Offsets are 12 for RIFF and WAVE plus each earlier chunk's header, body and pad, plus 8 for
  // the data header: "fmt 18 and LIST" is 12+26+24+8 = 70, an extensible fmt 12+48+8 = 68. A zero
  // data size is taken as running to the end of the file unless the following bytes form a chunk
  // that fits. LIST with size 100 does not fit, so those bytes count as samples. Larger sizes are
  // clamped to the file. A chunk running past the end, or a fmt shorter than 16 bytes, ends the
  // walk with no data found.
  const ReadCase cases[] = {
      {"plain", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", data)), true, WaveCheck::kOk, 16, 44, 8},
      {"fmt 18 and LIST", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 0) + Le16(0)) + list + Chunk("data", data)), true,
       WaveCheck::kOk, 16, 12 + 26 + 24 + 8, 8},
      {"extensible pcm", Riff(Chunk("fmt ", FmtExtensible(1, 2, 48000, 24)) + Chunk("data", data.substr(0, 6))), true,
       WaveCheck::kOk, 24, 68, 6},
      {"extensible float", Riff(Chunk("fmt ", FmtExtensible(3, 1, 48000, 32)) + Chunk("data", data)), true,
       WaveCheck::kOk, 33, 68, 8},
      {"extensible other guid", Riff(Chunk("fmt ", FmtExtensible(1, 1, 48000, 16, false)) + Chunk("data", data)), true,
       WaveCheck::kNotPcm, 0, 68, 8},
      {"float tag 3", Riff(Chunk("fmt ", Fmt(3, 1, 44100, 32)) + Chunk("data", data)), true, WaveCheck::kOk, 33, 44, 8},
      {"double tag 3", Riff(Chunk("fmt ", Fmt(3, 1, 44100, 64)) + Chunk("data", data)), true, WaveCheck::kOk, 65, 44, 8},
      {"old float tag 1 bits 33", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 33)) + Chunk("data", data)), true,
       WaveCheck::kOk, 33, 44, 8},
      {"old double tag 1 bits 65", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 65)) + Chunk("data", data)), true,
       WaveCheck::kOk, 65, 44, 8},
      {"tag 3 bits 16", Riff(Chunk("fmt ", Fmt(3, 1, 44100, 16)) + Chunk("data", data)), true, WaveCheck::kBadBits, 0, 44, 8},
      {"adpcm", Riff(Chunk("fmt ", Fmt(2, 1, 44100, 4, 2)) + Chunk("data", data)), true, WaveCheck::kNotPcm, 0, 48, 8},
      {"bits 12", Riff(Chunk("fmt ", Fmt(1, 1, 44100, 12, 0, 2)) + Chunk("data", data)), true, WaveCheck::kBadBits, 0, 44, 8},
      {"no channels", Riff(Chunk("fmt ", Fmt(1, 0, 44100, 16, 0, 2)) + Chunk("data", data)), true,
       WaveCheck::kBadChannels, 16, 44, 8},
      {"17 channels", Riff(Chunk("fmt ", Fmt(1, 17, 44100, 16)) + Chunk("data", data)), true,
       WaveCheck::kBadChannels, 16, 44, 8},
      {"block align 0", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 0, 0)) + Chunk("data", data)), true,
       WaveCheck::kBadBlockAlign, 16, 44, 8},
      {"block align wrong", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 0, 6)) + Chunk("data", data)), true,
       WaveCheck::kBadBlockAlign, 16, 44, 8},
      {"odd chunk padded", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8)) + Chunk("junk", "abc") + Chunk("data", "xyz")), true,
       WaveCheck::kOk, 8, 56, 3},
      {"data word inside a chunk", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("note", "see data" + Le32(2)) +
                                        Chunk("data", data)),
       true, WaveCheck::kOk, 16, 64, 8},
      {"fmt after data", Riff(Chunk("data", data) + Chunk("fmt ", Fmt(1, 1, 8000, 16))), true, WaveCheck::kOk, 16, 20, 8},
      {"data size 0", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", data, 0)), true, WaveCheck::kOk, 16, 44, 8},
      {"data size 0, then a chunk", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + Chunk("data", "") + list), true,
       WaveCheck::kOk, 16, 44, 0},
      {"data size 0, samples like a chunk id", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) +
                                                     Chunk("data", "LIST" + Le32(100) + data, 0)),
       true, WaveCheck::kOk, 16, 44, 16},
      {"data size 0 at the very end", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", "")), true,
       WaveCheck::kOk, 16, 44, 0},
      {"data size ffffffff", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", data, 0xFFFFFFFF)), true,
       WaveCheck::kOk, 16, 44, 8},
      {"data past the end", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", data, 1000)), true,
       WaveCheck::kOk, 16, 44, 8},
      {"no fmt", Riff(Chunk("data", data)), true, WaveCheck::kNoFmt, 0, 20, 8},
      {"no data", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("LIST", "INFO")), false, WaveCheck::kOk, 16, 0, 0},
      {"chunk runs past the end", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("LIST", "INFO", 5000) +
                                       Chunk("data", data)),
       false, WaveCheck::kOk, 16, 0, 0},
      {"fmt runs past the end", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16), 400) + Chunk("data", data)), false,
       WaveCheck::kNoFmt, 0, 0, 0},
      {"short fmt", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16).substr(0, 12)) + Chunk("data", data)), false,
       WaveCheck::kNoFmt, 0, 0, 0},
      {"not RIFF", "RIFX" + Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", data)).substr(4), false,
       WaveCheck::kNoFmt, 0, 0, 0},
      {"not WAVE", "RIFF" + Le32(4) + "AVI ", false, WaveCheck::kNoFmt, 0, 0, 0},
      {"empty", "", false, WaveCheck::kNoFmt, 0, 0, 0},
  };
  // The rows expect WaveSampleFormat to still give 16 for bad channels or block align, but 0 when
  // the tag or bits are refused or no fmt was read.
  for (const ReadCase& c : cases) {
    TWaveHeader h;
    EXPECT_EQ(Header(c.bytes, h), c.found) << c.name;
    EXPECT_EQ(CheckWaveHeader(h), c.check) << c.name;
    EXPECT_EQ(WaveSampleFormat(h), c.format) << c.name;
    if (c.found) {
      EXPECT_EQ(h.DataOffset, c.dataOffset) << c.name;
      EXPECT_EQ(h.DataBytes, c.dataBytes) << c.name;
      EXPECT_STREQ(h.DataId, "data") << c.name;
    }
  }
}

TEST_F(WaveFileTest, FrameCountDividesByTheBlockAlign) {
  TWaveHeader h;
  // Stereo 24-bit has block align 6, so 34 data bytes hold 5 whole frames; the 4 leftover bytes
  // are not a frame.
  ASSERT_TRUE(Header(Riff(Chunk("fmt ", Fmt(1, 2, 44100, 24)) + Chunk("data", std::string(6 * 5 + 4, 'x'))), h));
  EXPECT_EQ(WaveDataFrames(h), 5);
  // With align 0 the header is refused, and the frame count is 0 instead of a division by the zero
  // align.
  ASSERT_TRUE(Header(Riff(Chunk("fmt ", Fmt(1, 2, 44100, 24, 0, 0)) + Chunk("data", std::string(30, 'x'))), h));
  EXPECT_EQ(WaveDataFrames(h), 0) << "a refused header has no frames";
}

// Reuses the temporary home and Put from WaveFileTest under its own name.
class FlexFileBufTest : public WaveFileTest {};

// A file list names WAV files by their ending, in any letter case; every
// other name is a take file.
TEST(WaveFileName, EndsInDotWavInAnyCase) {
  // A bare ".wav" matches while "take.wave" and "wav" do not: only a name ending in the four
  // characters .wav, in any case, counts.
  const std::pair<const char*, bool> cases[] = {
      {"take.wav", true}, {"TAKE.WAV", true}, {"a/b.Wav", true}, {".wav", true},
      {"WAVE1.WAF", false}, {"take.wave", false}, {"wav", false}, {"", false},
  };
  for (const auto& [name, wave] : cases) EXPECT_EQ(IsWaveFileName(name), wave) << name;
}

TEST_F(FlexFileBufTest, ClosingAWrittenWavePatchesItsSizes) {
  TFlexFileBuf b;
  const std::string path = home_.File("out.WAV");
  // Open returns false on success. After the names come rate, sample format, file count and
  // channel count: one file with two interleaved channels. The upper-case .WAV ending still picks
  // the WAV kind.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, 44100, 16, 1, 2));
  EXPECT_EQ(b.SideKind(TFlexFileBuf::kWriteSide), TFlexFileBuf::kKindWave);
  ASSERT_TRUE(b.Allocate(nullptr, 2, 1000, 16));
  b.Silence();
  // Write takes a start frame and a count inside the buffer and returns the frames written;
  // 600+401 passes the 1000 frames, so that call writes none.
  EXPECT_EQ(b.Write(0, 600), 600);
  EXPECT_EQ(b.Write(600, 400), 400);
  EXPECT_EQ(b.Write(600, 401), 0) << "past the buffer's frames";
  EXPECT_EQ(b.FrameCount(TFlexFileBuf::kWriteSide), 1000);
  // Offset 40 is the data size of a 44-byte PCM header; it stays 0 while the side is open.
  EXPECT_EQ(test::ReadFile(path).substr(40, 4), Le32(0)) << "the header says 0 until closed";
  EXPECT_TRUE(b.Close(TFlexFileBuf::kWriteSide));
  const std::string bytes = test::ReadFile(path);
  // 1000 frames × 2 channels × 2 bytes = 4000 data bytes after the 44-byte header; the RIFF size
  // is the file size less 8.
  ASSERT_EQ(bytes.size(), 4044u);
  EXPECT_EQ(bytes.substr(4, 4), Le32(4036));
  EXPECT_EQ(bytes.substr(40, 4), Le32(4000));
}

TEST_F(FlexFileBufTest, ClosingAFloatWavePatchesItsFactChunk) {
  TFlexFileBuf b;
  const std::string path = home_.File("float.wav");
  // Code 33 is 32-bit float, so the header is the 58-byte one with a fact chunk.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, 48000, 33, 1, 2));
  ASSERT_TRUE(b.Allocate(nullptr, 2, 10, 33));
  b.Silence();
  EXPECT_EQ(b.Write(0, 10), 10);
  EXPECT_TRUE(b.Close(TFlexFileBuf::kWriteSide));
  const std::string bytes = test::ReadFile(path);
  // 10 frames × 2 channels × 4 bytes = 80 data bytes; the RIFF size is 138-8 = 130.
  ASSERT_EQ(bytes.size(), 58u + 80);
  EXPECT_EQ(bytes.substr(4, 4), Le32(80 + 50));
  // The fact chunk starts after the 12-byte RIFF header and the 26-byte fmt chunk; its body is
  // patched to the 10 frames written.
  EXPECT_EQ(bytes.substr(38, 12), "fact" + Le32(4) + Le32(10));
  EXPECT_EQ(bytes.substr(50, 8), "data" + Le32(80));
}

TEST_F(FlexFileBufTest, OddDataGetsItsPadByte) {
  TFlexFileBuf b;
  const std::string path = home_.File("odd.wav");
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, 8000, 24, 1, 1));
  ASSERT_TRUE(b.Allocate(nullptr, 1, 3, 24));
  b.Silence();
  EXPECT_EQ(b.Write(0, 3), 3);
  b.Close(TFlexFileBuf::kWriteSide);
  const std::string bytes = test::ReadFile(path);
  // 3 mono 24-bit frames are 9 bytes, and a zero pad byte makes the file 54 bytes. The data size
  // stays 9, while the RIFF size, 46, counts the pad.
  ASSERT_EQ(bytes.size(), 44u + 9 + 1);
  EXPECT_EQ(bytes.substr(40, 4), Le32(9));
  EXPECT_EQ(bytes.substr(4, 4), Le32(9 + 36 + 1));
}

TEST_F(FlexFileBufTest, TransferCopiesInBlocksOf8192Frames) {
  TFlexFileBuf b;
  // The .WAF ending makes the source a take file; the destination is a WAV.
  const std::string src = home_.File("a.WAF");
  const std::string dst = home_.File("b.wav");
  {
    // w goes out of scope before the same file is opened for reading.
    TFlexFileBuf w;
    ASSERT_FALSE(w.Open(TFlexFileBuf::kWriteSide, {src}, 48000, 24, 1, 1));
    ASSERT_TRUE(w.Allocate(nullptr, 1, 20000, 24));
    // 20000 frames of 3 bytes fill the mono channel with a repeating byte pattern.
    for (int i = 0; i < 20000 * 3; ++i) w.Channel(0)[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(w.Write(0, 20000), 20000);
  }
  // A read-side open with rate and format 0 takes both from the take's 8-byte header.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kReadSide, {src}, 0, 0, 0, 1));
  EXPECT_EQ(b.FileFormat(TFlexFileBuf::kReadSide), 24);
  EXPECT_EQ(b.SampleRate(TFlexFileBuf::kReadSide), 48000);
  // With all parameters 0, the WAV is written at the read side's 48000 Hz, checked at byte 24, and
  // with its 24-bit samples.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {dst}, 0, 0, 0, 0));
  int64_t remaining = 20000;
  std::vector<int32_t> moved;
  while (remaining > 0) moved.push_back(b.Transfer(remaining));
  // Each Transfer moves up to 8192 frames and lowers remaining by that many: 8192+8192+3616 =
  // 20000.
  EXPECT_EQ(moved, (std::vector<int32_t>{8192, 8192, 3616}));
  b.Close(TFlexFileBuf::kWriteSide);
  const std::string take = test::ReadFile(src);
  const std::string wav = test::ReadFile(dst);
  ASSERT_EQ(wav.size(), 44u + 60000);
  // The WAV's samples after its 44-byte header equal the take's after its 8-byte header, byte for
  // byte.
  EXPECT_EQ(wav.substr(44), take.substr(8));
  EXPECT_EQ(wav.substr(24, 4), Le32(48000));

  // Nothing left to read: Transfer ends the loop.
  remaining = 5;
  // With the read side used up, Transfer returns 0 and sets remaining to 0, so a loop like the one
  // above stops.
  EXPECT_EQ(b.Transfer(remaining), 0);
  EXPECT_EQ(remaining, 0);
}

TEST_F(FlexFileBufTest, TakeFormatWords) {
  struct Case {
    int32_t word;
    int32_t format;
  };
  // 0 (the recorder's 16-bit takes), every other word below 16 (8 too) and
  // unknown words mean 16 bits.
  const Case cases[] = {{0, 16},  {16, 16}, {24, 24}, {8, 16},  {15, 16}, {32, 32},
                        {33, 33}, {65, 65}, {5, 16},  {-3, 16}, {99, 16}};
  for (const Case& c : cases) {
    // A take is rate, format word, then samples; the 49 sample bytes need not be whole frames. The
    // count is 49 divided by bytes per sample, rounded down: 24 for 16-bit, 16 for 24-bit, 12 for
    // codes 32 and 33, 6 for code 65.
    const std::string path = Put("t.WAF", Le32(44100) + Le32(static_cast<uint32_t>(c.word)) + std::string(48, '\x01') + "x");
    TFlexFileBuf b;
    ASSERT_FALSE(b.Open(TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 1)) << c.word;
    EXPECT_EQ(b.FileFormat(TFlexFileBuf::kReadSide), c.format) << c.word;
    EXPECT_EQ(b.FrameCount(TFlexFileBuf::kReadSide), 49 / (c.format / 8)) << c.word;
  }
  // A take shorter than its header does not open.
  TFlexFileBuf b;
  // Four bytes cannot hold the 8-byte header, so Open returns true and the side stays closed.
  EXPECT_TRUE(b.Open(TFlexFileBuf::kReadSide, {Put("short.WAF", "1234")}, 0, 0, 0, 1));
  EXPECT_FALSE(b.IsOpen(TFlexFileBuf::kReadSide));

  // 8-bit samples go into a take as 16-bit ones, and read back so.
  const std::string path = home_.File("eight.WAF");
  // Asking for 8-bit on a take side gives format 16.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, 22050, 8, 1, 1));
  EXPECT_EQ(b.FileFormat(TFlexFileBuf::kWriteSide), 16);
  ASSERT_TRUE(b.Allocate(nullptr, 1, 2, 8));
  // Unsigned 8-bit samples are centred on 128: 0xC0 becomes (0xC0-128)×256 = 0x4000, and 0x40
  // becomes -0x4000, stored as 0xC000.
  b.Channel(0)[0] = 0xC0;
  b.Channel(0)[1] = 0x40;
  EXPECT_EQ(b.Write(0, 2), 2);
  ASSERT_TRUE(b.Close(TFlexFileBuf::kWriteSide));
  EXPECT_EQ(test::ReadFile(path), Le32(22050) + Le32(16) + Le16(0x4000) + Le16(0xC000));
  ASSERT_FALSE(b.Open(TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 1));
  EXPECT_EQ(b.FileFormat(TFlexFileBuf::kReadSide), 16);
  EXPECT_EQ(b.FrameCount(TFlexFileBuf::kReadSide), 2);
}

TEST_F(FlexFileBufTest, ReadSideFilesMustAgree) {
  // Shared by a, b and c: mono, 16-bit, 44100 Hz.
  const std::string fmt = Chunk("fmt ", Fmt(1, 1, 44100, 16));
  const std::string a = Put("a.wav", Riff(fmt + Chunk("data", Pcm16({1, 2, 3}))));
  const std::string b = Put("b.wav", Riff(fmt + Chunk("data", Pcm16({4, 5}))));
  const std::string c = Put("c.wav", Riff(fmt + Chunk("data", Pcm16({7, 8, 9}))));
  const std::string st = Put("st.wav", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", Pcm16({1, 2}))));
  const std::string r48 = Put("r48.wav", Riff(Chunk("fmt ", Fmt(1, 1, 48000, 16)) + Chunk("data", Pcm16({1, 2, 3}))));
  TFlexFileBuf buf;
  // Each of these opens fails and returns true; with a file count of 2 the files must match in
  // channels, rate and length.
  EXPECT_TRUE(buf.Open(TFlexFileBuf::kReadSide, {a, b}, 0, 0, 2, 0)) << "different lengths";
  EXPECT_TRUE(buf.Open(TFlexFileBuf::kReadSide, {a, st}, 0, 0, 2, 0)) << "a stereo file among mono files";
  EXPECT_TRUE(buf.Open(TFlexFileBuf::kReadSide, {a, r48}, 0, 0, 2, 0)) << "different rates";
  EXPECT_TRUE(buf.Open(TFlexFileBuf::kReadSide, {a, home_.File("missing.wav")}, 0, 0, 2, 0)) << "a later file missing";
  // The last failed open leaves the read side closed.
  EXPECT_FALSE(buf.IsOpen(TFlexFileBuf::kReadSide));
  // Two files are asked for but only one name is given.
  EXPECT_TRUE(buf.Open(TFlexFileBuf::kReadSide, {a}, 0, 0, 2, 0)) << "fewer names than files";

  // Two mono files give a two-channel side, with channels in file order.
  ASSERT_FALSE(buf.Open(TFlexFileBuf::kReadSide, {a, c}, 0, 0, 2, 0));
  EXPECT_EQ(buf.SideChannels(TFlexFileBuf::kReadSide), 2);
  EXPECT_EQ(buf.Read(3), 3);
  const int16_t* right = reinterpret_cast<const int16_t*>(buf.Channel(1));
  // The third sample of c, 9, lands at index 2 of channel 1.
  EXPECT_EQ(right[2], 9);

  // Rate, bits and length agree; where the data starts is each file's own:
  // one file holds a LIST chunk (odd, so padded) before its data, and so
  // does a later stretch read after a seek.
  const std::string listed =
      Put("listed.wav", Riff(fmt + Chunk("LIST", "INFOICMT" + Le32(3) + "abc") + Chunk("data", Pcm16({-7, -8, -9}))));
  // Both orders, so the file with the LIST chunk is checked both as the first file and as a later
  // one.
  for (const auto& names : {std::vector<std::string>{a, listed}, std::vector<std::string>{listed, a}}) {
    ASSERT_FALSE(buf.Open(TFlexFileBuf::kReadSide, names, 0, 0, 2, 0));
    EXPECT_EQ(buf.FrameCount(TFlexFileBuf::kReadSide), 3);
    EXPECT_EQ(buf.Read(2), 2);
    // The channel that holds a's samples.
    const int first = names[0] == a ? 0 : 1;
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buf.Channel(first))[1], 2);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buf.Channel(1 - first))[1], -8);
    // Frame 2 is byte 44+4 in a but 68+4 in listed (12+24 fmt+24 LIST+8), so each file's own data
    // offset must be used.
    EXPECT_EQ(buf.Seek(TFlexFileBuf::kReadSide, 2), 2);
    // Only one frame is left after frame 2, so a request for 5 returns 1.
    EXPECT_EQ(buf.Read(5), 1);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buf.Channel(first))[0], 3);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(buf.Channel(1 - first))[0], -9);
  }
}

TEST_F(FlexFileBufTest, ReadStopsAtTheDataChunkAndFillsSilence) {
  // Two stereo 8-bit frames, then a LIST chunk that must not be read as audio.
  const std::string path = Put("l.wav", Riff(Chunk("fmt ", Fmt(1, 2, 22050, 8)) + Chunk("data", "\x10\x20\x30\x40") +
                                            Chunk("LIST", "INFOabcd")));
  TFlexFileBuf b;
  ASSERT_FALSE(b.Open(TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 0));
  EXPECT_EQ(b.FrameCount(TFlexFileBuf::kReadSide), 2);
  // Frames() follows the request, 5, though only 2 frames came from the file; the rest is 8-bit
  // silence, 128. Interleaved pairs are split by channel: left gets 0x10 and 0x30, right gets 0x20
  // and 0x40.
  EXPECT_EQ(b.Read(5), 2);
  EXPECT_EQ(b.Frames(), 5);
  const uint8_t want0[] = {0x10, 0x30, 128, 128, 128};
  const uint8_t want1[] = {0x20, 0x40, 128, 128, 128};
  EXPECT_EQ(std::memcmp(b.Channel(0), want0, 5), 0);
  EXPECT_EQ(std::memcmp(b.Channel(1), want1, 5), 0);
  // The read stops at the end of the data chunk; the LIST chunk after it is never returned as
  // samples.
  EXPECT_EQ(b.Read(5), 0);

  // Seek back, read with conversion.
  EXPECT_EQ(b.Seek(TFlexFileBuf::kReadSide, 1), 1);
  // With AutoConvertFormat 16 the next read converts: right sample 0x40 gives (0x40-128)×256 =
  // -16384.
  b.AutoConvertFormat = 16;
  EXPECT_EQ(b.Read(1), 1);
  EXPECT_EQ(b.Format(), 16);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(b.Channel(1))[0], (0x40 - 128) * 256);

  // A closed side reads nothing and leaves the buffer.
  b.Close(TFlexFileBuf::kReadSide);
  // After Close, Read returns 0 and the buffer keeps its last frame count of 1; Seek on the closed
  // side returns 0.
  EXPECT_EQ(b.Read(10), 0);
  EXPECT_EQ(b.Frames(), 1);
  EXPECT_EQ(b.Seek(TFlexFileBuf::kReadSide, 3), 0);
}

TEST_F(FlexFileBufTest, WritingFloatToSixteenBitsConvertsTheBufferInPlace) {
  TFlexFileBuf b;
  const std::string path = home_.File("f.wav");
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, 44100, 16, 1, 1));
  // A float buffer (code 33) is written to a 16-bit side.
  ASSERT_TRUE(b.Allocate(nullptr, 1, 3, 33));
  b.FloatChannel(0)[0] = 0.5f;
  b.FloatChannel(0)[1] = 1.0f;
  b.FloatChannel(0)[2] = -2.0f;
  b.Clip(16);
  // Writing converts the buffer in place, so Format() reads 16 afterwards. 0.5×32768 gives 16384,
  // 1.0 is held at 32767 and -2.0 at -32768.
  EXPECT_EQ(b.Write(0, 3), 3);
  EXPECT_EQ(b.Format(), 16);
  b.Close(TFlexFileBuf::kWriteSide);
  EXPECT_EQ(test::ReadFile(path).substr(44), Pcm16({16384, 32767, -32768}));
}

TEST_F(FlexFileBufTest, WriteSideShapes) {
  TFlexFileBuf b;
  // Four 16-bit channels of 10 frames; sample i of channel c is c×100+i, so each value shows its
  // channel and frame.
  ASSERT_TRUE(b.Allocate(nullptr, 4, 10, 16));
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 10; ++i) reinterpret_cast<int16_t*>(b.Channel(c))[i] = static_cast<int16_t>(c * 100 + i);
  }
  // One mono WAV per channel.
  std::vector<std::string> names;
  for (int c = 0; c < 4; ++c) names.push_back(home_.File("m" + std::to_string(c) + ".wav"));
  // Four files for four channels: one mono WAV per channel.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, names, 44100, 16, 4, 4));
  // Start frame 2, 3 frames.
  EXPECT_EQ(b.Write(2, 3), 3);
  b.Close(TFlexFileBuf::kWriteSide);
  // Offset 22 is the fmt channel count, so each file is mono. From byte 40 come a data size of 3×2
  // = 6, then channel 3's frames 2 to 4.
  EXPECT_EQ(test::ReadFile(names[3]).substr(22, 2), Le16(1));
  EXPECT_EQ(test::ReadFile(names[3]).substr(40), Le32(6) + Pcm16({302, 303, 304}));
  // Files other than 1 or one per channel cannot be written channel by file.
  EXPECT_TRUE(b.Open(TFlexFileBuf::kWriteSide, names, 44100, 16, 2, 4));
  EXPECT_TRUE(b.Open(TFlexFileBuf::kWriteSide, names, 44100, 12, 1, 4)) << "unknown format";
  // A file in a folder that does not exist cannot be opened.
  EXPECT_TRUE(b.Open(TFlexFileBuf::kWriteSide, {home_.File("no/such/folder.wav")}, 44100, 16, 1, 4));
  // Take files: one per channel, 8-byte header with the format code.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {home_.File("t0.WAF"), home_.File("t1.WAF")}, 32000, 24, 0, 2));
  EXPECT_EQ(b.SideFiles(TFlexFileBuf::kWriteSide), 2);
  // The 16-bit buffer is widened in place to 24 bits: 100 becomes 100×256, stored as 00 64 00, and
  // 101 as 00 65 00.
  EXPECT_EQ(b.Write(0, 2), 2);
  EXPECT_EQ(b.Format(), 24);
  b.Close(TFlexFileBuf::kWriteSide);
  EXPECT_EQ(test::ReadFile(home_.File("t1.WAF")), Le32(32000) + Le32(24) + std::string("\0\x64\0\0\x65\0", 6));
  // A buffer with fewer channels than the side writes nothing.
  ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {home_.File("six.wav")}, 44100, 16, 1, 6));
  EXPECT_EQ(b.Write(0, 1), 0);
}

TEST_F(FlexFileBufTest, SeekOnAnInterleavedFile) {
  const std::string path =
      Put("s.wav", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", Pcm16({0, 1, 10, 11, 20, 21}))));
  TFlexFileBuf b;
  ASSERT_FALSE(b.Open(TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 0));
  // Frames are (0,1), (10,11), (20,21). After seeking to frame 2 one frame remains, its right
  // sample is 21, and the position moves to 3.
  EXPECT_EQ(b.Seek(TFlexFileBuf::kReadSide, 2), 2);
  EXPECT_EQ(b.Read(4), 1);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(b.Channel(1))[0], 21);
  EXPECT_EQ(b.Position(TFlexFileBuf::kReadSide), 3);
  // A negative target gives position 0.
  EXPECT_EQ(b.Seek(TFlexFileBuf::kReadSide, -5), 0);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Reads a side whole in blocks of count frames with AutoConvertFormat code;
// each block's channels appended to out. The blocks must stay where the
// first read put them (no allocation per block).
void ReadAll(const std::vector<std::string>& names, int32_t files, int32_t channels, int32_t code, int32_t count,
             std::vector<std::vector<uint8_t>>& out, bool& moved) {
  TFlexFileBuf b;
  b.AutoConvertFormat = code;
  out.clear();
  moved = false;
  // On a failed Open, out stays empty.
  if (b.Open(TFlexFileBuf::kReadSide, names, 0, 0, files, channels)) return;
  // One byte vector per channel of the side.
  out.resize(static_cast<size_t>(b.SideChannels(TFlexFileBuf::kReadSide)));
  std::vector<uint8_t*> first;
  // Read returns 0 at the end of the data, which ends the loop.
  while (const int32_t n = b.Read(count)) {
    for (int32_t c = 0; c < b.Channels(); ++c) {
      // Each block adds n samples per channel in the buffer's current sample size, so a converted
      // read appends bytes that are already converted.
      out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), b.Channel(c),
                                         b.Channel(c) + static_cast<size_t>(n) * b.BytesPerSample());
    }
    std::vector<uint8_t*> now;
    for (int32_t c = 0; c < b.Channels(); ++c) now.push_back(b.Channel(c));
    if (first.empty()) first = now;
    // Only full blocks are compared with the first block's channel pointers; the last, shorter
    // block is left out.
    moved = moved || (n == count && now != first);
  }
}

// Read straight into a format equals reading as stored and converting after,
// for every file of the WAV corpus, every format, blocks of any size, and
// mono take files one per channel; a block read into the same shape again
// stays where it was.
TEST_F(FlexFileBufTest, ReadingIntoAFormatEqualsConvertingAfter) {
  std::vector<std::vector<std::string>> sides;
  // Each .wav file in the data directory becomes a one-file side.
  for (const auto& entry : std::filesystem::directory_iterator(test::DataDir() + "wav")) {
    if (entry.path().extension() == ".wav") sides.push_back({entry.path().string()});
  }
  ASSERT_FALSE(sides.empty());
  // Three take files of 24-bit noise.
  std::vector<std::string> takes = {home_.File("t0.waf"), home_.File("t1.waf"), home_.File("t2.waf")};
  {
    TFlexFileBuf w;
    // One mono 24-bit take per channel, three files.
    ASSERT_FALSE(w.Open(TFlexFileBuf::kWriteSide, takes, 48000, kSampleFormat24, 3, 3));
    ASSERT_TRUE(w.Allocate(nullptr, 3, 5000, kSampleFormat24));
    for (int32_t c = 0; c < 3; ++c) {
      // Each channel holds 5000×3 = 15000 bytes in a pattern that differs by channel.
      for (int32_t i = 0; i < 15000; ++i) w.Channel(c)[i] = static_cast<uint8_t>(i * 37 + c * 11);
    }
    ASSERT_EQ(w.Write(0, 5000), 5000);
    ASSERT_TRUE(w.Close(TFlexFileBuf::kWriteSide));
  }
  sides.push_back(takes);
  for (const std::vector<std::string>& names : sides) {
    const int32_t files = static_cast<int32_t>(names.size());
    // Every listed sample format is tried as the read target.
    for (int32_t code : kSampleFormats) {
      for (int32_t count : {1, 7, 1000, 8192}) {
        SCOPED_TRACE(testing::Message() << names[0] << " to " << code << " in blocks of " << count);
        std::vector<std::vector<uint8_t>> direct, stored;
        bool moved = false, unused = false;
        // Several files are read as one channel per file; a single WAV gets channel count 0.
        ReadAll(names, files, files > 1 ? files : 0, code, count, direct, moved);
        EXPECT_FALSE(moved);
        // Code 0 keeps the samples in the files' own format.
        ReadAll(names, files, files > 1 ? files : 0, 0, count, stored, unused);
        ASSERT_EQ(direct.size(), stored.size());
        // Convert what was read as stored.
        TFlexFileBuf probe;
        // Opened only to learn the stored format for the conversion.
        ASSERT_FALSE(probe.Open(TFlexFileBuf::kReadSide, names, 0, 0, files, files > 1 ? files : 0));
        const int32_t fileFormat = probe.FileFormat(TFlexFileBuf::kReadSide);
        for (size_t c = 0; c < stored.size(); ++c) {
          // E.g. 5000 frames of 24-bit take data are 15000 bytes, so n = 5000.
          const int32_t n = static_cast<int32_t>(stored[c].size() / FormatBytes(fileFormat));
          std::vector<uint8_t> converted(static_cast<size_t>(n) * FormatBytes(code));
          // When the target equals the stored format, the stored bytes are compared unchanged.
          if (code == fileFormat) {
            converted = stored[c];
          } else {
            ConvertSamples(fileFormat, stored[c].data(), code, converted.data(), n);
          }
          EXPECT_EQ(direct[c], converted) << "channel " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tw
