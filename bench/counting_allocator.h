/*
 * Replaces the program's global operator new and delete so that every allocation, plain or
 * aligned, goes through Allocate or AllocateAligned: each call adds one to gAllocations only while
 * gCounting is set, then takes memory from malloc or aligned_alloc, and every delete form hands it
 * back with free. Deletes are not counted, so Allocations() is the number of allocations made
 * while counting was on; call ResetAllocations, CountAllocations(true), the code under test, then
 * CountAllocations(false) before reading it.
 */
#pragma once
// A benchmark program's global allocation functions, counting what is
// allocated while counting is on (the code under test is watched between
// CountAllocations(true) and CountAllocations(false)). Include it in one
// source of the program: it defines the replaceable operators.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};

inline void CountAllocations(bool on) { gCounting.store(on, std::memory_order_relaxed); }
inline long Allocations() { return gAllocations.load(); }
inline void ResetAllocations() { gAllocations.store(0); }

inline void* Allocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-size request asks malloc for 1 byte, so a zero-size new still gets a usable pointer
  // instead of throwing when malloc(0) returns null.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at 64 gives (100 + 63) / 64 * 64 = 128.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::Allocate(size); }
void* operator new[](std::size_t size) { return bench::Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return bench::AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return bench::AllocateAligned(size, align); }
// Memory from both malloc and aligned_alloc is released with free, so every delete form, sized or
// aligned, takes the same path.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
