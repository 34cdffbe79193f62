/*
 * Imports a WAV file by splitting its interleaved integer PCM frames into one take file per
 * channel and adding one audio entry per take, and exports take files back out as WAV or take
 * files. Import checks the header against the project rate and the entry list, creates every take
 * first, copies the data in blocks while playback is suspended, and only then adds the entries
 * under the streaming busy guard and publishes them. Export reads the sources through a flex
 * buffer and writes each destination to a safe writer's temporary file, committing them only after
 * every file is finished. ExportFileNames fixes how many files there are, and that decides whether
 * export interleaves.
 */
#include "audio/regions/wav_import_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>

#include "audio/audio_project.h"
#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/flex_file_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "audio/samplefiles/wav_file.h"
#include "core/playback/engine_state.h"
#include "platform/os/cp932.h"
#include "platform/os/program_folder.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace {

// Frames one step of the import copies at most.
constexpr int64_t kImportBlockFrames = 4096;
// Tries of take names before an import gives up.
constexpr int kMaxTakeNameTries = 1000000;

// Only consulted when the file's rate differs from the project's and the entry list is empty,
// because the import then switches the project to this rate.
bool ImportRateAllowed(uint32_t rate) { return rate == 32000 || rate == 44100 || rate == 48000 || rate == 96000; }

// Creates a new take file (never one that is there) under the first free
// name "WAVE<n>.WAF" of the folder, n counting on from next.
bool CreateImportTake(const std::string& folder, int& next, SampleFile& file, std::string& name) {
  // Each skipped name still advances next, so the caller's later channels go on searching past
  // names already taken.
  for (int tries = 0; tries < kMaxTakeNameTries; ++tries) {
    name = "WAVE" + std::to_string(next++) + ".WAF";
    const std::string path = folder + name;
    if (FileExists(path)) continue;
    int fd;
    do {
      // O_EXCL makes the open fail if the name appears between the existence check and the open;
      // such a failure returns false instead of trying the next name. Only EINTR is retried.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    file.Adopt(fd);
    return true;
  }
  return false;
}

}  // namespace

