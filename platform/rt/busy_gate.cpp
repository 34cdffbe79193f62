#include "platform/rt/busy_gate.h"

#include <string>
#include <thread>

#include "platform/rt/status_messages.h"

namespace tw {

namespace {

// The passes this thread has in flight, per gate. A thread is inside passes of
// few gates at once (a mix pass holds the slot gate and the song's), so a small
// table is enough; a thread beyond it simply counts as holding none.
struct OwnPass {
  const BusyGate* gate = nullptr;
  int depth = 0;
};
constexpr int kOwnPassSlots = 8;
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

// Every change of the word is a compare-and-swap of the whole word: change()
// gets the counter and the passes as they are and sets the new ones, or
// answers false to leave the word alone. The word as found is handed back.
template <class Change>
static uint64_t Update(std::atomic<uint64_t>& state, bool& changed, Change change) {
  uint64_t s = state.load();
  for (;;) {
    int32_t count = static_cast<int32_t>(static_cast<uint32_t>(s >> 32));
    int32_t passes = static_cast<int32_t>(static_cast<uint32_t>(s));
    if (!change(count, passes)) {
      changed = false;
      return s;
    }
    const uint64_t next = uint64_t{static_cast<uint32_t>(count)} << 32 | static_cast<uint32_t>(passes);
    if (state.compare_exchange_weak(s, next)) {
      changed = true;
      return s;
    }
  }
}

void BusyGate::Hold() {
  bool changed = false;
  Update(state_, changed, [](int32_t& count, int32_t&) {
    ++count;
    return true;
  });
}

std::string BusyGate::TimeoutText(std::string_view timeoutText) const {
  if (!timeoutText.empty()) return std::string(timeoutText);
  return std::string("Timeout at ") + waitName_ + "()";
}

void BusyGate::WaitOut(std::string_view timeoutText) {
  const int own = OwnPassDepth(this);
  if (own > 0) {
    // Inside one's own pass: never wait for another thread's pass.
    if (PassesInFlight() > own) AddStatusMessage(TimeoutText(timeoutText));
    return;
  }
  auto clear = [this] { return PassesInFlight() <= 0; };
  if (clear()) return;
  for (int i = 0; i < kYieldsBeforeSleeping; ++i) {
    std::this_thread::yield();
    if (clear()) return;
  }
  BoundedWait(clear, TimeoutText(timeoutText), WaitBoundMs());
}

bool BusyGate::InOwnPass() const { return OwnPassDepth(this) > 0; }

bool BusyGate::ThreadHoldsAPass() {
  for (const auto& p : tOwnPasses) {
    if (p.depth > 0) return true;
  }
  return false;
}

bool WaitUntilLowered(std::initializer_list<const BusyGate*> gates, std::string_view timeoutText, int boundMs) {
  auto lowered = [gates] {
    for (const BusyGate* g : gates) {
      if (g->IsRaised()) return false;
    }
    return true;
  };
  if (lowered()) return true;
  if (BusyGate::ThreadHoldsAPass()) {
    // The edits under way may wait for this thread's pass: go on at once.
    AddStatusMessage(timeoutText);
    return false;
  }
  return BoundedWait(lowered, timeoutText, boundMs);
}

void BusyGate::Lower() {
  bool changed = false;
  Update(state_, changed, [](int32_t& count, int32_t&) {
    --count;
    return true;
  });
}

void BusyGate::Set(int32_t value) {
  bool changed = false;
  Update(state_, changed, [value](int32_t& count, int32_t&) {
    count = value;
    return true;
  });
}

bool BusyGate::IsBusy() {
  bool changed = false;
  const uint64_t found = Update(state_, changed, [](int32_t& count, int32_t&) {
    if (count >= 0) return false;
    count = 0;
    return true;
  });
  return !changed && CountOf(found) > 0;
}

bool BusyGate::EnterPass() {
  bool entered = false;
  Update(state_, entered, [](int32_t& count, int32_t& passes) {
    if (count > 0) return false;
    ++passes;
    return true;
  });
  if (entered) NoteOwnPass(this, 1);
  return entered;
}

void BusyGate::LeavePass() {
  NoteOwnPass(this, -1);
  bool changed = false;
  Update(state_, changed, [](int32_t&, int32_t& passes) {
    --passes;
    return true;
  });
}

bool BusyGate::EnterEditPass() {
  const int own = OwnPassDepth(this);
  bool entered = false;
  Update(state_, entered, [own](int32_t& count, int32_t& passes) {
    // Without a pass of its own the thread finds the counter down (an edit of
    // another thread may be under way even with no pass in flight).
    if (passes != own || (own == 0 && count > 0)) return false;
    ++count;
    ++passes;
    return true;
  });
  if (entered) NoteOwnPass(this, 1);
  return entered;
}

void BusyGate::LeaveEditPass() {
  NoteOwnPass(this, -1);
  bool changed = false;
  Update(state_, changed, [](int32_t& count, int32_t& passes) {
    --count;
    --passes;
    return true;
  });
}

bool BusyGate::TryRaiseInPass() {
  const int own = OwnPassDepth(this);
  if (own == 0) return false;
  bool raised = false;
  Update(state_, raised, [own](int32_t& count, int32_t& passes) {
    if (passes != own) return false;
    ++count;
    return true;
  });
  return raised;
}

}  // namespace tw
