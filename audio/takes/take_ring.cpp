#include "audio/takes/take_ring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/safe_file.h"

namespace tw {

TAudioRecFile::~TAudioRecFile() { Destroy(); }

bool TAudioRecFile::Create(const std::string& fileName, int32_t ringSize) {
  Destroy();
  if (ringSize < 1) return false;
  // A new file only: O_EXCL never follows a link or truncates what is there.
  int fd;
  do {
    if (const int error = SafeFileFault::At(SafeFileStep::kCreate)) {
      fd = -1;  // a test's refusing file system
      errno = error;
    } else {
      fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  file_.Adopt(fd);
  ring_ = std::make_unique<uint8_t[]>(static_cast<size_t>(ringSize));
  size_ = ringSize;
  name_ = fileName;
  written_.store(0);
  read_.store(0);
  dropped_.store(0);
  gapsPut_.store(0);
  gapsTaken_.store(0);
  unplaced_.store(0);
  fileBytes_ = 0;
  lost_ = 0;
  writeFailed_ = false;
  return true;
}

int32_t TAudioRecFile::Put(const void* data, int32_t count) {
  if (count <= 0 || size_ <= 0) return 0;
  const int64_t w = written_.load(std::memory_order_relaxed);
  const int64_t r = read_.load(std::memory_order_acquire);  // the room the consumer freed
  if (count > size_ - (w - r)) {
    dropped_.fetch_add(count, std::memory_order_relaxed);
    unplaced_.store(unplaced_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    return 0;
  }
  // The silence of what was dropped goes before these bytes (published
  // before them, so the flush that writes them knows it).
  if (const int64_t gap = unplaced_.load(std::memory_order_relaxed); gap > 0) {
    const int64_t put = gapsPut_.load(std::memory_order_relaxed);
    if (put - gapsTaken_.load(std::memory_order_acquire) < kGapSlots) {
      gaps_[static_cast<size_t>(put % kGapSlots)] = Gap{w, gap};
      gapsPut_.store(put + 1, std::memory_order_release);
      unplaced_.store(0, std::memory_order_relaxed);
    }
  }
  const int32_t at = static_cast<int32_t>(w % size_);
  const int32_t first = std::min(count, size_ - at);
  const auto* src = static_cast<const uint8_t*>(data);
  std::memcpy(ring_.get() + at, src, static_cast<size_t>(first));
  if (first < count) std::memcpy(ring_.get(), src + first, static_cast<size_t>(count - first));
  written_.store(w + count, std::memory_order_release);  // the bytes before the count
  return count;
}

int32_t TAudioRecFile::Pending() const {
  return static_cast<int32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

void TAudioRecFile::WriteRange(int64_t from, int64_t to) {
  auto write = [this](const uint8_t* p, int64_t n) {
    if (writeFailed_) {
      lost_ += n;
      return;
    }
    const int64_t took = std::max<int64_t>(file_.WriteAt(fileBytes_, p, static_cast<size_t>(n)), 0);
    fileBytes_ += took;
    if (took < n) {
      // Nothing after a gap may follow: the rest of the take is lost.
      writeFailed_ = true;
      lost_ += n - took;
    }
  };
  const int64_t n = to - from;
  if (n <= 0) return;
  const int32_t at = static_cast<int32_t>(from % size_);
  const int64_t first = std::min<int64_t>(n, size_ - at);
  write(ring_.get() + at, first);
  if (first < n) write(ring_.get(), n - first);
}

void TAudioRecFile::Skip(int64_t bytes) {
  // The next write lands past the hole; the close gives a hole at the end
  // its length.
  if (!writeFailed_) fileBytes_ += bytes;
}

bool TAudioRecFile::Flush() {
  if (size_ <= 0) return !writeFailed_;
  int64_t pos = read_.load(std::memory_order_relaxed);
  const int64_t w = written_.load(std::memory_order_acquire);
  const int64_t put = gapsPut_.load(std::memory_order_acquire);
  int64_t taken = gapsTaken_.load(std::memory_order_relaxed);
  for (; taken < put; ++taken) {
    const Gap& gap = gaps_[static_cast<size_t>(taken % kGapSlots)];
    if (gap.At > w) break;  // before bytes this flush does not see yet
    WriteRange(pos, gap.At);
    pos = gap.At;
    Skip(gap.Bytes);
  }
  gapsTaken_.store(taken, std::memory_order_release);
  WriteRange(pos, w);
  read_.store(w, std::memory_order_release);  // the room goes back to the producer
  return !writeFailed_;
}

bool TAudioRecFile::Destroy() {
  bool ok = true;
  if (file_.IsOpen()) {
    ok = Flush();
    // Silence after the last bytes taken keeps nothing in time: a hole at the
    // end stays out of the file, and what the file does not hold (a write
    // that failed past a hole) is not counted as on it.
    const int64_t size = file_.Size();
    if (size >= 0 && size < fileBytes_) fileBytes_ = size;
    // The take reaches the disk before it is handed over as done: a project
    // saved after the recording must not name a take that a power cut then
    // loses, and a disk that fails late (full, gone) says so here.
    if (!writeFailed_) {
      int error = SafeFileFault::At(SafeFileStep::kSync);
      if (error == 0 && ::fdatasync(file_.Fd()) != 0) error = errno;
      if (error != 0) {
        writeFailed_ = true;
        ok = false;
      }
    }
    ok = file_.Close() && ok;
  }
  ring_.reset();
  size_ = 0;
  return ok && !writeFailed_;
}

}  // namespace tw
