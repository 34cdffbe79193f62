/*
 * Runs play, stop and locate, the markers, the metronome, MIDI time code and the MIDI recording
 * steps over the Sequencer's engine state, song, output and recorder. SetPlaying, SwitchPlaying
 * and Locate change Playing under an EditGuard on the song's busy counter. They then release or
 * shift notes and send the MIDI clock byte 0xFB to start or 0xFC to stop. In a play mode other
 * than 0, the audio engine is driven through request flags and its standby, stop and play calls.
 * Recording runs StartMidiRecording, then BeginMidiRecording once no count-in is left, then
 * EndRecording. MergeRecording either edits the song or seals the events for the user-interface
 * thread.
 */
#include "core/playback/transport.h"

#include <algorithm>

#include "core/playback/engine_state.h"
#include "core/edit/edit_operations.h"
#include "core/sequencer.h"
#include "core/edit/recorder.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"

namespace tw {

Transport::Transport(Sequencer& seq) : p_(seq) {}

void Transport::ResetForStartUp() {
  p_.engine.Playing.store(false);
  for (auto& l : locators_) l.store(0);
  offsetIndex_.store(-1);
  loopStartIndex_.store(-1);
  loopEndIndex_.store(-1);
  for (auto& pp : punchPoints_) pp.store(0);
  autoPunchIn_.store(false);
  autoPunchOut_.store(false);
  tempoScale_.store(3);
  countInBars_.store(2);
  countInTicks_.store(0);
  playMetro_.store(false);
  recMetro_.store(true);
  countMetro_.store(true);
  // kForgotten matches no counter, so the first SoundMetronome call after start-up clicks.
  lastMeasure_.store(kForgotten);
  lastBeat_.store(kForgotten);
  mtcOn_.store(false);
  mtcFrameType_.store(3);
  mtcOffset_.store(0);
  lastQuarterFrame_.store(-1);
}

// ---------------------------------------------------------------- play state

bool Transport::GetPlaying() const { return p_.engine.Playing.load(); }

bool Transport::IsSongLayerPlaying() const { return !p_.PreviewPlaying(); }

// A preview may still start at or past the song end; only the song layer is refused.
bool Transport::RefusedAtSongEnd() const {
  return IsSongLayerPlaying() && p_.song.GetSongPosition() >= p_.song.GetSongEnd();
}

void Transport::InvalidateMetronomeAtBoundary() {
  const Song& song = p_.song;
  // Acts only exactly on a beat boundary: on beat 0 it forgets the measure so the bar click
  // sounds, otherwise it forgets the beat so the beat click sounds.
  if (song.BeatTickCounter() != 0) return;
  if (song.BeatCounter() == 0) {
    lastMeasure_.store(kForgotten);
  } else {
    lastBeat_.store(kForgotten);
  }
}

void Transport::RememberMetronomeIfInsideBeat() {
  const Song& song = p_.song;
  // Inside a beat it remembers the new position, so SoundMetronome does not click for a locate; at
  // a boundary the old values stay and the click can sound.
  if (song.BeatTickCounter() <= 0) return;
  lastMeasure_.store(song.MeasureCounter());
  lastBeat_.store(song.BeatCounter());
}

void Transport::SetPlaying(bool play) {
  EngineShared& e = p_.engine;
  SequencerEngine& audio = p_.Engine();
  MidiRecorder& rec = p_.recorder;
  // Waits, bounded by WaitBoundMs, for the engine's standby, slot, streaming and file-standby
  // flags to drop before checking or changing the state.
  WaitUntilLowered({&e.AEngineBusy[kBusyStandby], &e.AEngineBusy[kBusySlot], &e.AEngineBusy[kBusyStreaming],
                    &e.AEngineBusy[kBusyFileStandby]},
                   "Timeout at SetPlaying()", e.WaitBoundMs.load());
  if (play && RefusedAtSongEnd()) return;
  if (play == GetPlaying()) return;
  // A pending stop is serviced first; a pending reposition is serviced and this call ends without
  // changing the state.
  if (e.AStopRequest.load()) audio.ServiceAudioMix();
  if (e.ARepositionRequest.load()) {
    audio.ServiceAudioMix();
    return;
  }
  const int mode = e.PlayModeValue.load();
  if (mode == 0) {
    e.AStartTimeMs.store(0);
  } else if (play) {
    audio.APlayStandby1();
  }

  EditGuard guard(p_.song.SequencerBusy);
  // In mode 0, or on a start, only the flag changes; a stop in another mode also runs the engine's
  // stop sequence and requests a stop and a file reposition.
  if (mode == 0 || play) {
    e.Playing.store(play);
  } else {
    e.Playing.store(false);
    e.AFileRepositionRequest.store(true);
    audio.APlayBeginStop();
    audio.APlayEndStop();
    e.AStopRequest.store(true);
  }
  if (play) {
    InvalidateMetronomeAtBoundary();
    // -1 means no recording start yet; StartMidiRecording replaces it with the measure start.
    rec.RecFromTick.store(-1);
    rec.RecToTick.store(0);
    rec.RecUndoSaved.store(false);
    p_.output.SendSongPosition();
    p_.output.SendClockByte(0xFB);
  } else {
    // A stop while recording: the keys still held end here, in this take.
    RecordHeldNotes(rec, p_.song, p_.song.GetSongPosition());
    // A positive play-stop tick releases only the sounding notes; otherwise every note is
    // released.
    if (p_.output.GetPlayStopTick() > 0) {
      p_.output.ReleaseSoundingNotes();
    } else {
      p_.output.ReleaseAllNotes();
    }
    MergeRecording();
    p_.output.SendClockByte(0xFC);
  }
  // Audio recording in progress (ARecState above 1) ends on every call except a start in a
  // non-zero play mode.
  if (!(mode > 0 && play) && e.ARecState.load() > 1) audio.FinishAudioRecording();
  rec.RecPending.store(false);
}

void Transport::SwitchPlaying(bool run) {
  // Unlike SetPlaying there is no wait for the engine and no standby call.
  if (run && RefusedAtSongEnd()) return;
  EngineShared& e = p_.engine;
  e.Playing.store(run);
  if (run) {
    InvalidateMetronomeAtBoundary();
    return;
  }
  // A stop while recording ends the keys still held here, in this take,
  // as SetPlaying(false) does; the rest are released.
  RecordHeldNotes(p_.recorder, p_.song, p_.song.GetSongPosition());
  p_.output.ReleaseAllNotes();
  MergeRecording();
  p_.output.SendClockByte(0xFC);
  if (e.EngineOpen()) {
    e.AStopRequest.store(true);
    e.AFileRepositionRequest.store(true);
  }
}

void Transport::Locate(int tick, bool keepPlaying) {
  EngineShared& e = p_.engine;
  Song& song = p_.song;
  // Clears the play-stop tick first. The locate is then refused while audio records and, unless
  // keepPlaying, while an engine stop or reposition is pending.
  p_.output.SetPlayStopTick(0);
  if (e.ARecState.load() > 1) return;
  if (!keepPlaying && (e.AStopRequest.load() || e.ARepositionRequest.load())) return;

  EditGuard guard(song.SequencerBusy);
  // Negative ticks are kept only during a count-in, which begins before the measure.
  if (tick < 0 && !IsCountingIn()) tick = 0;
  const bool wasPlaying = GetPlaying();
  if (wasPlaying) p_.output.SendClockByte(0xFC);
  e.Playing.store(false);
  // With the engine playing the locate stops the pass (SwitchPlaying below):
  // keys held while recording end where it stopped, before they move along.
  if (wasPlaying && e.PlayModeValue.load() != 0) RecordHeldNotes(p_.recorder, song, song.GetSongPosition());

  // Held keys keep their distance to the cursor; with keepPlaying the
  // sounding notes do too, so they end as far after the new position.
  const int32_t delta = static_cast<int32_t>(int64_t{tick} - song.GetSongPosition());
  p_.recorder.ShiftHeldNotes(delta);
  // Example: cursor 960, locate to 480, delta -480: a note started at 900 moves to 420 and a next
  // note-off of 1100 moves to 620.
  if (keepPlaying) p_.output.Sounding().ShiftTicks(delta);

  p_.output.PlayTo(tick, false);
  p_.output.SendSongPosition();
  p_.output.SendMTCFullFrame();
  // Runs after the move, so the measure and beat remembered are those of the new position.
  RememberMetronomeIfInsideBeat();

  // Mode 0 restores the old play state. Otherwise a playing engine is stopped, with a reposition
  // unless the new tick is at or past the song end outside a preview.
  if (e.PlayModeValue.load() == 0) {
    e.Playing.store(wasPlaying);
  } else if (wasPlaying) {
    e.AStopRequest.store(true);
    if (tick < song.GetSongEnd() || p_.PreviewPlaying()) e.ARepositionRequest.store(true);
    SwitchPlaying(false);
  }
  if (e.EngineOpen()) e.AFileRepositionRequest.store(true);
  if (!keepPlaying) p_.output.ReleaseAllNotes();
  if (wasPlaying) p_.output.SendClockByte(0xFB);
}

// ---------------------------------------------------------------- locators

void Transport::SetLocator(int index, int tick) {
  // Out-of-range indexes are ignored; negative ticks become 0.
  if (index >= 0 && index < kTransportLocatorCount) locators_[index].store(std::max(0, tick));
}

int Transport::GetLocator(int index) const {
  return (index >= 0 && index < kTransportLocatorCount) ? locators_[index].load() : 0;
}

void Transport::SetOffsetIndex(int index) {
  // Only the matching locator or -1 is accepted; any other index is ignored.
  if (index == kOffsetLocator || index == -1) offsetIndex_.store(index);
}

void Transport::SetLoopStartIndex(int index) {
  if (index == kLoopStartLocator || index == kWaveLoopStartLocator || index == -1) loopStartIndex_.store(index);
}

void Transport::SetLoopEndIndex(int index) {
  if (index == kLoopEndLocator || index == kWaveLoopEndLocator || index == -1) loopEndIndex_.store(index);
}

void Transport::SetPunchPoint(int index, int tick) {
  if (index == 0 || index == 1) punchPoints_[index].store(tick);
}

int Transport::GetPunchPoint(int index) const {
  return (index == 0 || index == 1) ? punchPoints_[index].load() : 0;
}

void Transport::SetAutoPunchIn(bool on) {
  if (!p_.recorder.IsRecording() && !GetPlaying()) autoPunchIn_.store(on);
}

void Transport::SetAutoPunchOut(bool on) {
  if (!p_.recorder.IsRecording() && !GetPlaying()) autoPunchOut_.store(on);
}

void Transport::SetShuttleSpeed(int n) { p_.song.SetShuttleSpeed(n); }
int Transport::GetShuttleSpeed() const { return p_.song.GetShuttleSpeed(); }

void Transport::SetTempoScale(int index) {
  if (index >= 0 && index <= 5) tempoScale_.store(index);
}

// ---------------------------------------------------------------- metronome

void Transport::SetMetroType(int index, int type) {
  if (index == 0 || index == 1) metroTypes_[index].store(type);
}

int Transport::GetMetroType(int index) const {
  return (index == 0 || index == 1) ? metroTypes_[index].load() : 0;
}

void Transport::SoundMetronome() {
  const Song& song = p_.song;
  const bool recordingOrCounting =
      p_.recorder.IsRecording() || p_.engine.ARecState.load() > 1 || IsCountingIn();
  // While recording, recording audio or counting in, the record switch decides; otherwise the play
  // switch does, muted during a preview.
  const bool on = recordingOrCounting ? recMetro_.load() : (playMetro_.load() && !p_.PreviewPlaying());
  const int measure = song.MeasureCounter();
  const int beat = song.BeatCounter();
  if (on) {
    int sound = -1;
    // A measure change gives sound 0, the bar click, and covers that measure's first beat, so only
    // one click sounds; otherwise a beat change gives sound 1.
    if (measure != lastMeasure_.load()) {
      sound = 0;
    } else if (beat != lastBeat_.load()) {
      sound = 1;
    }
    if (sound >= 0) {
      if (GetMetroType(sound) == 0) {
        p_.Shell().Beep();
      } else {
        const TMetroNote note = p_.output.GetMetroNote(sound);
        // Event index -1 marks a click; track -1 - sound gives -1 for the bar and -2 for the beat.
        p_.output.AddSoundingNote(-1, -1 - sound, song.GetSongPosition(), note.Duration, note.Message);
      }
    }
  }
  // Stored even with the metronome off, so switching it on mid-beat gives no click at once.
  lastMeasure_.store(measure);
  lastBeat_.store(beat);
}

// ---------------------------------------------------------------- time code

void Transport::SetMtcFrameType(int type) {
  if (type >= 0 && type <= 3) mtcFrameType_.store(type);
}

int Transport::GetMtcFps() const {
  static constexpr int kFps[4] = {24, 25, 30, 30};
  // Types 2 and 3 both give 30; the clamp keeps an out-of-range value inside the table.
  return kFps[std::clamp(mtcFrameType_.load(), 0, 3)];
}

void Transport::ServiceMtc() {
  if (!mtcOn_.load()) return;
  const int64_t t = std::max<int64_t>(0, p_.song.GetSongTime() + mtcOffset_.load());
  // Quarter frames since zero, four per frame: at 25 fps, t = 10000 gives 10000 * 25 * 4 / 10000 =
  // 100. t wraps every 36000000 units.
  const int64_t q = t % 36000000 * GetMtcFps() * 4 / 10000;
  const int64_t last = lastQuarterFrame_.load();
  if (q == last) return;
  // A jump of more than seven sends only the current piece. A backward move sends nothing, but it
  // is still remembered below.
  if (q - last > 7) {
    p_.output.SendMtcQuarterFrame(static_cast<int>(q & 7));
  } else if (q > last) {
    // A forward step of up to seven sends each piece in between in order; k & 7 is its index 0..7.
    for (int64_t k = last + 1; k <= q; ++k) p_.output.SendMtcQuarterFrame(static_cast<int>(k & 7));
  }
  lastQuarterFrame_.store(q);
}

// ---------------------------------------------------------------- recording

void Transport::SetCountInTicks(int ticks) {
  countInTicks_.store(ticks);
  p_.recorder.CountingIn.store(ticks > 0);  // input other than notes goes to the recording's start
}

void Transport::MergeRecording() {
  if (IsClockStepThread() || RecordingMergeHeld()) {
    // The clock never edits the song: it sets the pass aside for the
    // user-interface thread (MergeSealedRecording, or the next merge). So
    // does a held merge, until its release.
    SealRecordedEvents(p_.recorder);
  } else {
    MergeRecordedEvents(p_.recorder, p_.song, undo_code::kRecording);
  }
}

void Transport::MergeSealedRecording() {
  // While held, sealed events wait for the first merge after the last release.
  if (RecordingMergeHeld()) return;
  if (p_.recorder.HasSealedEvents()) MergeSealedEvents(p_.recorder, p_.song, undo_code::kRecording);
}

void Transport::HoldRecordingMerge() { mergeHolds_.fetch_add(1); }

void Transport::ReleaseRecordingMerge() {
  // Never goes below zero: a release with no hold left changes nothing.
  int held = mergeHolds_.load();
  while (held > 0 && !mergeHolds_.compare_exchange_weak(held, held - 1)) {
  }
}

void Transport::StartMidiRecording() {
  MidiRecorder& rec = p_.recorder;
  Song& song = p_.song;
  rec.RecTrack.store(rec.GetCurrentTrack());
  rec.TakeCount.store(0);
  // Every recording stores its own undo step, also after a cancelled count-in
  // or an earlier take in the same run of the transport.
  rec.RecUndoSaved.store(false);
  // Already playing: recording starts at the cursor, with no count-in and no locate.
  if (GetPlaying()) {  // punch-in
    const int pos = song.GetSongPosition();
    rec.CountInStart.store(pos);
    rec.RecFromTick.store(pos);
    rec.RecPending.store(true);
    rec.SetRecording(true);
    if (rec.GetRecMode() == kRecNewTrack) CreateTakeTrack(rec, song);
    return;
  }
  rec.CountInStart.store(song.GetSongPosition());
  // Example: 4/4 with 2 bars gives 4 * kWholeNoteTicks / 4 * 2, two whole notes of ticks.
  SetCountInTicks(song.GetMeterNumerator() * kWholeNoteTicks / song.GetMeterDenominator() * countInBars_.load());
  int measure = 0, beat = 0, tickInBeat = 0;
  song.TickToMBT(song.GetSongPosition(), measure, beat, tickInBeat);
  const int start = song.MBTToTick(measure, 1, 0);
  // Starts the count-in before the first beat of the current measure, so recording begins at that
  // measure's start.
  Locate(start - countInTicks_.load(), false);
  lastMeasure_.store(kForgotten);
  lastBeat_.store(kForgotten);
  if (p_.engine.PlayModeValue.load() == 0) {
    SetPlaying(true);
  } else {
    p_.Engine().APlayStandby1();
    SetPlaying(true);
    p_.Engine().APlay();
  }
  const int from = rec.RecFromTick.load();
  // A start still unset, or one past the cursor, becomes the measure start.
  if (from == -1 || from > song.GetSongPosition()) rec.RecFromTick.store(start);
  rec.RecPending.store(true);
  // With a count-in left this records nothing yet; recording starts only once countInTicks_ is 0.
  BeginMidiRecording();
}

void Transport::BeginMidiRecording() {
  if (countInTicks_.load() > 0 || p_.engine.ARecState.load() > 1) return;
  MidiRecorder& rec = p_.recorder;
  rec.SetRecording(true);
  lastMeasure_.store(kForgotten);
  if (rec.GetRecMode() == kRecNewTrack) CreateTakeTrack(rec, p_.song);
}

void Transport::EndRecording(bool punchOut, int atTick) {
  MidiRecorder& rec = p_.recorder;
  // Held keys end at the given tick or the cursor; RecToTick only grows.
  RecordHeldNotes(rec, p_.song, atTick >= 0 ? atTick : p_.song.GetSongPosition());
  rec.RecToTick.store(std::max(rec.RecToTick.load(), p_.song.GetSongPosition()));
  rec.SetRecording(false);
  // Ended during the count-in: marks the undo step saved, returns the cursor to where Rec found
  // it, clears the count-in and stops.
  if (IsCountingIn()) {
    rec.RecUndoSaved.store(true);
    Locate(rec.CountInStart.load(), true);
    SetCountInTicks(0);
    SetPlaying(false);
    return;
  }
  // Punch-out keeps playing and only merges the take.
  if (punchOut) {
    MergeRecording();
    rec.RecPending.store(false);
    return;
  }
  SetPlaying(false);
  // keepPlaying true lets the locate run even though a non-zero mode's stop has just left
  // AStopRequest set.
  Locate(rec.CountInStart.load(), true);
}

}  // namespace tw
