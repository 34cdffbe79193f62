/*
 * Resolves take paths against the installed project's audio folder, decides whether a take's peak
 * file still matches the take, and rebuilds it when it does not. BuildOverview reads the take in
 * blocks of 8192 samples, turns them into 16-bit samples and feeds them to a PeakBuilder, which
 * keeps running maxima and minima across block borders. Only after the whole take has been read
 * does it write the header and the groups, through a file writer that makes the file visible on
 * commit. UpdateOverviews runs this check-and-build step over every project entry and raises
 * gUpdating while it does. ParseOverview and ReadOverview read the format back.
 */
#include "audio/peak_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/samplefiles/flex_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "core/texts/wait_message.h"
#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace {

PeakCacheProject* gProject = nullptr;
std::atomic<bool> gUpdating{false};

constexpr int32_t kBlockSamples = 8192;

// Any slash or backslash counts as a folder part, so "sub\a.wav" is kept rather than prefixed; its
// backslash is turned into "/" afterwards.
bool HasFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

// Works out the groups of 256 samples of a take while its blocks arrive.
class PeakBuilder {
 public:
  // inGroup_ survives between calls, so groups span block borders: a block of 8192 closes exactly
  // 32 groups, while a final block of 300 closes one group and leaves 44 samples for Finish.
  void Add(const int16_t* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const int16_t s = samples[i];
      max_ = s > max_ ? s : max_;
      min_ = s < min_ ? s : min_;
      if (++inGroup_ == kOverviewGroup) EndGroup();
    }
  }
  // Appends the last, shorter group.
  void Finish() {
    if (inGroup_ > 0) EndGroup();
  }
  uint16_t Peak() const { return peak_; }
  const ByteWriter& Groups() const { return groups_; }

 private:
  // The peak is compared in int so that abs(-32768) = 32768 still fits the uint16. The reset to
  // the opposite extremes lets the next sample set both the maximum and the minimum.
  void EndGroup() {
    groups_.I16(max_);
    groups_.I16(min_);
    peak_ = static_cast<uint16_t>(std::max({static_cast<int>(peak_), std::abs(static_cast<int>(max_)),
                                            std::abs(static_cast<int>(min_))}));
    max_ = -32768;
    min_ = 32767;
    inGroup_ = 0;
  }

  int16_t max_ = -32768;
  int16_t min_ = 32767;
  int inGroup_ = 0;
  uint16_t peak_ = 0;
  ByteWriter groups_;
};

}  // namespace

void SetPeakCacheProject(PeakCacheProject* project) { gProject = project; }

