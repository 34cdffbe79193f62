#pragma once
// A sample buffer with a read side and a write side that move blocks of
// frames between files and the buffer: WAV files (one interleaved file, or
// one mono file per channel) or take files (one file per channel).
//
// Uses only the standard library and POSIX (see wav_file.h).

#include <cstdint>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"

namespace tw {

class TFlexFileBuf : public TFlexBuf {
 public:
  static constexpr int kReadSide = 0;
  static constexpr int kWriteSide = 1;
  static constexpr int kKindClosed = 0;
  static constexpr int kKindWave = 1;
  static constexpr int kKindTake = 2;
  // Frames moved by one Transfer.
  static constexpr int32_t kTransferFrames = 8192;

  TFlexFileBuf() = default;
  ~TFlexFileBuf();

  // When not 0, every Read converts the buffer to this format.
  int32_t AutoConvertFormat = 0;

  // Closes the side, then opens (read side) or creates (write side) its
  // files: WAV when the first name ends in ".wav" (any case), else take
  // files. Read side: rate and format come from the files (a WAV side of
  // one file takes the file's channel count; several files are mono each;
  // take files are one per channel) and every file must agree in rate,
  // format and length; each keeps its own data offset. Write side: 0 for channels, files, format or rate
  // takes the read side's value; files is 1 or the channel count; take files
  // hold samples of 16 bits or more (8-bit samples are written as 16-bit).
  // Returns TRUE WHEN THE SIDE COULD NOT BE OPENED (any of its files); the
  // side is then closed.
  bool Open(int side, const std::vector<std::string>& names, int32_t rate, int32_t format, int32_t files,
            int32_t channels);
  // Closes the side's files; a WAV write side first gets its sizes stored.
  // False when storing the sizes or closing failed.
  bool Close(int side);
  // Reads count frames of the read side into the buffer, which then holds
  // count frames (the ones after a short read are silence), converted to
  // AutoConvertFormat when that is set. The frames read; 0 on a closed side
  // (the buffer then stays as it was).
  int32_t Read(int32_t count);
  // Writes buffer frames start .. start+count-1 to the write side, first
  // converting the buffer to the side's format (it stays converted; a caller
  // writing float samples to an integer format clips first). The frames
  // written; 0 when the side is closed or the buffer lacks those frames.
  int32_t Write(int32_t start, int32_t count);
  // Positions a side at a frame; the frame reached (0 on a closed side).
  int64_t Seek(int side, int64_t frame);
  // Reads min(remaining, 8192) frames and writes them from frame 0;
  // remaining -= frames written, or 0 when none were written. The frames
  // written.
  int32_t Transfer(int64_t& remaining);

  int64_t FrameCount(int side) const { return Valid(side) ? sides_[side].frameCount : 0; }
  int32_t FileFormat(int side) const { return Valid(side) ? sides_[side].format : 0; }
  int32_t SampleRate(int side) const { return Valid(side) ? sides_[side].rate : 0; }
  int32_t SideChannels(int side) const { return Valid(side) ? sides_[side].channels : 0; }
  int32_t SideFiles(int side) const { return Valid(side) ? sides_[side].files : 0; }
  int SideKind(int side) const { return Valid(side) ? sides_[side].kind : kKindClosed; }
  int64_t Position(int side) const { return Valid(side) ? sides_[side].position : 0; }
  bool IsOpen(int side) const { return Valid(side) && sides_[side].open; }

 private:
  struct Side {
    int kind = kKindClosed;
    bool open = false;
    int32_t channels = 0;
    int32_t files = 0;
    SampleFile handles[kMaxSampleChannels];
    std::string names[kMaxSampleChannels];
    int32_t format = 0;
    int32_t rate = 0;
    // Where each file's samples start (the WAV files of one side may hold
    // different chunks before their data).
    int64_t dataOffsets[kMaxSampleChannels] = {};
    int64_t frameCount = 0;
    int64_t position = 0;
  };

  static bool Valid(int side) { return side == kReadSide || side == kWriteSide; }
  // Reads frames of one file (fileChannels interleaved channels of
  // fileFormat, from byte offset) into channel blocks firstChannel.. of the
  // buffer, converting to its format; the frames read.
  int32_t ReadFile(const SampleFile& file, int64_t offset, int32_t fileChannels, int32_t firstChannel, int32_t frames,
                   int32_t fileFormat);
  bool OpenRead(Side& s, const std::vector<std::string>& names, int32_t files, int32_t channels);
  bool OpenWrite(Side& s, const std::vector<std::string>& names, int32_t rate, int32_t format, int32_t files,
                 int32_t channels);
  void ResetSide(Side& s);

  // The block that reads and writes of interleaved files go through, a piece
  // at a time (made when a side opens): at least kScratchBytes, and a whole
  // Transfer of the side's frames, so that a block of frames is one system
  // call (the file system's cost per write falls with its length: writes of
  // 128 KiB take a fifth longer than writes of 256 KiB).
  static constexpr size_t kScratchBytes = 128 * 1024;

  Side sides_[2];
  std::vector<uint8_t> scratch_;
};

}  // namespace tw
