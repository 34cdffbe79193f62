#pragma once
// Samples, WAV files and state blocks for the sample player's tests: samples
// built from integer values, a WAV file of them written as the program writes
// WAV files, and state blocks put together field by field.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/wav_file.h"
#include "plugins/common/sampleplayer/sample_player.h"

namespace tw::sampler::test {

// The PCM bytes of integer values (interleaved; 8-bit values are 0..255).
inline std::vector<uint8_t> Pcm(const std::vector<int32_t>& values, int bits) {
  std::vector<uint8_t> bytes;
  for (int32_t v : values) {
    for (int b = 0; b < bits / 8; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  }
  return bytes;
}

inline std::unique_ptr<TSampleData> MakeSample(const std::vector<int32_t>& values, int bits, int channels,
                                               int32_t rate, int32_t rootKey = 60, int32_t fineTune = 0,
                                               const std::string& name = "test.wav") {
  auto s = std::make_unique<TSampleData>();
  s->Name = name;
  s->Data = Pcm(values, bits);
  s->Frames = static_cast<int32_t>(values.size()) / channels;
  s->Bits = bits;
  s->Channels = channels;
  s->Rate = rate;
  s->RootKey = rootKey;
  s->FineTune = fineTune;
  return s;
}

// A WAV file of the values, written with the program's own WAV writer.
inline void WriteWav(const std::string& path, const std::vector<int32_t>& values, int bits, int channels,
                     int32_t rate) {
  SampleFile f;
  ASSERT_TRUE(f.Create(path));
  const int32_t frames = static_cast<int32_t>(values.size()) / channels;
  ASSERT_TRUE(WriteWaveHeader(f, frames, rate, bits, channels));
  const std::vector<uint8_t> pcm = Pcm(values, bits);
  ASSERT_TRUE(f.WriteExactAt(kWaveHeaderSize, pcm.data(), pcm.size()));
  ASSERT_TRUE(FinishWaveWrite(f, bits, channels, frames));
}

// A sine of period frames periods, amplitude amp, n values a channel.
inline std::vector<int32_t> Sine(int n, int channels, double period, double amp) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      v.push_back(static_cast<int32_t>(std::lround(amp * std::sin(2 * M_PI * i / period + c))));
    }
  }
  return v;
}

// The state block of a player, as SaveState writes it.
inline std::vector<uint8_t> SavedBlock(const TSamplePlayerState& s) {
  std::vector<uint8_t> block(static_cast<size_t>(s.StateSize()));
  s.SaveState(block.data());
  return block;
}

// Little-endian fields into a block at an offset.
inline void PokeI32(std::vector<uint8_t>& block, size_t at, int32_t v) { std::memcpy(block.data() + at, &v, 4); }
inline void PokeF32(std::vector<uint8_t>& block, size_t at, float v) { std::memcpy(block.data() + at, &v, 4); }
inline int32_t PeekI32(const std::vector<uint8_t>& block, size_t at) {
  int32_t v;
  std::memcpy(&v, block.data() + at, 4);
  return v;
}
inline float PeekF32(const std::vector<uint8_t>& block, size_t at) {
  float v;
  std::memcpy(&v, block.data() + at, 4);
  return v;
}

// Offsets in the block: a key record's field, a sample header's field
// (sampleAt: the header's offset).
inline size_t KeyField(int key, int field) { return 12 + static_cast<size_t>(key) * 28 + 4 * static_cast<size_t>(field); }
enum TSampleField { kFrames = 20, kBits = 24, kChannels = 28, kRate = 32, kRootKey = 36, kFineTune = 40 };

}  // namespace tw::sampler::test
