#include "plugins/common/shell/plug_guard.h"

#include <chrono>
#include <thread>

namespace tw::plug {

namespace {

// An audio pass lasts microseconds: a few yields catch most of them before
// the wait falls back to 1 ms sleeps.
constexpr int kYields = 200;

// Waits until done() holds, yielding first, then sleeping 1 ms at a time, at
// most kGuardWaitMs; false at the bound.
template <class Done>
bool BoundedWait(Done done) {
  if (done()) return true;
  for (int i = 0; i < kYields; ++i) {
    std::this_thread::yield();
    if (done()) return true;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (done()) return true;
  }
  return done();
}

}  // namespace

bool TPlugGuard::TryTakeHold(THold& previous) noexcept {
  uint8_t s = hold_.load();
  while (s == kFree || s == kStale) {
    if (hold_.compare_exchange_weak(s, kRebuilding)) {
      previous = static_cast<THold>(s);
      return true;
    }
  }
  return false;
}

bool TPlugGuard::WaitBusyClear() const {
  return BoundedWait([this] { return busy_.load() == 0; });
}

TPlugGuard::TTake TPlugGuard::TakeHold(THold& previous, bool& taken) {
  taken = false;
  for (;;) {
    uint8_t s = hold_.load();
    if (s == kDestroyed) return TTake::kDestroyed;
    if (s == kRebuilding) {
      // A rebuild on the audio side: it is short and never waits for us.
      if (!BoundedWait([this] { return hold_.load() != kRebuilding; })) return TTake::kTimedOut;
      continue;
    }
    if (hold_.compare_exchange_strong(s, kRebuilding)) {
      previous = static_cast<THold>(s);
      taken = true;
      break;
    }
  }
  return WaitBusyClear() ? TTake::kTaken : TTake::kTimedOut;
}

TPlugGuard::TTake TPlugGuard::TakeHoldForGood() {
  if (hold_.load() == kDestroyed) return TTake::kDestroyed;
  // Let a rebuild on the audio side end first; past the bound the hold
  // becomes destroyed anyway and its end (ReleaseHold) leaves it so.
  const bool rebuildEnded = BoundedWait([this] { return hold_.load() != kRebuilding; });
  if (hold_.exchange(kDestroyed) == kDestroyed) return TTake::kDestroyed;
  if (!rebuildEnded) return TTake::kTimedOut;
  return WaitBusyClear() ? TTake::kTaken : TTake::kTimedOut;
}

void TPlugGuard::ReleaseHold(THold next) noexcept {
  uint8_t expected = kRebuilding;
  hold_.compare_exchange_strong(expected, next);
}

}  // namespace tw::plug
