#pragma once
// The busy-counter protocol between a thread that changes shared structures
// (the user-interface thread editing the song) and the threads that read them
// on their own clock (the MIDI clock step, the soft-synth scheduler of the mix
// pass), without operating-system locks:
//
//   editing side:  raise the counter, then wait (1 ms sleeps, bounded) until no
//                  pass of another thread is in flight; change; lower.
//   reading side:  mark "in pass"; when the counter is up, unmark and skip the
//                  work (the caller keeps its pending time for the next pass).
//
// Both sides use sequentially consistent atomics, so either the editor sees the
// pass mark or the reader sees the raised counter: a pass never overlaps an
// edit. The counter counts (edits nest), and an edit started inside one's own
// pass (a transport operation called from the clock step) waits only for the
// passes of other threads. The reading side never waits.

#include <atomic>
#include <cstdint>

namespace tw {

class BusyGate {
 public:
  // waitName names the bounded wait in its time-out text:
  // "Timeout at " + waitName + "()".
  explicit BusyGate(const char* waitName) : waitName_(waitName) {}
  BusyGate(const BusyGate&) = delete;
  BusyGate& operator=(const BusyGate&) = delete;

  // Editing side. Raise returns once no pass of another thread is in flight,
  // or after the bounded wait (the time-out text then goes to the status ring).
  void Raise();
  void Lower();
  // The counter value (negative only after unbalanced lowering).
  int32_t Count() const { return count_.load(); }
  // Resets a negative counter to 0, then answers counter > 0.
  bool IsBusy();
  // Forces the counter: 0x40000000 holds every reader off for good (shutdown),
  // 0 enables them (end of start-up).
  void Set(int32_t value) { count_.store(value); }

  // Reading side: true when the pass may run (and is then in flight until
  // LeavePass); false when the counter is up (nothing to undo).
  bool EnterPass();
  void LeavePass();
  int32_t PassesInFlight() const { return inPass_.load(); }

 private:
  std::atomic<int32_t> count_{0};
  std::atomic<int32_t> inPass_{0};
  const char* waitName_;
};

// RAII form of the editing side: holds the readers off for its scope.
class EditGuard {
 public:
  explicit EditGuard(BusyGate& gate) : gate_(gate) { gate_.Raise(); }
  ~EditGuard() { gate_.Lower(); }
  EditGuard(const EditGuard&) = delete;
  EditGuard& operator=(const EditGuard&) = delete;

 private:
  BusyGate& gate_;
};

// RAII form of the reading side:
//   ReadPass pass(song.SequencerBusy);
//   if (!pass) return;   // busy: skip this step
class ReadPass {
 public:
  explicit ReadPass(BusyGate& gate) : gate_(gate), entered_(gate.EnterPass()) {}
  ~ReadPass() {
    if (entered_) gate_.LeavePass();
  }
  ReadPass(const ReadPass&) = delete;
  ReadPass& operator=(const ReadPass&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  BusyGate& gate_;
  bool entered_;
};

}  // namespace tw