int32_t ImportWaveFile(AudioProject& p, const std::string& path) {
  const std::string folder = p.GetAudioFolder();
  if (folder.empty()) return kImportNoFolder;
  SampleFile in;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || !in.OpenRead(path)) return kImportCannotOpen;
  TWaveHeader h;
  const bool haveData = ReadWaveHeader(in, h);
  // Integer PCM only (an extensible header counts by its sub-format).
  const int32_t format = WaveSampleFormat(h);
  // An empty FmtId means no fmt chunk was read.
  if (h.FmtId[0] == '\0' || h.SubFormatTag != kWaveTagPcm || IsFloatFormat(format)) return kImportNotPcm;
  if (format != kSampleFormat8 && format != kSampleFormat16 && format != kSampleFormat24) return kImportBadWidth;
  if (CheckWaveHeader(h) != WaveCheck::kOk) return kImportNotPcm;  // no channels, or a block that does not fit
  const int32_t projectRate = p.GetSampleRate();
  AudioEntryList& entries = p.Live().Entries;
  if (h.SampleRate != static_cast<uint32_t>(projectRate)) {
    // A rate change is allowed only on an empty entry list, since existing entries would otherwise
    // play at the wrong rate.
    if (entries.Count() > 0) return kImportRateDiffers;
    if (!ImportRateAllowed(h.SampleRate)) return kImportBadRate;
  }
  if (!haveData) return kImportNoData;
  const int channels = h.Channels;
  if (entries.Count() + channels > kMaxAudioEntries) return kImportCannotCreate;

  // 8-bit samples become 16-bit takes; 16 and 24 stay.
  const int32_t width = format == kSampleFormat24 ? 24 : 16;
  // format / 8 serves as the bytes per input sample, so 24-bit input gives 3 bytes and 8-bit gives
  // 1.
  const int inBytes = format / 8;
  const int outBytes = width / 8;
  std::vector<SampleFile> takes(static_cast<size_t>(channels));
  std::vector<std::string> names(static_cast<size_t>(channels));
  // Shared across channels, so a stereo file imported into an empty folder gets WAVE0.WAF and
  // WAVE1.WAF.
  int next = 0;
  for (int c = 0; c < channels; ++c) {
    SampleFile& take = takes[static_cast<size_t>(c)];
    // The takes made before a failure stay, without entries.
    if (!CreateImportTake(folder, next, take, names[static_cast<size_t>(c)])) return kImportCannotCreate;
    // The 8-byte take header holds the rate little-endian in bytes 0 to 3 (44100 is 44 AC 00 00),
    // then 24 in byte 4 for 24-bit takes and 0 otherwise; the other bytes stay zero.
    uint8_t header[8] = {};
    const auto rate = static_cast<uint32_t>(h.SampleRate);
    for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(rate >> (8 * i));
    header[4] = static_cast<uint8_t>(width == 24 ? 24 : 0);
    if (!take.WriteExactAt(0, header, sizeof header)) return kImportCannotCreate;
  }

  SequencerEngine& audio = p.AudioEngine();
  audio.SuspendPlaying(true);
  const int64_t frameBytes = h.BlockAlign;
  // A trailing partial frame is dropped: 10 data bytes of 16-bit stereo (block 4) give 2 frames.
  const int64_t frames = h.DataBytes / frameBytes;
  std::vector<uint8_t> block(static_cast<size_t>(kImportBlockFrames * frameBytes));
  std::vector<uint8_t> split(static_cast<size_t>(kImportBlockFrames * outBytes));
  std::vector<int64_t> written(static_cast<size_t>(channels), 0);
  bool failed = false;
  for (int64_t done = 0; done < frames && !failed;) {
    const int64_t want = std::min(kImportBlockFrames, frames - done);
    // A negative read result is clamped to 0, and a partial frame at the end is rounded down.
    const int64_t got = std::max<int64_t>(in.ReadAt(h.DataOffset + done * frameBytes, block.data(),
                                                    static_cast<size_t>(want * frameBytes)), 0) / frameBytes;
    if (got == 0) break;  // the file ends early
    for (int c = 0; c < channels && !failed; ++c) {
      // src starts at channel c's sample in the first frame and steps one whole frame at a time.
      const uint8_t* src = block.data() + c * inBytes;
      uint8_t* dst = split.data();
      for (int64_t i = 0; i < got; ++i, src += frameBytes, dst += outBytes) {
        if (inBytes == 1) {
          // Unsigned 8-bit samples, centred on 128, become signed 16-bit little-endian: 0 gives
          // -32768 and 255 gives 32512.
          const int32_t v = (static_cast<int32_t>(*src) - 128) * 256;
          dst[0] = static_cast<uint8_t>(v);
          dst[1] = static_cast<uint8_t>(v >> 8);
        } else {
          // For 16 and 24 bits inBytes equals outBytes, so the samples are copied unchanged.
          std::copy_n(src, outBytes, dst);
        }
      }
      const size_t bytes = static_cast<size_t>(got * outBytes);
      int64_t& at = written[static_cast<size_t>(c)];
      // A failed write ends the copy after this block; the count still advances, but it is no
      // longer used.
      if (!takes[static_cast<size_t>(c)].WriteExactAt(kTakeHeaderSize + at, split.data(), bytes)) failed = true;
      at += static_cast<int64_t>(bytes);
    }
    done += got;
  }
  // Every take is closed, even after a failure, and a failed close also counts as a failure.
  for (SampleFile& take : takes) failed = !take.Close() || failed;
  if (failed) {
    // A take the disk did not take whole: nothing is entered.
    audio.ResumePlaying();
    return kImportCannotCreate;
  }

  // The entries: named after the file and the channel; their data bytes are
  // the bytes the takes got.
  if (h.SampleRate != static_cast<uint32_t>(projectRate)) p.Engine().ASampleRate.store(static_cast<int32_t>(h.SampleRate));
  const std::string base = Utf8ToCp932(ExtractFileName(path));
  {
    // While the entries change, the streaming pass is held off.
    EditGuard hold(p.Engine().Busy(kBusyStreaming), "Timeout at ImportWaveFile()");
    // The old selection is cleared, so only the new entries end up selected.
    for (int i = 0; i < entries.Count(); ++i) entries.Get(i).Selected = 0;
    for (int c = 0; c < channels; ++c) {
      TAudioEntry e;
      const std::string suffix = " Ch:" + std::to_string(c + 1);
      // The base name is cut so that the name with its suffix fits in 255 bytes.
      e.Name = CutCp932(base, 255 - suffix.size()) + suffix;
      e.FileName = names[static_cast<size_t>(c)];
      e.Bits = width;
      // Takes larger than int32 can hold get the largest int32 value as their data bytes.
      e.DataBytes = static_cast<int32_t>(std::min<int64_t>(written[static_cast<size_t>(c)], std::numeric_limits<int32_t>::max()));
      e.Selected = 1;
      entries.Add(e);
    }
  }
  p.PublishAudioEventChanges();
  audio.ResumePlaying();
  return kImportDone;
}

std::vector<std::string> ExportFileNames(const std::string& dest, int channels) {
  // One or two channels share a single file under dest itself.
  if (channels <= 2) return {dest};
  // Dest's name without its extension, the suffix, the extension.
  const size_t slash = dest.find_last_of('/');
  const size_t dot = dest.find_last_of('.');
  // A dot counts as the extension only when it comes after the last slash, so "a.b/out" has none.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? dest.substr(0, dot) : dest;
  const std::string ext = hasExt ? dest.substr(dot) : "";
  static const char* const kFour[] = {"_l", "_r", "_c", "_s"};
  static const char* const kSeven[] = {"_l", "_r", "_c", "_sw", "_sl", "_sr", "_sc"};
  std::vector<std::string> out;
  for (int c = 0; c < channels; ++c) {
    std::string suffix;
    if (channels == 4) {
      suffix = kFour[c];
    } else if (channels == 6 || channels == 7) {
      // Six channels take the first six of the seven suffixes.
      suffix = kSeven[c];
    } else {
      suffix = std::to_string(c + 1);
      // Above 9 channels the numbers are padded to two digits: 12 channels give _01 to _12, while
      // 3 give _1 to _3.
      if (channels > 9 && c + 1 < 10) suffix = "0" + suffix;
      suffix = "_" + suffix;
    }
    out.push_back(stem + suffix + ext);
  }
  return out;
}

