/*
 * Keeps one process-wide ring of 256 strings behind a mutex, created on first use. Each add
 * overwrites the slot at the index and advances it modulo 256, so the 257th add replaces the first
 * text.
 */
#include "platform/rt/status_messages.h"

#include <array>
#include <mutex>

namespace tw {

namespace {

struct Ring {
  std::mutex mutex;
  std::array<std::string, kStatusMessageCount> texts;
  int index = 0;
};

Ring& TheRing() {
  static Ring ring;
  return ring;
}

}  // namespace

void AddStatusMessage(std::string_view text) {
  Ring& r = TheRing();
  std::lock_guard lock(r.mutex);
  r.texts[r.index] = std::string(text);
  r.index = (r.index + 1) % kStatusMessageCount;
}

int StatusMessageIndex() {
  Ring& r = TheRing();
  std::lock_guard lock(r.mutex);
  return r.index;
}

std::string GetStatusMessage(int i) {
  if (i < 0 || i >= kStatusMessageCount) return {};
  Ring& r = TheRing();
  std::lock_guard lock(r.mutex);
  return r.texts[i];
}

std::string LastStatusMessage() {
  Ring& r = TheRing();
  std::lock_guard lock(r.mutex);
  // Adding kStatusMessageCount before subtracting keeps the slot non-negative: index 0 reads slot
  // 255.
  return r.texts[(r.index + kStatusMessageCount - 1) % kStatusMessageCount];
}

void ClearStatusMessages() {
  Ring& r = TheRing();
  std::lock_guard lock(r.mutex);
  for (auto& t : r.texts) t.clear();
  r.index = 0;
}

}  // namespace tw
