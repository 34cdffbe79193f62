// The two service passes of the main window's audio threads, the start and
// the end of an audio recording, the offline mix-down, the capture of
// automation, and the hand-off of what only the user-interface thread may do.

#include <algorithm>
#include <cmath>

#include "audio/engine/audio_engine.h"
#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "platform/mm/mm_time.h"
#include "platform/rt/bounded_wait.h"
#include "platform/rt/status_messages.h"

namespace tw {

// ---------------------------------------------------------------- claims

bool AudioEngine::ClaimService() { return !serviceClaim_.exchange(true); }
void AudioEngine::ReleaseService() { serviceClaim_.store(false); }

// A stop the transport asked for: the two halves of the stop, once.
void AudioEngine::CompleteStopRequest() {
  if (!e_.AStopRequest.load() || !ClaimService()) return;
  if (e_.AStopRequest.load()) {
    APlayBeginStop();
    APlayEndStop();
    e_.AStopRequest.store(false);
  }
  ReleaseService();
}

// A stop by SetPlaying has already stopped the engine (open, not running)
// and leaves only its request, cleared by the next mix service once the
// files are re-positioned. A start before that service (Rec pressed while
// playing, a start in the same pass as a stop) would otherwise be stopped by
// it: the transport would run on an engine that plays and records nothing,
// and the take would come out empty. The start ends that stop first. A
// request for an engine still running is the mix service's to carry out.
void AudioEngine::EndStopBeforeStart() {
  if (e_.AStopRequest.load() && e_.AEngineState.load() == kEngineOpen) CompleteStopRequest();
}

bool AudioEngine::RequestUi(uint32_t bits) {
  uiRequests_.fetch_or(bits);
  return true;
}

bool AudioEngine::RunUiRequests() {
  if (!OnUiThread()) return false;
  const uint32_t bits = uiRequests_.exchange(0);
  if (bits & kUiReopen) {
    SuspendPlaying(true);
    ResumePlaying();
  }
  if (bits & kUiFinishRecording) FinishAudioRecording();
  if (bits & kUiCommitAutomation) CommitAutomation();
  return bits != 0;
}

// ---------------------------------------------------------------- services

void AudioEngine::ServiceAudioMix() {
  // 1. Nothing while shutting down, while a project is being changed, while
  // the engine is held off or the streams are being re-positioned.
  if (seq_.song.IsShuttingDown()) return;
  ReadPass project(e_.ProjectBusy);
  if (!project || e_.IsBusy(kBusyStandby) || e_.IsBusy(kBusySlot) || e_.AFileRepositionRequest.load()) return;
  if (!ClaimService()) return;
  struct Release {
    AudioEngine& e;
    ~Release() { e.ReleaseService(); }
  } release{*this};
  // 2. Captured automation becomes points once playback has stopped.
  if (e_.AEngineState.load() == kEngineOpen && hasAutomationRuns_.load()) CommitAutomation();
  // 3. A stop the transport asked for.
  if (e_.AStopRequest.load()) {
    APlayBeginStop();
    APlayEndStop();
    e_.AStopRequest.store(false);
    return;
  }
  // 4. (A recording the clock ended is finished through RunUiRequests.)
  // 5. Playback to restart at the song position.
  if (e_.ARepositionRequest.load() && !e_.AFileRepositionRequest.load()) {
    if (seq_.transport.GetPlaying() || !e_.EngineOpen()) {
      e_.ARepositionRequest.store(false);
    } else {
      APlayStandby1();
      return;
    }
  }
  // 6. One buffer.
  const int state = e_.AEngineState.load();
  if (!e_.UseAsio.load() && e_.PlayModeValue.load() > 0 && e_.OfflineMix.load() == 0 && state >= kEngineOpen &&
      state <= kEngineRunning && !e_.AEngineClosing.load()) {
    MixAudioBuffer();
    APlay();
  }
}

void AudioEngine::ServiceAudioFiles() {
  if (seq_.song.IsShuttingDown() || e_.OfflineMix.load() != 0) return;
  {
    ReadPass project(e_.ProjectBusy);
    bool held = !project;
    for (int k = 0; k < kBusyCounterCount && !held; ++k) held = e_.IsBusy(k);
    if (!held) {
      if (e_.AFileRepositionRequest.load()) takes_.APlayStandby1File();
      takes_.APlayStreamFiles();  // the takes' flush included
      return;
    }
  }
  // An edit holds the reading off, not the takes: the audio threads (the
  // driver's inputs above all) go on filling their rings, and what no flush
  // takes out in time would be dropped.
  takes_.FlushTakes();
}

// ---------------------------------------------------------------- recording

bool AudioEngine::StartAudioRecording() {
  Transport& tr = seq_.transport;
  Song& song = seq_.song;
  MidiRecorder& rec = seq_.recorder;
  if (tr.GetPlaying() || e_.ARecState.load() >= 2) return false;
  // (Before the locate to the count-in, which a pending stop would drop.)
  EndStopBeforeStart();
  recProblems_.clear();
  recRefusal_.clear();
  // Every take is made before anything starts: one that cannot be made (its
  // folder gone) refuses the whole recording, MIDI included, before the
  // count-in rather than after the take.
  if (!takes_.ARecCreateTakes()) {
    const std::vector<std::string>& problems = takes_.Recorder().Problems();
    recRefusal_ = "The recording cannot start: " +
                  (problems.empty() ? std::string("the recorder is not open") : problems.front()) + ".";
    WriteLog(recRefusal_);
    return false;
  }
  const int position = song.GetSongPosition();
  if (e_.OfflineMix.load() != 0) {
    rec.CountInStart.store(position);
    rec.RecFromTick.store(position);
    recStartTick_.store(position);
    recStartTime_.store(song.SongTimeExact());
    takes_.ARecBeginWriting();
    takes_.ARecSetStartOffset(0);
    e_.AFileRepositionRequest.store(true);
    takes_.APlayStandby1File();
    APlayStandby1();
    return true;
  }
  const int countIn = song.GetMeterNumerator() * 3840 / std::max(1, song.GetMeterDenominator()) * tr.GetCountInBars();
  tr.SetCountInTicks(countIn);
  rec.CountInStart.store(position);
  rec.RecFromTick.store(position);
  recStartTick_.store(position);
  recStartTime_.store(song.SongTimeExact());
  tr.Locate(position - countIn, false);
  takes_.ARecBeginWriting();
  const double offset = (recStartTime_.load() - song.SongTimeExact()) / 10000.0 * e_.ASampleRate.load();
  takes_.ARecSetStartOffset(static_cast<int32_t>(offset));
  song.ExtendSongEnd(position);
  if (song.BeatCounter() + song.BeatTickCounter() == 1) tr.InvalidateMetronomeAtBoundary();
  tr.SetPlaying(true);
  tr.BeginMidiRecording();
  return true;
}

void AudioEngine::FinishAudioRecording() {
  if (e_.ARecState.load() <= 0) return;
  if (!OnUiThread()) {
    RequestUi(kUiFinishRecording);
    return;
  }
  FinishRecordingNow(seq_.song.SongTimeExact());
}

void AudioEngine::FinishRecordingNow(double endTime) {
  if (e_.ARecState.load() <= 0 || finishing_.exchange(true)) return;
  Transport& tr = seq_.transport;
  SequencerShell& shell = seq_.Shell();
  // 1. A count-in still running is cancelled.
  tr.SetCountInTicks(0);
  // 2. The takes close; those with data are collected.
  std::vector<FinishedTake> takes;
  const bool wroteTakes = e_.ARecState.load() == 2;
  if (wroteTakes) {
    takes_.ARecCloseTakes();
    // What went wrong with the takes (one not made, audio dropped, a failed
    // write) belongs to the recording's problems: a take that is not whole
    // is never passed off as a clean one.
    const std::vector<std::string>& problems = takes_.Recorder().Problems();
    recProblems_.insert(recProblems_.end(), problems.begin(), problems.end());
    project_.SaveAudioUndo(kAUndoRecording);
    AudioLayer& live = project_.Live();
    for (int i = 0; i < live.Events.Count(); ++i) live.Events.GetItem(i)->Selected = 0;
    for (int i = 0; i < live.Entries.Count(); ++i) live.Entries.Get(i).Selected = 0;
    takes = takes_.CollectFinishedTakes();
  }
  // 3. The engine stops and closes.
  takes_.ARecReset();
  APlayBeginStop();
  APlayEndStop();
  APlayDestroy();
  shell.ProcessMessages();
  // 4. Each take becomes an entry and a region from the recording's start.
  const double start = recStartTime_.load();
  const int32_t length = static_cast<int32_t>(std::nearbyint(endTime - start));
  for (const FinishedTake& take : takes) {
    TAudioEntry entry;
    entry.FileName = take.FileName;
    entry.DataBytes = take.DataBytes;
    entry.Bits = take.Bits;
    entry.Selected = 1;
    AudioLayer& live = project_.Live();
    if (!live.Entries.Add(entry)) {
      // A full list keeps the take's file, and gives it no region.
      const std::string text = "Audio entry list full: " + take.FileName + " kept without a region";
      recProblems_.push_back(text);
      WriteLog(text);
      AddStatusMessage(text);
      continue;
    }
    project_.PlaceAudioRegion(take.Track, static_cast<int32_t>(std::nearbyint(start)), 0, live.Entries.Count() - 1,
                              length);
  }
  shell.ProcessMessages();
  // 5. The engine opens again.
  e_.OfflineMix.store(0);
  takes_.SortAudioEvents(kLiveLayer);
  APlayInitialize();
  project_.PublishAudioEventChanges();
  e_.ARepositionRequest.store(false);
  if (!tr.GetPlaying()) tr.Locate(recStartTick_.load(), true);
  // The recording's report, whole: the next recording starts a list of its
  // own, and this one stays until a window has shown it.
  if (wroteTakes) {
    recReports_.emplace_back(++finishedRecordings_, recProblems_);
    while (recReports_.size() > kKeptRecordingReports) recReports_.pop_front();
  }
  finishing_.store(false);
}

std::vector<std::string> AudioEngine::FinishedRecordingProblems(int64_t number) const {
  for (const auto& [n, problems] : recReports_) {
    if (n == number) return problems;
  }
  return {};
}

void AudioEngine::SetOfflineMixdown(int32_t endTime) {
  if (endTime != 0) {
    e_.OfflineMix.store(endTime);
    return;
  }
  const int32_t end = e_.OfflineMix.load();
  if (end == 0) return;
  if (e_.ARecState.load() > 0)
    FinishRecordingNow(end);
  else
    e_.OfflineMix.store(0);
  e_.OfflineMix.store(0);
}

int64_t AudioEngine::GetAudioTime() const { return static_cast<int64_t>(std::nearbyint(e_.APlayPos.load())); }

bool AudioEngine::RunOfflineMixdown(const std::function<void(int)>& progress, int sleepMs) {
  Song& song = seq_.song;
  const int64_t start = song.GetSongTime();
  const int64_t end = song.TickToTime(e_.AudioPunchOutPos.load());
  if (start >= end || end > INT32_MAX) return false;
  SuspendPlaying(true);
  seq_.Shell().ProcessMessages();
  const bool playAtRec = GetPlayAtRec();
  SetOfflineMixdown(static_cast<int32_t>(end));
  APlayInitialize();
  if (!StartAudioRecording()) {
    SetOfflineMixdown(0);
    SetPlayAtRec(playAtRec);
    return false;
  }
  int64_t lastPos = GetAudioTime();
  int64_t lastMove = timeGetTime();
  while (GetAudioTime() < end) {
    if (progress) progress(static_cast<int>(static_cast<double>(GetAudioTime() - start) / (end - start) * 100.0));
    takes_.APlayStreamFiles();
    MixAudioBuffer();
    if (sleepMs > 0) SleepMs(sleepMs);
    const int64_t pos = GetAudioTime();
    const int64_t now = timeGetTime();
    if (pos != lastPos) {
      lastPos = pos;
      lastMove = now;
    } else if (now - lastMove >= kWaitBoundMs) {
      // The engine does not move (held off, or it never started).
      AddStatusMessage("Timeout at OfflineMixdown()");
      WriteLog("Timeout at OfflineMixdown()");
      break;
    }
  }
  SetOfflineMixdown(0);
  SetPlayAtRec(playAtRec);
  return true;
}

// ---------------------------------------------------------------- automation

namespace {
int32_t PlayPosition(const Song& song) { return static_cast<int32_t>(std::nearbyint(song.SongTimeExact())); }
}  // namespace

void AudioEngine::AutoWriteTouch(int track, int param) {
  if (!project_.GetATrackAutoWrite(track)) return;
  autos_.StartWrite(PlayPosition(seq_.song), track, project_.GetAutomationValue(track, param), param);
  hasAutomationRuns_.store(autos_.Count() > 0);
}

void AudioEngine::AutoWriteRelease(int track, int param) {
  if (!project_.GetATrackAutoWrite(track)) return;
  autos_.StopWrite(PlayPosition(seq_.song), track, param);
}

void AudioEngine::AutoWriteValue(int track, int param, int value) {
  if (!project_.GetATrackAutoWrite(track) || !seq_.transport.GetPlaying()) return;
  autos_.AddPoint(PlayPosition(seq_.song), track, value, param);
}

void AudioEngine::CommitAutomation() {
  if (!hasAutomationRuns_.load()) return;
  if (!OnUiThread()) {
    RequestUi(kUiCommitAutomation);
    return;
  }
  CommitAutomationNow();
}

void AudioEngine::CommitAutomationNow() {
  if (autos_.Count() == 0) {
    hasAutomationRuns_.store(false);
    return;
  }
  SuspendPlaying(true);
  project_.SaveAudioUndo(kAUndoAutomationCreated);
  {
    EditGuard busy(e_.ProjectBusy, "Timeout at CommitAutomation()");
    for (int i = 0; i < autos_.Count(); ++i) AutosToEvents(project_, autos_.GetAutos(i));
    autos_.FreeAll();
    hasAutomationRuns_.store(false);
  }
  ResumePlaying();
  // The parameters as the automation has them at the play position.
  if (e_.EngineOpen()) {
    EditGuard standby(e_.Busy(kBusyStandby), "Timeout at CommitAutomation()");
    EditGuard slots(e_.Busy(kBusySlot), "Timeout at CommitAutomation()");
    runtime_.BeginPass();
    ApplyAutomationToSongTime();
  }
}

}  // namespace tw