std::string TakePathIn(const std::string& audioFolder, std::string_view fileName) {
  std::string path(fileName);
  if (!HasFolder(path)) path = audioFolder + path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A dot counts only after the last "/": "a/take.wav" gives "a/take.wvd", and "a.b/take" gives
// "a.b/take.wvd".
std::string OverviewPathFor(const std::string& takePath) {
  const size_t slash = takePath.find_last_of('/');
  const size_t dot = takePath.find_last_of('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? takePath.substr(0, dot) : takePath) + ".wvd";
}

// The caller's string is rewritten in place. TakeExists and OverviewExists take their path by
// value, so their callers keep the original.
std::string TakePathOf(std::string& path) {
  path = TakePathIn(gProject != nullptr ? gProject->AudioFolder() : std::string(), path);
  return path;
}

std::string OverviewPathOf(std::string& path) { return OverviewPathFor(TakePathOf(path)); }

bool TakeExists(std::string path) { return FileExists(TakePathOf(path)); }

bool OverviewExists(std::string path) { return FileExists(OverviewPathOf(path)); }

// Only the 8-byte header is read, and the peak field is skipped. A missing or short file, or an
// unreadable take time, counts as outdated, so the file is rebuilt.
bool OverviewOutdated(const std::string& takePath, const std::string& wvdPath) {
  SampleFile wvd;
  uint8_t header[8];
  if (!wvd.OpenRead(wvdPath) || !wvd.ReadExactAt(0, header, sizeof header)) return true;
  ByteReader r(header, sizeof header);
  const uint16_t version = r.ReadU16();
  r.ReadU16();
  const uint32_t stored = r.ReadU32();
  if (version != kOverviewVersion) return true;
  uint32_t current = 0;
  return !FileModifiedTime(takePath, current) || current != stored;
}

bool BuildOverview(const std::string& takePath, const std::string& wvdPath) {
  SampleFile take;
  if (!take.OpenRead(takePath)) return false;
  ShowWaitMessage(takePath, true);
  uint32_t takeTime = 0;
  take.ModifiedTime(takeTime);
  const int64_t fileSize = take.Size();

  TakeHeader header;
  // Without a readable take header the sample count is 0, so the loop never runs and the file
  // holds only the header.
  const bool haveHeader = ReadTakeHeader(take, header);
  const int32_t format = haveHeader ? header.Format : kSampleFormat16;
  const int64_t samples = haveHeader ? header.Samples : 0;
  const int32_t bps = FormatBytes(format);

  // The peak file is complete only on commit: until then it is a temporary
  // file beside the target, and an abandoned build deletes it.
  SafeFileWriter out;
  if (!out.Open(wvdPath)) return false;

  PeakBuilder builder;
  std::vector<uint8_t> raw(static_cast<size_t>(kBlockSamples) * bps);
  std::vector<int16_t> block(kBlockSamples);
  int64_t done = 0;
  while (done < samples) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kBlockSamples, samples - done));
    // A short read is rounded down to whole samples. A read with no whole sample ends the loop, so
    // a truncated take yields the groups of what is present.
    const int64_t got = take.ReadAt(kTakeHeaderSize + done * bps, raw.data(), static_cast<size_t>(want) * bps);
    if (got < 0) return false;
    const int32_t n = static_cast<int32_t>(got / bps);
    if (n == 0) break;
    if (format == kSampleFormat16) {
      std::memcpy(block.data(), raw.data(), static_cast<size_t>(n) * 2);
    } else {
      ConvertSamples(format, raw.data(), kSampleFormat16, block.data(), n);
    }
    builder.Add(block.data(), n);
    done += n;
    if (fileSize > 0) SetWaitProgress(static_cast<int>((kTakeHeaderSize + done * bps) * 100 / fileSize));
  }
  builder.Finish();

  // The header follows the groups in time but not in the file, because the overall peak is known
  // only once every group is closed.
  ByteWriter head;
  head.U16(kOverviewVersion);
  head.U16(builder.Peak());
  head.U32(takeTime);
  out.Write(head.Data());
  out.Write(builder.Groups().Data());
  return out.Commit();
}

bool UpdateOverviews() {
  gUpdating = true;
  bool built = false;
  const int count = gProject != nullptr ? gProject->AudioEntryCount() : 0;
  for (int i = 0; i < count; ++i) {
    std::string take = gProject->AudioEntryFileName(i);
    const std::string wvd = OverviewPathOf(take);
    // The && means only outdated files are built. A failed build is skipped, and the loop goes on
    // with the next entry.
    if (OverviewOutdated(take, wvd) && BuildOverview(take, wvd)) built = true;
  }
  CloseWaitMessage();
  gUpdating = false;
  return built;
}

bool OverviewsUpdating() { return gUpdating; }

// The overview is reset first, so a failed parse leaves no stale groups. The group count is
// remaining/4: with 8 + 10 bytes there are 2 groups (4 values), and 2 bytes are ignored.
bool ParseOverview(const uint8_t* data, size_t size, Overview& overview) {
  ByteReader r(data, size);
  overview = Overview{};
  if (!r.U16(overview.Version) || !r.U16(overview.Peak) || !r.U32(overview.TakeTime)) return false;
  if (overview.Version != kOverviewVersion) return false;
  const size_t groups = r.Remaining() / 4;
  overview.MaxMin.resize(groups * 2);
  for (int16_t& v : overview.MaxMin) r.I16(v);
  return r.Ok();
}

bool ReadOverview(const std::string& wvdPath, Overview& overview) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(wvdPath, bytes)) return false;
  return ParseOverview(bytes.data(), bytes.size(), overview);
}

}  // namespace tw
