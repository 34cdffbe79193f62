#pragma once
// A pass of another thread that stays in flight until the object goes: what a
// mix pass stuck inside a plug-in looks like to an edit of the gate.

#include <atomic>
#include <thread>

#include "platform/rt/busy_gate.h"

namespace tw::test {

class StuckPass {
 public:
  explicit StuckPass(BusyGate& gate)
      : thread_([this, &gate] {
          ReadPass pass(gate);
          entered_.store(static_cast<bool>(pass) ? 1 : -1);
          while (!release_.load()) std::this_thread::yield();
        }) {
    while (entered_.load() == 0) std::this_thread::yield();
  }
  ~StuckPass() {
    release_.store(true);
    thread_.join();
  }
  StuckPass(const StuckPass&) = delete;
  StuckPass& operator=(const StuckPass&) = delete;
  // Whether the pass got in (the counter was down).
  bool Entered() const { return entered_.load() > 0; }

 private:
  std::atomic<int> entered_{0};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

}  // namespace tw::test
