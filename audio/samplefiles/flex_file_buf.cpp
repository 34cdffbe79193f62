/*
 * Moves frames between sample files and the inherited buffer through two independent sides, one
 * for reading and one for writing. Open picks WAV or take files by the first name, then OpenRead
 * or OpenWrite fills the Side's handles, format, rate, counts and per-file data offsets, and any
 * failure resets the side. Read and Write work at the side's position, either one file per channel
 * or one interleaved file through the shared scratch block. Close stores a WAV write side's sizes
 * before the handles close. The write side takes its zero arguments from the read side, so the
 * read side must be opened first when its values are wanted.
 */
#include "audio/samplefiles/flex_file_buf.h"

#include <algorithm>
#include <cstring>

#include "audio/samplefiles/take_file.h"
#include "audio/samplefiles/wav_file.h"

namespace tw {

// Close's results are discarded here, but a WAV write side still gets its sizes stored when the
// owner never closed it.
TFlexFileBuf::~TFlexFileBuf() {
  Close(kReadSide);
  Close(kWriteSide);
}

// Closes the handles without storing any WAV sizes; Close does that before it calls here.
void TFlexFileBuf::ResetSide(Side& s) {
  for (SampleFile& h : s.handles) h.Close();
  for (std::string& n : s.names) n.clear();
  s.kind = kKindClosed;
  s.open = false;
  s.channels = 0;
  s.files = 0;
  s.format = 0;
  s.rate = 0;
  std::fill(std::begin(s.dataOffsets), std::end(s.dataOffsets), 0);
  s.frameCount = 0;
  s.position = 0;
}

bool TFlexFileBuf::Open(int side, const std::vector<std::string>& names, int32_t rate, int32_t format,
                        int32_t files, int32_t channels) {
  // The return is true on failure, so an unknown side reports failure.
  if (!Valid(side)) return true;
  // Closing first finishes a WAV write side that is already open and clears stale names and
  // offsets.
  Close(side);
  Side& s = sides_[side];
  if (names.empty()) return true;
  // Only the first name decides the kind; the other names are opened as that kind whatever they
  // end in.
  s.kind = IsWaveFileName(names[0]) ? kKindWave : kKindTake;
  const bool ok = side == kReadSide ? OpenRead(s, names, files, channels)
                                    : OpenWrite(s, names, rate, format, files, channels);
  if (!ok) {
    // The reset also closes every file opened before the failing one.
    ResetSide(s);
    return true;
  }
  // The one block every read and write of an interleaved file goes through.
  const size_t transfer = static_cast<size_t>(kTransferFrames) * static_cast<size_t>(s.channels) *
                          static_cast<size_t>(FormatBytes(s.format));
  // The block is grown, never shrunk, and both sides share it. With samples of 4 bytes and 2
  // channels, a Transfer needs 8192 × 2 × 4 = 65536 bytes, below kScratchBytes, so the block holds
  // 131072 bytes.
  if (const size_t want = std::max(kScratchBytes, transfer); scratch_.size() < want) scratch_.resize(want);
  s.open = true;
  // Reads and writes start at frame 0 until Seek moves the side.
  s.position = 0;
  return false;
}

bool TFlexFileBuf::OpenRead(Side& s, const std::vector<std::string>& names, int32_t files, int32_t channels) {
  if (s.kind == kKindWave) {
    // One WAV file by default; its header then gives the channel count.
    if (files == 0) files = 1;
  } else {
    // A take holds one channel per file, so a files value of 0 means one file per channel, and the
    // channel count is the file count.
    if (files == 0) files = channels;
    channels = files;
  }
  // Checked before any file opens: files 3 with two names fails at once.
  if (files < 1 || files > kMaxSampleChannels || static_cast<size_t>(files) > names.size()) return false;
  s.files = files;
  for (int32_t f = 0; f < files; ++f) {
    s.names[f] = names[f];
    if (!s.handles[f].OpenRead(names[f])) return false;
    int32_t rate;
    int32_t format;
    int64_t frames;
    int64_t offset;
    int32_t fileChannels = 1;
    if (s.kind == kKindWave) {
      TWaveHeader h;
      if (!ReadWaveHeader(s.handles[f], h) || CheckWaveHeader(h) != WaveCheck::kOk) return false;
      rate = static_cast<int32_t>(h.SampleRate);
      format = WaveSampleFormat(h);
      frames = WaveDataFrames(h);
      offset = h.DataOffset;
      fileChannels = h.Channels;
      // File f fills channel f, so every file of a multi-file WAV side must be mono.
      if (files > 1 && fileChannels != 1) return false;
    } else {
      TakeHeader h;
      if (!ReadTakeHeader(s.handles[f], h)) return false;
      rate = h.Rate;
      format = h.Format;
      frames = h.Samples;
      // A take's samples always start right after its 8-byte header.
      offset = kTakeHeaderSize;
    }
    s.dataOffsets[f] = offset;
    // The first file sets the values the others must match; one file keeps its own channel count,
    // and several files give one channel each.
    if (f == 0) {
      s.rate = rate;
      s.format = format;
      s.frameCount = frames;
      s.channels = files == 1 ? fileChannels : files;
    } else if (rate != s.rate || format != s.format || frames != s.frameCount) {
      return false;
    }
  }
  if (s.kind == kKindTake && channels != s.channels) return false;
  return true;
}

bool TFlexFileBuf::OpenWrite(Side& s, const std::vector<std::string>& names, int32_t rate, int32_t format,
                             int32_t files, int32_t channels) {
  const Side& r = sides_[kReadSide];
  // These defaults are 0 when the read side is closed, so a format of 0 then fails the check
  // below.
  if (channels == 0) channels = r.channels;
  if (files == 0) files = r.files;
  if (format == 0) format = r.format;
  if (rate == 0) rate = r.rate;
  if (s.kind == kKindTake) {
    // A take side is always one file per channel, whatever files was passed.
    files = channels;
    // A take's format word below 16 reads as 16 bits: narrower samples are
    // written as 16-bit ones.
    if (format != 0 && format < kSampleFormat16) format = kSampleFormat16;
  }
  // A WAV side with no file count from either source is one interleaved file.
  if (files == 0) files = 1;
  if (channels < 1 || channels > kMaxSampleChannels || !IsSampleFormat(format)) return false;
  // Channel c goes to file c unless all channels share one file.
  if (files != 1 && files != channels) return false;
  if (static_cast<size_t>(files) > names.size()) return false;
  s.channels = channels;
  s.files = files;
  s.format = format;
  s.rate = rate;
  // The writer chooses the header, so every file of the side has the same offset: 44 or 58 bytes
  // for WAV, 8 for takes.
  std::fill(std::begin(s.dataOffsets), std::end(s.dataOffsets),
            s.kind == kKindWave ? WaveHeaderSize(format) : kTakeHeaderSize);
  for (int32_t f = 0; f < files; ++f) {
    s.names[f] = names[f];
    if (!s.handles[f].Create(names[f])) return false;
    // The header is written for 0 frames; Close stores the real sizes later. channels / files is
    // each file's channel count: all of them in one file, or 1 per file.
    const bool written = s.kind == kKindWave
                             ? WriteWaveHeader(s.handles[f], 0, rate, format, channels / files)
                             : WriteTakeHeader(s.handles[f], rate, format);
    if (!written) return false;
  }
  return true;
}

bool TFlexFileBuf::Close(int side) {
  if (!Valid(side)) return false;
  Side& s = sides_[side];
  bool ok = true;
  // Only an open WAV write side gets its sizes stored; a take's length follows from its file size.
  if (s.open && side == kWriteSide && s.kind == kKindWave) {
    const int32_t perFile = s.files == 1 ? s.channels : 1;
    // With ok on the right, FinishWaveWrite is still called for every later file after one fails.
    for (int32_t f = 0; f < s.files; ++f) ok = FinishWaveWrite(s.handles[f], s.format, perFile, s.frameCount) && ok;
  }
  // A handle that was never opened returns true from Close, so closing every slot leaves ok
  // unchanged.
  for (SampleFile& h : s.handles) ok = h.Close() && ok;
  ResetSide(s);
  return ok;
}

int32_t TFlexFileBuf::ReadFile(const SampleFile& file, int64_t offset, int32_t fileChannels, int32_t firstChannel,
                               int32_t frames, int32_t fileFormat) {
  const int64_t frameBytes = FormatBytes(fileFormat) * fileChannels;
  // This file's channels land in consecutive buffer blocks from firstChannel.
  uint8_t* const* blocks = Buffers() + firstChannel;
  // A mono file already in the buffer's format is read straight into its block in one call, with
  // no conversion.
  if (fileChannels == 1 && Format() == fileFormat) {
    const int64_t n = file.ReadAt(offset, blocks[0], static_cast<size_t>(frames * frameBytes));
    // A read error of -1 counts as 0 frames, and a trailing partial frame is dropped by the
    // division.
    return static_cast<int32_t>(std::max<int64_t>(n, 0) / frameBytes);
  }
  // Through the scratch block, a piece at a time: each piece is split into
  // the channels (and converted) while it is still in the cache.
  const int32_t step = static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(scratch_.size()) / frameBytes));
  int32_t done = 0;
  while (done < frames) {
    const int32_t n = std::min(step, frames - done);
    const int64_t got = file.ReadAt(offset + done * frameBytes, scratch_.data(), static_cast<size_t>(n * frameBytes));
    const int32_t whole = static_cast<int32_t>(std::max<int64_t>(got, 0) / frameBytes);
    // done is where this piece starts in the blocks.
    DeinterleaveSamples(scratch_.data(), fileFormat, blocks, Format(), fileChannels, whole, done);
    done += whole;
    // A short piece means the end of the file or an error; frames already split are kept.
    if (whole < n) break;
  }
  return done;
}

