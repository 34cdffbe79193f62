#pragma once
// The meter values a plug-in's DSP hands to its editor window, and the flag
// that says new ones are there. The audio side stores the values, then raises
// the flag; the window's timer takes the flag down and, when it was up, paints
// with the values. Both are atomics, so neither side waits, locks or allocates;
// a value may be one block newer than its neighbours, never torn.

#include <atomic>
#include <cstdint>
#include <memory>

namespace tw::plug {

class TMeterStore {
 public:
  // count values, all 0, flag down (allocates: user-interface thread).
  explicit TMeterStore(int count);
  TMeterStore(const TMeterStore&) = delete;
  TMeterStore& operator=(const TMeterStore&) = delete;

  int Count() const { return count_; }

  // ---- audio side
  // Stores values[0 .. count) (at most Count()), then raises the flag.
  void Publish(const float* values, int count) noexcept;
  // Every value 0, then the flag (Stop clears the meters this way).
  void Reset() noexcept;

  // ---- user-interface side
  // Takes the flag down; true when it was up. Values read after it are at
  // least as new as the publication that raised it.
  bool TakeFlag() noexcept { return flag_.exchange(0, std::memory_order_acq_rel) != 0; }
  bool FlagUp() const noexcept { return flag_.load(std::memory_order_acquire) != 0; }
  // Value i (0 outside 0 .. Count() - 1).
  float Value(int i) const noexcept;

 private:
  int count_;
  std::unique_ptr<std::atomic<float>[]> values_;
  std::atomic<std::uint8_t> flag_{0};
};

}  // namespace tw::plug
