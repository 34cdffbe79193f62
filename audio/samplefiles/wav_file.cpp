/*
 * Writes and completes the WAV headers the program makes and interprets headers read through the
 * platform header reader. WriteWaveHeader lays out the whole header for a frame count at offset 0,
 * and FinishWaveWrite later patches the data size, a float file's fact count and the RIFF size
 * once the frame count is known. ReadWaveHeader adapts a SampleFile to the reader through
 * FileBytes. WaveSampleFormat maps a header to a sample-format code, which CheckWaveHeader and
 * WaveDataFrames use to refuse headers whose samples cannot be read.
 */
#include "audio/samplefiles/wav_file.h"

#include <algorithm>
#include <cstring>

#include "audio/samplefiles/flex_buf.h"
#include "platform/os/ascii_case.h"
#include "platform/os/byte_io.h"

namespace tw {

namespace {

// A sample file as the WAV header reader reads it.
class FileBytes final : public WaveByteSource {
 public:
  // Holds a reference, so the SampleFile must outlive this object.
  explicit FileBytes(const SampleFile& file) : file_(file) {}
  int64_t Size() const override { return file_.Size(); }
  // Only exact reads succeed, so a read cut short at the end of the file is a failure.
  bool ReadAt(int64_t offset, void* dst, size_t n) const override { return file_.ReadExactAt(offset, dst, n); }

 private:
  const SampleFile& file_;
};

}  // namespace

bool IsWaveFileName(std::string_view name) {
  // The last four characters are compared without case, so "a.Wav" matches.
  return name.size() >= 4 && SameAsciiNoCase(name.substr(name.size() - 4), ".WAV");
}

int WaveHeaderSize(int32_t format) { return IsFloatFormat(format) ? kFloatWaveHeaderSize : kWaveHeaderSize; }

bool WriteWaveHeader(const SampleFile& file, int32_t frames, int32_t rate, int32_t format, int32_t channels) {
  if (!IsSampleFormat(format) || channels < 1 || channels > kMaxSampleChannels) return false;
  const bool isFloat = IsFloatFormat(format);
  const int headerSize = WaveHeaderSize(format);
  const int64_t bps = FormatBytes(format);
  const int64_t dataBytes = std::max<int64_t>(frames, 0) * channels * bps;
  // Clamped so the 32-bit RIFF size, data plus header minus 8, cannot wrap.
  const uint32_t dataSize = static_cast<uint32_t>(std::min<int64_t>(dataBytes, 0xFFFFFFFFLL - headerSize));
  WaveFormatFields fields;
  fields.tag = isFloat ? kWaveTagFloat : kWaveTagPcm;
  fields.channels = static_cast<uint16_t>(channels);
  fields.rate = static_cast<uint32_t>(rate);
  // The product is formed in 64 bits before the cast: 2 channels × 3 bytes × 48000 Hz gives
  // 288000.
  fields.bytesPerSec = static_cast<uint32_t>(channels * bps * rate);
  fields.blockAlign = static_cast<uint16_t>(channels * bps);
  fields.bits = static_cast<uint16_t>(bps * 8);
  ByteWriter w;
  // A negative frame count is written as 0.
  PutWaveHeader(w, fields, dataSize, static_cast<uint32_t>(std::max(frames, 0)));
  return file.WriteExactAt(0, w.Data().data(), w.Size());
}

bool ReadWaveHeader(const SampleFile& file, TWaveHeader& h) { return ReadWaveHeader(FileBytes(file), h); }

int32_t WaveSampleFormat(const TWaveHeader& h) {
  // An empty fmt id means no fmt chunk was found.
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
  // Two channels of 3-byte samples need a block align of 6.
  if (h.BlockAlign == 0 || h.BlockAlign != h.Channels * FormatBytes(format)) return WaveCheck::kBadBlockAlign;
  return WaveCheck::kOk;
}

int64_t WaveDataFrames(const TWaveHeader& h) {
  if (CheckWaveHeader(h) != WaveCheck::kOk) return 0;
  // Integer division drops a trailing partial frame.
  return h.DataBytes / h.BlockAlign;
}

bool FinishWaveWrite(const SampleFile& file, int32_t format, int32_t channels, int64_t frames) {
  const int headerSize = WaveHeaderSize(format);
  const int64_t dataBytes = frames * channels * FormatBytes(format);
  bool ok = true;
  // RIFF chunks have even lengths; the pad byte follows the data and counts in the RIFF size, not
  // in the data size.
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
  // The data size ends the header: byte 40 of the 44-byte header, byte 54 of the 58-byte one.
  put(headerSize - 4, dataSize);
  // 46 = 12 bytes of RIFF header + 26 of fmt chunk + 8 of fact chunk header, where the fact count
  // sits.
  if (IsFloatFormat(format)) put(46, static_cast<uint32_t>(std::min<int64_t>(frames, 0xFFFFFFFFLL)));
  put(4, riffSize);
  // Every field is written even after a failure; ok tells whether all of them were.
  return ok;
}

}  // namespace tw
