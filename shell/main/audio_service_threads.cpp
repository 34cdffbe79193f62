/*
 * Runs two background loops that call an audio service while the project plays, each on its own
 * std::thread. AudioServiceThread owns the loop; ATimerThread runs the mixer's ServiceAudioMix and
 * ATimerThread2 runs the engine's ServiceAudioFiles. Each pass also posts pending UI requests,
 * applies any change of the priority setting, and sleeps for the configured delay. Resume starts
 * the thread once, Terminate only sets a flag, and the destructor waits for the loop to end.
 */
#include "shell/main/audio_service_threads.h"

#include <algorithm>
#include <chrono>

#include "audio/engine/audio_engine.h"
#include "core/services.h"
#include "core/settings/app_setting.h"

namespace tw {

ThreadLevel ThreadLevelOfPriority(int index) {
  switch (TAppSetting::ThreadPriorityOf(index)) {
    case ThreadPriority::TimeCritical: return ThreadLevel::TimeCritical;
    case ThreadPriority::Highest: return ThreadLevel::Highest;
    case ThreadPriority::Higher: return ThreadLevel::Higher;
    case ThreadPriority::Normal: return ThreadLevel::Normal;
    case ThreadPriority::Lower: return ThreadLevel::Lower;
    case ThreadPriority::Lowest: return ThreadLevel::Lowest;
    // Idle, and any value not listed above, map to ThreadLevel::Idle.
    case ThreadPriority::Idle: break;
  }
  return ThreadLevel::Idle;
}

AudioServiceThread::AudioServiceThread(const Services& services, std::function<void()> service)
    : services_(services), service_(std::move(service)),
      appliedPriority_(services.setting.GetATimeOutPriority()) {}

AudioServiceThread::~AudioServiceThread() {
  Terminate();
  WaitFor();
}

void AudioServiceThread::Resume() {
  // The thread starts at most once and never after Terminate, so it cannot be restarted.
  if (thread_.joinable() || terminated_.load()) return;
  thread_ = std::thread([this] { Execute(); });
}

void AudioServiceThread::Terminate() { terminated_.store(true); }

// The loop checks the flag once per pass, so this can wait up to one sleep of as much as 999 ms.
void AudioServiceThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void AudioServiceThread::Execute() {
  // appliedLevel_ holds whatever SetCurrentThreadLevel returns, not the level asked for.
  appliedLevel_.store(SetCurrentThreadLevel(ThreadLevelOfPriority(appliedPriority_.load())));
  while (!terminated_.load()) {
    if (services_.engine.Project().GetPlayMode() > 0) service_();
    if (services_.engine.PendingUiRequests() != 0 && services_.postUiRequests) services_.postUiRequests();
    const int32_t priority = services_.setting.GetATimeOutPriority();
    // The thread level is set again only when the setting changes between passes.
    if (priority != appliedPriority_.load()) {
      appliedPriority_.store(priority);
      appliedLevel_.store(SetCurrentThreadLevel(ThreadLevelOfPriority(priority)));
    }
    passes_.fetch_add(1);
    // The reader holds the setting to 1..999 ms; a value set otherwise is held there too.
    const int32_t delay = std::clamp<int32_t>(services_.setting.GetATimeOutDelay(), 1, 999);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
}

ATimerThread::ATimerThread(bool suspended, const Services& services)
    : AudioServiceThread(services, [&mixer = services.mixer] { mixer.ServiceAudioMix(); }) {
  if (!suspended) Resume();
}

ATimerThread2::ATimerThread2(bool suspended, const Services& services)
    : AudioServiceThread(services, [&engine = services.engine] { engine.ServiceAudioFiles(); }) {
  if (!suspended) Resume();
}

}  // namespace tw
