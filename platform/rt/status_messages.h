#pragma once
// The ring of the last 256 status messages ("Timeout at SetPlaying()" and the
// like), kept for diagnosis; no window shows it. The bounded wait
// (bounded_wait.h) records its time-outs here.

#include <string>
#include <string_view>

namespace tw {

constexpr int kStatusMessageCount = 256;

// Stores text at StatusMessageIndex, which then advances modulo 256.
// Callable from any thread except the audio callback.
void AddStatusMessage(std::string_view text);
int StatusMessageIndex();
// The message in ring slot i (0..255); "" when out of range or never written.
std::string GetStatusMessage(int i);
// The most recently added message, "" when none.
std::string LastStatusMessage();
void ClearStatusMessages();

}  // namespace tw
