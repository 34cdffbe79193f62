#pragma once
// The live state block of a synth is shared by both sides: whole-block
// replacements run while the audio side is held off, and every other access
// to a field, on either side, is a relaxed atomic access of the field's width.
// These helpers spell that access.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw {

template <class T>
T LoadRelaxed(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
void StoreRelaxed(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Copies count 32-bit fields out of a live block into bytes, field by field.
inline void CopyFieldsOut(const uint32_t* fields, size_t count, void* out) {
  auto* bytes = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = LoadRelaxed(fields[i]);
    std::memcpy(bytes + 4 * i, &v, 4);
  }
}

}  // namespace tw
