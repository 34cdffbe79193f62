#pragma once
// The guard that keeps a plug-in's audio side and user-interface side apart,
// without locks and without the audio side ever waiting.
//
// Two one-byte flags: busy, set by the audio side around its DSP work, and
// the hold, which says the DSP objects may not be used:
//
//   audio side:  set busy, then test the hold; when it is held, clear busy
//                again and leave the DSP alone (EnterAudio / LeaveAudio).
//   other side:  take the hold exclusively, then wait (1 ms sleeps, bounded)
//                until busy is clear; only then touch the DSP objects; release.
//
// Both sides use sequentially consistent operations, so either the audio side
// sees the hold or the other side sees busy: the DSP never runs on objects
// that are being rebuilt or freed. Taking the hold is one compare-and-swap,
// so two rebuilds (the user-interface thread's and the audio side's on a
// sample-rate change) never overlap and neither can end the other's hold.
// No window messages run while the user-interface side waits.
//
// The hold's states: free; rebuilding (someone holds it now); stale (the
// DSP is not usable until a rebuild: before the first sample rate, or after a
// rebuild that could not be done where it was asked); destroyed (for good).

#include <atomic>
#include <cstdint>

namespace tw::plug {

// The bound of every wait of the user-interface side, in ms.
constexpr int kGuardWaitMs = 5000;

class TPlugGuard {
 public:
  enum THold : uint8_t { kFree = 0, kRebuilding = 1, kStale = 2, kDestroyed = 3 };
  enum class TTake {
    kTaken,      // held exclusively and no audio call is inside the DSP
    kTimedOut,   // the audio side did not leave within the bound: touch nothing
    kDestroyed,  // the library is destroyed: touch nothing
  };

  TPlugGuard() = default;
  TPlugGuard(const TPlugGuard&) = delete;
  TPlugGuard& operator=(const TPlugGuard&) = delete;

  // ---- audio side: never waits -------------------------------------------
  // Sets busy, then tests the hold; false (busy cleared again) when held.
  bool EnterAudio() noexcept {
    busy_.store(1, std::memory_order_seq_cst);
    if (pause_ != nullptr) pause_(pauseContext_);
    if (hold_.load(std::memory_order_seq_cst) != kFree) {
      busy_.store(0, std::memory_order_release);
      return false;
    }
    return true;
  }
  void LeaveAudio() noexcept { busy_.store(0, std::memory_order_release); }
  // Takes a free or stale hold without waiting (a rebuild on the audio side,
  // which sets no busy flag: its own calls never overlap). previous receives
  // the state it had. False when the other side holds it or it is destroyed.
  bool TryTakeHold(THold& previous) noexcept;

  // ---- user-interface side ------------------------------------------------
  // Takes the hold: waits (bounded) while a rebuild on the audio side holds
  // it, then waits (bounded) until busy is clear. previous receives the state
  // the hold had. On kTimedOut after the hold was taken the hold stays taken
  // (the caller releases it, as stale, without touching the DSP).
  TTake TakeHold(THold& previous, bool& taken);
  // Sets the hold for good (Destroy), then waits (bounded) for busy. A second
  // call answers kDestroyed.
  TTake TakeHoldForGood();
  // Ends a hold taken by TryTakeHold or TakeHold with the state next (kFree or
  // kStale, or the previous state). A hold that became destroyed meanwhile
  // stays destroyed.
  void ReleaseHold(THold next) noexcept;

  // Start-up: the hold's first state (before any other thread calls).
  void SetInitial(THold state) noexcept { hold_.store(state); }

  THold State() const noexcept { return static_cast<THold>(hold_.load()); }
  bool Held() const noexcept { return hold_.load() != kFree; }
  bool Busy() const noexcept { return busy_.load() != 0; }

  // Tests only: runs pause(context) on the audio side between its busy set
  // and its hold test. Set before the audio side runs.
  using TPause = void (*)(void* context);
  void SetPauseForTest(TPause pause, void* context) noexcept {
    pause_ = pause;
    pauseContext_ = context;
  }

 private:
  // Waits (bounded) until busy is clear; false at the bound.
  bool WaitBusyClear() const;

  std::atomic<uint8_t> busy_{0};
  std::atomic<uint8_t> hold_{kFree};
  TPause pause_ = nullptr;
  void* pauseContext_ = nullptr;
};

// The audio side's pass as a scope:
//   TAudioPass pass(guard);
//   if (!pass) return;   // held: leave the DSP alone
class TAudioPass {
 public:
  explicit TAudioPass(TPlugGuard& guard) noexcept : guard_(guard), entered_(guard.EnterAudio()) {}
  ~TAudioPass() {
    if (entered_) guard_.LeaveAudio();
  }
  TAudioPass(const TAudioPass&) = delete;
  TAudioPass& operator=(const TAudioPass&) = delete;
  explicit operator bool() const noexcept { return entered_; }

 private:
  TPlugGuard& guard_;
  bool entered_;
};

}  // namespace tw::plug
