#pragma once
// Take files (".WAF"): one channel of audio behind an 8-byte header,
// little-endian:
//   0  int32 sample rate in Hz
//   4  int32 sample format: 24 for 24-bit samples, 16 or 0 for 16-bit
//      (the recorder writes 0; any word below 16 means 16 bits), other
//      sample-format codes (32, 33, 65) when written by a TFlexFileBuf
//   8  the samples, packed, no trailer
// The sample count is (file size - 8) / bytes per sample.
//
// Uses only the standard library and POSIX (see wav_file.h).

#include <cstdint>

#include "audio/samplefiles/sample_file_io.h"

namespace tw {

inline constexpr int kTakeHeaderSize = 8;

struct TakeHeader {
  int32_t Rate = 0;
  int32_t FormatWord = 0;  // as stored
  int32_t Format = 0;      // the sample-format code it means
  int64_t Samples = 0;     // whole samples after the header
};

// The sample format a take's format word means: a sample-format code of 16
// or more stands for itself, every other value (0 above all, and 8) for
// 16-bit samples. Every reader of takes goes by it, so that a take has one
// width everywhere.
int32_t TakeFormatFromWord(int32_t word);

// Reads the header and counts the samples; false when the file is shorter
// than the header.
bool ReadTakeHeader(const SampleFile& file, TakeHeader& header);
// Writes the 8-byte header at offset 0.
bool WriteTakeHeader(const SampleFile& file, int32_t rate, int32_t formatWord);

}  // namespace tw
