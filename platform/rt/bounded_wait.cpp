/*
 * Polls a condition once per millisecond up to a bound, records the caller's text on time-out, and
 * counts waits that had to sleep.
 */
#include "platform/rt/bounded_wait.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/rt/status_messages.h"

namespace tw {

namespace {
std::atomic<int64_t> gWaitsThatSlept{0};
}  // namespace

bool BoundedWait(const std::function<bool()>& done, std::string_view timeoutText, int boundMs) {
  // The counter counts sleeps, so boundMs 0 checks once and times out without sleeping.
  for (int waited = 0;; ++waited) {
    if (done()) return true;
    if (waited >= boundMs) break;
    if (waited == 0) gWaitsThatSlept.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  AddStatusMessage(timeoutText);
  return false;
}

int64_t BoundedWaitCount() { return gWaitsThatSlept.load(); }

}  // namespace tw
