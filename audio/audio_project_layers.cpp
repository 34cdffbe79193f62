// Audio undo and redo over the layer snapshots, the entry list of the live
// project (adding and deleting takes), and the primitives that insert,
// delete and place events on the live audio event list.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "audio/audio_project.h"
#include "audio/peak_cache.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "platform/os/cp932.h"

namespace tw {

namespace fs = std::filesystem;

// ------------------------------------------------------------ layers

void AudioProject::CopyLayer(const AudioLayer& from, AudioLayer& to) {
  // Each track and bus record is copied into a new record, so the two layers never share one; an
  // empty track place stays null, and every bus place is null when the source has no buses.
  to.TrackGen = from.TrackGen;
  to.EventGen = from.EventGen;
  to.BusGen = from.BusGen;
  for (int t = 0; t < kAudioTrackCount; ++t) {
    const auto& src = from.Tracks[static_cast<size_t>(t)];
    to.Tracks[static_cast<size_t>(t)] = src ? std::make_unique<TATrackData>(*src) : nullptr;
  }
  to.BusesExist = from.BusesExist;
  for (size_t b = 0; b < from.Buses.size(); ++b)
    to.Buses[b] = from.BusesExist && from.Buses[b] ? std::make_unique<TABusData>(*from.Buses[b]) : nullptr;
  to.Events = from.Events;
  to.Entries = from.Entries;
}

// ------------------------------------------------------------ undo

void AudioProject::SaveAudioUndo(int32_t code) {
  // The live layer is copied over whatever the slot at undoPos_ held. The two anchor codes stop
  // after this copy, leaving the counts and position for AudioUndoRedo to move; any other code
  // records a step and advances.
  const int p = undoPos_;
  FreeAudioLayer(UndoSlotLayerIndex(p));
  CopyLayer(Live(), UndoSlotLayer(p));
  if (code == kAUndoRedoAnchor || code == kAUndoUndoAnchor) return;
  undoCodes_[static_cast<size_t>(p)] = code;
  // The count is capped at kAudioUndoSteps, so once the ring is full the oldest step is dropped. A
  // new step also discards every redo step.
  undoCount_ = std::min(undoCount_ + 1, kAudioUndoSteps);
  redoCount_ = 0;
  undoPos_ = (p + 1) % kAudioUndoSlots;
  undoneLast_ = false;
}

// Example: with undoPos_ 5 and undoCount_ 2, undo saves the live layer into slot 5, moves to 4,
// makes redoCount_ 1 and loads slot 4. A redo then saves into 4, moves back to 5 and loads the
// state saved before the undo.
void AudioProject::AudioUndoRedo(bool redo) {
  if (redo ? redoCount_ < 1 : undoCount_ < 1) return;
  AudioEngine().SuspendPlaying(true);
  if (redo) {
    SaveAudioUndo(kAUndoRedoAnchor);
    // After either move, the slot at undoPos_ holds the snapshot just loaded into the live layer.
    // undoneLast_ marks that place so CheckPlugIn still walks it.
    undoneLast_ = true;
    ++undoCount_;
    --redoCount_;
    undoPos_ = (undoPos_ + 1) % kAudioUndoSlots;
  } else {
    SaveAudioUndo(kAUndoUndoAnchor);
    undoneLast_ = true;
    undoPos_ = (undoPos_ + kAudioUndoSlots - 1) % kAudioUndoSlots;
    ++redoCount_;
    --undoCount_;
  }

  // The snapshot is copied rather than moved, so it stays in its slot for a later undo or redo.
  const AudioLayer& from = UndoSlotLayer(undoPos_);
  AudioLayer& live = Live();
  {
    AudioEventsHold hold(engine_, "Timeout at AudioUndoRedo()");
    // Tracks missing from the snapshot stay freed after this. Only the tracks the snapshot holds
    // are recreated and marked.
    FreeAudioLayer(kLiveLayer);
    live.EventGen = from.EventGen;
    for (int t = 0; t < kAudioTrackCount; ++t) {
      const auto& src = from.Tracks[static_cast<size_t>(t)];
      if (!src) continue;
      live.Tracks[static_cast<size_t>(t)] = std::make_unique<TATrackData>(*src);
      MarkATrackChanged(t);
    }
    live.BusesExist = from.BusesExist;
    if (from.BusesExist) {
      for (int b = -kMasterCount; b < kBusCount; ++b) {
        // Bus numbers start at -kMasterCount, so the first master is stored at place 0. Every bus
        // of the snapshot is read here whenever BusesExist is set.
        live.Buses[static_cast<size_t>(b + kMasterCount)] = std::make_unique<TABusData>(*from.Bus(b));
        MarkBusChanged(b);
      }
    }
    live.Events = from.Events;
    live.Entries = from.Entries;
  }
  // The mix pass is republished only when the engine runs on the live layer.
  if (EngineLayerIndex() == kLiveLayer) PublishAllMix();
  RecountSolo();
  RecountArmed();
  PublishATrackChanges();
  PublishAudioEventChanges();
  AudioEngine().ResumePlaying();
}

// The code stored one place before undoPos_ belongs to the step an undo would restore. After an
// undo, that same place's code sits at undoPos_, which is why the redo code is read there.
int32_t AudioProject::GetAudioUndoOpCode() const {
  return undoCount_ > 0 ? undoCodes_[static_cast<size_t>((undoPos_ + kAudioUndoSlots - 1) % kAudioUndoSlots)] : 0;
}

int32_t AudioProject::GetAudioRedoOpCode() const {
  return redoCount_ > 0 ? undoCodes_[static_cast<size_t>(undoPos_)] : 0;
}

// The snapshots stay in their slots until SaveAudioUndo overwrites them. With both counts and
// undoneLast_ cleared, CheckPlugIn no longer walks any of them.
void AudioProject::ClearAudioUndo() {
  undoCount_ = 0;
  redoCount_ = 0;
  undoneLast_ = false;  // no redo to keep a place for
}

// ------------------------------------------------------------ the project file

AudioProjectHead AudioProject::GetFileHead() const {
  // These are the same fields AdoptProject takes in; the sample rate is read back from the engine.
  AudioProjectHead h;
  h.Name = projectName_;
  h.Comment = projectComment_;
  h.Copyright = projectCopyright_;
  h.AudioFolder = audioFolder_;
  h.SampleRate = GetSampleRate();
  h.SurroundMode = surroundMode_;
  h.FrontAngle = frontAngle_;
  h.RearAngle = rearAngle_;
  h.ThirdValue = thirdValue_;
  return h;
}

// The containers are swapped, not copied, so the passed layer leaves holding the previous live
// tracks, buses, events and entries. The marks are made inside the hold, before the swap.
void AudioProject::AdoptProject(const AudioProjectHead& head, AudioLayer& layer) {
  AudioLayer& live = Live();
  {
    AudioEventsHold hold(engine_, "Timeout at AdoptProject()");
    for (int t = 0; t < kAudioTrackCount; ++t) {
      MarkATrackChanged(t);
      MarkATrackEventsChanged(t);
    }
    std::swap(live.Tracks, layer.Tracks);
    std::swap(live.Buses, layer.Buses);
    std::swap(live.BusesExist, layer.BusesExist);
    std::swap(live.Events, layer.Events);
    std::swap(live.Entries, layer.Entries);
    for (int b = -kMasterCount; b < kBusCount; ++b) MarkBusChanged(b);
  }
  projectName_ = head.Name;
  projectComment_ = head.Comment;
  projectCopyright_ = head.Copyright;
  audioFolder_ = head.AudioFolder;
  engine_.ASampleRate.store(head.SampleRate);
  // An out-of-range surround mode is clamped, so 7 becomes 3 and -1 becomes 0.
  surroundMode_ = std::clamp(head.SurroundMode, 0, 3);
  frontAngle_ = head.FrontAngle;
  rearAngle_ = head.RearAngle;
  thirdValue_ = head.ThirdValue;
  if (EngineLayerIndex() == kLiveLayer) PublishAllMix();
  RecountSolo();
  RecountArmed();
}

// ------------------------------------------------------------ audio folder and takes

void AudioProject::SetAudioFolder(std::string_view folder) {
  // Backslashes become slashes and a trailing slash is added, so "C:\takes" is stored as
  // "C:/takes/". An empty folder stays empty.
  AudioEngine().SuspendPlaying(true);
  std::string f(folder);
  std::replace(f.begin(), f.end(), '\\', '/');
  if (!f.empty() && f.back() != '/') f += '/';
  audioFolder_ = f;
  AudioEngine().ResumePlaying();
}

std::string AudioProject::TakePath(std::string_view fileName) const {
  // Entry names are the stored code page 932 bytes; the folder is a
  // file-system path already.
  return TakePathIn(audioFolder_, Cp932ToUtf8(fileName));
}

std::string AudioProject::GetWvdFileName(std::string_view fileName) const {
  return OverviewPathFor(TakePath(fileName));
}

// Fails on a full list, an empty name, a name over 255 bytes, or a name already in the list.
bool AudioProject::AddAudioEntry(std::string_view fileName) {
  AudioEntryList& entries = Live().Entries;
  if (entries.Full() || fileName.empty() || fileName.size() > 255) return false;
  if (entries.FindFile(fileName) >= 0) return false;

  SampleFile take;
  TakeHeader header;
  if (!take.OpenRead(TakePath(fileName)) || !ReadTakeHeader(take, header)) return false;
  const int64_t size = take.Size();
  const int32_t rate = header.Rate;
  if (rate <= 0) return false;
  // A rate different from the project's is accepted only for the first entry, and that entry then
  // sets the project rate.
  if (rate != GetSampleRate()) {
    if (entries.Count() > 0) return false;
    engine_.ASampleRate.store(rate);
  }
  TAudioEntry e;
  e.FileName = fileName;
  // The data size is the file size less the take header, capped at the int32 range. A file of
  // kTakeHeaderSize + 1000 bytes gives 1000.
  e.DataBytes = static_cast<int32_t>(std::min<int64_t>(size - kTakeHeaderSize, std::numeric_limits<int32_t>::max()));
  // A header format of 24 gives 24 bits; any other format is stored as 16.
  e.Bits = header.Format == 24 ? 24 : 16;
  e.Selected = 1;
  {
    // The file service reads the entries while it streams.
    EditGuard hold(engine_.Busy(kBusyStreaming), "Timeout at AddAudioEntry()");
    entries.Add(e);
  }
  PublishAudioEventChanges();
  return true;
}

// Whether a take path lies in the audio folder (or below it). The folder and
// the take's own folder are resolved, so ".." and links between folders
// cannot lead outside; the file itself is taken as named (deleting a link
// deletes the link).
bool AudioProject::TakeInsideAudioFolder(const std::string& path) const {
  // An empty audio folder never contains anything.
  if (audioFolder_.empty()) return false;
  std::error_code ec;
  const fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
  if (ec || !p.has_filename()) return false;
  const fs::path name = p.filename();
  if (name == "." || name == "..") return false;
  const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(audioFolder_), ec);
  if (ec) return false;
  // The comparison goes component by component. With folder "/a/b/" and parent "/a/bc", it fails
  // at "b" against "bc", where a plain string-prefix test would pass.
  auto f = folder.begin(), q = parent.begin();
  for (; f != folder.end(); ++f, ++q) {
    if (f->empty()) continue;  // the trailing separator of the folder
    if (q == parent.end() || *f != *q) return false;
  }
  return true;
}

