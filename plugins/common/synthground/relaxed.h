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

}  // namespace tw
