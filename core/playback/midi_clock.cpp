#include "core/playback/midi_clock.h"

#include <algorithm>
#include <cmath>

#include "core/edit/edit_operations.h"
#include "core/edit/interleave_points.h"
#include "core/playback/engine_state.h"
#include "core/sequencer.h"
#include "core/edit/recorder.h"
#include "core/song/song_model.h"
#include "platform/mm/mm_time.h"

namespace tw {

// ---------------------------------------------------------------- TTimerThread

TTimerThread::TTimerThread(Sequencer& seq) : p_(seq) {}

TTimerThread::~TTimerThread() { Terminate(); }

void TTimerThread::Start() {
  if (thread_.joinable()) return;
  terminated_.store(false);
  lastTime_.store(timeGetTime());
  thread_ = std::thread([this] { Execute(); });
}

void TTimerThread::Terminate() {
  terminated_.store(true);
  if (thread_.joinable()) thread_.join();
}

void TTimerThread::Execute() {
  // The floating-point environment of a new thread already masks every
  // exception and rounds to nearest; nothing to set on this platform.
  while (!terminated_.load()) {
    Step();
    SleepMs(1);
  }
}

void TTimerThread::Step() {
  const int64_t now = timeGetTime();
  const int64_t last = lastTime_.load();
  if (last >= now) return;
  // 64-bit milliseconds: the difference never wraps; a stall beyond the
  // range of a step is dropped by the step itself.
  p_.clock.SetClockStep(static_cast<int>(std::min<int64_t>(now - last, INT32_MAX)));
  p_.clock.MidiClockTick();
  lastTime_.store(now);
}

// ---------------------------------------------------------------- MidiClock

namespace {

thread_local int tClockStepDepth = 0;

struct ClockStepMark {
  ClockStepMark() { ++tClockStepDepth; }
  ~ClockStepMark() { --tClockStepDepth; }
  ClockStepMark(const ClockStepMark&) = delete;
  ClockStepMark& operator=(const ClockStepMark&) = delete;
};

constexpr int kMaxStepMs = 500;
constexpr int64_t kPositionDivisor = 625000;

// TempoScale 0..5 as a fraction.
constexpr int kScaleNum[6] = {1, 2, 3, 1, 3, 2};
constexpr int kScaleDen[6] = {2, 3, 4, 1, 2, 1};

}  // namespace

bool IsClockStepThread() { return tClockStepDepth > 0; }

MidiClock::MidiClock(Sequencer& seq) : p_(seq) {}

MidiClock::~MidiClock() {
  StopTimerThread();
  StopMidiClock();
}

void MidiClock::ResetForStartUp() {
  pendingMs_.store(0);
  syncLastPosition_.store(-1);
  driftMs_.store(0);
  p_.engine.ClockCorrection.store(0);
}

bool MidiClock::StartMidiClock(int periodMs) {
  StopMidiClock();
  const int period = std::max(periodMs, timeGetMinPeriod());
  SetClockStep(period);
  const uint32_t id = timeSetEvent(period, &MidiClock::MidiTimerProc, this);
  timerId_.store(id);
  return id != 0;
}

void MidiClock::StopMidiClock() {
  if (const uint32_t id = timerId_.exchange(0)) timeKillEvent(id);
}

void MidiClock::MidiTimerProc(uint32_t /*id*/, void* user) { static_cast<MidiClock*>(user)->MidiClockTick(); }

void MidiClock::StartTimerThread() {
  StopTimerThread();
  thread_ = std::make_unique<TTimerThread>(p_);
  thread_->Start();
}

void MidiClock::StopTimerThread() {
  if (thread_) {
    thread_->Terminate();
    thread_.reset();
  }
}

int MidiClock::Speed(bool countingIn) const {
  const Transport& tr = p_.transport;
  const int shuttle = p_.song.GetShuttleSpeed();
  int l = 1000;
  if (GetClockType() == 1 && shuttle == 0) return l;
  if (shuttle != 0 && !countingIn && !p_.recorder.IsRecording()) {
    if (shuttle < 0) {
      l = 100 * shuttle - 900;
    } else {
      l = (tr.GetPlaying() ? 1000 : 900) + 100 * shuttle;
    }
  }
  if (p_.engine.PlayModeValue.load() == 0) {
    const int s = std::clamp(tr.GetTempoScale(), 0, 5);
    l = l * kScaleNum[s] / kScaleDen[s];
  }
  return l;
}

// One step, in the order below: account the elapsed time (AccountElapsed),
// enter the song's pass and take the pending time, plan where the cursor goes
// (PlanStep), take the edit gate when the step may edit, send the clock
// bytes, follow the fixed sync correction (FollowDrift), move the cursor with
// what falls due on the way (MoveCursor), run the count-in down, stop at the
// song end (ReachSongEnd) and finish (FinishStep).
bool MidiClock::MidiClockTick() {
  Song& song = p_.song;
  EngineShared& e = p_.engine;
  if (song.IsShuttingDown() || e.OfflineMix.load() != 0) return false;
  const ClockStepMark mark;
  const int64_t now = timeGetTime();
  AccountElapsed(now);

  // The step reads the song's events inside a pass; while an edit holds the
  // counter up it skips, and the milliseconds stay pending for the next step.
  ReadPass pass(song.SequencerBusy);
  if (!pass || pendingMs_.load() <= 0) return false;
  const int total = pendingMs_.exchange(0);
  if (total < 1 || total > kMaxStepMs) {  // after a long stall: dropped, not jumped
    if (e.AClockMsRunning.load()) e.AClockMsCounter.fetch_add(total);
    return false;
  }

  StepPlan plan = PlanStep(now, total);
  // A step that relocates, stops, or starts or ends a recording edits the
  // song: it holds the other threads' passes off for its rest. It never waits
  // for them: while one is in flight, the step is left to the next tick with
  // its time pending.
  if (plan.advances && StepMayEdit(plan.old, plan.newPos, plan.delta, plan.countingIn, plan.speed) &&
      !pass.Upgrade()) {
    pendingMs_.fetch_add(total);
    return false;
  }
  SendClockBytes(total);
  if (plan.shuttle < 0 && plan.speed < 0) p_.output.Sounding().SetNextNoteOffTick(-1);
  if (!plan.advances) return true;
  PassInterleavePoint(InterleavePoint::kClockStepPlanned);

  FollowDrift(plan.ms, plan.divisor);
  bool stop = MoveCursor(plan);
  Transport& tr = p_.transport;
  if (tr.GetCountInTicks() > 0) {
    tr.SetCountInTicks(static_cast<int>(tr.GetCountInTicks() - plan.delta));
    tr.BeginMidiRecording();
  }
  stop = ReachSongEnd(plan.speed) || stop;
  FinishStep(stop);
  return true;
}

void MidiClock::AccountElapsed(int64_t now) {
  EngineShared& e = p_.engine;
  int b = clockStep_.load();
  SyncClockToAudio(now, b);
  const int state = e.AEngineState.load();
  if (e.UseAsio.load() && e.AsioDriverBufSamples.load() != e.EngineBufSamples.load() &&
      (state == kEngineStarting || state == kEngineRunning) && !e.AEngineClosing.load()) {
    SequencerEngine& audio = p_.Engine();
    audio.SuspendPlaying(true);
    audio.ResumePlaying();
  }
  if (e.ADropoutCount.load() > 0) e.ADropoutCount.fetch_sub(b);
  switch (e.ClockCorrection.exchange(0)) {
    case -1:
      e.AClockBaseMs.fetch_add(1);
      e.AStartTimeMs.fetch_add(1);
      b -= 1;
      break;
    case 1:
      e.AClockBaseMs.fetch_sub(1);
      e.AStartTimeMs.fetch_sub(1);
      b += 1;
      break;
    default:
      break;
  }
  pendingMs_.fetch_add(b);
  p_.output.ServiceActiveSensing(b);
}

MidiClock::StepPlan MidiClock::PlanStep(int64_t now, int total) const {
  const Song& song = p_.song;
  const EngineShared& e = p_.engine;
  const Transport& tr = p_.transport;
  StepPlan plan;
  const int shuttle = song.GetShuttleSpeed();
  plan.shuttle = shuttle;
  plan.countingIn = tr.IsCountingIn();
  plan.speed = Speed(plan.countingIn);
  plan.playing = tr.GetPlaying();
  const int position = song.GetSongPosition();
  const bool shuttleRuns = shuttle != 0 && !(shuttle > 0 && position >= song.GetSongEnd()) &&
                           !(shuttle < 0 && position <= 0);
  const double start = e.AStartTimeMs.load();
  const bool started = now >= start && !e.AStartPending.load();
  plan.advances = (plan.playing && started) || shuttleRuns;

  // A step that reaches the MIDI start time moves the cursor by its
  // milliseconds from there on only, as far as the same milliseconds one by
  // one would have: those before it are held back as every earlier step's
  // are. (A clock thread kept from running across a start, or across the
  // pause of a drop-out, would otherwise put the MIDI ahead of the audio by
  // as long as it was kept.)
  plan.ms = total;
  if (plan.playing && started && !shuttleRuns) {
    const int64_t fromStart = now - static_cast<int64_t>(std::ceil(start)) + 1;
    plan.ms = static_cast<int>(std::clamp<int64_t>(fromStart, 1, total));
  }

  // Where the cursor goes, at the tempo and speed.
  plan.divisor = kPositionDivisor;
  if (e.SyncMode.load() == 2) plan.divisor += e.SyncCorrect.load();
  plan.fraction = int64_t{song.PositionFraction()} + int64_t{plan.ms} * song.GetTempo() * 10 * plan.speed;
  plan.delta = plan.fraction / plan.divisor;
  plan.old = position;
  plan.newPos = SaturateToInt32(plan.old + plan.delta);
  return plan;
}

void MidiClock::SendClockBytes(int total) {
  Song& song = p_.song;
  EngineShared& e = p_.engine;
  if (e.AClockMsRunning.load()) e.AClockMsCounter.fetch_add(total);
  // MIDI clock bytes at the nominal tempo.
  const int64_t h = int64_t{total} * song.GetTempo() * 10 + song.ClockRemainder();
  song.SetClockRemainder(static_cast<int>(h % 625));
  p_.output.ServiceMIDIClock(h / 625);
}

void MidiClock::FollowDrift(int total, int64_t divisor) {
  EngineShared& e = p_.engine;
  if (e.SyncMode.load() != 2) return;
  double drift = driftMs_.load() + static_cast<double>(total) * kPositionDivisor / divisor - total;
  if (drift >= 1) {
    drift -= 1;
    e.AClockBaseMs.fetch_sub(1);
    e.AStartTimeMs.fetch_sub(1);
  } else if (drift <= -1) {
    drift += 1;
    e.AClockBaseMs.fetch_add(1);
    e.AStartTimeMs.fetch_add(1);
  }
  driftMs_.store(drift);
}

bool MidiClock::MoveCursor(StepPlan& plan) {
  Song& song = p_.song;
  EngineShared& e = p_.engine;
  Transport& tr = p_.transport;
  MidiOutput& out = p_.output;
  MidiRecorder& rec = p_.recorder;
  song.SetPositionFraction(static_cast<int>(plan.fraction % plan.divisor));
  bool stop = false;
  int& newPos = plan.newPos;
  const int old = plan.old;
  if (newPos < 0 && !plan.countingIn) {
    newPos = 0;
    song.SetPositionFraction(0);
    stop = true;
  }
  if (!plan.playing) {
    out.PlayTo(newPos, false);  // a shuttle while stopped
    return stop;
  }

  const int punchOut = tr.GetPunchPoint(1);
  if (old < punchOut && punchOut <= newPos && tr.GetAutoPunchOut() && rec.IsRecording()) {
    tr.EndRecording(true, punchOut);
  }
  // The stop tick of the wave editor's preview.
  const int stopTick = out.GetPlayStopTick();
  if (stopTick > 0 && old < stopTick && stopTick <= newPos) {
    // Keys still held while recording end at the stop tick, where the take
    // stops, not where this step began; the stop's merge takes them along.
    RecordHeldNotes(rec, song, stopTick);
    tr.SetPlaying(false);
    tr.Locate(stopTick, true);
    out.SetPlayStopTick(0);
    return stop;
  }
  // The loop end: what lies before it is played, then the cursor wraps.
  const int loopEndIndex = tr.GetLoopEndIndex();
  if (loopEndIndex >= 0 && e.ARecState.load() <= 1) {
    const int loopEnd = tr.GetLocator(loopEndIndex);
    const bool preview = p_.PreviewPlaying();
    if ((old < loopEnd && loopEnd <= newPos) || (preview && newPos >= loopEnd)) {
      const int loopStartIndex = tr.GetLoopStartIndex();
      const int target = loopStartIndex >= 0 ? tr.GetLocator(loopStartIndex) : 0;
      out.PlayTo(loopEnd, true);
      if (!preview || p_.Engine().PreviewLoopOn()) {
        if (rec.IsRecording()) {
          rec.RecToTick.store(std::max(rec.RecToTick.load(), newPos));
          if (rec.GetRecMode() == kRecNewTrack) CreateTakeTrack(rec, song);
        }
        tr.MergeRecording();  // each pass, set aside for the user-interface thread
        const int from = rec.RecFromTick.load();
        if (from == -1 || from > target) rec.RecFromTick.store(target);
      } else {
        tr.SetPlaying(false);
      }
      tr.Locate(target, true);
      return stop;
    }
  }
  // The punch-in point, then what fell due.
  const int punchIn = tr.GetPunchPoint(0);
  if ((old < punchIn || old < 1) && punchIn <= newPos && tr.GetAutoPunchIn() && !rec.IsRecording() &&
      !plan.countingIn) {
    tr.StartMidiRecording();
  }
  out.PlayTo(newPos, true);
  tr.ServiceMtc();
  return stop;
}

bool MidiClock::ReachSongEnd(int speed) {
  Song& song = p_.song;
  const EngineShared& e = p_.engine;
  const MidiRecorder& rec = p_.recorder;
  if (song.GetSongPosition() < song.GetSongEnd() || speed <= 0 || p_.PreviewPlaying()) return false;
  const bool recordingOrCounting = rec.IsRecording() || e.ARecState.load() > 1 || p_.transport.IsCountingIn();
  if (recordingOrCounting && song.MeasureCounter() < 10000) {
    song.SetEndMeasure(song.MeasureCounter());  // the end follows the cursor
    return false;
  }
  return !e.IsBusy(kBusyStandby) && !e.IsBusy(kBusySlot);
}

void MidiClock::FinishStep(bool stop) {
  Transport& tr = p_.transport;
  if (stop) {
    if (p_.recorder.IsRecording()) tr.EndRecording(false);
    tr.SetPlaying(false);
  }
  if (tr.GetPlaying() && p_.song.GetShuttleSpeed() == 0) tr.SoundMetronome();
  if (stop && p_.PreviewPlaying() && !p_.Engine().PreviewLoopOn()) {
    const int loopStartIndex = tr.GetLoopStartIndex();
    tr.Locate(loopStartIndex >= 0 ? tr.GetLocator(loopStartIndex) : 0, false);
  }
}

// Whether a step from old to newPos may relocate, stop, or start or end a
// recording (MidiClockTick below): a count-in that runs out, the song end, a
// stop below 0, and while playing the crossing of the punch points, the
// preview's stop tick or the loop end.
bool MidiClock::StepMayEdit(int old, int newPos, int64_t delta, bool countingIn, int speed) const {
  const Transport& tr = p_.transport;
  const MidiRecorder& rec = p_.recorder;
  if (newPos < 0 && !countingIn) return true;
  if (tr.GetCountInTicks() > 0 && tr.GetCountInTicks() - delta <= 0) return true;
  if (newPos >= p_.song.GetSongEnd() && speed > 0) return true;
  if (!tr.GetPlaying()) return false;
  auto crosses = [&](int point) { return old < point && point <= newPos; };
  if (rec.IsRecording() && tr.GetAutoPunchOut() && crosses(tr.GetPunchPoint(1))) return true;
  const int stopTick = p_.output.GetPlayStopTick();
  if (stopTick > 0 && crosses(stopTick)) return true;
  const int loopEndIndex = tr.GetLoopEndIndex();
  if (loopEndIndex >= 0 && p_.engine.ARecState.load() <= 1) {
    const int loopEnd = tr.GetLocator(loopEndIndex);
    if (crosses(loopEnd) || (p_.PreviewPlaying() && newPos >= loopEnd)) return true;
  }
  const int punchIn = tr.GetPunchPoint(0);
  return tr.GetAutoPunchIn() && !rec.IsRecording() && !countingIn && (old < punchIn || old < 1) &&
         punchIn <= newPos;
}

void MidiClock::SyncClockToAudio(int64_t now, int step) {
  EngineShared& e = p_.engine;
  if (e.UseAsio.load() || e.OfflineMix.load() != 0) return;

  bool fired = false;
  int countdown = e.ASyncCountdown.load();
  if (countdown > 0 && static_cast<double>(now) >= e.AStartTimeMs.load()) {
    countdown -= step;
    if (countdown <= 0) {
      countdown = 0;
      fired = true;
    }
    e.ASyncCountdown.store(countdown);
  }
  const int state = e.AEngineState.load();
  const bool running = state == kEngineRunning;
  const bool idle = state == kEngineOpen;
  const bool counting = countdown > 0 || fired;
  if (!((e.SyncMode.load() == 1 && running) || idle || counting)) return;

  const int device = (running && !counting) ? e.SyncRefPlayDevice.load() : e.SyncRefIdleDevice.load();
  int64_t position = 0;
  if (!p_.Engine().WaveOutPositionMs(device, position)) position = e.AClockMsCounter.load();
  if (position == syncLastPosition_.load()) return;
  syncLastPosition_.store(position);
  if (!e.AClockMsRunning.load()) {
    if (position == 0) return;
    e.AClockMsCounter.store(position);
    e.AClockMsRunning.store(true);
  }

  if (running) {
    const int64_t correction = std::clamp<int64_t>(position - e.AClockMsCounter.load(), -1, 1);
    e.ClockCorrection.store(static_cast<int32_t>(correction));
    if (correction != 0 && e.ARecState.load() > 1 && e.AClockBuffers.load() == 0) {
      p_.Engine().ShrinkRecordStartOffsets(correction * e.ASampleRate.load() / 1000);
    }
  }
  if (idle || counting) {
    e.AClockBaseMs.store(static_cast<double>(now - position));
    if (fired && p_.transport.GetPlaying() && running) {
      const double rate = e.ASampleRate.load();
      const double mixedMs =
          static_cast<double>(e.AStartBuffers.load()) * (e.EngineBufSamples.load() / 2) * 1000.0 / rate;
      const double songTime = p_.song.SongTimeExact();
      const int64_t a = static_cast<int64_t>(
          std::nearbyint((songTime - e.AStartSongTime.load()) / 10 - (static_cast<double>(position) - mixedMs)));
      if (a != 0) {
        e.AStartTimeMs.store(static_cast<double>(now + a));
        e.AStartSongTime.store(songTime);
      }
    }
  }
}

}  // namespace tw
