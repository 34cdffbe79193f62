#pragma once
// The busy gate: the one protocol between a thread that changes shared
// structures (the user-interface thread editing the song, the mix model, the
// audio project) and the threads that read them on their own clock (the MIDI
// clock step, the MIDI input, the mix pass, the audio service threads),
// without operating-system locks:
//
//   editing side:  raise the counter, then wait (1 ms sleeps, bounded) until no
//                  pass of another thread is in flight; change; lower.
//   reading side:  mark "in pass" only while the counter is down; else skip the
//                  work (the caller keeps its pending time for the next pass).
//
// The counter and the pass marks live in one atomic word, and every step of
// the protocol is one change of that word: a pass is marked only while the
// counter is down, and the counter is raised knowing exactly which passes are
// in flight. So a pass never overlaps an edit, and there is no window between
// a check and the act that depends on it.
//
// The counter counts (edits nest). A thread that holds a pass never waits for
// another thread's pass (two such threads would wait for each other):
//   - an edit inside one's own pass (a transport operation called from the
//     clock step) takes the counter at once when this thread's passes are the
//     only ones in flight;
//   - a pass that may edit takes the counter with the pass, in the same step
//     (EditPass), or raises it later only while it is the only pass in flight
//     (ReadPass::Upgrade); when another thread's pass is in flight it gets
//     nothing and hands its work on (the clock keeps its time pending, the
//     input tries again without a pass);
//   - a thread that holds a pass of any gate does not wait for counters of
//     other edits to fall either (WaitUntilLowered).
// An edit that is asked of a thread holding a pass while another thread's
// pass is in flight (which the callers above avoid) raises the counter all the
// same and goes on at once, leaving the time-out text as a bounded wait would.
// The reading side never waits.
//
// Each wait leaves its own time-out text: the caller's ("Timeout at
// SetATrackEffect()"), or the gate's own, "Timeout at " + waitName + "()".
// The bound is 5000 ms, or the value a gate was given to follow.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rt/bounded_wait.h"

namespace tw {

// The busy count of a song that start-up has not enabled, or shutdown made
// inert: it holds every reader off for good.
constexpr int32_t kInertBusy = 0x40000000;

class BusyGate {
 public:
  // waitName names the gate's bounded wait in its time-out text. boundMs, when
  // given, is read at every wait (tests shorten it); it outlives the gate.
  explicit BusyGate(const char* waitName, const std::atomic<int32_t>* boundMs = nullptr)
      : waitName_(waitName), boundMs_(boundMs) {}
  BusyGate(const BusyGate&) = delete;
  BusyGate& operator=(const BusyGate&) = delete;

  // Editing side. Raise returns once no pass of another thread is in flight,
  // or after the bounded wait (timeoutText, or the gate's own, then goes to
  // the status ring). A thread holding a pass of this gate never waits.
  void Raise(std::string_view timeoutText = {}) {
    Hold();
    WaitOut(timeoutText);
  }
  // The two halves of Raise, for an edit that raises the counter at once and
  // waits only before it touches what the passes read.
  void Hold();
  void WaitOut(std::string_view timeoutText = {});
  void Lower();
  // The counter value (negative only after unbalanced lowering).
  int32_t Count() const { return CountOf(state_.load()); }
  bool IsRaised() const { return Count() > 0; }
  // Resets a negative counter to 0, then answers counter > 0.
  bool IsBusy();
  // Forces the counter: kInertBusy holds every reader off for good (shutdown),
  // 0 enables them (end of start-up).
  void Set(int32_t value);

  // Reading side: true when the pass may run (and is then in flight until
  // LeavePass); false when the counter is up (nothing to undo).
  bool EnterPass();
  void LeavePass();
  int32_t PassesInFlight() const { return PassesOf(state_.load()); }

  // A pass that edits: marks the pass and raises the counter in one step, when
  // the counter is down and no pass of another thread is in flight (a thread
  // already in a pass of this gate needs only the second). Never waits; false
  // leaves nothing marked or raised. LeaveEditPass lowers and unmarks.
  bool EnterEditPass();
  void LeaveEditPass();
  // Inside one's own pass: raises the counter when this thread's passes are
  // the only ones in flight, else false with nothing raised. Never waits.
  bool TryRaiseInPass();

