#pragma once
// A ring between one writer that must never wait (a device callback, an audio
// thread) and one reader that hands on what it finds. Records of any length up
// to the ring's size are stored as their length and their bytes; a record is
// written whole or, when the free space is short, not at all. The writer never
// waits, locks or allocates; the buffer is allocated once, by the constructor.
//
// Threads: Push on the one writing thread, Pop on the one reading thread; the
// indexes are 64-bit and never wrap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tw {

class SpscRing {
 public:
  // bytes: the ring's size, rounded up to a power of two.
  explicit SpscRing(size_t bytes);
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  // Writer. One record made of head and then body; false, with nothing
  // written, when it does not fit into the free space.
  bool Push(std::span<const uint8_t> head, std::span<const uint8_t> body = {}) noexcept;
  // The bytes a writer can still put in, records' lengths included.
  size_t FreeBytes() const noexcept;

  // Reader. The next record into out (resized to it); false when none.
  bool Pop(std::vector<uint8_t>& out);
  bool Empty() const noexcept;

  // Forgets what is in the ring; only while nothing writes.
  void Clear() noexcept;
  size_t Capacity() const noexcept { return size_; }

 private:
  static constexpr size_t kLength = sizeof(uint32_t);

  void Copy(uint64_t pos, const void* src, size_t n) noexcept;
  void Take(uint64_t pos, void* dst, size_t n) const noexcept;

  size_t size_;
  std::unique_ptr<uint8_t[]> buf_;
  alignas(64) std::atomic<uint64_t> write_{0};
  alignas(64) std::atomic<uint64_t> read_{0};
};

// The bytes of a trivially copyable value, for a record's head.
template <class T>
std::span<const uint8_t> BytesOf(const T& value) {
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

}  // namespace tw