bool AudioProject::DeleteAudioEntry(int index, bool deleteFiles) {
  AudioLayer& live = Live();
  if (!live.Entries.InRange(index)) return false;
  EditGuard project(engine_.ProjectBusy, "Timeout at DeleteAudioEntry()");

  // Files are removed only when the take lies inside the audio folder; otherwise only the entry
  // goes. A failed overview removal is ignored. A failed take removal returns before the list or
  // any event is touched.
  if (deleteFiles) {
    const std::string take = TakePath(live.Entries.Get(index).FileName.View());
    if (TakeInsideAudioFolder(take)) {
      std::error_code ec;
      fs::remove(fs::path(GetWvdFileName(live.Entries.Get(index).FileName.View())), ec);
      if (!fs::remove(fs::path(take), ec)) return false;
    }
  }

  {
    AudioEventsHold hold(engine_, "Timeout at DeleteAudioEntry()");
    std::array<bool, kAudioTrackCount> prevRegion{};   // the lane's previous event was a region
    std::array<bool, kAudioTrackCount> prevDeleted{};  // ... a region of the deleted entry
    // Example for deleting entry 3: a lane holding a region of entry 2 at 0, a region of entry 3
    // at 100 and a stop marker at 200 becomes a region of 2 at 0 and a stop marker at 100.
    for (int i = 0; i < live.Events.Count(); ++i) {
      TAEvent* e = live.Events.GetItem(i);
      if (IsAutomationEvent(*e) || !IsValidTrack(e->Track)) continue;
      const size_t t = static_cast<size_t>(e->Track);
      if (IsRegion(*e) && e->Word == index) {
        if (prevRegion[t]) {
          e->Word = kStopMarker;  // the region before now ends here
          e->Offset = 0;
          MarkATrackChanged(e->Track);
        } else {
          // The index steps back so the event that moved into this place is visited next.
          DeleteEventIn(kLiveLayer, i--);
        }
        prevRegion[t] = false;
        prevDeleted[t] = true;
      } else if (prevDeleted[t]) {
        if (IsStopMarker(*e)) {
          DeleteEventIn(kLiveLayer, i--);
          prevRegion[t] = false;
        } else {
          // Entries above the deleted one move down one place, so a region of entry 5 now refers
          // to entry 4.
          if (e->Word > index) --e->Word;
          MarkATrackChanged(e->Track);
          prevRegion[t] = true;
        }
        prevDeleted[t] = false;
      } else {
        if (IsRegion(*e) && e->Word > index) {
          --e->Word;
          MarkATrackChanged(e->Track);
        }
        prevRegion[t] = IsRegion(*e);
      }
    }
    live.Entries.Delete(index);
  }

  if (deleteFiles) {
    // Snapshots and the clipboard may refer to the deleted take.
    ClearAudioUndo();
    // The paste and insert flags are cleared for every target from 0 to 5.
    for (int target = 0; target <= 5; ++target) {
      SetAudioCanPaste(target, false);
      SetAudioCanInsert(target, false);
    }
  }
  PublishATrackChanges();
  PublishAudioEventChanges();
  return true;
}

