#include "core/busy_gate.h"

#include <string>
#include <thread>

#include "core/status_messages.h"

namespace tw {

namespace {

// The passes this thread has in flight, per gate. A thread is inside passes of
// very few gates at once (the clock step holds the sequencer's), so a small
// table is enough; a thread beyond it simply counts as holding none.
struct OwnPass {
  const BusyGate* gate = nullptr;
  int depth = 0;
};
constexpr int kOwnPassSlots = 4;
thread_local OwnPass tOwnPasses[kOwnPassSlots];

OwnPass* FindOwnPass(const BusyGate* gate) {
  for (auto& p : tOwnPasses) {
    if (p.gate == gate && p.depth > 0) return &p;
  }
  return nullptr;
}

int OwnPassDepth(const BusyGate* gate) {
  const OwnPass* p = FindOwnPass(gate);
  return p ? p->depth : 0;
}

void NoteOwnPass(const BusyGate* gate, int delta) {
  if (OwnPass* p = FindOwnPass(gate)) {
    p->depth += delta;
    return;
  }
  if (delta <= 0) return;
  for (auto& p : tOwnPasses) {
    if (p.depth == 0) {
      p.gate = gate;
      p.depth = delta;
      return;
    }
  }
}

// A pass lasts microseconds; a few yields catch most of them before the
// bounded wait falls back to 1 ms sleeps.
constexpr int kYieldsBeforeSleeping = 200;

}  // namespace

void BusyGate::Raise() {
  count_.fetch_add(1);
  const int own = OwnPassDepth(this);
  auto clear = [this, own] { return inPass_.load() <= own; };
  if (clear()) return;
  for (int i = 0; i < kYieldsBeforeSleeping; ++i) {
    std::this_thread::yield();
    if (clear()) return;
  }
  BoundedWait(clear, std::string("Timeout at ") + waitName_ + "()");
}

void BusyGate::Lower() { count_.fetch_sub(1); }

bool BusyGate::IsBusy() {
  int32_t c = count_.load();
  while (c < 0 && !count_.compare_exchange_weak(c, 0)) {
  }
  return c > 0;
}

bool BusyGate::EnterPass() {
  inPass_.fetch_add(1);
  if (count_.load() > 0) {
    inPass_.fetch_sub(1);
    return false;
  }
  NoteOwnPass(this, 1);
  return true;
}

void BusyGate::LeavePass() {
  NoteOwnPass(this, -1);
  inPass_.fetch_sub(1);
}

}  // namespace tw
