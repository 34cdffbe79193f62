/*
 * Values are relaxed atomics, and the flag is raised by a release store that TakeFlag's acquire
 * exchange pairs with. Values stored before a raise are therefore visible after the flag is taken.
 */
#include "plugins/common/bitmapface/meter_store.h"

#include <algorithm>

namespace tw::plug {

TMeterStore::TMeterStore(int count)
    : count_(std::max(0, count)), values_(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(count_))) {
  for (int i = 0; i < count_; ++i) values_[i].store(0.0f, std::memory_order_relaxed);
}

void TMeterStore::Publish(const float* values, int count) noexcept {
  const int n = std::min(count, count_);
  for (int i = 0; i < n; ++i) values_[i].store(values[i], std::memory_order_relaxed);
  flag_.store(1, std::memory_order_release);
}

void TMeterStore::Reset() noexcept {
  for (int i = 0; i < count_; ++i) values_[i].store(0.0f, std::memory_order_relaxed);
  flag_.store(1, std::memory_order_release);
}

float TMeterStore::Value(int i) const noexcept {
  if (i < 0 || i >= count_) return 0.0f;
  return values_[i].load(std::memory_order_relaxed);
}

}  // namespace tw::plug
