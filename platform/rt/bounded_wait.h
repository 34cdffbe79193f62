#pragma once
// The one bounded wait that every cross-thread wait uses: check, sleep 1 ms,
// check again, at most 5000 ms; then record the time-out text (for example
// "Timeout at SetPlaying()") in the status ring and go on. Never on an audio
// thread: those never wait.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tw {

constexpr int kWaitBoundMs = 5000;

// Waits until done() is true, checking every 1 ms for at most boundMs. On the
// bound it adds timeoutText to the status ring and returns false; the caller
// goes on either way.
bool BoundedWait(const std::function<bool()>& done, std::string_view timeoutText,
                 int boundMs = kWaitBoundMs);
// How many bounded waits have slept at least once since the program started
// (a wait whose condition held at once does not count); for diagnosis.
int64_t BoundedWaitCount();

}  // namespace tw
