#pragma once
// Multi-channel sample buffers in any of the program's sample formats, the
// conversions between the formats, and the per-block routines they use.
//
// A sample-format code names how one sample is stored; bytes per sample are
// code / 8:
//    8  8-bit unsigned integer, silence 128
//   16  16-bit signed integer
//   24  24-bit signed integer, three bytes little-endian
//   32  32-bit signed integer
//   33  32-bit float, full scale +-1.0
//   65  64-bit float, full scale +-1.0
// The same codes describe the samples of take files and WAV files.
//
// This unit needs nothing but the standard library, so plug-ins that read
// sample files can link it without the audio engine.

#include <cstddef>
#include <cstdint>

namespace tw {

inline constexpr int32_t kSampleFormat8 = 8;
inline constexpr int32_t kSampleFormat16 = 16;
inline constexpr int32_t kSampleFormat24 = 24;
inline constexpr int32_t kSampleFormat32 = 32;
inline constexpr int32_t kSampleFormatFloat = 33;
inline constexpr int32_t kSampleFormatDouble = 65;
inline constexpr int32_t kSampleFormats[] = {8, 16, 24, 32, 33, 65};

inline constexpr int kMaxSampleChannels = 16;

constexpr bool IsSampleFormat(int32_t code) {
  return code == 8 || code == 16 || code == 24 || code == 32 || code == 33 || code == 65;
}
constexpr bool IsFloatFormat(int32_t code) { return code == 33 || code == 65; }
// Bytes per sample of a format code (code div 8).
constexpr int32_t FormatBytes(int32_t code) { return code / 8; }

// Converts Count samples from one format to another (Src and Dst must not
// overlap). Integer to integer keeps the top bits (8-bit samples are offset by
// 128); integer to float divides by full scale; float to integer rounds to
// the nearest integer (ties to even) and saturates at the target's range, a
// NaN giving the most negative value, so a conversion equals "clip, then
// convert" and never wraps. Float to 24 bits keeps the top three bytes of the
// 32-bit result. Nothing happens for equal or unknown codes.
void ConvertSamples(int32_t fromCode, const void* src, int32_t toCode, void* dst, int32_t count);

using SampleConverter = void (*)(const void* src, void* dst, int32_t count);
// The converter of one ordered pair of different codes; nullptr for an equal
// or unknown pair.
SampleConverter GetSampleConverter(int32_t fromCode, int32_t toCode);

// Block routines of float and double samples.
void MixFloatSamples(const float* src, float* dst, int32_t count);
void MixDoubleSamples(const double* src, double* dst, int32_t count);
void GainFloatSamples(float* buf, int32_t count, float gain);
void GainDoubleSamples(double* buf, int32_t count, float gain);
// buf[i] *= gain, then gain += step, per sample.
void RampLinearFloat(float* buf, float& gain, float& step, int32_t count);
void RampLinearDouble(double* buf, float& gain, float& step, int32_t count);
// buf[i] *= gain, then gain *= factor, per sample.
void RampExpFloat(float* buf, float& gain, float& factor, int32_t count);
void RampExpDouble(double* buf, float& gain, float& factor, int32_t count);
// peak := max(peak, |buf[i]|).
void PeakFloatSamples(const float* buf, float& peak, int32_t count);
void PeakDoubleSamples(const double* buf, float& peak, int32_t count);
// Samples above 1 - 0.5^(bits-1) become that value; below -1, or NaN, -1.
void ClipFloatSamples(float* buf, int32_t count, int32_t bits);
void ClipDoubleSamples(double* buf, int32_t count, int32_t bits);

// Splits frames of interleaved samples (fromCode, channelCount a frame) into
// channel blocks of toCode, filling frames at .. at+frames-1 of each block:
// de-interleaving and converting in one pass. The conversion is that of
// ConvertSamples.
void DeinterleaveSamples(const void* src, int32_t fromCode, uint8_t* const* channels, int32_t toCode,
                         int32_t channelCount, int32_t frames, int32_t at);
// Interleaves frames at .. at+frames-1 of the channel blocks (samples of
// code) into dst from its start.
void InterleaveSamples(const uint8_t* const* channels, int32_t at, void* dst, int32_t code, int32_t channelCount,
                       int32_t frames);

// Frame by frame, channel by channel: bytesPerSample bytes of each channel.
void DeinterleaveBytes(const void* src, uint8_t* const* channels, int32_t bytesPerSample,
                       int32_t channelCount, int32_t frames);
void InterleaveBytes(const uint8_t* const* channels, void* dst, int32_t bytesPerSample,
                     int32_t channelCount, int32_t frames);

// Up to 16 channels of samples in one format, one separate block per channel.
// The buffer owns its blocks. Float formats support gain, ramps, mixing,
// clipping and peak measurement; the format can be changed in place.
//
// Blocks are kept for reuse: a buffer given the same shape again (channels,
// frames, format; or fewer channels or frames) keeps its blocks, and a change
// of format converts into a second set of blocks that it keeps too, so that a
// buffer filled and converted block after block allocates only at the start.
class TFlexBuf {
 public:
  TFlexBuf() { Reset(); }
  ~TFlexBuf() { FreeBuffers(); }
  TFlexBuf(const TFlexBuf&) = delete;
  TFlexBuf& operator=(const TFlexBuf&) = delete;

