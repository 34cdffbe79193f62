/*
 * Implements the length-prefixed ring for one writer and one reader. Push writes a 4-byte length,
 * then the head and body bytes, and only then publishes the new write index with release order.
 * Pop reads the length and the bytes before it publishes the new read index. Both indexes only
 * grow. Copy and Take mask them by the power-of-two size and split a copy in two where it runs
 * past the end of the buffer.
 */
#include "platform/rt/spsc_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tw {

SpscRing::SpscRing(size_t bytes)
    : size_(std::bit_ceil(std::max<size_t>(bytes, 64))), buf_(new uint8_t[size_]) {}

bool SpscRing::Push(std::span<const uint8_t> head, std::span<const uint8_t> body) noexcept {
  const size_t n = head.size() + body.size();
  const uint64_t w = write_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  // Used space is w - r, since the indexes never wrap. A record fits only if its 4-byte length
  // plus its n bytes fit in the rest: with size 64 and w - r = 50, 4 + n must be at most 14.
  if (n > UINT32_MAX || kLength + n > size_ - (w - r)) return false;
  const uint32_t length = static_cast<uint32_t>(n);
  Copy(w, &length, kLength);
  Copy(w + kLength, head.data(), head.size());
  Copy(w + kLength + head.size(), body.data(), body.size());
  write_.store(w + kLength + n, std::memory_order_release);
  return true;
}

size_t SpscRing::FreeBytes() const noexcept {
  return size_ - (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

bool SpscRing::Pop(std::vector<uint8_t>& out) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return false;
  uint32_t length = 0;
  Take(r, &length, kLength);
  out.resize(length);
  Take(r + kLength, out.data(), length);
  read_.store(r + kLength + length, std::memory_order_release);
  return true;
}

bool SpscRing::Empty() const noexcept {
  return read_.load(std::memory_order_relaxed) == write_.load(std::memory_order_acquire);
}

void SpscRing::Clear() noexcept { read_.store(write_.load()); }

void SpscRing::Copy(uint64_t pos, const void* src, size_t n) noexcept {
  if (n == 0) return;
  const size_t at = pos & (size_ - 1);
  const size_t first = std::min(n, size_ - at);
  std::memcpy(buf_.get() + at, src, first);
  std::memcpy(buf_.get(), static_cast<const uint8_t*>(src) + first, n - first);
}

void SpscRing::Take(uint64_t pos, void* dst, size_t n) const noexcept {
  if (n == 0) return;
  const size_t at = pos & (size_ - 1);
  const size_t first = std::min(n, size_ - at);
  std::memcpy(dst, buf_.get() + at, first);
  std::memcpy(static_cast<uint8_t*>(dst) + first, buf_.get(), n - first);
}

}  // namespace tw