  // Whether the calling thread is inside a pass of this gate.
  bool InOwnPass() const;
  // Whether the calling thread is inside a pass of any gate.
  static bool ThreadHoldsAPass();
  // The text a wait of this gate leaves: timeoutText, or the gate's own.
  std::string TimeoutText(std::string_view timeoutText) const;
  int WaitBoundMs() const { return boundMs_ ? boundMs_->load() : kWaitBoundMs; }

 private:
  // The counter in the high half, the passes in flight in the low half.
  static int32_t CountOf(uint64_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s >> 32)); }
  static int32_t PassesOf(uint64_t s) { return static_cast<int32_t>(static_cast<uint32_t>(s)); }

  std::atomic<uint64_t> state_{0};
  const char* waitName_;
  const std::atomic<int32_t>* boundMs_;
};

// Waits until no counter of gates is up: a change that must not begin while
// other edits are under way (starting or stopping playback). Bounded; a thread
// that holds a pass of any gate does not wait and goes on at once (leaving the
// time-out text when a counter is up). False after a time-out.
bool WaitUntilLowered(std::initializer_list<const BusyGate*> gates, std::string_view timeoutText,
                      int boundMs = kWaitBoundMs);

// RAII form of the editing side: holds the readers off for its scope.
class EditGuard {
 public:
  explicit EditGuard(BusyGate& gate, std::string_view timeoutText = {}) : gate_(gate) { gate_.Raise(timeoutText); }
  ~EditGuard() { gate_.Lower(); }
  EditGuard(const EditGuard&) = delete;
  EditGuard& operator=(const EditGuard&) = delete;

 private:
  BusyGate& gate_;
};

// RAII form of the reading side:
//   ReadPass pass(song.SequencerBusy);
//   if (!pass) return;   // busy: skip this step
// A pass that finds it must edit calls Upgrade; the counter then stays up
// until the pass ends.
class ReadPass {
 public:
  explicit ReadPass(BusyGate& gate) : gate_(gate), entered_(gate.EnterPass()) {}
  ~ReadPass() {
    if (raised_) gate_.Lower();
    if (entered_) gate_.LeavePass();
  }
  ReadPass(const ReadPass&) = delete;
  ReadPass& operator=(const ReadPass&) = delete;
  explicit operator bool() const { return entered_; }
  // True when the counter is up for this pass (now or already); false when
  // another thread's pass is in flight: the pass must not edit.
  bool Upgrade() {
    if (entered_ && !raised_) raised_ = gate_.TryRaiseInPass();
    return raised_;
  }

 private:
  BusyGate& gate_;
  bool entered_;
  bool raised_ = false;
};

// RAII form of a pass that edits:
//   EditPass pass(song.SequencerBusy);
//   if (!pass) return;   // busy, or another thread's pass in flight: later
class EditPass {
 public:
  explicit EditPass(BusyGate& gate) : gate_(gate), entered_(gate.EnterEditPass()) {}
  ~EditPass() {
    if (entered_) gate_.LeaveEditPass();
  }
  EditPass(const EditPass&) = delete;
  EditPass& operator=(const EditPass&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  BusyGate& gate_;
  bool entered_;
};

// A thread that holds no pass and must not skip its work (the MIDI input
// handing on a message): runs fn inside a pass (an EditPass when edits, else
// a ReadPass), trying again every millisecond without holding anything in
// between while the gate refuses it, at most the gate's bound, then leaving
// the time-out text; giveUp() true ends the tries at once. True when fn ran.
template <class GiveUp, class Fn>
bool RunPassRetrying(BusyGate& gate, bool edits, std::string_view timeoutText, GiveUp giveUp, Fn fn) {
  bool ran = false;
  auto attempt = [&] {
    if (edits) {
      EditPass pass(gate);
      if (!pass) return false;
      fn();
    } else {
      ReadPass pass(gate);
      if (!pass) return false;
      fn();
    }
    ran = true;
    return true;
  };
  if (attempt()) return true;
  if (giveUp()) return false;
  BoundedWait([&] { return attempt() || giveUp(); }, gate.TimeoutText(timeoutText), gate.WaitBoundMs());
  return ran;
}

}  // namespace tw
