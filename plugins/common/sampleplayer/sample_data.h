#pragma once
// One PCM sample of the sample player: the bytes of a WAV file's data chunk
// as they stand (interleaved, little-endian, 8-bit samples unsigned) with the
// format, the root key and the fine tune, read from a WAV file or from the
// player's state block and written back into it.
//
// Data always holds exactly PcmBytes() bytes (Frames x (Bits div 8) x
// Channels), so a voice may read any frame below Frames of a playable sample.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/byte_io.h"

namespace tw::sampler {

// Bytes of a sample's header in the state block: the name's 20 bytes, then
// Frames, Bits, Channels, Rate, RootKey and FineTune.
inline constexpr int kSampleHeaderBytes = 44;
// Bytes of the stored name (code page 932, zero-terminated when shorter).
inline constexpr int kSampleNameBytes = 20;
// The root key of a sample read from a WAV file, and of the empty sample.
inline constexpr int32_t kLoadedRootKey = 60;
inline constexpr int32_t kEmptyRootKey = 69;

class TSampleData {
 public:
  std::string Name;           // code page 932, at most 20 bytes
  std::vector<uint8_t> Data;  // the PCM bytes; empty when there are none
  int32_t Frames = 0;
  int32_t Bits = 16;          // 8, 16 or 24 play; other values play silence
  int32_t Channels = 1;       // 1 or 2 play in stereo; mono plays channel 0
  int32_t Rate = 44100;
  int32_t RootKey = kEmptyRootKey;  // negative: fixed pitch (key 60 on every key)
  int32_t FineTune = 0;       // cents; raises the played pitch

  // Reads a WAV file of integer PCM samples. A file that cannot be opened or
  // read, holds no PCM data or whose data would not fit the state block gives
  // the empty sample (no name, Frames 0, no data), which the caller reports.
  static std::unique_ptr<TSampleData> Create(const std::string& fileName);
  // Reads one header and its PCM from the reader and advances it past them.
  // Null, with the reader failed, when the header or the PCM would run past
  // the block's end or its counts are negative.
  static std::unique_ptr<TSampleData> CreateFromBlock(ByteReader& r);
  // Writes the header and the PCM at p (BlockBytes() bytes) and advances p.
  void WriteToBlock(uint8_t*& p) const;

  bool Empty() const { return Frames == 0 && Data.empty(); }
  // Bytes of one frame: (Bits div 8) x Channels (0 for impossible counts).
  int64_t FrameBytes() const;
  int64_t PcmBytes() const { return FrameBytes() * Frames; }
  // Bytes of its entry in the state block.
  int64_t BlockBytes() const { return kSampleHeaderBytes + PcmBytes(); }
  // Whether a voice can read it: 8, 16 or 24 bits, at least one channel.
  bool Playable() const { return (Bits == 8 || Bits == 16 || Bits == 24) && Channels >= 1; }
};

// One sample value as a float: 8-bit b -> b/128 - 1, 16-bit s -> s/32768,
// 24-bit -> the signed 24-bit value / 2^23.
inline float SampleValue(const uint8_t* p, int32_t bits) {
  switch (bits) {
    case 8: return static_cast<float>(p[0]) / 128.0f - 1.0f;
    case 16: return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) / 32768.0f;
    case 24: {
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: return 0.0f;
  }
}

// Little-endian fields written at p, advancing p.
void PutI32(uint8_t*& p, int32_t v);
void PutF32(uint8_t*& p, float v);

}  // namespace tw::sampler
