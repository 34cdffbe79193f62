#pragma once
// The transport: play, stop and locate, the locators, loop and punch points,
// count-in, shuttle and tempo scale, the metronome and MIDI time code
// settings, and the three steps of MIDI recording that the transport and the
// clock start and end (the Rec button and punch-in, the start after a
// count-in, the end at stop or punch-out).
//
// Threads: the user-interface thread calls the operations; the clock step
// calls them too (the song end, loop, punch, preview stop), and the MIDI-input
// thread for external start, stop and song position. Each operation that moves
// the cursor or the play state holds the song's busy counter (an EditGuard),
// so it never overlaps a clock step or the soft-synth scheduler of another
// thread. The MIDI-input thread calls them inside an EditPass on the song's
// busy counter, and the clock step inside its pass with the counter raised,
// so that no edit of the user-interface thread and no other pass runs
// meanwhile. Every value here is an atomic.

#include <array>
#include <atomic>
#include <cstdint>

namespace tw {

class Sequencer;

// The thirteen locators the song files store: 0..9 the memories, 10 the
// offset marker, 11 loop start, 12 loop end.
constexpr int kLocatorCount = 13;
constexpr int kOffsetLocator = 10;
constexpr int kLoopStartLocator = 11;
constexpr int kLoopEndLocator = 12;
// The wave editor's own loop markers, which the loop indexes point at while
// its preview plays; they are not stored with the song.
constexpr int kWaveLoopStartLocator = 14;
constexpr int kWaveLoopEndLocator = 15;
constexpr int kTransportLocatorCount = 16;

class Transport {
 public:
  explicit Transport(Sequencer& seq);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Defaults of a new start: stopped, locators 0, markers off, tempo scale
  // x1, count-in 2 bars, metronome and MTC defaults, punch off.
  void ResetForStartUp();

  // ---- play state
  void SetPlaying(bool play);
  // External start/stop and Locate's stop: the state without the engine's
  // start sequence.
  void SwitchPlaying(bool run);
  void Locate(int tick, bool keepPlaying);
  bool GetPlaying() const;
  bool IsTransportPlaying() const { return GetPlaying(); }
  // The audio engine plays the live layer (not the wave editor's preview).
  bool IsSongLayerPlaying() const;

  // ---- locators and markers
  void SetLocator(int index, int tick);  // below 0 stored as 0
  int GetLocator(int index) const;
  // 10 / 11 / 12 switch the marker on, -1 off; the loop indexes also take
  // the wave editor's markers, 14 and 15.
  void SetOffsetIndex(int index);
  int GetOffsetIndex() const { return offsetIndex_.load(); }
  void SetLoopStartIndex(int index);
  int GetLoopStartIndex() const { return loopStartIndex_.load(); }
  void SetLoopEndIndex(int index);
  int GetLoopEndIndex() const { return loopEndIndex_.load(); }
  // index 0 punch-in, 1 punch-out.
  void SetPunchPoint(int index, int tick);
  int GetPunchPoint(int index) const;
  // Ignored while recording or playing.
  void SetAutoPunchIn(bool on);
  bool GetAutoPunchIn() const { return autoPunchIn_.load(); }
  void SetAutoPunchOut(bool on);
  bool GetAutoPunchOut() const { return autoPunchOut_.load(); }

  // ---- shuttle, tempo scale, count-in
  // n > 0 forward, n < 0 backward, 0 off.
  void SetShuttleSpeed(int n);
  int GetShuttleSpeed() const;
  // 0..5 = x1/2, x2/3, x3/4, x1, x3/2, x2.
  void SetTempoScale(int index);
  int GetTempoScale() const { return tempoScale_.load(); }
  void SetCountInBars(int bars) { countInBars_.store(bars); }
  int GetCountInBars() const { return countInBars_.load(); }
  bool IsCountingIn() const { return countInTicks_.load() >= 1; }
  int GetCountInTicks() const { return countInTicks_.load(); }
  void SetCountInTicks(int ticks);

