#pragma once
// The MIDI clock: one step (MidiClockTick) turns the elapsed milliseconds
// into ticks at the current tempo, moves the play cursor and sends what fell
// due; it handles loop, punch-in and punch-out, count-in, the metronome, MIDI
// clock bytes and time code, and stops at the song end. Two drivers run the
// step: the periodic timer of platform/mm (a fixed step of the timer's
// period) or TTimerThread (1 ms sleeps, the step measured on the 64-bit
// monotonic millisecond clock). Both read the time through timeGetTime, so a
// test that installs its own time source drives the step in exact steps.
//
// Threads: the step runs on the timer's or the clock thread. It runs inside a
// pass on the song's busy counter: while an edit holds the counter up it
// skips and keeps its milliseconds pending, so an edit never frees or moves
// events under it and no time is lost. A step that will relocate, stop, or
// start or end a recording (a new take at a loop wrap) raises the counter for
// its rest, which it can do only while no other thread's pass is in flight;
// else it too keeps its milliseconds for the next step, and never waits.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace tw {

class Sequencer;

// True on a thread while it runs a clock step (the transport then leaves the
// song's edits to the user-interface thread).
bool IsClockStepThread();

// The clock thread: measures the elapsed milliseconds on every pass and runs
// a step when time has moved; sleeps 1 ms between passes.
class TTimerThread {
 public:
  explicit TTimerThread(Sequencer& seq);
  ~TTimerThread();
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  void Start();
  void Terminate();  // asks the thread to end and waits for it
  // One pass: when the clock has moved past LastTime, a step of the
  // difference. Public so that a test can run passes on its own thread.
  void Step();
  int64_t LastTime() const { return lastTime_.load(); }

 private:
  void Execute();

  Sequencer& p_;
  std::atomic<int64_t> lastTime_{0};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

class MidiClock {
 public:
  explicit MidiClock(Sequencer& seq);
  ~MidiClock();
  MidiClock(const MidiClock&) = delete;
  MidiClock& operator=(const MidiClock&) = delete;

  // Start-up: nothing pending, no correction.
  void ResetForStartUp();

  // The periodic timer: period at least the timer's minimum; true when it
  // started.
  bool StartMidiClock(int periodMs);
  void StopMidiClock();
  bool IsTimerRunning() const { return timerId_.load() != 0; }
  // The clock thread. On this platform the thread runs at the normal
  // priority (raising it needs privileges a desktop user lacks).
  void StartTimerThread();
  void StopTimerThread();

  void SetClockStep(int ms) { clockStep_.store(ms); }
  int GetClockStep() const { return clockStep_.load(); }
  int GetPendingMs() const { return pendingMs_.load(); }
  // Forgets the time accumulated while the song was busy (at the end of the
  // program's start-up).
  void ClearPendingTime() { pendingMs_.store(0); }

  // One clock step; true when a step was played.
  bool MidiClockTick();

 private:
  // Where one step takes the cursor.
  struct StepPlan {
    int shuttle = 0;           // the song's shuttle speed at the step
    int speed = 1000;          // per mille of the tempo; negative backwards
    bool countingIn = false;
    bool playing = false;
    bool advances = false;     // the cursor moves (playing and started, or a shuttle)
    int ms = 0;                // of the step's that move it
    int64_t divisor = 0;       // of the position fraction
    int64_t fraction = 0;      // the position fraction after the step
    int64_t delta = 0;         // ticks
    int old = 0;
    int newPos = 0;
  };

  static void MidiTimerProc(uint32_t id, void* user);
  // The steps of MidiClockTick (see there).
  void AccountElapsed(int64_t now);
  StepPlan PlanStep(int64_t now, int total) const;
  void SendClockBytes(int total);
  void FollowDrift(int total, int64_t divisor);
  bool MoveCursor(StepPlan& plan);
  bool ReachSongEnd(int speed);
  void FinishStep(bool stop);
  void SyncClockToAudio(int64_t now, int step);
  int Speed(bool countingIn) const;
  bool StepMayEdit(int old, int newPos, int64_t delta, bool countingIn, int speed) const;

  Sequencer& p_;
  std::atomic<int32_t> clockStep_{1};
  std::atomic<int32_t> pendingMs_{0};
  std::atomic<uint32_t> timerId_{0};
  std::unique_ptr<TTimerThread> thread_;
  std::atomic<int64_t> syncLastPosition_{-1};
  std::atomic<double> driftMs_{0};  // sync mode 2: the drift of the tick rate, in ms
};

}  // namespace tw
