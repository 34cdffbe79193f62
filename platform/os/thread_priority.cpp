/*
 * Sets and reads the calling thread's scheduling by mapping each ThreadLevel to a policy. The two
 * top levels get SCHED_FIFO real-time priorities, the middle ones SCHED_OTHER with a per-thread
 * nice value, and Idle gets SCHED_IDLE. CurrentThreadLevel reverses the mapping by bands, so a
 * level applied here reads back as itself.
 */
#include "platform/os/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace tw {

namespace {

struct LevelPlan {
  int policy;
  int priority;  // real-time priority (SCHED_FIFO) or 0
  int nice;      // nice value (SCHED_OTHER) or 0
};

constexpr int kTimeCriticalPriority = 60;
constexpr int kHighestPriority = 40;

LevelPlan PlanOf(ThreadLevel level) {
  switch (level) {
    case ThreadLevel::TimeCritical: return {SCHED_FIFO, kTimeCriticalPriority, 0};
    case ThreadLevel::Highest: return {SCHED_FIFO, kHighestPriority, 0};
    case ThreadLevel::Higher: return {SCHED_OTHER, 0, -5};
    case ThreadLevel::Normal: return {SCHED_OTHER, 0, 0};
    case ThreadLevel::Lower: return {SCHED_OTHER, 0, 5};
    case ThreadLevel::Lowest: return {SCHED_OTHER, 0, 10};
    case ThreadLevel::Idle: break;
  }
  return {SCHED_IDLE, 0, 0};
}

bool Apply(const LevelPlan& plan) {
  sched_param param{};
  param.sched_priority = plan.priority;
  if (pthread_setschedparam(pthread_self(), plan.policy, &param) != 0) return false;
  if (plan.policy == SCHED_OTHER) {
    // The nice value of this thread alone (Linux keeps one per thread).
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), plan.nice) != 0) return false;
  }
  return true;
}

}  // namespace

ThreadLevel SetCurrentThreadLevel(ThreadLevel level) {
  // When a level cannot be applied (real-time scheduling or a negative nice commonly needs
  // privilege), the thread falls back to Normal, and the level that actually holds is returned.
  if (!Apply(PlanOf(level))) Apply(PlanOf(ThreadLevel::Normal));
  return CurrentThreadLevel();
}

ThreadLevel CurrentThreadLevel() {
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return ThreadLevel::Normal;
  if (policy == SCHED_FIFO || policy == SCHED_RR) {
    return param.sched_priority >= kTimeCriticalPriority ? ThreadLevel::TimeCritical : ThreadLevel::Highest;
  }
  if (policy == SCHED_IDLE) return ThreadLevel::Idle;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // The bands split midway between the nice values PlanOf sets: -5 reads as Higher, 0 as Normal, 5
  // as Lower and 10 as Lowest.
  if (nice <= -3) return ThreadLevel::Higher;
  if (nice <= 2) return ThreadLevel::Normal;
  if (nice <= 7) return ThreadLevel::Lower;
  return ThreadLevel::Lowest;
}

}  // namespace tw