// ------------------------------------------------------------ events

void AudioProject::InsertEventIn(int layer, int t, int32_t start, int32_t offset, uint8_t selected,
                                  int32_t word) {
  // The track record must already exist in this layer. InsertAudioEvent makes sure of that through
  // EnsureLiveTrack. A negative start is placed at 0.
  AudioLayer& L = Layer(layer);
  LockSequencer(true);
  {
    AudioEventsHold hold(engine_, "Timeout at InsertAudioEvent()");
    const int at = L.Events.Insert(MakeAudioEvent(t, std::max(start, 0), offset, word, selected));
    ++L.Track(t)->EventCount;
    // The engine cursor keeps pointing at the same event. With the cursor at 10, an insert at
    // place 4 moves it to 11; an insert at place 10 leaves it at 10.
    if (layer == EngineLayerIndex() && at < engine_.AudioEventCursor.load()) engine_.AudioEventCursor.fetch_add(1);
  }
  LockSequencer(false);
  if (layer == kLiveLayer) {
    MarkATrackChanged(t);
    MarkATrackEventsChanged(t);
  }
}

void AudioProject::InsertAudioEvent(int t, int32_t start, int32_t offset, uint8_t selected, int32_t word) {
  if (!EnsureLiveTrack(t)) return;
  InsertEventIn(kLiveLayer, t, start, offset, selected, word);
}