  // ---- metronome: play and record switches, the count-in switch (stored for
  // the windows), and each sound's type (0 system beep, 1 MIDI note)
  void SetPlayMetro(bool on) { playMetro_.store(on); }
  bool GetPlayMetro() const { return playMetro_.load(); }
  void SetRecMetro(bool on) { recMetro_.store(on); }
  bool GetRecMetro() const { return recMetro_.load(); }
  void SetCountMetro(bool on) { countMetro_.store(on); }
  bool GetCountMetro() const { return countMetro_.load(); }
  void SetMetroType(int index, int type);
  int GetMetroType(int index) const;
  // A start or locate at a beat boundary: the first click sounds.
  void InvalidateMetronomeAtBoundary();
  // Clicks for a change of measure or beat since the last call (clock step).
  void SoundMetronome();

  // ---- MIDI time code
  void SetMtcOn(bool on) { mtcOn_.store(on); }
  bool GetMtcOn() const { return mtcOn_.load(); }
  // 0 = 24, 1 = 25, 2 = 30 drop, 3 = 30 frames per second.
  void SetMtcFrameType(int type);
  int GetMtcFrameType() const { return mtcFrameType_.load(); }
  int GetMtcFps() const;
  void SetMtcOffset(int offset) { mtcOffset_.store(offset); }  // 0.1 ms
  int GetMtcOffset() const { return mtcOffset_.load(); }
  // Sends the quarter frames that the song time has passed (clock step).
  void ServiceMtc();

  // ---- recording steps
  // The Rec button, and punch-in while playing.
  void StartMidiRecording();
  // Recording starts once no count-in is left.
  void BeginMidiRecording();
  // Stop or punch-out. Keys still held end at atTick (the punch-out point the
  // clock crossed; -1: the song position) and are recorded with the take.
  void EndRecording(bool punchOut, int atTick = -1);
  // Merges the recorded events into the song; on the clock's thread, which
  // never edits the song, sets them aside instead (SealRecordedEvents).
  void MergeRecording();
  // User-interface thread (the main window's check timer): merges a pass the
  // clock set aside at a loop wrap, a punch-out or a stop.
  void MergeSealedRecording();
  // While the merge is held (each hold released once), what is recorded is
  // set aside as the clock sets it aside, on every thread, and
  // MergeSealedRecording merges nothing; the first merge after the last
  // release takes all of it. A dialog whose trial edit stands over undo holds
  // it, so that no recording lands between its trial and the take-back.
  // User-interface thread.
  void HoldRecordingMerge();
  void ReleaseRecordingMerge();
  bool RecordingMergeHeld() const { return mergeHolds_.load() > 0; }

 private:
  bool RefusedAtSongEnd() const;
  void RememberMetronomeIfInsideBeat();

  Sequencer& p_;
  std::array<std::atomic<int32_t>, kTransportLocatorCount> locators_{};
  std::atomic<int32_t> offsetIndex_{-1};
  std::atomic<int32_t> loopStartIndex_{-1};
  std::atomic<int32_t> loopEndIndex_{-1};
  std::array<std::atomic<int32_t>, 2> punchPoints_{};
  std::atomic<bool> autoPunchIn_{false};
  std::atomic<bool> autoPunchOut_{false};
  std::atomic<int32_t> tempoScale_{3};
  std::atomic<int32_t> countInBars_{2};
  std::atomic<int32_t> countInTicks_{0};

  std::atomic<bool> playMetro_{false};
  std::atomic<bool> recMetro_{true};
  std::atomic<bool> countMetro_{true};
  std::array<std::atomic<int32_t>, 2> metroTypes_{};
  static constexpr int32_t kForgotten = INT32_MIN;
  std::atomic<int32_t> lastMeasure_{kForgotten};
  std::atomic<int32_t> lastBeat_{kForgotten};

  std::atomic<bool> mtcOn_{false};
  std::atomic<int32_t> mtcFrameType_{3};
  std::atomic<int32_t> mtcOffset_{0};
  std::atomic<int64_t> lastQuarterFrame_{-1};
  std::atomic<int32_t> mergeHolds_{0};
};

}  // namespace tw
