#pragma once
// A bounded queue into which any thread posts and out of which one thread
// takes, in the order the posts got their places. A post never waits, locks
// or allocates: it takes the next place with one compare-and-swap of the
// enqueue index, or is refused when the queue is full (or holds `limit`
// entries, for a poster that leaves room to others). Each place carries a
// sequence number, so the taker sees an entry only once its poster has
// finished writing it. The places are allocated once, by the constructor.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace tw {

template <class T>
class MpscQueue {
 public:
  // capacity: rounded up to a power of two.
  explicit MpscQueue(size_t capacity)
      : capacity_(std::bit_ceil(std::max<size_t>(capacity, 2))), cells_(new Cell[capacity_]) {
    for (uint64_t i = 0; i < capacity_; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Any thread. False, with nothing posted, when limit entries or more wait
  // (limit at most the capacity) or the queue is full.
  bool Push(T value, size_t limit) {
    uint64_t pos = enqueue_.load();
    for (;;) {
      // Signed: a poster that read its place before others moved on sees a
      // negative distance and tries again, never a full queue.
      if (static_cast<int64_t>(pos - dequeue_.load()) >= static_cast<int64_t>(limit)) return false;
      Cell& cell = cells_[pos & (capacity_ - 1)];
      const uint64_t seq = cell.sequence.load(std::memory_order_acquire);
      const int64_t diff = static_cast<int64_t>(seq) - static_cast<int64_t>(pos);
      if (diff == 0) {
        if (enqueue_.compare_exchange_weak(pos, pos + 1)) {
          cell.value = std::move(value);
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = enqueue_.load();
      }
    }
  }
  bool Push(T value) { return Push(std::move(value), capacity_); }

  // The one taking thread. False when nothing is there, or the oldest post is
  // still being written.
  bool Pop(T& out) {
    const uint64_t pos = dequeue_.load();
    Cell& cell = cells_[pos & (capacity_ - 1)];
    if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
    out = std::move(cell.value);
    if constexpr (!std::is_trivially_copyable_v<T>) cell.value = T{};  // lets go of what it holds
    cell.sequence.store(pos + capacity_, std::memory_order_release);
    dequeue_.store(pos + 1);
    return true;
  }

  // Entries posted and not yet taken (a moment's view).
  size_t Size() const { return static_cast<size_t>(enqueue_.load() - dequeue_.load()); }
  size_t Capacity() const { return capacity_; }

 private:
  struct Cell {
    std::atomic<uint64_t> sequence{0};
    T value{};
  };

  size_t capacity_;
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<uint64_t> enqueue_{0};
  alignas(64) std::atomic<uint64_t> dequeue_{0};
};

}  // namespace tw
