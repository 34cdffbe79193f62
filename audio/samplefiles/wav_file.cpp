#include "audio/samplefiles/wav_file.h"

#include <algorithm>
#include <cstring>

#include "audio/samplefiles/flex_buf.h"
#include "platform/os/ascii_case.h"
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
bool ChunkHeaderAt(const SampleFile& file, int64_t pos, int64_t end) {
  uint8_t chunk[8];
  if (pos + 8 > end || !file.ReadExactAt(pos, chunk, sizeof chunk)) return false;
  for (int i = 0; i < 4; ++i) {
    if (chunk[i] < 0x20 || chunk[i] > 0x7E) return false;
  }
  uint32_t size;
  std::memcpy(&size, chunk + 4, 4);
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
    if (size >= 40 && r.U16(extra) && extra >= 22 && r.U16(validBits) && r.U32(channelMask) && r.U16(subTag) &&
        r.Bytes(tail, sizeof tail) && std::memcmp(tail, kSubFormatGuidTail, sizeof tail) == 0) {
      h.SubFormatTag = subTag;
    }
  }
}

}  // namespace

bool IsWaveFileName(std::string_view name) {
  return name.size() >= 4 && SameAsciiNoCase(name.substr(name.size() - 4), ".WAV");
}

int WaveHeaderSize(int32_t format) { return IsFloatFormat(format) ? kFloatWaveHeaderSize : kWaveHeaderSize; }

bool WriteWaveHeader(const SampleFile& file, int32_t frames, int32_t rate, int32_t format, int32_t channels) {
  if (!IsSampleFormat(format) || channels < 1 || channels > kMaxSampleChannels) return false;
  const bool isFloat = IsFloatFormat(format);
  const int headerSize = WaveHeaderSize(format);
  const int64_t bps = FormatBytes(format);
  const int64_t dataBytes = std::max<int64_t>(frames, 0) * channels * bps;
  const uint32_t dataSize = static_cast<uint32_t>(std::min<int64_t>(dataBytes, 0xFFFFFFFFLL - headerSize));
  ByteWriter w;
  w.Bytes("RIFF", 4);
  w.U32(dataSize + static_cast<uint32_t>(headerSize - 8));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.U32(isFloat ? 18 : 16);
  w.U16(isFloat ? kWaveTagFloat : kWaveTagPcm);
  w.U16(static_cast<uint16_t>(channels));
  w.U32(static_cast<uint32_t>(rate));
  w.U32(static_cast<uint32_t>(channels * bps * rate));
  w.U16(static_cast<uint16_t>(channels * bps));
  w.U16(static_cast<uint16_t>(bps * 8));
  if (isFloat) {
    w.U16(0);  // no extension
    w.Bytes("fact", 4);
    w.U32(4);
    w.U32(static_cast<uint32_t>(std::max(frames, 0)));
  }
  w.Bytes("data", 4);
  w.U32(dataSize);
  return file.WriteExactAt(0, w.Data().data(), w.Size());
}

bool ReadWaveHeader(const SampleFile& file, TWaveHeader& h) {
  const int64_t end = file.Size();
  uint8_t riff[12];
  if (end < 12 || !file.ReadExactAt(0, riff, sizeof riff)) return false;
  if (!IdIs(riff, "RIFF") || !IdIs(riff + 8, "WAVE")) return false;
  SetId(h.RiffId, riff);
  std::memcpy(&h.RiffSize, riff + 4, 4);
  SetId(h.WaveId, riff + 8);

  bool haveFmt = false;
  bool haveData = false;
  int64_t pos = 12;
  while (pos + 8 <= end && !(haveFmt && haveData)) {
    uint8_t chunk[8];
    if (!file.ReadExactAt(pos, chunk, sizeof chunk)) break;
    uint32_t size;
    std::memcpy(&size, chunk + 4, 4);
    const int64_t body = pos + 8;
    const int64_t available = end - body;
    if (IdIs(chunk, "fmt ") && !haveFmt) {
      if (size < 16 || size > available) break;  // a damaged fmt chunk ends the walk
      uint8_t fmt[40] = {};
      const uint32_t used = std::min<uint32_t>(size, sizeof fmt);
      if (!file.ReadExactAt(body, fmt, used)) break;
      SetId(h.FmtId, chunk);
      ParseFmt(fmt, used, h);
      h.FmtSize = static_cast<int32_t>(size);
      haveFmt = true;
    } else if (IdIs(chunk, "data") && !haveData) {
      int64_t bytes = size;
      // A size never filled in reads to the end of the file; an empty data
      // chunk followed by another chunk is empty.
      if ((size == 0 && !ChunkHeaderAt(file, body, end)) || size == 0xFFFFFFFFu || bytes > available) {
        bytes = available;
      }
      SetId(h.DataId, chunk);
      h.DataOffset = body;
      h.DataBytes = bytes;
      h.DataSize = static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFFLL));
      haveData = true;
      size = static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFFLL));
    }
    pos = body + static_cast<int64_t>(size) + (size & 1);
  }
  return haveData;
}

int32_t WaveSampleFormat(const TWaveHeader& h) {
  if (h.FmtId[0] == '\0') return 0;
  const uint16_t bits = h.BitsPerSample;
  if (h.SubFormatTag == kWaveTagPcm) {
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32) return bits;
    // Float files of older releases: tag 1, the format code in the bits field.
    if (h.FormatTag == kWaveTagPcm && (bits == 33 || bits == 65)) return bits;
    return 0;
  }
  if (h.SubFormatTag == kWaveTagFloat) {
    if (bits == 32) return kSampleFormatFloat;
    if (bits == 64) return kSampleFormatDouble;
  }
  return 0;
}

WaveCheck CheckWaveHeader(const TWaveHeader& h) {
  if (h.FmtId[0] == '\0') return WaveCheck::kNoFmt;
  if (h.SubFormatTag != kWaveTagPcm && h.SubFormatTag != kWaveTagFloat) return WaveCheck::kNotPcm;
  const int32_t format = WaveSampleFormat(h);
  if (format == 0) return WaveCheck::kBadBits;
  if (h.Channels == 0 || h.Channels > kMaxSampleChannels) return WaveCheck::kBadChannels;
  if (h.BlockAlign == 0 || h.BlockAlign != h.Channels * FormatBytes(format)) return WaveCheck::kBadBlockAlign;
  return WaveCheck::kOk;
}

int64_t WaveDataFrames(const TWaveHeader& h) {
  if (CheckWaveHeader(h) != WaveCheck::kOk) return 0;
  return h.DataBytes / h.BlockAlign;
}

bool FinishWaveWrite(const SampleFile& file, int32_t format, int32_t channels, int64_t frames) {
  const int headerSize = WaveHeaderSize(format);
  const int64_t dataBytes = frames * channels * FormatBytes(format);
  bool ok = true;
  const int64_t pad = dataBytes & 1;
  if (pad != 0) {
    const uint8_t zero = 0;
    ok = file.WriteExactAt(headerSize + dataBytes, &zero, 1);
  }
  const uint32_t dataSize = static_cast<uint32_t>(std::min<int64_t>(dataBytes, 0xFFFFFFFFLL - headerSize));
  const uint32_t riffSize = static_cast<uint32_t>(dataSize + (headerSize - 8) + pad);
  auto put = [&](int64_t offset, uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    ok = file.WriteExactAt(offset, b, 4) && ok;
  };
  put(headerSize - 4, dataSize);
  if (IsFloatFormat(format)) put(46, static_cast<uint32_t>(std::min<int64_t>(frames, 0xFFFFFFFFLL)));
  put(4, riffSize);
  return ok;
}

}  // namespace tw