  // Forgets the blocks and counts without freeing the blocks it shows (for a
  // buffer whose blocks were handed elsewhere); the second set it keeps.
  void Reset();
  // Frees every block and empties the buffer.
  void FreeBuffers();
  // Makes channels blocks of frames samples in format (keeping blocks of this
  // size it has); when sources is given each block is copied from sources[c]
  // (ByteSize bytes), else the contents are undefined. False (and the buffer
  // empty) for a channel count outside 0..16, an unknown format, a negative
  // frame count or a block above 2 GiB.
  bool Allocate(const uint8_t* const* sources, int32_t channels, int32_t frames, int32_t format);
  bool Assign(const TFlexBuf& other);

  int32_t Channels() const { return channels_; }
  int32_t Frames() const { return frames_; }
  int32_t ByteSize() const { return byteSize_; }
  int32_t Format() const { return format_; }
  int32_t BytesPerSample() const { return format_ / 8; }

  // Converts every channel to code. Nothing when code is the current format,
  // unknown, or the buffer holds no frames (the format then stays as it was).
  void SetFormat(int32_t code);
  // The channel blocks, first converted to code when it is not 0.
  uint8_t* const* Buffers(int32_t code = 0);
  uint8_t* Channel(int c) const { return buffers_[c]; }
  float* FloatChannel(int c) const { return reinterpret_cast<float*>(buffers_[c]); }
  double* DoubleChannel(int c) const { return reinterpret_cast<double*>(buffers_[c]); }

  // Fills every channel with silence (128 for 8-bit samples, else zeros).
  void Silence();
  // Converts other to this buffer's format (other is changed), then adds its
  // samples to the channels both have, over the frames both have. Float
  // formats only.
  void Mix(TFlexBuf& other);
  // Reverses the order of the samples of every channel.
  void Reverse();
  // Multiplies every sample by gain; nothing for gain 1. Float formats only.
  void Gain(float gain);
  // For bits 8, 16, 24 or 32: clamps to [-1, 1 - 0.5^(bits-1)], NaN to -1.
  // Float formats only.
  void Clip(int32_t bits);
  // Multiplies frames start .. start+count-1 of every channel by a moving gain
  // (kind 0: gain += step, kind 1: gain *= step, after each sample); every
  // channel starts from the same gain; gain returns the value after count
  // samples. The range is cut to the buffer. Float formats only.
  void Ramp(int32_t kind, float& gain, float& step, int32_t start, int32_t count);
  // peaks[c] := max(peaks[c], |x|) over channel c; peaks holds Channels()
  // values. Float formats only.
  void Peak(float* peaks) const;

 private:
  // A set of blocks the buffer owns: count blocks of bytes each.
  struct BlockSet {
    uint8_t* blocks[kMaxSampleChannels] = {};
    int32_t count = 0;
    int32_t bytes = 0;
  };
  // Makes `held` hold at least channels blocks of exactly (or, when none is
  // kept of that size, at least) bytes each: from the blocks it holds, the
  // second set, or new ones. False when memory ran out.
  bool Provide(BlockSet& held, BlockSet& other, int32_t channels, int32_t bytes);
  static void Release(BlockSet& set);
  void Show();

  uint8_t* buffers_[kMaxSampleChannels];
  int32_t channels_;
  int32_t frames_;
  int32_t byteSize_;
  int32_t format_;
  BlockSet current_;  // behind buffers_
  BlockSet spare_;    // the other set, kept for the next change of format
};

}  // namespace tw
