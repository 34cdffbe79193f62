#pragma once
// The header of a RIFF WAVE file as a reader finds it: the chunks are walked
// from the start (odd chunks carry a pad byte), the "fmt " chunk may be 16, 18
// or 40 bytes, and the extensible form is taken like the plain tag of its
// sub-format. The sample files and the virtual wave-in device both read WAV
// files through it; what sample formats each then plays is theirs to say.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tw {

class ByteWriter;

inline constexpr uint16_t kWaveTagPcm = 1;
inline constexpr uint16_t kWaveTagFloat = 3;
inline constexpr uint16_t kWaveTagExtensible = 0xFFFE;

struct TWaveHeader {
  char RiffId[5] = {};
  int32_t RiffSize = 0;
  char WaveId[5] = {};
  char FmtId[5] = {};
  int32_t FmtSize = 0;
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t BytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  char DataId[5] = {};
  // Bytes of sample data: the chunk's size, or the rest of the file when the
  // chunk runs past the end or says 0xFFFFFFFF, or says 0 with no chunk
  // header after it (a file whose header was never finished).
  uint32_t DataSize = 0;

  // Filled besides: the tag that says how samples are stored (an extensible
  // header's sub-format tag, 0 when its sub-format is unknown; else the format
  // tag), the file offset of the first sample, and the data size in full.
  uint16_t SubFormatTag = 0;
  int64_t DataOffset = 0;
  int64_t DataBytes = 0;
};

// The fields of a "fmt " chunk as a writer gives them.
struct WaveFormatFields {
  uint16_t tag = kWaveTagPcm;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t bytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
};

// Appends the header that goes before dataBytes bytes of samples: "RIFF" with
// the size of all that follows it, "WAVE", the "fmt " chunk, then the head of
// the "data" chunk. A PCM header is 44 bytes (a 16-byte "fmt " chunk); any
// other tag gets the standard non-PCM form, 58 bytes: an 18-byte "fmt " chunk
// with an empty extension and a "fact" chunk holding `frames`.
void PutWaveHeader(ByteWriter& w, const WaveFormatFields& format, uint32_t dataBytes, uint32_t frames = 0);

// What a header is read from: the size of the file and its bytes at an offset.
class WaveByteSource {
 public:
  virtual ~WaveByteSource() = default;
  virtual int64_t Size() const = 0;
  // Reads n bytes at offset; false unless all n were read.
  virtual bool ReadAt(int64_t offset, void* dst, size_t n) const = 0;
};

// Walks the chunks from offset 0. True when a "data" chunk was found; the
// fmt fields are filled when a "fmt " chunk was found (before or after the
// data). A file that is no RIFF WAVE, or whose chunks cannot be walked to a
// data chunk, gives false.
bool ReadWaveHeader(const WaveByteSource& source, TWaveHeader& header);
// The same for a whole file held in memory.
bool ReadWaveHeader(std::span<const uint8_t> bytes, TWaveHeader& header);

}  // namespace tw
