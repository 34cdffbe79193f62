// The WAV header reader on a file held in memory, as the virtual wave-in
// device reads its source: the chunk walk, the extensible form, and the sizes
// that a damaged or unfinished file gives.

#include "platform/os/wave_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tw {
namespace {

void Put(std::vector<uint8_t>& b, const std::string& id) { b.insert(b.end(), id.begin(), id.end()); }
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  // Little-endian, low byte first: 16 becomes 10 00 00 00, as RIFF sizes are stored.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// "RIFF" .. "WAVE", then the chunks given.
std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> b;
  Put(b, "RIFF");
  // The RIFF size counts "WAVE" and every chunk after it, but not the 8 bytes of "RIFF" and the
  // size itself; the whole header is 12 bytes.
  Put32(b, static_cast<uint32_t>(chunks.size() + 4));
  Put(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A 24-byte chunk: an 8-byte header and a 16-byte body, with no extension.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint16_t bits) {
  std::vector<uint8_t> b;
  Put(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, 48000);
  // Byte rate and block align follow from channels and bits: 2 channels of 16 bits give 192000
  // bytes a second and 4 bytes a frame.
  Put32(b, 48000u * channels * bits / 8);
  Put16(b, static_cast<uint16_t>(channels * bits / 8));
  Put16(b, bits);
  return b;
}

// The declared size and the bytes actually written are given apart, so a case can claim more or
// less than the file holds.
std::vector<uint8_t> Chunk(const std::string& id, uint32_t size, size_t bodyBytes) {
  std::vector<uint8_t> b;
  Put(b, id);
  Put32(b, size);
  b.resize(b.size() + bodyBytes, 0x11);
  return b;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WaveHeader, WalksTheChunksOfAFileInMemory) {
  // A pad byte after an odd chunk, the data, and a fmt chunk after it.
  const std::vector<uint8_t> file =
      Riff(Join({Chunk("LIST", 3, 4), Chunk("data", 8, 8), Fmt(kWaveTagPcm, 2, 16)}));
  TWaveHeader h;
  ASSERT_TRUE(ReadWaveHeader(file, h));
  EXPECT_STREQ(h.DataId, "data");
  // 12 bytes of RIFF header, then LIST's 8-byte header with 3 bytes and 1 pad byte, then data's
  // own 8-byte header: 32.
  EXPECT_EQ(h.DataOffset, 12 + 12 + 8);
  EXPECT_EQ(h.DataBytes, 8);
  EXPECT_EQ(h.SubFormatTag, kWaveTagPcm);
  EXPECT_EQ(h.Channels, 2);
  EXPECT_EQ(h.BitsPerSample, 16);
}

TEST(WaveHeader, SizesOfDamagedOrUnfinishedFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool found;
    int64_t dataBytes;
  };
  // Where the declared size overruns the file, is all ones, or is 0 with nothing after, the data
  // runs to the end of the file. A 0 followed by another chunk stays 0.
  const Case cases[] = {
      {"data past the end reads to the end", Riff(Join({Fmt(1, 1, 16), Chunk("data", 1000, 6)})), true, 6},
      {"a size never filled in", Riff(Join({Fmt(1, 1, 16), Chunk("data", 0xFFFFFFFFu, 4)})), true, 4},
      {"size 0 and nothing after", Riff(Join({Fmt(1, 1, 16), Chunk("data", 0, 10)})), true, 10},
      {"size 0 before another chunk", Riff(Join({Fmt(1, 1, 16), Chunk("data", 0, 0), Chunk("LIST", 2, 2)})), true, 0},
      {"no data chunk", Riff(Fmt(1, 1, 16)), false, 0},
      {"a fmt chunk past the end", Riff(Join({Chunk("fmt ", 100, 16), Chunk("data", 2, 2)})), false, 0},
      {"no RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
      {"shorter than the RIFF header", {'R', 'I', 'F', 'F'}, false, 0},
      {"nothing", {}, false, 0},
  };
  for (const Case& c : cases) {
    TWaveHeader h;
    EXPECT_EQ(ReadWaveHeader(c.file, h), c.found) << c.what;
    // DataBytes is only checked when a header was found.
    if (c.found) {
      EXPECT_EQ(h.DataBytes, c.dataBytes) << c.what;
    }
  }
}

TEST(WaveHeader, TheExtensibleFormIsTakenByItsSubFormat) {
  std::vector<uint8_t> fmt;
  Put(fmt, "fmt ");
  // 40 = 16 base bytes + 2 for the extension size + 22 extension bytes: 2 of valid bits, 4 of
  // channel mask and a 16-byte sub-format.
  Put32(fmt, 40);
  Put16(fmt, kWaveTagExtensible);
  Put16(fmt, 2);
  Put32(fmt, 48000);
  Put32(fmt, 48000 * 6);
  // 2 channels of 24 bits give 6 bytes a frame.
  Put16(fmt, 6);
  Put16(fmt, 24);
  Put16(fmt, 22);  // extension bytes
  Put16(fmt, 24);  // valid bits
  Put32(fmt, 3);   // channel mask
  // The first 2 bytes of the sub-format hold the tag that SubFormatTag reports; the 14 bytes after
  // complete the field.
  Put16(fmt, kWaveTagPcm);
  const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  fmt.insert(fmt.end(), tail, tail + 14);
  TWaveHeader h;
  ASSERT_TRUE(ReadWaveHeader(Riff(Join({fmt, Chunk("data", 6, 6)})), h));
  EXPECT_EQ(h.FormatTag, kWaveTagExtensible);
  EXPECT_EQ(h.SubFormatTag, kWaveTagPcm);
  EXPECT_EQ(h.FmtSize, 40);
}

}  // namespace
}  // namespace tw