int32_t TFlexFileBuf::Read(int32_t count) {
  Side& s = sides_[kReadSide];
  if (!s.open) return 0;
  // A negative count reads as 0, and the buffer is still reallocated to no frames.
  count = std::max(count, 0);
  // Read straight into the format asked for (a buffer of no frames keeps the
  // file's format, as a conversion of nothing would leave it).
  const int32_t out = count > 0 && IsSampleFormat(AutoConvertFormat) ? AutoConvertFormat : s.format;
  // The buffer is reallocated on every call; when that fails nothing is read and the position
  // stays.
  if (!Allocate(nullptr, s.channels, count, out)) return 0;
  const int64_t bps = FormatBytes(s.format);
  // Frames left after the position, clamped, so a position that Seek set past the end reads 0
  // frames.
  const int32_t want = static_cast<int32_t>(std::clamp<int64_t>(s.frameCount - s.position, 0, count));
  int32_t got = 0;
  if (want > 0) {
    // Each file holds one channel, so its byte offset is position × bytes per sample. The side
    // takes the fewest frames any file gave, keeping the channels aligned.
    if (s.files > 1 || s.channels == 1) {
      got = want;
      for (int32_t c = 0; c < s.files; ++c) {
        got = std::min(got, ReadFile(s.handles[c], s.dataOffsets[c] + s.position * bps, 1, c, want, s.format));
      }
    } else {
      // In an interleaved file one frame is bytes per sample × channels.
      got = ReadFile(s.handles[0], s.dataOffsets[0] + s.position * bps * s.channels, s.channels, 0, want, s.format);
    }
  }
  // The frames not read are silence rather than whatever the memory held.
  if (got < count) {
    // 8-bit silence is the middle value 128; every other format is silent at 0.
    const int fill = out == kSampleFormat8 ? 128 : 0;
    const int64_t outBytes = FormatBytes(out);
    for (int32_t c = 0; c < s.channels; ++c) {
      std::memset(Channel(c) + got * outBytes, fill, static_cast<size_t>((count - got) * outBytes));
    }
  }
  // The position moves by the frames actually read, not by count.
  s.position += got;
  return got;
}

