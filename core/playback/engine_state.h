#pragma once
// The audio engine's shared control block: every flag, counter and clock value
// that the user-interface thread, the MIDI clock, the audio service threads,
// the mix pass and the device callbacks share. Each field is an atomic; no
// field is guarded by a lock.
//
// Busy counters. Each is a busy gate (platform/rt/busy_gate.h): the audio side
// enters a pass (ReadPass) and skips, never waiting, while the counter is up;
// the user-interface side raises the counter (EditGuard), which waits (1 ms
// sleeps, at most WaitBoundMs) until no pass is in flight, and leaves the
// time-out text of its call site when the bound runs out.
//
// Parameters that the user-interface thread writes for the mixer are atomics
// too; after writing them it bumps MixParamGeneration, which the mixer reads at
// the start of its next pass. Values the mix pass itself produces for the
// user-interface thread (automation playback) bump MixRuntimeGeneration.

#include <atomic>
#include <cstdint>

#include "platform/rt/busy_gate.h"

namespace tw {

// AEngineState values.
enum : int32_t {
  kEngineClosed = 0,
  kEngineOpen = 1,          // open and idle (monitoring, live soft synths, tails)
  kEngineStarting = 2,
  kEngineRunning = 3,
  kEngineStopRequested = 4,
};

// Indexes of AEngineBusy.
enum : int {
  kBusyStandby = 0,      // raised while playback is being started
  kBusySlot = 1,         // mix pass / effect-slot rebuilds / plug-in reconciliation
  kBusyStreaming = 2,    // the file service reads take files
  kBusyFileStandby = 3,  // the streams are being re-positioned
  kBusyCounterCount = 4,
};

// The fields are grouped by the thread that writes them. A field of one
// group is written by that thread only; the few that two threads change say
// so, and change only by exchange or fetch_add, or under a request flag that
// hands the value over (the writer sets the flag last, the reader clears it
// first).
struct EngineShared {
  // --- busy gates: raised by the user-interface thread around its edits (and
  // by the audio services' own edits), passed by the audio threads and the
  // MIDI clock, which skip while a gate is up.
  // Bound of every cross-thread wait on this block, in ms (user-interface
  // thread and tests).
  std::atomic<int32_t> WaitBoundMs{kWaitBoundMs};
  BusyGate AEngineBusy[kBusyCounterCount]{
      BusyGate("AEngineStandby", &WaitBoundMs), BusyGate("AEngineSlot", &WaitBoundMs),
      BusyGate("AEngineStreaming", &WaitBoundMs), BusyGate("AEngineFileStandby", &WaitBoundMs)};
  // Raised while an audio project is reset, loaded or loses an entry; the
  // audio services skip while it is up.
  BusyGate ProjectBusy{"ProjectBusy", &WaitBoundMs};

  // --- user-interface thread: the engine's life, its modes and its format,
  // set while the engine is closed or suspended (or, for the modes, between
  // passes); every other thread only reads them.
  std::atomic<int32_t> AEngineState{kEngineClosed};  // also set to running by the start (APlayStandby1)
  std::atomic<bool> AEngineClosing{false};           // while the engine is being destroyed
  std::atomic<int32_t> PlayModeValue{1};     // 0 MIDI only, 1 MIDI and audio, 2 audio only
  std::atomic<bool> UseAsio{false};
  std::atomic<int32_t> AudioLayer{0};        // 0, or 12 during the wave-editor preview
  std::atomic<int32_t> OfflineMix{0};        // end time of an offline mix-down, 0 = none
  std::atomic<bool> AudioPunchOut{false};
  std::atomic<int32_t> AudioPunchOutPos{0};  // tick
  std::atomic<int32_t> ASampleRate{44100};
  std::atomic<int32_t> EngineBufSamples{0};  // samples of a stereo pair (2 x frames)
  std::atomic<int32_t> EngineBufCount{0};
  std::atomic<int32_t> OutChannelCount{2};   // channels per output path: 2, 6, 7, 8
  std::atomic<int32_t> OutPortCount{8};
  std::atomic<int32_t> SyncMode{1};          // 0 none, 1 follow the output, 2 fixed correction
  std::atomic<int32_t> SyncCorrect{0};       // rate correction of sync mode 2
  std::atomic<int32_t> SyncRefPlayDevice{0};
  std::atomic<int32_t> SyncRefIdleDevice{0};
  // Bumped after the parameters the mixer reads were written; the mixer picks
  // them up at the start of its next pass.
  std::atomic<uint32_t> MixParamGeneration{0};

