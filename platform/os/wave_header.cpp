/*
 * Reads and writes the headers of RIFF WAVE files. ReadWaveHeader checks the 12-byte RIFF/WAVE
 * opening, then steps chunk by chunk (8-byte head, body, pad byte for odd sizes) until it holds
 * both a "fmt " and a "data" chunk or the chunks run out. It hands the fmt body to ParseFmt and
 * sizes the data from what the file really holds, using ChunkHeaderAt to tell an empty data chunk
 * from one never sized. MemoryBytes lets a buffer in memory go through the same walk, and
 * PutWaveHeader writes the matching header.
 */
#include "platform/os/wave_header.h"

#include <algorithm>
#include <cstring>

#include "platform/os/byte_io.h"

namespace tw {

namespace {

// The 14 bytes that follow the tag in the GUID of an extensible header's
// sub-format, for every tag-based sub-format.
constexpr uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void SetId(char (&dst)[5], const uint8_t* src) {
  std::memcpy(dst, src, 4);
  dst[4] = '\0';
}

bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Whether the 8 bytes at pos of a file of end bytes are a chunk header: an id
// of four printable characters and a size that the file holds.
bool ChunkHeaderAt(const WaveByteSource& file, int64_t pos, int64_t end) {
  uint8_t chunk[8];
  // The bounds test comes first, so no read is asked for when fewer than 8 bytes remain.
  if (pos + 8 > end || !file.ReadAt(pos, chunk, sizeof chunk)) return false;
  for (int i = 0; i < 4; ++i) {
    if (chunk[i] < 0x20 || chunk[i] > 0x7E) return false;
  }
  uint32_t size;
  std::memcpy(&size, chunk + 4, 4);
  // Compared in 64 bits, so even a size of 0xFFFFFFFF counts only when the file holds that many
  // bytes after the header.
  return size <= end - pos - 8;
}

void ParseFmt(const uint8_t* body, uint32_t size, TWaveHeader& h) {
  ByteReader r(body, size);
  h.FmtSize = static_cast<int32_t>(size);
  r.U16(h.FormatTag);
  r.U16(h.Channels);
  r.U32(h.SampleRate);
  r.U32(h.BytesPerSec);
  r.U16(h.BlockAlign);
  r.U16(h.BitsPerSample);
  h.SubFormatTag = h.FormatTag;
  if (h.FormatTag == kWaveTagExtensible) {
    h.SubFormatTag = 0;
    uint16_t extra = 0;
    uint16_t validBits = 0;
    uint32_t channelMask = 0;
    uint16_t subTag = 0;
    uint8_t tail[14];
    // Only a fmt of at least 40 bytes, an extension of at least 22 bytes and a matching GUID tail
    // give a sub-format tag; anything else leaves SubFormatTag at 0.
    if (size >= 40 && r.U16(extra) && extra >= 22 && r.U16(validBits) && r.U32(channelMask) && r.U16(subTag) &&
        r.Bytes(tail, sizeof tail) && std::memcmp(tail, kSubFormatGuidTail, sizeof tail) == 0) {
      h.SubFormatTag = subTag;
    }
  }
}

// A whole file in memory.
class MemoryBytes final : public WaveByteSource {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool ReadAt(int64_t offset, void* dst, size_t n) const override {
    // Offset is checked before the subtraction, so it cannot wrap: with 10 bytes, offset 8 and n 2
    // pass, while n 3 fails.
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size() || n > bytes_.size() - static_cast<size_t>(offset))
      return false;
    if (n != 0) std::memcpy(dst, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

bool ReadWaveHeader(const WaveByteSource& file, TWaveHeader& h) {
  const int64_t end = file.Size();
  uint8_t riff[12];
  if (end < 12 || !file.ReadAt(0, riff, sizeof riff)) return false;
  if (!IdIs(riff, "RIFF") || !IdIs(riff + 8, "WAVE")) return false;
  SetId(h.RiffId, riff);
  std::memcpy(&h.RiffSize, riff + 4, 4);
  SetId(h.WaveId, riff + 8);

  bool haveFmt = false;
  bool haveData = false;
  int64_t pos = 12;
  while (pos + 8 <= end && !(haveFmt && haveData)) {
    uint8_t chunk[8];
    if (!file.ReadAt(pos, chunk, sizeof chunk)) break;
    uint32_t size;
    std::memcpy(&size, chunk + 4, 4);
    const int64_t body = pos + 8;
    const int64_t available = end - body;
    if (IdIs(chunk, "fmt ") && !haveFmt) {
      if (size < 16 || size > available) break;  // a damaged fmt chunk ends the walk
      uint8_t fmt[40] = {};
      // At most 40 bytes are read, which is all ParseFmt uses; a shorter chunk leaves the rest of
      // fmt zero.
      const uint32_t used = std::min<uint32_t>(size, sizeof fmt);
      if (!file.ReadAt(body, fmt, used)) break;
      SetId(h.FmtId, chunk);
      ParseFmt(fmt, used, h);
      // ParseFmt stored the bytes it was given; this puts back the chunk's own size.
      h.FmtSize = static_cast<int32_t>(size);
      haveFmt = true;
    } else if (IdIs(chunk, "data") && !haveData) {
      int64_t bytes = size;
      // A size never filled in reads to the end of the file; an empty data
      // chunk followed by another chunk is empty.
      if ((size == 0 && !ChunkHeaderAt(file, body, end)) || size == 0xFFFFFFFFu || bytes > available) {
        // For example, a 1000-byte file whose data body starts at 44 with size 0xFFFFFFFF gets 956
        // bytes.
        bytes = available;
      }
      SetId(h.DataId, chunk);
      h.DataOffset = body;
      h.DataBytes = bytes;
      h.DataSize = static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFFLL));
      haveData = true;
      // Steps past only the bytes taken as data, so a size cut to the rest of the file ends the
      // walk at the end.
      size = static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFFLL));
    }
    // Odd sizes carry a pad byte: a 3-byte chunk at 12 puts the next header at 12+8+3+1 = 24.
    pos = body + static_cast<int64_t>(size) + (size & 1);
  }
  // A file with a fmt chunk but no data still gives false, although the fmt fields are filled.
  return haveData;
}

void PutWaveHeader(ByteWriter& w, const WaveFormatFields& f, uint32_t dataBytes, uint32_t frames) {
  const bool pcm = f.tag == kWaveTagPcm;
  // 44 = 12 (RIFF head) + 24 (fmt chunk) + 8 (data head); 58 adds the 2-byte extension and a
  // 12-byte fact chunk.
  const uint32_t headerSize = pcm ? 44 : 58;
  w.Bytes("RIFF", 4);
  w.U32(dataBytes + (headerSize - 8));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.U32(pcm ? 16 : 18);
  w.U16(f.tag);
  w.U16(f.channels);
  w.U32(f.rate);
  w.U32(f.bytesPerSec);
  w.U16(f.blockAlign);
  w.U16(f.bits);
  if (!pcm) {
    w.U16(0);  // no extension
    w.Bytes("fact", 4);
    w.U32(4);
    w.U32(frames);
  }
  w.Bytes("data", 4);
  w.U32(dataBytes);
}

// The temporary MemoryBytes lives until the call returns.
bool ReadWaveHeader(std::span<const uint8_t> bytes, TWaveHeader& h) { return ReadWaveHeader(MemoryBytes(bytes), h); }

}  // namespace tw
