#include "core/edit/recorder.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <thread>

#include "core/song/song_owner.h"
#include "core/edit/edit_support.h"
#include "core/playback/engine_state.h"
#include "core/edit/interleave_points.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"

namespace tw {

namespace {

// Input filter default: everything but controllers 102 to 127.
constexpr int kLastDefaultFilter = kFilterFirstController + 101;

enum QuantizeField { kGrid, kStrength, kShift, kSense, kRandom, kDurGrid, kDurStrength, kDurShift, kDurSense, kDurRandom, kDurOn };

bool ByTick(const EventPack& a, const EventPack& b) { return a.Tick < b.Tick; }

// One quantize step of input quantize: the value moves toward the nearest
// grid point when the sensitivity lets it. Sense >= 1 moves values within
// grid x sense / 100 of a point, a negative sense those farther than
// -sense x grid / 100, 0 none. A grid below 1 moves nothing.
bool InputQuantizeStep(Song& song, int64_t& value, int64_t p, int64_t grid, int64_t sense, int64_t strength, int64_t shift,
                       int random) {
  if (grid < 1) return false;
  const GridPoint g = NearestGridPoint(p, grid);
  const bool moves = (sense >= 1 && grid * sense / 100 >= g.distance) || (sense < 0 && -sense * grid / 100 < g.distance);
  if (!moves) return false;
  value += (g.point - p) * strength / 100 + shift + RandomBelow(song, random) - random / 2;
  return true;
}

using TrackBits = std::bitset<kTrackSlots>;

TrackBits OneTrack(int track) {
  TrackBits set;
  if (track >= 0 && track < kTrackSlots) set.set(static_cast<size_t>(track));
  return set;
}

// Merges a batch of recorded events into the song by a record mode (see
// MergeRecordedEvents); the tracks of alsoArmed count as armed besides the
// armed tracks.
void MergeBatch(Song& song, TEventList& batch, int fromTick, int toTick, int mode, int undoKind,
                const TrackBits& alsoArmed = {}) {
  EditGuard guard(song.SequencerBusy);
  if (undoKind != 0) SaveUndo(song, undoKind);
  auto armed = [&](int track) {
    return (track >= 0 && track < kTrackSlots && alsoArmed.test(static_cast<size_t>(track))) ||
           song.GetTrackRecArm(track);
  };
  TEventList taken;
  taken.reserve(batch.size());
  for (EventPack e : batch) {
    if (!song.TrackExists(e.Track) || !armed(e.Track)) continue;
    e.Selected = 1;
    taken.push_back(e);
  }
  batch.clear();
  song.DeleteEventsIf([&](const EventPack& e) {
    if (!armed(e.Track)) return false;
    switch (mode) {
      case kRecReplace:
        return true;
      case kRecStandard:
        return e.Tick >= fromTick;
      case kRecOverwrite:
        return fromTick <= e.Tick && e.Tick < toTick;
      default:
        return false;
    }
  });
  UnselectAllEvents(song);
  song.InsertEvents(taken, false);
  song.Owner().ResyncCursors(song);
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

}  // namespace

// The routines that reach the recorder's guarded lists and held slots.
class RecorderAccess {
 public:
  class ListLock {
   public:
    explicit ListLock(const MidiRecorder& rec) : rec_(rec) { rec_.LockList(); }
    ~ListLock() { rec_.UnlockList(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

   private:
    const MidiRecorder& rec_;
  };

  static int Position(const MidiRecorder& rec, const Song& song) {
    const int at = rec.RecordPosition.load();
    return at >= 0 ? at : song.GetSongPosition();
  }

  static bool HoldNote(MidiRecorder& rec, int track, int tick, uint32_t msg) {
    return rec.HoldNote(track, tick, msg);
  }

  // After the recorded events of the same tick.
  static void Insert(MidiRecorder& rec, const EventPack& e) {
    ListLock lock(rec);
    TEventList& list = rec.RecEvents;
    list.insert(std::upper_bound(list.begin(), list.end(), e, ByTick), e);
  }

  static void InsertAll(MidiRecorder& rec, std::span<const EventPack> events) {
    TEventList sorted(events.begin(), events.end());
    std::stable_sort(sorted.begin(), sorted.end(), ByTick);
    ListLock lock(rec);
    TEventList& list = rec.RecEvents;
    const auto middle = static_cast<std::ptrdiff_t>(list.size());
    list.insert(list.end(), sorted.begin(), sorted.end());
    std::inplace_merge(list.begin(), list.begin() + middle, list.end(), ByTick);
  }

  // Takes the pending list (or the sealed pass, with its takes) with its range.
  static void Take(MidiRecorder& rec, bool sealed, TEventList& out, int& fromTick, int& toTick,
                   TrackBits& takes) {
    ListLock lock(rec);
    if (sealed) {
      out.swap(rec.SealedEvents);
      fromTick = rec.SealedFromTick;
      toTick = rec.SealedToTick;
      takes = rec.SealedTakes;
      rec.SealedTakes.reset();
    } else {
      out.swap(rec.RecEvents);
      fromTick = rec.RecFromTick.load();
      toTick = rec.RecToTick.load();
    }
  }

  // take (>= 0): a take track whose events count as armed at the merge.
  static bool Seal(MidiRecorder& rec, int take = -1) {
    ListLock lock(rec);
    if (rec.RecEvents.empty()) return false;
    rec.SealedTakes |= OneTrack(take);
    TEventList& sealed = rec.SealedEvents;
    if (sealed.empty()) {
      sealed.swap(rec.RecEvents);
      rec.SealedFromTick = rec.RecFromTick.load();
      rec.SealedToTick = rec.RecToTick.load();
    } else {
      // An earlier pass still waits: the two merge as one.
      const auto middle = static_cast<std::ptrdiff_t>(sealed.size());
      sealed.insert(sealed.end(), rec.RecEvents.begin(), rec.RecEvents.end());
      std::inplace_merge(sealed.begin(), sealed.begin() + middle, sealed.end(), ByTick);
      rec.RecEvents.clear();
      rec.SealedToTick = std::max(rec.SealedToTick, rec.RecToTick.load());
    }
    return true;
  }

  static void Clear(MidiRecorder& rec) {
    ListLock lock(rec);
    TEventList().swap(rec.RecEvents);
    TEventList().swap(rec.SealedEvents);
    rec.SealedTakes.reset();
  }
};

// ---------------------------------------------------------------- recorder

MidiRecorder::MidiRecorder() { ResetForStartUp(); }

void MidiRecorder::ResetForStartUp() {
  RecTrack.store(0);
  TakeCount.store(0);
  RecPending.store(false);
  RecUndoSaved.store(false);
  RecFromTick.store(-1);
  RecToTick.store(0);
  CountInStart.store(0);
  RecConductor.store(false);
  CountingIn.store(false);
  RecordPosition.store(-1);
  CurrentTrack.store(0);
  Recording.store(false);
  RecMode.store(kRecStandard);
  for (int i = 0; i < kInputFilterSwitches; ++i) InputFilter[i].store(i <= kLastDefaultFilter ? 1 : 0);
  SetInputQuantize(false, QuantizePack{});
  RecToTrackCh.store(true);
  MidiThru.store(true);
  RecOne.store(false);
  RecHead.store(true);
  BendInBlocked.store(false);
  for (HeldSlot& s : HeldNotes) s.State.store(kSlotFree);
  HeldNoteTop.store(0);
  RecorderAccess::Clear(*this);
  SealedFromTick = -1;
  SealedToTick = 0;
}

void MidiRecorder::SetCurrentTrack(Song& song, int track) {
  const int old = CurrentTrack.exchange(track);
  if (old != track && old >= kFirstMusicTrack && old < kTrackSlots) song.Owner().ReleaseTrackHeldNotes(song, *this, old);
}

bool MidiRecorder::SetRecMode(int mode) {
  if (mode < kRecReplace || mode > kRecNewTrack) return false;
  if (Recording.load() || LiveEngineShared().Playing.load()) return false;
  RecMode.store(mode);
  return true;
}

void MidiRecorder::SetInputFilter(int index, bool on) {
  if (index >= 0 && index < kInputFilterSwitches) InputFilter[index].store(on ? 1 : 0);
}

bool MidiRecorder::GetInputFilter(int index) const {
  return index >= 0 && index < kInputFilterSwitches && InputFilter[index].load();
}

void MidiRecorder::SetInputQuantize(bool on, const QuantizePack& q) {
  const int32_t fields[] = {q.Grid,    q.Strength,    q.Shift,    q.Sense,    q.Random, q.DurGrid,
                            q.DurStrength, q.DurShift, q.DurSense, q.DurRandom, q.DurOn};
  for (size_t i = 0; i < InputQuantize.size(); ++i) InputQuantize[i].store(fields[i]);
  InputQuantizeOn.store(on);
}

void MidiRecorder::GetInputQuantize(bool& on, QuantizePack& q) const {
  on = InputQuantizeOn.load();
  q.Grid = InputQuantize[kGrid].load();
  q.Strength = InputQuantize[kStrength].load();
  q.Shift = InputQuantize[kShift].load();
  q.Sense = InputQuantize[kSense].load();
  q.Random = InputQuantize[kRandom].load();
  q.DurGrid = InputQuantize[kDurGrid].load();
  q.DurStrength = InputQuantize[kDurStrength].load();
  q.DurShift = InputQuantize[kDurShift].load();
  q.DurSense = InputQuantize[kDurSense].load();
  q.DurRandom = InputQuantize[kDurRandom].load();
  q.DurOn = static_cast<uint8_t>(InputQuantize[kDurOn].load());
}

void MidiRecorder::SetMidiThru(Song& song, bool on) {
  if (MidiThru.exchange(on) && !on) song.Owner().ReleaseAllNotes(song);
}

bool MidiRecorder::HoldNote(int track, int tick, uint32_t msg) {
  for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
    HeldSlot& s = HeldNotes[slot];
    uint8_t expected = kSlotFree;
    if (!s.State.compare_exchange_strong(expected, kSlotWriting)) continue;
    s.Track.store(track);
    s.Tick.store(tick);
    s.Msg.store(msg);
    s.State.store(kSlotUsed);
    RaiseHeldNoteTop(slot);
    return true;
  }
  return false;
}

void MidiRecorder::RaiseHeldNoteTop(int slot) {
  int32_t top = HeldNoteTop.load();
  while (top < slot + 1 && !HeldNoteTop.compare_exchange_weak(top, slot + 1)) {
  }
}

bool MidiRecorder::GetHeldNote(int slot, HeldNotePack& note) const {
  if (slot < 0 || slot >= kHeldNoteSlots) return false;
  const HeldSlot& s = HeldNotes[slot];
  if (s.State.load() != kSlotUsed) return false;
  note.Track = s.Track.load();
  note.Tick = s.Tick.load();
  note.Msg = s.Msg.load();
  return true;
}

bool MidiRecorder::TakeHeldNote(int slot, HeldNotePack& note) {
  if (slot < 0 || slot >= kHeldNoteSlots) return false;
  HeldSlot& s = HeldNotes[slot];
  uint8_t expected = kSlotUsed;
  if (!s.State.compare_exchange_strong(expected, kSlotWriting)) return false;
  note.Track = s.Track.load();
  note.Tick = s.Tick.load();
  note.Msg = s.Msg.load();
  s.State.store(kSlotFree);
  return true;
}

void MidiRecorder::ShiftHeldNotes(int32_t delta) {
  for (HeldSlot& s : HeldNotes) {
    if (s.State.load() == kSlotUsed) s.Tick.fetch_add(delta);
  }
}

bool MidiRecorder::TrimHeldNotes() {
  int32_t top = HeldNoteTop.load();
  if (top > 0 && HeldNotes[top - 1].State.load() != kSlotFree) return false;
  while (top > 0 && HeldNotes[top - 1].State.load() == kSlotFree) {
    if (!HeldNoteTop.compare_exchange_weak(top, top - 1)) continue;
    --top;
    // A note claimed the slot meanwhile: its raise may have come before the
    // lowering.
    if (HeldNotes[top].State.load() != kSlotFree) RaiseHeldNoteTop(top);
  }
  return true;
}

void MidiRecorder::MoveHeldNotes(int fromTrack, int toTrack) {
  for (HeldSlot& s : HeldNotes) {
    if (s.State.load() == kSlotUsed && s.Track.load() == fromTrack) s.Track.store(toTrack);
  }
}

void MidiRecorder::LockList() const {
  while (RecListBusy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

void MidiRecorder::UnlockList() const { RecListBusy.clear(std::memory_order_release); }

int MidiRecorder::PendingEventCount() const {
  RecorderAccess::ListLock lock(*this);
  return static_cast<int>(RecEvents.size());
}

bool MidiRecorder::HasSealedEvents() const {
  RecorderAccess::ListLock lock(*this);
  return !SealedEvents.empty();
}

TEventList MidiRecorder::RecordedEvents() const {
  RecorderAccess::ListLock lock(*this);
  return RecEvents;
}

MidiRecorder& LiveRecorder() {
  static MidiRecorder* rec = new MidiRecorder;  // lives until the process ends; input may still arrive
  return *rec;
}

// ---------------------------------------------------------------- recording

// 1. A note-on with velocity 0 is a note-off with velocity 0.
// 2. A note-off ends the first held note of its channel and key on the current
//    track; a release velocity of 0 becomes the note-on's velocity. While
//    recording on an armed current track the note is recorded from its start
//    with the length up to now; a note that ends at the tick it started on is
//    kept with length 0.
// 3. A note-on is held (none of the 256 slots free: not held).
// 4. Pressure, controllers, program changes and pitch bend are recorded at
//    the position (during a count-in at RecFromTick).
// 5. Status 0xFn (the file reader's tempo changes): a tempo event on track 0
//    with BPM (msg >> 16) & 0xFFF; never echoed.
// 6. Thru echoes the message to the current track.
namespace {

// The note-off of one held slot: the slot is freed and, when armed, the note
// is recorded from its start up to endTick (a note that starts after endTick
// records nothing). A release velocity of 0 in msg becomes the note-on's.
// False when another thread released the slot first.
bool EndHeldNote(MidiRecorder& rec, Song& song, int slot, uint32_t& msg, int endTick, bool armed) {
  HeldNotePack note;
  if (!rec.TakeHeldNote(slot, note)) return false;
  uint32_t velocity = (msg >> 16) & 0xFF;
  if (velocity == 0) {
    velocity = (note.Msg >> 16) & 0xFF;
    msg = (msg & 0xFF00FFFFu) | velocity << 16;
  }
  if (armed && note.Tick <= endTick) {
    const int gate = endTick - note.Tick;
    AddRecordedEvent(rec, song, note.Track, note.Tick, gate, gate, (note.Msg & 0xFFFFFFu) | velocity << 24);
  }
  rec.TrimHeldNotes();
  return true;
}

}  // namespace

bool RecordShortMessage(MidiRecorder& rec, Song& song, uint32_t msg) {
  int kind = static_cast<int>((msg >> 4) & 0x0F);
  if (kind == 0x9 && ((msg >> 16) & 0xFF) == 0) {
    msg = (msg & ~0xF0u) | 0x80u;
    kind = 0x8;
  }
  const int position = RecorderAccess::Position(rec, song);
  const int current = rec.GetCurrentTrack();
  const bool armed = rec.IsRecording() && song.GetTrackRecArm(current);
  switch (kind) {
    case 0x8: {
      const uint32_t channelAndKey = msg & 0xFF0F;
      HeldNotePack note;
      for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
        if (!rec.GetHeldNote(slot, note) || note.Track != current || (note.Msg & 0xFF0F) != channelAndKey) continue;
        if (EndHeldNote(rec, song, slot, msg, position, armed)) break;
      }
      break;
    }
    case 0x9:
      RecorderAccess::HoldNote(rec, current, position, msg);
      break;
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xD:
    case 0xE:
      if (armed) {
        const int at = rec.CountingIn.load() ? rec.RecFromTick.load() : position;
        AddRecordedEvent(rec, song, current, at, 0, 0, msg);
      }
      break;
    case 0xF:
      if (armed) {
        const int bpm = static_cast<int>((msg >> 16) & 0xFFF);
        const bool conductor = rec.RecConductor.exchange(true);
        AddRecordedEvent(rec, song, kTempoTrack, position, bpm, bpm, kTempoMessage);
        rec.RecConductor.store(conductor);
      }
      return true;
    default:
      break;
  }
  if (rec.GetMidiThru()) song.Owner().SendTrackMessage(song, current, msg);
  return true;
}

void RecordHeldNotes(MidiRecorder& rec, Song& song, int endTick) {
  if (!rec.IsRecording()) return;
  auto endAll = [&] {
    HeldNotePack note;
    for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
      if (!rec.GetHeldNote(slot, note) || !song.GetTrackRecArm(note.Track)) continue;
      uint32_t off = 0x80u | (note.Msg & 0x0Fu) | (note.Msg & 0x7F00u);
      if (!EndHeldNote(rec, song, slot, off, endTick, true)) continue;
      if (rec.GetMidiThru()) song.Owner().SendTrackMessage(song, note.Track, off);
    }
  };
  // Ending a held key only reads the song, as the input's own note-off does
  // inside its pass: the slot is taken whole by one thread, the recorded list
  // has its lock. So a thread already inside a pass of the song (the clock
  // step at a punch-out or a stop) ends them within it, never raising the
  // counter for them nor waiting for the input's pass in flight. Any other
  // thread holds the input off while it ends them.
  if (song.SequencerBusy.InOwnPass()) {
    endAll();
    return;
  }
  EditGuard guard(song.SequencerBusy);
  endAll();
}

bool RecordInputShortMessage(MidiRecorder& rec, Song& song, uint32_t msg) {
  auto inert = [&] { return song.IsShuttingDown() || song.SequencerBusy.Count() >= kInertBusy; };
  return RunPassRetrying(song.SequencerBusy, false, "Timeout at RecordShortMessage()", inert,
                         [&] { RecordShortMessage(rec, song, msg); });
}

void AddRecordedEvent(MidiRecorder& rec, Song& song, int track, int tick, int gate, int gate2, uint32_t msg) {
  if (track < 0 || track >= kTrackSlots) return;
  if (track < kFirstMusicTrack && !rec.RecConductor.load()) return;
  if (!song.TrackExists(track)) return;
  int64_t at = tick;
  bool quantize = false;
  QuantizePack q;
  rec.GetInputQuantize(quantize, q);
  if (quantize) {
    int measure = 0;
    const int p = PositionInMeasure(song, tick, measure);
    InputQuantizeStep(song, at, p, q.Grid, q.Sense, q.Strength, q.Shift, q.Random);
    // Only a note has a duration (other events keep a bank index or a tempo
    // in their gate). A moved duration is at least 1.
    if (q.DurOn && IsNoteOnMessage(msg)) {
      int64_t length = gate;
      if (InputQuantizeStep(song, length, gate, q.DurGrid, q.DurSense, q.DurStrength, q.DurShift, q.DurRandom)) {
        gate = gate2 = static_cast<int>(std::clamp<int64_t>(length, 1, INT32_MAX));
      }
    }
  }
  at = std::max<int64_t>(at, rec.RecFromTick.load());
  EventPack e;
  e.Track = static_cast<int16_t>(track);
  e.Tick = ClampToTick(at);
  e.Gate = gate;
  e.Gate2 = gate2;
  e.Message = msg;
  e.Selected = 0;
  RecorderAccess::Insert(rec, e);
}

// ---------------------------------------------------------------- merging

// Unless RecUndoSaved, undo step undoKind first. A recorded event enters the
// song (selected, after the song's events of its tick) when its track exists
// and is armed, else it is dropped. Song events of armed tracks go by the
// record mode: 0 all, 1 from RecFromTick on, 2 inside [RecFromTick,
// RecToTick), 3 and 4 none. Every other song event is unselected.
void MergeRecordedEvents(MidiRecorder& rec, Song& song, int undoKind) {
  MergeSealedEvents(rec, song, undoKind);
  TEventList batch;
  int from = 0, to = 0;
  TrackBits takes;
  RecorderAccess::Take(rec, false, batch, from, to, takes);
  if (batch.empty()) return;
  MergeBatch(song, batch, from, to, rec.GetRecMode(), rec.RecUndoSaved.load() ? 0 : undoKind);
}

bool SealRecordedEvents(MidiRecorder& rec) { return RecorderAccess::Seal(rec); }

bool MergeSealedEvents(MidiRecorder& rec, Song& song, int undoKind) {
  TEventList batch;
  int from = 0, to = 0;
  TrackBits takes;
  RecorderAccess::Take(rec, true, batch, from, to, takes);
  if (batch.empty()) return false;
  MergeBatch(song, batch, from, to, rec.GetRecMode(), rec.RecUndoSaved.load() ? 0 : undoKind, takes);
  return true;
}

void MergeStepEvents(MidiRecorder& rec, Song& song, std::span<const EventPack> list, int fromTick, int toTick) {
  rec.RecFromTick.store(fromTick);
  rec.RecToTick.store(toTick);
  RecorderAccess::InsertAll(rec, list);
  rec.RecUndoSaved.store(false);
  MergeRecordedEvents(rec, song, undo_code::kStepRecording);
}

void ClearRecordedEvents(MidiRecorder& rec, Song& song) {
  EditGuard guard(song.SequencerBusy);
  RecorderAccess::Clear(rec);
}

// Only while RecTrack exists and is armed, or a take of this recording is
// (the current track after the first take). What was recorded so far is set
// aside first with the current track counted as armed, so it lands in that
// take although the new take disarms it. The new take goes to the first free
// slot (none: the recording ends as at a punch-out); undo step 1 unless
// stored; the take is a copy of RecTrack's header, armed, with no events,
// named "Track<n>,Take-<k>"; RecTrack and the previous take are disarmed and
// RecTrack unmuted; the held notes of the current track move to the take,
// which becomes the current track.
//
// All of it runs with the input held off: an event recorded between the
// setting aside and the switch of the current track would land on the old
// take after it was disarmed, and the merge would drop it.
void CreateTakeTrack(MidiRecorder& rec, Song& song) {
  EditGuard guard(song.SequencerBusy);
  const int recTrack = rec.RecTrack.load();
  const int current = rec.GetCurrentTrack();
  const bool takeRecording = rec.TakeCount.load() > 0 && current != recTrack && song.GetTrackRecArm(current);
  if (!song.TrackExists(recTrack) || !(song.GetTrackRecArm(recTrack) || takeRecording)) return;
  RecorderAccess::Seal(rec, current);
  PassInterleavePoint(InterleavePoint::kTakeSealed);
  const int take = rec.TakeCount.fetch_add(1) + 1;
  int slot = kFirstMusicTrack;
  while (slot < kTrackSlots && song.TrackExists(slot)) ++slot;
  if (slot == kTrackSlots) {
    song.Owner().EndRecording(song, rec, true);
    return;
  }
  if (!rec.RecUndoSaved.load()) {
    SaveUndo(song, undo_code::kRecording);
    rec.RecUndoSaved.store(true);
  }
  TrackPack header = *song.TrackHeader(recTrack);
  PutTrackHeader(song, slot, header);
  SongSlot& live = *song.Slot(kLiveSlot);
  live.TrackHeaders[recTrack].Mute = 0;
  song.SetTrackRecArm(recTrack, false);
  if (takeRecording) song.SetTrackRecArm(current, false);
  // With "arm one track" the disarming above disarms the take too; the take
  // records, so it stays armed.
  live.TrackHeaders[slot].RecArm = 1;
  song.SetTrackName(slot, "Track" + std::to_string(recTrack - 2) + ",Take-" + std::to_string(take));
  rec.MoveHeldNotes(rec.GetCurrentTrack(), slot);
  rec.SetCurrentTrack(song, slot);
  song.PublishTrackChanges();
}

void ReplaceControlEvents(Song& song, std::span<const EventPack> list, int track, int count, int fromTick,
                          int toTick, int undoSwitch, uint32_t mask, uint32_t value) {
  if (track < 0 || track >= kTrackSlots) return;
  EditGuard guard(song.SequencerBusy);
  if (undoSwitch < 3) SaveUndo(song, undo_code::kCreateControl);
  if (song.TrackExists(track)) {
    song.DeleteEventsIf([&](const EventPack& e) {
      return e.Track == track && (e.Message & mask) == value && fromTick <= e.Tick && e.Tick <= toTick;
    });
    UnselectAllEvents(song);
    song.Owner().ResyncCursors(song);
    song.CountSoloAndSelected();
    song.PublishTrackChanges();
    song.CommitSongChanges();
  } else {
    song.CreateTrack(track);
  }
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(list.size())));
  TEventList batch(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
  std::stable_sort(batch.begin(), batch.end(), ByTick);
  MergeBatch(song, batch, fromTick, toTick, kRecOverdub, 0, OneTrack(track));
}

}  // namespace tw
