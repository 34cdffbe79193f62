#pragma once
// WAV files: the header the program writes, and the reader that finds the
// format and the sample data of any plain or extensible PCM or float WAV.
//
// Written: integer samples get a 44-byte header ("RIFF", "WAVE", a 16-byte
// "fmt " chunk with format tag 1, "data"); float samples (32 or 64 bits) the
// standard form of a non-PCM tag, 58 bytes: an 18-byte "fmt " chunk with tag 3
// and an empty extension, a "fact" chunk with the frame count, then "data".
// The interleaved samples follow the header. Read: the header as
// platform/os/wave_header.h finds it, and float files that older releases
// wrote (tag 1 with the sample-format code 33 or 65 in the bits field) still
// read as float.
//
// This unit uses only the standard library and POSIX, so the sample player
// plug-in can link it without the audio engine.

#include <cstdint>
#include <string_view>

#include "audio/samplefiles/sample_file_io.h"
#include "platform/os/wave_header.h"

namespace tw {

inline constexpr int kWaveHeaderSize = 44;
inline constexpr int kFloatWaveHeaderSize = 58;

// Whether a file name ends in ".wav" in any letter case (a take file is any
// other name).
bool IsWaveFileName(std::string_view name);

// Bytes of the header WriteWaveHeader writes for a format.
int WaveHeaderSize(int32_t format);

// Why a header cannot be read as samples.
enum class WaveCheck {
  kOk,
  kNoFmt,           // no usable "fmt " chunk
  kNotPcm,          // compressed or unknown sample encoding
  kBadBits,         // a bits field that is no known sample format
  kBadChannels,     // 0 or more than 16 channels
  kBadBlockAlign,   // block align 0, or not channels x bytes per sample
};

// Writes the header for frames frames at offset 0; false when any byte was
// not written or the format or channel count is unknown.
bool WriteWaveHeader(const SampleFile& file, int32_t frames, int32_t rate, int32_t format, int32_t channels);

// Reads the header of a sample file (platform/os/wave_header.h says how).
bool ReadWaveHeader(const SampleFile& file, TWaveHeader& header);

// The sample-format code of a header (8, 16, 24, 32, 33, 65), 0 when its
// samples cannot be read.
int32_t WaveSampleFormat(const TWaveHeader& header);
WaveCheck CheckWaveHeader(const TWaveHeader& header);
// Whole frames in the data chunk (0 for an unusable header).
int64_t WaveDataFrames(const TWaveHeader& header);

// Completes a WAV whose header WriteWaveHeader wrote: stores the data size
// (at byte 40 of an integer file), the frame count of a float file's "fact"
// chunk and the RIFF size at byte 4, and adds the pad byte an odd-sized data
// chunk needs. False when a write failed.
bool FinishWaveWrite(const SampleFile& file, int32_t format, int32_t channels, int64_t frames);

}  // namespace tw