int32_t ExportWaveFiles(AudioProject& p, const std::string& dest, const std::vector<std::string>& sources,
                        int32_t to, int32_t from, int32_t channels) {
  constexpr int32_t kFailed = 0, kWritten = -1;
  // sources may hold more names than channels; only the first channels names are used.
  if (channels < 1 || channels > kMaxSampleChannels || sources.size() < static_cast<size_t>(channels)) return kFailed;
  p.AudioEngine().SuspendPlaying(false);

  TFlexFileBuf buf;
  const std::vector<std::string> in(sources.begin(), sources.begin() + channels);
  // A nonzero result from Open counts as a failure.
  if (buf.Open(TFlexFileBuf::kReadSide, in, 0, 0, 0, channels)) return kFailed;
  const int32_t rate = buf.SampleRate(TFlexFileBuf::kReadSide);
  const int32_t format = buf.FileFormat(TFlexFileBuf::kReadSide);
  const int64_t total = buf.FrameCount(TFlexFileBuf::kReadSide);
  const int64_t first = std::clamp<int64_t>(from, 0, total);
  // The range is clamped to the sources. A to of -1 means the end, and a to before from gives an
  // empty range.
  const int64_t last = to == -1 ? total : std::clamp<int64_t>(to, first, total);

  // Each destination is written to a temporary file beside it and replaces
  // it only when every destination is whole.
  const std::vector<std::string> names = ExportFileNames(dest, channels);
  const int files = static_cast<int>(names.size());
  // perFile is 1 or 2 for a single file, and 1 when each channel gets its own file.
  const int perFile = channels / files;
  std::vector<SafeFileWriter> savers(static_cast<size_t>(files));
  std::vector<SampleFile> outs(static_cast<size_t>(files));
  std::vector<int64_t> dataAt(static_cast<size_t>(files));
  std::vector<bool> wave(static_cast<size_t>(files));
  for (int f = 0; f < files; ++f) {
    const size_t i = static_cast<size_t>(f);
    // Every failure return here and below happens before any Commit.
    if (!savers[i].Open(names[i]) || !outs[i].Create(savers[i].TempPath())) return kFailed;
    wave[i] = IsWaveFileName(names[i]);
    const bool header = wave[i] ? WriteWaveHeader(outs[i], 0, rate, format, perFile)
                                : WriteTakeHeader(outs[i], rate, format);
    if (!header) return kFailed;
    dataAt[i] = wave[i] ? WaveHeaderSize(format) : kTakeHeaderSize;
  }

  const int64_t bps = FormatBytes(format);
  std::vector<uint8_t> interleaved;
  buf.Seek(TFlexFileBuf::kReadSide, first);
  int64_t remaining = last - first;
  while (remaining > 0) {
    const int32_t n = buf.Read(static_cast<int32_t>(std::min<int64_t>(remaining, TFlexFileBuf::kTransferFrames)));
    if (n <= 0) return kFailed;  // a source shorter than it said
    // Two channels into one file are interleaved. Otherwise files equals channels, and channel c
    // goes to file c.
    if (files == 1 && channels > 1) {
      interleaved.resize(static_cast<size_t>(n * bps * channels));
      InterleaveBytes(buf.Buffers(), interleaved.data(), static_cast<int32_t>(bps), channels, n);
      if (!outs[0].WriteExactAt(dataAt[0], interleaved.data(), interleaved.size())) return kFailed;
      dataAt[0] += static_cast<int64_t>(interleaved.size());
    } else {
      for (int c = 0; c < channels; ++c) {
        const size_t i = static_cast<size_t>(c);
        const size_t bytes = static_cast<size_t>(n * bps);
        if (!outs[i].WriteExactAt(dataAt[i], buf.Channel(c), bytes)) return kFailed;
        dataAt[i] += static_cast<int64_t>(bytes);
      }
    }
    remaining -= n;
  }
  const int64_t frames = last - first;
  for (int f = 0; f < files; ++f) {
    const size_t i = static_cast<size_t>(f);
    // The WAV sizes are completed from the frame count once all data is written.
    if (wave[i] && !FinishWaveWrite(outs[i], format, perFile, frames)) return kFailed;
    if (!outs[i].Close()) return kFailed;
  }
  bool ok = true;
  // Commit is called on every saver, even after one has failed.
  for (SafeFileWriter& s : savers) ok = s.Commit() && ok;
  return ok ? kWritten : kFailed;
}

}  // namespace tw
