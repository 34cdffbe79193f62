#pragma once
// Copies between a block that two threads share and a private copy of it.
// The other thread reads and writes single fields of the shared block with
// relaxed atomic accesses of the field's width; these copies do the same, a
// field at a time, so that nothing races and no field is torn. A block whose
// layout the caller does not know is copied in naturally aligned words of up
// to 8 bytes (LoadBlockRelaxed): every field of it that is naturally aligned
// and no wider than 8 bytes lies inside one of those words and is taken
// whole, never as a mix of its value before and after a write that met the
// copy.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw {

namespace relaxed_detail {

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free && std::atomic_ref<uint32_t>::is_always_lock_free &&
              std::atomic_ref<uint16_t>::is_always_lock_free && std::atomic_ref<uint8_t>::is_always_lock_free);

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

// Calls each(a value of the unsigned type of width bytes); width is 1, 2, 4
// or 8.
template <class Each>
void OfWidth(size_t width, Each&& each) {
  switch (width) {
    case 2: each(uint16_t{}); break;
    case 4: each(uint32_t{}); break;
    case 8: each(uint64_t{}); break;
    default: each(uint8_t{}); break;
  }
}

// Cuts size bytes at address into words and calls word(offset, width) for
// each, in order: at each address the widest of 8, 4, 2 and 1 bytes that the
// address is a multiple of and that ends inside the block. A field at an
// address that is a multiple of its width w (w <= 8) is never cut: a word
// that ended inside the field would be narrower than w (its end, a multiple
// of its width, is no multiple of w) and so would start inside the field
// too; going back word by word, some word starts exactly at the field, and
// that word is at least w wide.
template <class Word>
void ForEachWord(uintptr_t address, size_t size, Word&& word) {
  size_t at = 0;
  while (at < size) {
    const uintptr_t here = address + at;
    size_t width = 8;
    while (width > 1 && (here % width != 0 || size - at < width)) width /= 2;
    word(at, width);
    at += width;
  }
}

inline void LoadWords(const void* shared, void* out, size_t size) {
  ForEachWord(reinterpret_cast<uintptr_t>(shared), size, [&](size_t at, size_t width) {
    OfWidth(width, [&](auto word) {
      Load<decltype(word)>(static_cast<const uint8_t*>(shared) + at, static_cast<uint8_t*>(out) + at, 1);
    });
  });
}

inline void StoreWords(void* shared, const void* in, size_t size) {
  ForEachWord(reinterpret_cast<uintptr_t>(shared), size, [&](size_t at, size_t width) {
    OfWidth(width, [&](auto word) {
      Store<decltype(word)>(static_cast<uint8_t*>(shared) + at, static_cast<const uint8_t*>(in) + at, 1);
    });
  });
}

// Whether size bytes at shared can be taken in fields of width bytes.
inline bool Fits(const void* shared, size_t size, size_t width) {
  return width == 1 || ((width == 2 || width == 4 || width == 8) && size % width == 0 &&
                        reinterpret_cast<uintptr_t>(shared) % width == 0);
}

}  // namespace relaxed_detail

// Whether LoadBlockRelaxed reads whole a field width bytes wide at offset in
// a block of type Block (at an address aligned to Block): for the static
// checks of a shared block's layout.
template <class Block>
constexpr bool ReadWholeInWords(size_t offset, size_t width) {
  return width <= 8 && (width & (width - 1)) == 0 && offset % width == 0 && alignof(Block) % width == 0;
}

// size bytes of a shared block whose layout the caller does not know into
// out, in the naturally aligned words of ForEachWord: each field of it that
// is naturally aligned and at most 8 bytes wide is read whole.
inline void LoadBlockRelaxed(const void* shared, void* out, size_t size) {
  relaxed_detail::LoadWords(shared, out, size);
}

// size bytes of the shared block into out, in fields of width bytes (1, 2, 4
// or 8). A block that is not aligned to width, or whose size is no multiple of
// it, cannot hold such fields and is copied as LoadBlockRelaxed copies.
inline void LoadFieldsRelaxed(const void* shared, void* out, size_t size, size_t width) {
  if (!relaxed_detail::Fits(shared, size, width)) return relaxed_detail::LoadWords(shared, out, size);
  relaxed_detail::OfWidth(width, [&](auto field) {
    relaxed_detail::Load<decltype(field)>(shared, out, size / sizeof field);
  });
}

// size bytes from in into the shared block, in fields of width bytes; the same
// rule for blocks that cannot hold them.
inline void StoreFieldsRelaxed(void* shared, const void* in, size_t size, size_t width) {
  if (!relaxed_detail::Fits(shared, size, width)) return relaxed_detail::StoreWords(shared, in, size);
  relaxed_detail::OfWidth(width, [&](auto field) {
    relaxed_detail::Store<decltype(field)>(shared, in, size / sizeof field);
  });
}

}  // namespace tw
