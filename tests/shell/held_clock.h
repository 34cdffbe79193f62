#pragma once
// The time timeGetTime reads while a test holds it: it stands until the test
// moves it, so the clock thread steps no song and no lamp outlives its time
// on its own.

#include <atomic>
#include <cstdint>

#include "platform/mm/mm_time.h"

namespace tw::test {

struct HeldClock {
  HeldClock() { SetTimeSource([](void* c) { return static_cast<HeldClock*>(c)->now.load(); }, this); }
  ~HeldClock() { SetTimeSource(nullptr, nullptr); }
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;
  std::atomic<int64_t> now{1000000};
};

}  // namespace tw::test