  // --- the transport (the MIDI clock's step, or the user-interface thread
  // through SetPlaying, never both at once: both change it only inside the
  // song's edit gate).
  std::atomic<bool> Playing{false};

  // --- requests: raised by the user-interface thread or the transport,
  // served and cleared by the audio services (the mix service, the file
  // service) or, for the start, by the first playing mix pass.
  std::atomic<bool> AStopRequest{false};
  std::atomic<bool> ARepositionRequest{false};
  std::atomic<bool> AFileRepositionRequest{false};
  std::atomic<bool> AStartPending{false};   // the MIDI clock holds while set
  std::atomic<bool> AStreamPreroll{false};  // the mix plays nothing until the stream ring is half full

  // --- the audio side (the mix pass, the device callbacks, the file
  // service): its clock, its positions and what it reports.
  std::atomic<int64_t> AClockBuffers{0};     // buffers played since the engine opened
  std::atomic<double> APlayPos{0.0};         // song time (0.1 ms) of the buffer being mixed
  std::atomic<double> APlayedPos{0.0};       // song time of the buffer last submitted
  std::atomic<double> AStartSongTime{0.0};   // start latch: song time at the first playing buffer
  std::atomic<int64_t> AStartBuffers{0};     // start latch: AClockBuffers at that buffer
  std::atomic<int32_t> ABufferFill{0};       // percent of the output ring ahead of real time
  std::atomic<int32_t> AsioDriverBufSamples{1024};  // 2 x the driver's frames, as last seen
  std::atomic<int32_t> ARecState{0};         // 0 closed, 1 open, 2 writing takes, 3 takes closed
                                             // (opened and closed by the user-interface thread)
  // The audio event list's play cursor (first event after the song time);
  // the user-interface thread moves it only while it holds the slot gate up.
  std::atomic<int32_t> AudioEventCursor{0};
  // Bumped after values the mix pass produced for the user-interface thread
  // (automation playback).
  std::atomic<uint32_t> MixRuntimeGeneration{0};

  // --- shared by the audio side and the MIDI clock's step: the audio side
  // sets the start and raises the counters, the step moves the instants by
  // the clock's corrections and runs the counters down. Each change is one
  // atomic step (fetch_add, or a store of the value the step just computed
  // while the audio side waits for its next buffer).
  std::atomic<double> AClockBaseMs{0.0};     // instant at which buffer 0 would have started
  std::atomic<double> AStartTimeMs{0.0};     // instant the MIDI clock starts moving
  std::atomic<int32_t> ASyncCountdown{0};    // ms of start re-latching left
  std::atomic<int32_t> ADropoutCount{0};     // drop-out indicator, decays in the clock

  // --- the MIDI clock's step alone: its correction toward the audio clock.
  std::atomic<int32_t> ClockCorrection{0};   // -1, 0, +1 ms for the next clock step
  std::atomic<int64_t> AClockMsCounter{0};   // the clock's millisecond counter for sync
  std::atomic<bool> AClockMsRunning{false};

  bool EngineOpen() const { return AEngineState.load() >= kEngineOpen; }

  // The gate of counter k, for a pass (ReadPass) or an edit (EditGuard).
  BusyGate& Busy(int k) { return AEngineBusy[k]; }
  // Whether counter k is up.
  bool IsBusy(int k) const { return AEngineBusy[k].IsRaised(); }
};

// The one live block of the program.
inline EngineShared& LiveEngineShared() {
  static EngineShared shared;
  return shared;
}

}  // namespace tw