int32_t TFlexFileBuf::Write(int32_t start, int32_t count) {
  Side& s = sides_[kWriteSide];
  // Frames past the buffer's end are refused, and so is a buffer with fewer channels than the
  // side; buffer channels beyond the side's are not written.
  if (!s.open || start < 0 || count <= 0 || static_cast<int64_t>(start) + count > Frames() ||
      Channels() < s.channels) {
    return 0;
  }
  // SetFormat converts the whole buffer in place; when the buffer cannot reach the side's format,
  // nothing is written.
  SetFormat(s.format);
  if (Format() != s.format) return 0;
  const int64_t bps = FormatBytes(s.format);
  int32_t written = 0;
  if (s.files > 1 || s.channels == 1) {
    written = count;
    for (int32_t c = 0; c < s.files; ++c) {
      const int64_t n = s.handles[c].WriteAt(s.dataOffsets[c] + s.position * bps, Channel(c) + start * bps,
                                             static_cast<size_t>(count * bps));
      // The side counts the fewest whole samples any file took; a partial sample is not counted.
      written = std::min<int32_t>(written, static_cast<int32_t>(n / bps));
    }
  } else {
    // Interleaved through the scratch block, a piece at a time.
    const int64_t frameBytes = bps * s.channels;
    const int32_t step =
        static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(scratch_.size()) / frameBytes));
    while (written < count) {
      const int32_t n = std::min(step, count - written);
      // Interleaves n frames, starting at buffer frame start + written, into the scratch block.
      InterleaveSamples(Buffers(), start + written, scratch_.data(), s.format, s.channels, n);
      const int64_t put = s.handles[0].WriteAt(s.dataOffsets[0] + (s.position + written) * frameBytes,
                                               scratch_.data(), static_cast<size_t>(n * frameBytes));
      const int32_t whole = static_cast<int32_t>(put / frameBytes);
      written += whole;
      // A short write stops the loop, and only the whole frames written count.
      if (whole < n) break;
    }
  }
  s.position += written;
  // frameCount is the furthest frame ever written, so seeking back and rewriting does not shrink
  // it; Close stores it in WAV headers.
  s.frameCount = std::max(s.frameCount, s.position);
  return written;
}

int64_t TFlexFileBuf::Seek(int side, int64_t frame) {
  if (!IsOpen(side)) return 0;
  Side& s = sides_[side];
  // Negative frames clamp to 0, and there is no upper limit: a read past the end gets 0 frames,
  // and a write past the end leaves zeros between.
  s.position = std::max<int64_t>(frame, 0);
  return s.position;
}

int32_t TFlexFileBuf::Transfer(int64_t& remaining) {
  // For remaining 20000, successive calls move 8192, 8192, then 3616 frames.
  const int32_t want = static_cast<int32_t>(std::clamp<int64_t>(remaining, 0, kTransferFrames));
  const int32_t read = want > 0 ? Read(want) : 0;
  // Read fills the buffer from frame 0, so writing starts there.
  const int32_t written = read > 0 ? Write(0, read) : 0;
  // A step that writes nothing sets remaining to 0, so a loop on remaining > 0 ends instead of
  // spinning.
  if (written == 0) {
    remaining = 0;
  } else {
    remaining -= written;
  }
  return written;
}

}  // namespace tw
