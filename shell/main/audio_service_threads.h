#pragma once
// The main window's two audio service threads: ATimerThread runs the mix and
// automation service, ATimerThread2 the take-file streaming service. Each
// pass runs its service while the play mode is above 0 (audio on), hands on
// what the engine asked of the user-interface thread, applies the priority
// setting ATimeOutPriority again when it changed, and sleeps ATimeOutDelay ms
// (both read afresh on every pass). The threads call nothing but the passes;
// whatever a pass needs on the user-interface thread is posted there.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/os/thread_priority.h"

namespace tw {

class TAppSetting;
class AudioEngine;
class SequencerEngine;

// The scheduling level of a priority index of the settings (0 time-critical,
// 1 highest, 2 higher, 3 normal, 4 lower, 5 lowest, any other value idle).
ThreadLevel ThreadLevelOfPriority(int index);

class AudioServiceThread {
 public:
  struct Services {
    const TAppSetting& setting;
    // The engine: its play mode, its file pass, its requests.
    AudioEngine& engine;
    // The engine as the sequencer has it: the mix pass.
    SequencerEngine& mixer;
    // Posts "the engine has work for the user-interface thread" (any thread).
    std::function<void()> postUiRequests;
  };

  virtual ~AudioServiceThread();
  AudioServiceThread(const AudioServiceThread&) = delete;
  AudioServiceThread& operator=(const AudioServiceThread&) = delete;

  // Starts a thread made suspended (once).
  void Resume();
  // Asks the thread to end after its current pass and sleep.
  void Terminate();
  // Returns once the thread has ended.
  void WaitFor();
  // The ATimeOutPriority value the thread's priority was last set from.
  int32_t AppliedPriority() const { return appliedPriority_.load(); }
  // The level the thread runs at since it last set its priority.
  ThreadLevel AppliedLevel() const { return appliedLevel_.load(); }
  // Passes run so far (whether or not the service ran).
  int64_t Passes() const { return passes_.load(); }

 protected:
  // Made suspended, its priority index taken from the setting.
  AudioServiceThread(const Services& services, std::function<void()> service);

 private:
  void Execute();

  Services services_;
  std::function<void()> service_;
  std::atomic<int32_t> appliedPriority_;
  std::atomic<ThreadLevel> appliedLevel_{ThreadLevel::Normal};
  std::atomic<bool> terminated_{false};
  std::atomic<int64_t> passes_{0};
  std::thread thread_;
};

// The mix and automation service (ServiceAudioMix of the sequencer's engine).
class ATimerThread : public AudioServiceThread {
 public:
  ATimerThread(bool suspended, const Services& services);
};

// The take-file streaming service (ServiceAudioFiles).
class ATimerThread2 : public AudioServiceThread {
 public:
  ATimerThread2(bool suspended, const Services& services);
};

}  // namespace tw