void AudioProject::DeleteEventIn(int layer, int index) {
  AudioLayer& L = Layer(layer);
  // An index outside the list is ignored.
  if (index < 0 || index >= L.Events.Count()) return;
  LockSequencer(true);
  int t = 0;
  {
    AudioEventsHold hold(engine_, "Timeout at DeleteAudioEvent()");
    t = L.Events.GetItem(index)->Track;
    if (TATrackData* rec = L.Track(t)) --rec->EventCount;
    L.Events.Delete(index);
    // Deleting below the cursor pulls it back, so deleting place 3 with the cursor at 10 leaves it
    // at 9.
    if (layer == EngineLayerIndex() && index < engine_.AudioEventCursor.load()) engine_.AudioEventCursor.fetch_sub(1);
  }
  LockSequencer(false);
  if (layer == kLiveLayer) {
    MarkATrackChanged(t);
    MarkATrackEventsChanged(t);
  }
}

void AudioProject::DeleteAudioEvent(int index) { DeleteEventIn(kLiveLayer, index); }

void AudioProject::RemoveTrackEventsInRange(int t, int32_t from, int32_t to) {
  TAEventList& events = Live().Events;
  for (int i = 0; i < events.Count();) {
    const TAEvent& e = *events.GetItem(i);
    // The range is half-open, except that a stop marker exactly at the end is removed too. The
    // index is not advanced after a deletion.
    const bool hit = e.Track == t && !IsAutomationEvent(e) &&
                     ((e.Start >= from && e.Start < to) || (e.Start == to && IsStopMarker(e)));
    if (hit)
      DeleteEventIn(kLiveLayer, i);
    else
      ++i;
  }
}

