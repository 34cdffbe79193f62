#pragma once
// A take being recorded: a byte ring in front of one file. One producer (an
// audio thread: the wave-in callback, the mix pass for bus and master
// outputs, the ASIO thread) puts sample bytes in; one consumer (the file
// service, or the user-interface thread once the producer is held off)
// flushes them to the file. There is no lock: the producer advances only
// the write count and the consumer only the read count.
//
// The producer never overwrites bytes that were not flushed yet: a block that
// does not fit is dropped whole (a sample is never split) and counted, so the
// recorder can report it when the takes close. Silence stands in for it in
// the file (a hole, which reads as zero bytes), so that everything recorded
// after it keeps its time; what is dropped after the last bytes taken leaves
// nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/samplefiles/sample_file_io.h"

namespace tw {

class TAudioRecFile {
 public:
  TAudioRecFile() = default;
  ~TAudioRecFile();  // Destroy
  TAudioRecFile(const TAudioRecFile&) = delete;
  TAudioRecFile& operator=(const TAudioRecFile&) = delete;

  // Creates the take file and allocates a ring of ringSize bytes; counts 0.
  // The file must be new: a file (or link) of that name is never replaced.
  // False, and nothing made, when it cannot be created or ringSize < 1.
  bool Create(const std::string& fileName, int32_t ringSize);

  // ---- producer (one thread at a time)
  // Copies count bytes into the ring when they all fit; else nothing is
  // copied and the bytes count as dropped (silence in the file). The bytes
  // taken (count or 0). Never allocates, locks or touches the file.
  int32_t Put(const void* data, int32_t count);

  // Bytes in the ring not flushed yet.
  int32_t Pending() const;

  // ---- consumer (one thread at a time)
  // Writes every pending byte to the file, with the silence of the blocks
  // dropped between them, and frees their room in the ring. False when the
  // file took less (the rest is lost and counted).
  bool Flush();
  // Flushes, syncs the file to the disk, closes it and frees the ring. False
  // when a write, the sync or the close failed (now or before).
  bool Destroy();

  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& FileName() const { return name_; }
  int32_t RingSize() const { return size_; }
  // Bytes that reached the file (the header and the silence of dropped
  // blocks included).
  int64_t FileBytes() const { return fileBytes_; }
  // Bytes the producer offered that found no room.
  int64_t DroppedBytes() const { return dropped_.load(std::memory_order_relaxed); }
  // Bytes taken into the ring that the file refused.
  int64_t LostBytes() const { return lost_; }
  bool WriteFailed() const { return writeFailed_; }

 private:
  // Dropped bytes and the count of bytes taken before them: where their
  // silence goes in the stream of taken bytes.
  struct Gap {
    int64_t At = 0;
    int64_t Bytes = 0;
  };
  static constexpr int kGapSlots = 64;

  // Consumer: writes the ring's bytes of stream positions [from, to).
  void WriteRange(int64_t from, int64_t to);
  // Consumer: leaves bytes of silence at the end of the file.
  void Skip(int64_t bytes);

  SampleFile file_;
  std::string name_;
  std::unique_ptr<uint8_t[]> ring_;
  int32_t size_ = 0;
  // Totals since Create; their difference is what the ring holds.
  std::atomic<int64_t> written_{0};  // producer
  std::atomic<int64_t> read_{0};     // consumer
  std::atomic<int64_t> dropped_{0};  // producer
  // The gaps, a single-producer single-consumer queue: the producer places
  // what it dropped before the next bytes it takes; while the queue is full
  // the silence goes in before the first bytes taken after the next flush.
  std::array<Gap, kGapSlots> gaps_{};
  std::atomic<int64_t> gapsPut_{0};    // producer
  std::atomic<int64_t> gapsTaken_{0};  // consumer
  std::atomic<int64_t> unplaced_{0};   // producer: dropped, not in a gap yet
  int64_t fileBytes_ = 0;            // consumer
  int64_t lost_ = 0;                 // consumer
  bool writeFailed_ = false;         // consumer
};

}  // namespace tw
