#pragma once
// The ring of the last 256 status messages ("Timeout at SetPlaying()" and the
// like), kept for diagnosis; no window shows it. Also the one bounded wait that
// every cross-thread wait uses: sleep 1 ms between checks, at most 5000 ms,
// then record "Timeout at " + name and go on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw {

constexpr int kStatusMessageCount = 256;
constexpr int kWaitBoundMs = 5000;

// Stores text at StatusMessageIndex, which then advances modulo 256.
// Callable from any thread except the audio callback.
void AddStatusMessage(std::string_view text);
int StatusMessageIndex();
// The message in ring slot i (0..255); "" when out of range or never written.
std::string GetStatusMessage(int i);
// The most recently added message, "" when none.
std::string LastStatusMessage();
void ClearStatusMessages();

// Waits until done() is true, checking every 1 ms for at most boundMs. On the
// bound it adds timeoutText (for example "Timeout at SetPlaying()") to the ring
// and returns false; the caller goes on either way.
bool BoundedWait(const std::function<bool()>& done, std::string_view timeoutText,
                 int boundMs = kWaitBoundMs);
// How many bounded waits have slept at least once since the program started
// (a wait whose condition held at once does not count); for diagnosis.
int64_t BoundedWaitCount();

}  // namespace tw
