/*
 * Supplies millisecond time, periodic timers and sleeps, all on CLOCK_MONOTONIC. timeGetTime uses
 * a function installed through SetTimeSource if there is one. Each timer from timeSetEvent owns a
 * thread running RunTimer and is registered by id in a map that is never freed. timeKillEvent
 * unregisters the timer, sets its stop flag, and then joins its thread, or detaches it when called
 * from the timer's own callback.
 */
#include "platform/mm/mm_time.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tw {

namespace {

struct TimeSource {
  std::atomic<TimeSourceProc> proc{nullptr};
  std::atomic<void*> context{nullptr};
};

TimeSource& Source() {
  static TimeSource source;
  return source;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 5 ns become 2000000005 ns.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNs(int64_t deadline) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline / 1000000000);
  ts.tv_nsec = static_cast<long>(deadline % 1000000000);
  // A signal interrupts the sleep and it is retried; the deadline is absolute, so retrying does
  // not lengthen it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

struct Timer {
  uint32_t id = 0;
  int periodMs = 1;
  TimerProc proc = nullptr;
  void* user = nullptr;
  std::atomic<bool> stop{false};
  std::thread thread;
};

struct Timers {
  std::mutex mutex;
  std::map<uint32_t, std::shared_ptr<Timer>> running;
  uint32_t nextId = 1;
};

Timers& AllTimers() {
  static Timers* timers = new Timers;  // lives to the end: timers may outlive static destruction
  return *timers;
}

void RunTimer(const std::shared_ptr<Timer>& t) {
  const int64_t period = static_cast<int64_t>(t->periodMs) * 1000000;
  int64_t next = MonotonicNs() + period;
  while (!t->stop.load()) {
    SleepUntilNs(next);
    if (t->stop.load()) break;
    // Stop is checked again after waking, so a timer killed during the sleep does not fire once
    // more.
    t->proc(t->id, t->user);
    next += period;
    // After a stall, go on from now rather than firing the missed periods at once.
    const int64_t now = MonotonicNs();
    // With a 10 ms period, a 35 ms stall leaves next behind now; it becomes now + 10 ms instead of
    // three back-to-back calls.
    if (next < now) next = now + period;
  }
}

}  // namespace

int64_t timeGetTime() {
  TimeSource& s = Source();
  if (TimeSourceProc proc = s.proc.load()) return proc(s.context.load());
  return MonotonicNs() / 1000000;
}

void SetTimeSource(TimeSourceProc proc, void* context) {
  TimeSource& s = Source();
  // context is stored before proc, and timeGetTime loads proc first, so a reader that sees the new
  // proc also sees its context.
  s.context.store(context);
  s.proc.store(proc);
}

int timeGetMinPeriod() { return 1; }

uint32_t timeSetEvent(int periodMs, TimerProc proc, void* user) {
  if (proc == nullptr) return 0;
  auto t = std::make_shared<Timer>();
  // Periods below the minimum, including zero and negative values, become 1 ms.
  t->periodMs = periodMs < timeGetMinPeriod() ? timeGetMinPeriod() : periodMs;
  t->proc = proc;
  t->user = user;
  Timers& all = AllTimers();
  std::lock_guard lock(all.mutex);
  t->id = all.nextId++;
  // Ids wrap around past 0, which is kept as the failure result.
  if (all.nextId == 0) all.nextId = 1;
  // The thread holds its own shared_ptr copy, so the Timer outlives its removal from running or a
  // detach.
  t->thread = std::thread(RunTimer, t);
  all.running[t->id] = t;
  return t->id;
}

bool timeKillEvent(uint32_t id) {
  std::shared_ptr<Timer> t;
  {
    Timers& all = AllTimers();
    std::lock_guard lock(all.mutex);
    auto it = all.running.find(id);
    if (it == all.running.end()) return false;
    t = it->second;
    all.running.erase(it);
  }
  t->stop.store(true);
  if (t->thread.get_id() == std::this_thread::get_id()) {
    t->thread.detach();  // killed from its own callback: the loop ends after it returns
  } else {
    t->thread.join();
  }
  return true;
}

void SleepMs(int ms) {
  // Zero or negative values only yield the thread.
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  SleepUntilNs(MonotonicNs() + static_cast<int64_t>(ms) * 1000000);
}

}  // namespace tw
