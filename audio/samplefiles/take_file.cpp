/*
 * Reads and writes the 8-byte take header and maps its stored format word to one sample format.
 */
#include "audio/samplefiles/take_file.h"

#include "audio/samplefiles/flex_buf.h"
#include "platform/os/byte_io.h"

namespace tw {

int32_t TakeFormatFromWord(int32_t word) {
  // A word of 0 or 8 gives 16, 24 stays 24, and a word IsSampleFormat rejects also gives 16.
  return word >= kSampleFormat16 && IsSampleFormat(word) ? word : kSampleFormat16;
}

bool ReadTakeHeader(const SampleFile& file, TakeHeader& header) {
  uint8_t bytes[kTakeHeaderSize];
  const int64_t size = file.Size();
  // A size of -1 or below 8 bytes fails before any read.
  if (size < kTakeHeaderSize || !file.ReadExactAt(0, bytes, sizeof bytes)) return false;
  ByteReader r(bytes, sizeof bytes);
  r.I32(header.Rate);
  r.I32(header.FormatWord);
  header.Format = TakeFormatFromWord(header.FormatWord);
  // Integer division drops a partial trailing sample: 8 + 7 bytes of 16-bit samples count 3.
  header.Samples = (size - kTakeHeaderSize) / FormatBytes(header.Format);
  return true;
}

bool WriteTakeHeader(const SampleFile& file, int32_t rate, int32_t formatWord) {
  ByteWriter w;
  w.I32(rate);
  w.I32(formatWord);
  return file.WriteExactAt(0, w.Data().data(), w.Size());
}

}  // namespace tw
