#pragma once
// Copies between a block that two threads share and a private copy of it.
// The other thread reads and writes single fields of the shared block with
// relaxed atomic accesses of the field's width; these copies do the same, a
// field at a time, so that nothing races and no field is torn. A block whose
// layout the caller does not know is copied byte by byte (width 1): a field of
// several bytes may then be a mix of its value before and after a write that
// met the copy, but no byte is.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw {

namespace relaxed_detail {

template <class T>
void Load(const void* shared, void* out, size_t count) {
  auto* from = static_cast<T*>(const_cast<void*>(shared));
  auto* to = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) {
    const T v = std::atomic_ref<T>(from[i]).load(std::memory_order_relaxed);
    std::memcpy(to + i * sizeof(T), &v, sizeof(T));
  }
}

template <class T>
void Store(void* shared, const void* in, size_t count) {
  auto* to = static_cast<T*>(shared);
  const auto* from = static_cast<const uint8_t*>(in);
  for (size_t i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, from + i * sizeof(T), sizeof(T));
    std::atomic_ref<T>(to[i]).store(v, std::memory_order_relaxed);
  }
}

// Whether size bytes at shared can be taken in fields of width bytes.
inline bool Fits(const void* shared, size_t size, size_t width) {
  return (width == 2 || width == 4 || width == 8) && size % width == 0 &&
         reinterpret_cast<uintptr_t>(shared) % width == 0;
}

// Calls each(a field of the width's type, the count of fields); bytes where
// the block cannot hold fields of that width.
template <class Each>
void ByWidth(const void* shared, size_t size, size_t width, Each&& each) {
  if (!Fits(shared, size, width)) width = 1;
  switch (width) {
    case 2: each(uint16_t{}, size / 2); break;
    case 4: each(uint32_t{}, size / 4); break;
    case 8: each(uint64_t{}, size / 8); break;
    default: each(uint8_t{}, size); break;
  }
}

}  // namespace relaxed_detail

// size bytes of the shared block into out, in fields of width bytes (1, 2, 4
// or 8). A block that is not aligned to width, or whose size is no multiple of
// it, cannot hold such fields and is copied byte by byte.
inline void LoadFieldsRelaxed(const void* shared, void* out, size_t size, size_t width = 1) {
  relaxed_detail::ByWidth(shared, size, width, [&](auto field, size_t count) {
    relaxed_detail::Load<decltype(field)>(shared, out, count);
  });
}

// size bytes from in into the shared block, in fields of width bytes; the same
// rule for blocks that cannot hold them.
inline void StoreFieldsRelaxed(void* shared, const void* in, size_t size, size_t width = 1) {
  relaxed_detail::ByWidth(shared, size, width, [&](auto field, size_t count) {
    relaxed_detail::Store<decltype(field)>(shared, in, count);
  });
}

}  // namespace tw