// Writes a region of the entry from start to start + length, or silence when the entry is the stop
// marker. The sound that ran before and after the range is kept.
void AudioProject::PlaceAudioRegion(int t, int32_t start, int32_t offset, int32_t entry, int32_t length) {
  if (!IsValidTrack(t)) return;
  const int32_t end = start + length;
  const bool stop = entry == kStopMarker;
  TAEventList& events = Live().Events;
  bool soundingAtStart = false, soundingAtEnd = false, beginsAtEnd = false;
  TAEvent endRegion;

  if (events.Count() > 0) {
    // Silence needs a stop marker at its start only when the lane's last event before start is a
    // region.
    if (stop) {
      for (int i = events.Count() - 1; i >= 0; --i) {
        const TAEvent& e = *events.GetItem(i);
        if (e.Track != t || IsAutomationEvent(e) || e.Start >= start) continue;
        soundingAtStart = IsRegion(e);
        break;
      }
    }
    // The lane's last event at or before the end decides what follows the range.
    for (int i = events.Count() - 1; i >= 0; --i) {
      const TAEvent& e = *events.GetItem(i);
      if (e.Track != t || IsAutomationEvent(e) || e.Start > end) continue;
      if (e.Start < end) {
        soundingAtEnd = IsRegion(e);
        endRegion = e;
      } else {
        // A stop marker at the end goes with the range below, so silence
        // after the range is restored like any other end, not taken as
        // something that still begins there.
        beginsAtEnd = !IsStopMarker(e);
      }
      break;
    }
    RemoveTrackEventsInRange(t, start, end);
  }

  if (!beginsAtEnd) {
    if (soundingAtEnd)
      InsertAudioEvent(t, end, endRegion.Offset + (end - endRegion.Start), 1, endRegion.Word);
    else if (!stop)
      InsertAudioEvent(t, end, 0, 1, kStopMarker);
  }
  // The region itself is inserted last, after the range was cleared and its end was restored.
  if (!stop)
    InsertAudioEvent(t, start, offset, 1, entry);
  else if (soundingAtStart)
    InsertAudioEvent(t, start, 0, 1, kStopMarker);
}

}  // namespace tw
