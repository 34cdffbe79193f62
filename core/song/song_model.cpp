/*
 * Implements the song: the live slot's track headers and tick-ordered event list, the other song
 * slots, the SysEx bank, the song texts and the MIDI editor flags. Most mutations take an
 * EditGuard on SequencerBusy and then record what they touched. MarkTrackChanged and
 * MarkTrackDataChanged bump per-track counters of the live slot, PublishTrackChanges copies the
 * view counters out for readers, and CommitSongChanges compares the data counters with those last
 * seen to rebuild the tempo and meter maps. Event inserts and deletes keep each header's
 * EventCount and the play cursor PlayEventIndex in step with the list. Requests the song cannot
 * answer itself (note release, undo, audio state) go to its SongOwner.
 */
#include "core/song/song_model.h"

#include <algorithm>
#include <cstring>

#include "core/settings/sequencer_options.h"
#include "core/song/song_owner.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

constexpr int kNameBytes = 18;

int FlagIndex(MidiEditFlag f) { return static_cast<int>(f); }

// Where an event of tick goes: before all events of the same tick
// (beforeEqual) or after them. Most inserts (recording, reading) come in
// tick order and land at the end.
TEventList::iterator InsertPosition(TEventList& list, int32_t tick, bool beforeEqual) {
  // An empty list, or a tick past the last event (or equal to it when inserting after equals),
  // appends without a search; in-order recording and reading take this path.
  if (list.empty()) return list.end();
  const int32_t last = list.back().Tick;
  if (last < tick || (last == tick && !beforeEqual)) return list.end();
  if (beforeEqual) {
    // lower_bound gives the first event with Tick >= tick, upper_bound the first with Tick > tick.
    // For ticks 0,480,480,960, inserting 480 lands at index 1 with beforeEqual and at index 3
    // without.
    return std::lower_bound(list.begin(), list.end(), tick,
                            [](const EventPack& e, int32_t t) { return e.Tick < t; });
  }
  return std::upper_bound(list.begin(), list.end(), tick,
                          [](int32_t t, const EventPack& e) { return t < e.Tick; });
}

// A batch event goes before a list event when its tick is lower, or equal and
// it is inserted with beforeEqual.
bool GoesBefore(int32_t batchTick, int32_t listTick, bool beforeEqual) {
  // The back-to-front merge and the cursor partition in InsertEvents both use this, so they agree
  // on where equal ticks land. For batch tick 480 against list tick 480, the batch event goes
  // first only with beforeEqual.
  return beforeEqual ? batchTick <= listTick : batchTick < listTick;
}

// Sorts events by tick, keeping the order of equal ticks: a radix sort on the
// (never negative) ticks, eleven bits a pass, skipping passes that would not
// move anything.
void StableSortByTick(std::vector<EventPack>& events) {
  const auto byTick = [](const EventPack& a, const EventPack& b) { return a.Tick < b.Tick; };
  // Already sorted input, the usual case, costs one scan.
  if (std::is_sorted(events.begin(), events.end(), byTick)) return;
  // Below 1024 events the radix passes' fixed bucket cost is not worth paying.
  if (events.size() < 1024) {
    std::stable_sort(events.begin(), events.end(), byTick);
    return;
  }
  constexpr int kBits = 11;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  std::vector<EventPack> other(events.size());
  // Shifts 0, 11 and 22 give three passes that together cover the 32-bit tick.
  for (int shift = 0; shift < 32; shift += kBits) {
    // Each digit's count is stored one index above it, so the prefix sum below turns the counts
    // into start offsets; hence kMask + 2 entries.
    std::vector<size_t> start(kMask + 2, 0);
    for (const EventPack& e : events) ++start[((static_cast<uint32_t>(e.Tick) >> shift) & kMask) + 1];
    // If one bucket holds every event, the scatter would reproduce the same order. For example,
    // when all ticks are below 2048, the passes at shifts 11 and 22 are skipped.
    if (std::find(start.begin(), start.end(), events.size()) != start.end()) continue;  // one digit only
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    // Events are scattered in their present order, so equal digits keep it; each pass is stable,
    // and ending on the highest digit leaves the list in tick order.
    for (const EventPack& e : events) other[start[(static_cast<uint32_t>(e.Tick) >> shift) & kMask]++] = e;
    // events now holds this pass's result; the old contents in other are overwritten by the next
    // pass.
    events.swap(other);
  }
}

}  // namespace

// The members start empty (every slot, counter and map), so a new song only
// names itself and makes its conductor tracks: creating one costs next to
// nothing, and the bank takes memory only once an entry is stored.
Song::Song() {
  SongTitle = "New Song";
  // SetStartUpDefaults runs after this, so its SongModified.store(false) clears the modified flag
  // that marking the new conductor tracks set.
  CreateConductorTracks();
  SetStartUpDefaults();
}

Song::Song(SongOwner* owner) : Song() { SetOwner(owner); }

void Song::SetOwner(SongOwner* owner) { owner_.store(owner); }

SongOwner& Song::Owner() const {
  SongOwner* owner = owner_.load();
  // Callers of Owner() need no null check: without an owner, the calls go to NoSongOwner().
  return owner != nullptr ? *owner : NoSongOwner();
}

void Song::LockSequencer(bool lock) {
  if (lock) {
    SequencerBusy.Raise();
  } else {
    SequencerBusy.Lower();
  }
}

// ---------------------------------------------------------------- start-up

void Song::ClearForStartUp() {
  EditGuard guard(SequencerBusy);
  SongTitle = "New Song";
  SongComment.clear();
  SongCopyright.clear();
  SongFileName.clear();
  for (SongSlot& slot : slots_) {
    slot.TrackUsed.fill(0);
    slot.TrackHeaders.fill(TrackPack{});
    // Swapping with an empty list releases the storage; clear() would keep the capacity.
    TEventList().swap(slot.Events);
    for (int t = 0; t < kTrackSlots; ++t) {
      slot.TrackViewCounts[t].store(0);
      slot.TrackDataCounts[t].store(0);
    }
  }
  TrackSelected.fill(0);
  SelectedTrackCount = 0;
  SysExUsed.fill(0);
  for (int t = 0; t < kTrackSlots; ++t) {
    PublishedViewCounts[t].store(0);
    SeenDataCounts[t].store(0);
  }
  ChangeCount.store(0);
  SongChangeCount.store(0);
  TimeMapChangeCount.store(0);
  SongLoadCount.store(0);
  PlayEventIndex.store(0);
  tempoMap_.Clear();
  meterMap_.Clear();
  // With the cached conductor events emptied, the next CommitSongChanges compares the song's
  // conductor events against none.
  conductorEvents_.clear();
}

// The three tracks as CreateTrack makes them, published and committed once.
void Song::CreateConductorTracks() {
  SetMeterInForce(kNewSongMeter);
  EditGuard guard(SequencerBusy);
  bool made = false, keyMade = false;
  for (int track : {kTempoTrack, kMeterTrack, kKeyTrack}) {
    // Tracks that already exist are left as they are, so a second call makes nothing and publishes
    // nothing.
    if (Live().TrackUsed[track]) continue;
    InitHeader(track);
    MarkTrackChanged(track);
    made = true;
    // The key track comes last in the loop, so keyMade ends true exactly when it was made in this
    // call.
    keyMade = track == kKeyTrack;
  }
  if (!made) return;
  // Only a new key track gets a data mark and a commit; CommitSongChanges then sees its data
  // counter moved and chases the position. CreateTrack treats the key track the same way.
  if (keyMade) MarkTrackDataChanged(kKeyTrack);
  PublishTrackChanges();
  if (keyMade) CommitSongChanges();
}

void Song::SetStartUpDefaults() {
  EditGuard guard(SequencerBusy);
  SongMeasures.store(kNewSongMeasures);
  SongEnd.store(kNewSongEnd);
  Tempo.store(kNewSongTempo);
  KeySignature.store(kNewSongKey);
  ClearCursorBlock(false);
  SoloCount.store(0);
  MidiEditTarget = 0;
  MeasureRange = {1, 1};
  RangeFromTick = 0;
  RangeToTick = 0;
  SelectedTrackCount = 0;
  ResetMidiEditFlags();
  // -1 is also the kind ClearSongSlot gives an emptied clipboard.
  ClipKind = -1;
  ClipTrackCount = 0;
  PlayEventIndex.store(0);
  SongModified.store(false);
}

void Song::BeginShutdown() {
  SequencerBusy.Set(0x40000000);
  ShuttingDown.store(true);
}

void Song::FreeContent() {
  ClearSysExBank();
  // The live slot is cleared too, which marks each of its used tracks changed.
  for (int s = 0; s < kSongSlots; ++s) ClearSongSlot(s);
}

void Song::AdoptSongContent(Song& loaded) {
  // Swapping a song with itself would do nothing useful, and taking its guard twice is avoided.
  if (&loaded == this) return;
  EditGuard guard(SequencerBusy);
  EditGuard loadedGuard(loaded.SequencerBusy);
  SongSlot& mine = Live();
  SongSlot& theirs = loaded.Live();
  // The old used bytes are copied before the swap, so tracks that existed only in the previous
  // song are marked changed as well.
  std::array<uint8_t, kTrackSlots> wasUsed = mine.TrackUsed;
  std::swap(mine.TrackUsed, theirs.TrackUsed);
  std::swap(mine.TrackHeaders, theirs.TrackHeaders);
  std::swap(mine.Events, theirs.Events);
  std::swap(SysExBank, loaded.SysExBank);
  std::swap(SysExUsed, loaded.SysExUsed);
  std::swap(SongTitle, loaded.SongTitle);
  std::swap(SongComment, loaded.SongComment);
  std::swap(SongCopyright, loaded.SongCopyright);
  std::swap(SongFileName, loaded.SongFileName);
  // a takes b's value and b receives a's old value, so both songs' values trade places, like the
  // swaps above. After the call, loaded holds the previous content.
  auto exchange = [](std::atomic<int32_t>& a, std::atomic<int32_t>& b) { b.store(a.exchange(b.load())); };
  exchange(SongMeasures, loaded.SongMeasures);
  exchange(SongEnd, loaded.SongEnd);
  exchange(Tempo, loaded.Tempo);
  exchange(MeterNumerator, loaded.MeterNumerator);
  exchange(MeterDenominator, loaded.MeterDenominator);
  exchange(KeySignature, loaded.KeySignature);
  // Both event lists were replaced, so both cursors restart at the first event.
  PlayEventIndex.store(0);
  loaded.PlayEventIndex.store(0);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (wasUsed[t] || mine.TrackUsed[t]) {
      MarkTrackChanged(t);
      MarkTrackDataChanged(t);
    }
  }
  // The solo and selection counts are recomputed from the swapped headers instead of being
  // exchanged.
  CountSoloAndSelected();
  loaded.CountSoloAndSelected();
  BuildConductorMaps();
}

// ---------------------------------------------------------------- slots

SongSlot* Song::Slot(int s) { return (s >= 0 && s < kSongSlots) ? &slots_[s] : nullptr; }

// Any s outside 0..kSongSlots-1 gives nullptr.
const SongSlot* Song::Slot(int s) const {
  return (s >= 0 && s < kSongSlots) ? &slots_[s] : nullptr;
}

void Song::ClearSongSlot(int s) {
  SongSlot* slot = Slot(s);
  if (!slot) return;
  EditGuard guard(SequencerBusy);
  // Most slots of a new or loaded song are empty (the undo ring, the
  // clipboard): one comparison of the used bytes finds them.
  static constexpr std::array<uint8_t, kTrackSlots> kNoTrack{};
  const bool anyTrack = std::memcmp(slot->TrackUsed.data(), kNoTrack.data(), kTrackSlots) != 0;
  for (int t = 0; anyTrack && t < kTrackSlots; ++t) {
    if (!slot->TrackUsed[t]) continue;
    // Counters exist only for the live slot (MarkTrackChanged writes Live()), so tracks of other
    // slots are cleared without marks.
    if (s == kLiveSlot) {
      MarkTrackChanged(t);
      MarkTrackDataChanged(t);
    }
    slot->TrackUsed[t] = 0;
    slot->TrackHeaders[t] = TrackPack{};
  }
  // An already empty list is left untouched; otherwise swapping frees its storage.
  if (!slot->Events.empty()) TEventList().swap(slot->Events);
  if (s == kLiveSlot) PlayEventIndex.store(0);  // never past the end of the list
  // An emptied clipboard also loses its kind and track count, which live in the song rather than
  // in the slot.
  if (s == kClipboardSlot) {
    ClipTrackCount = 0;
    ClipKind = -1;
  }
}

// ---------------------------------------------------------------- tracks

void Song::InitHeader(int track) {
  TrackPack& h = Live().TrackHeaders[track];
  h = TrackPack{};
  // The tempo and meter tracks start muted; every other track starts unmuted.
  h.Mute = (track == kTempoTrack || track == kMeterTrack) ? 1 : 0;
  h.Port = static_cast<int16_t>(GetDefaultMidiPort());
  // The channel cycles through 0..15 from track 3: track 3 and track 19 get 0, and track 20 gets
  // 1. Track 0 gets (-3) & 15 = 13.
  h.Channel = static_cast<int16_t>((track - 3) & 15);
  Live().TrackUsed[track] = 1;
}

void Song::CreateTrack(int track) {
  // Creating an existing track is a no-op, so the setters below call CreateTrack unconditionally.
  if (!ValidTrack(track) || Live().TrackUsed[track]) return;
  EditGuard guard(SequencerBusy);
  InitHeader(track);
  MarkTrackChanged(track);
  if (track == kKeyTrack) MarkTrackDataChanged(kKeyTrack);
  PublishTrackChanges();
  if (track == kKeyTrack) CommitSongChanges();
}

bool Song::TrackExists(int track) const { return Used(track); }

const TrackPack* Song::TrackHeader(int track) const {
  return Used(track) ? &Live().TrackHeaders[track] : nullptr;
}

void Song::CallReleaseTrackNotes(int track) {
  Owner().ReleaseTrackNotes(*this, track);
}

// Before a used track changes its port or channel, its sounding notes end
// and its channels are reset where they were; an unused track is created.
void Song::PrepareTrackRouting(int track) {
  if (Used(track)) {
    CallReleaseTrackNotes(track);
    Owner().ResetTrackChannels(*this, track);
  } else {
    CreateTrack(track);
  }
}

void Song::SetTrackName(int track, std::string_view name) {
  if (!ValidTrack(track)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  // Names are cut to 18 bytes of CP932 text by CutCp932.
  Live().TrackHeaders[track].Name = CutCp932(name, kNameBytes);
  MarkTrackChanged(track);
  PublishTrackChanges();
}

std::string Song::GetTrackName(int track) const {
  return Used(track) ? Live().TrackHeaders[track].Name.Str() : std::string();
}

bool Song::SetTrackPort(int track, int port) {
  // An invalid port is rejected before the track is created or its notes are released.
  if (!ValidTrack(track) || port < 0 || port >= kOutputPortCount) return false;
  EditGuard guard(SequencerBusy);
  // This runs before the header changes, so notes and channels are released and reset on the old
  // routing.
  PrepareTrackRouting(track);
  Live().TrackHeaders[track].Port = static_cast<int16_t>(port);
  MarkTrackChanged(track);
  PublishTrackChanges();
  return true;
}

// -1 marks an unused track; GetTrackChannelOrZero gives 0 instead.
int Song::GetTrackPort(int track) const { return Used(track) ? Live().TrackHeaders[track].Port : -1; }

bool Song::SetTrackChannel(int track, int channel) {
  if (!ValidTrack(track) || channel < 0 || channel >= kChannelCount) return false;
  EditGuard guard(SequencerBusy);
  PrepareTrackRouting(track);
  Live().TrackHeaders[track].Channel = static_cast<int16_t>(channel);
  MarkTrackChanged(track);
  PublishTrackChanges();
  return true;
}

int Song::GetTrackChannel(int track) const {
  return Used(track) ? Live().TrackHeaders[track].Channel : -1;
}

int Song::GetTrackChannelOrZero(int track) const {
  return Used(track) ? Live().TrackHeaders[track].Channel : 0;
}

void Song::SetTrackMute(int track, bool on) {
  if (!ValidTrack(track)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  Live().TrackHeaders[track].Mute = on ? 1 : 0;
  // Changing the mute changes which notes may sound, so the owner is told before the change is
  // published.
  Owner().ReleaseSilencedNotes(*this);
  MarkTrackChanged(track);
  // Muting the tempo or meter track moves its data counter, so CommitSongChanges sees it and
  // rebuilds the maps.
  const bool conductor = track == kTempoTrack || track == kMeterTrack;
  if (conductor) MarkTrackDataChanged(track);
  PublishTrackChanges();
  if (conductor) CommitSongChanges();
}

bool Song::GetTrackMute(int track) const { return Used(track) && Live().TrackHeaders[track].Mute; }

void Song::SetTrackSolo(int track, bool on) {
  if (!ValidTrack(track)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  TrackPack& h = Live().TrackHeaders[track];
  // The count adds the new state and removes the old one: off to on is +1, on to off is -1, and on
  // to on nets 0.
  if (on) SoloCount.fetch_add(1);
  if (h.Solo) SoloCount.fetch_sub(1);
  h.Solo = on ? 1 : 0;
  Owner().ReleaseSilencedNotes(*this);
  MarkTrackChanged(track);
  PublishTrackChanges();
}

bool Song::GetTrackSolo(int track) const { return Used(track) && Live().TrackHeaders[track].Solo; }

void Song::SetTrackTranspose(int track, int16_t semitones) {
  if (!ValidTrack(track)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  // Sounding notes are released while the old transpose is still in the header.
  CallReleaseTrackNotes(track);
  Live().TrackHeaders[track].Transpose = semitones;
  MarkTrackChanged(track);
  PublishTrackChanges();
}

int Song::GetTrackTranspose(int track) const {
  return Used(track) ? Live().TrackHeaders[track].Transpose : 0;
}

void Song::SetTrackVelocityOffset(int track, int16_t offset) {
  if (!ValidTrack(track)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  Live().TrackHeaders[track].VelocityOffset = offset;
  MarkTrackChanged(track);
  PublishTrackChanges();
}

int Song::GetTrackVelocityOffset(int track) const {
  return Used(track) ? Live().TrackHeaders[track].VelocityOffset : 0;
}

void Song::SetTrackRecArm(int track, bool on) {
  // Disarming an unused track does nothing rather than creating it.
  if (!ValidTrack(track) || (!Used(track) && !on)) return;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  // With the owner's RecOne set, every armed track is disarmed first, so at most one track stays
  // armed.
  if (Owner().RecOne()) {
    for (int t = 0; t < kTrackSlots; ++t) {
      if (Used(t) && Live().TrackHeaders[t].RecArm) {
        Live().TrackHeaders[t].RecArm = 0;
        MarkTrackChanged(t);
      }
    }
  }
  Live().TrackHeaders[track].RecArm = on ? 1 : 0;
  MarkTrackChanged(track);
  PublishTrackChanges();
}

bool Song::GetTrackRecArm(int track) const {
  return Used(track) && Live().TrackHeaders[track].RecArm;
}

void Song::DisarmTrack(int track) {
  if (!ValidTrack(track) || !Used(track) || !Live().TrackHeaders[track].RecArm) return;
  EditGuard guard(SequencerBusy);
  Live().TrackHeaders[track].RecArm = 0;
  MarkTrackChanged(track);
  PublishTrackChanges();
}

void Song::SelectTrack(int track, bool on) {
  if (!ValidTrack(track)) return;
  // The count moves only when the state actually changes, so repeated calls with the same value do
  // not count twice.
  if (TrackSelected[track] != (on ? 1 : 0)) SelectedTrackCount += on ? 1 : -1;
  TrackSelected[track] = on ? 1 : 0;
  // Both the track and range editors get a selection whenever any track is selected.
  const uint8_t any = SelectedTrackCount > 0 ? 1 : 0;
  MidiEditFlags[FlagIndex(MidiEditFlag::Selection)][kTrackTarget] = any;
  MidiEditFlags[FlagIndex(MidiEditFlag::Selection)][kRangeTarget] = any;
}

bool Song::IsTrackSelected(int track) const { return ValidTrack(track) && TrackSelected[track]; }

int Song::GetTrackEventCount(int track) const {
  return Used(track) ? Live().TrackHeaders[track].EventCount : 0;
}

void Song::CountSoloAndSelected() {
  int solo = 0;
  int selected = 0;
  for (int t = 0; t < kTrackSlots; ++t) {
    if (Used(t) && Live().TrackHeaders[t].Solo) ++solo;
    if (TrackSelected[t]) ++selected;
  }
  SoloCount.store(solo);
  SelectedTrackCount = selected;
}

// ---------------------------------------------------------------- events

void Song::ExtendForEvent(int tick, int gate, uint32_t message) {
  // A note-on extends the song to tick + gate (tick 960, gate 480 gives 1440); other messages
  // extend it only to their tick. The sum is taken in 64 bits.
  const int64_t end = static_cast<int64_t>(tick) + (IsNoteOnMessage(message) ? gate : 0);
  ExtendSongEnd(end);
}

int Song::InsertEvent(int track, int tick, int gate, int gate2, uint32_t message, int selected,
                      bool beforeEqual) {
  // -1 tells the caller that nothing was inserted.
  if (!ValidTrack(track)) return -1;
  EditGuard guard(SequencerBusy);
  CreateTrack(track);
  if (tick < 0) tick = 0;
  if (ConductorKindOf(message) == ConductorKind::Tempo) gate = ClampTempo(gate);
  ExtendForEvent(tick, gate, message);
  TEventList& list = Live().Events;
  const auto pos = InsertPosition(list, tick, beforeEqual);
  // The index is taken before the insert, because list.insert invalidates pos.
  const int index = static_cast<int>(pos - list.begin());
  Live().TrackHeaders[track].EventCount++;
  list.insert(pos, EventPack{tick, gate, gate2, message, static_cast<int16_t>(track),
                             static_cast<uint8_t>(selected)});
  // Only an insert strictly before the cursor moves it. With the cursor at 5, an insert at 3 moves
  // it to 6, while an insert at 5 leaves it at 5, so the new event is the next one the cursor
  // reaches.
  if (index < PlayEventIndex.load()) PlayEventIndex.fetch_add(1);
  MarkTrackChanged(track);
  MarkTrackDataChanged(track);
  return index;
}

int Song::InsertEvents(std::span<const EventPack> events, bool beforeEqual) {
  return InsertEvents(TEventList(events.begin(), events.end()), beforeEqual);
}

int Song::InsertEvents(TEventList&& events, bool beforeEqual) {
  TEventList batch;
  // The caller's list is taken over and left empty.
  batch.swap(events);
  std::array<int32_t, kTrackSlots> added{};
  int64_t lastEnd = -1;
  size_t kept = 0;
  bool inOrder = true;
  int32_t lastTick = 0;
  EventPack* const b = batch.data();
  // One pass drops events on invalid tracks by compacting in place, clamps ticks and tempo gates,
  // and gathers per-track counts, the song end and whether the ticks already ascend.
  for (size_t i = 0; i < batch.size(); ++i) {
    // A large batch (a file read) is read ahead of the processor's own
    // fetching, which leaves this pass waiting on memory.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(b + i) + 1024));
    EventPack e = b[i];
    if (!ValidTrack(e.Track)) continue;
    // An event behind a dropped one must move down to index kept, even when its own fields are
    // unchanged.
    bool changed = kept != i;
    if (e.Tick < 0) {
      e.Tick = 0;
      changed = true;
    }
    if (ConductorKindOf(e.Message) == ConductorKind::Tempo) {
      e.Gate = ClampTempo(e.Gate);
      changed = true;
    }
    lastEnd = std::max<int64_t>(lastEnd, e.Tick + (IsNoteOnMessage(e.Message) ? int64_t{e.Gate} : 0));
    ++added[e.Track];
    inOrder = inOrder && e.Tick >= lastTick;
    lastTick = e.Tick;
    if (changed) b[kept] = e;
    ++kept;
  }
  batch.resize(kept);
  // A batch of nothing but invalid tracks returns before the guard is taken and before any track
  // is created.
  if (batch.empty()) return 0;

  EditGuard guard(SequencerBusy);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (added[t]) CreateTrack(t);
  }
  ExtendSongEnd(lastEnd);

  // Equal ticks keep the order given, or (beforeEqual) the reverse of it,
  // exactly as one insert after the other would leave them.
  if (beforeEqual) {
    // Example: A(480) then B(480) with beforeEqual become B, A. One-by-one inserts would also
    // leave B before A, since each lands before the equal ticks already present.
    std::reverse(batch.begin(), batch.end());
    StableSortByTick(batch);
  } else if (!inOrder) {
    StableSortByTick(batch);
  }

  TEventList& list = Live().Events;
  const int64_t n = static_cast<int64_t>(list.size());
  const int64_t m = static_cast<int64_t>(batch.size());

  // The cursor sits just after list event p - 1; batch events that land in
  // front of that event move it on, those that land at the cursor come after it.
  const int64_t p = std::clamp<int64_t>(PlayEventIndex.load(), 0, n);
  int64_t movedBefore = 0;
  if (p > 0) {
    const int32_t pivot = list[p - 1].Tick;
    // batch is sorted, so the events that go before the pivot form a prefix. For list ticks
    // 0,480,960 with the cursor at 2 and batch ticks 240,480,720 without beforeEqual, one event
    // goes before, and the cursor becomes 3, on the batch's 480.
    movedBefore = std::partition_point(batch.begin(), batch.end(),
                                       [&](const EventPack& b) {
                                         return GoesBefore(b.Tick, pivot, beforeEqual);
                                       }) -
                  batch.begin();
  }

  if (n == 0) {
    list.swap(batch);  // an empty list takes the batch as it stands
  } else {
    // One merge from the back into the grown list.
    list.resize(static_cast<size_t>(n + m));
    int64_t i = n - 1;
    int64_t j = m - 1;
    // The loop ends once the batch is used up; the list events still unread are already in their
    // final places. k stays above i, so no list event is overwritten before it is read.
    for (int64_t k = n + m - 1; j >= 0; --k) {
      if (i >= 0 && GoesBefore(batch[j].Tick, list[i].Tick, beforeEqual)) {
        list[k] = list[i--];
      } else {
        list[k] = batch[j--];
      }
    }
  }

  PlayEventIndex.store(static_cast<int32_t>(p + movedBefore));
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!added[t]) continue;
    Live().TrackHeaders[t].EventCount += added[t];
    MarkTrackChanged(t);
    MarkTrackDataChanged(t);
  }
  // The count is of inserted events, after the dropped ones are left out.
  return static_cast<int>(m);
}

bool Song::DeleteEvent(int index) {
  EditGuard guard(SequencerBusy);
  // Bounds are checked under the guard, so the list cannot change between the check and the erase.
  if (index < 0 || index >= GetEventCount()) return false;
  TEventList& list = Live().Events;
  const int track = list[index].Track;
  if (Used(track)) Live().TrackHeaders[track].EventCount--;
  list.erase(list.begin() + index);
  // Only an erase before the cursor moves it back; erasing at the cursor leaves the cursor on the
  // event that followed.
  if (index < PlayEventIndex.load()) PlayEventIndex.fetch_sub(1);
  MarkTrackChanged(track);
  MarkTrackDataChanged(track);
  return true;
}

int Song::DeleteEventsIf(const std::function<bool(const EventPack&)>& remove) {
  EditGuard guard(SequencerBusy);
  TEventList& list = Live().Events;
  std::array<int32_t, kTrackSlots> removed{};
  // A negative cursor counts as 0, so no removal is counted as before it.
  const size_t cursor = static_cast<size_t>(std::max(0, PlayEventIndex.load()));
  int beforeCursor = 0;
  size_t w = 0;
  // The compaction keeps the order of the remaining events, so the list stays sorted.
  for (size_t r = 0; r < list.size(); ++r) {
    if (remove(list[r])) {
      if (ValidTrack(list[r].Track)) ++removed[list[r].Track];
      if (r < cursor) ++beforeCursor;
    } else {
      list[w++] = list[r];
    }
  }
  const int count = static_cast<int>(list.size() - w);
  list.resize(w);
  // With the cursor at 4 and events 1 and 6 removed, one removal lies before it, and the cursor
  // becomes 3.
  PlayEventIndex.fetch_sub(beforeCursor);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!removed[t]) continue;
    if (Used(t)) Live().TrackHeaders[t].EventCount -= removed[t];
    MarkTrackChanged(t);
    MarkTrackDataChanged(t);
  }
  return count;
}

void Song::GetEventData(int index, int& track, int& tick, int& gate, int& gate2, uint32_t& message,
                        int& selected) const {
  const EventPack* e = GetEvent(index);
  if (!e) {
    // track = -1 marks a missing event; the other outputs keep whatever the caller had in them.
    track = -1;
    return;
  }
  track = e->Track;
  tick = e->Tick;
  gate = e->Gate;
  gate2 = e->Gate2;
  message = e->Message;
  selected = e->Selected;
}

bool Song::SetEventData(int index, int track, int tick, int gate, int gate2, uint32_t message,
                        int selected, bool beforeEqual) {
  EditGuard guard(SequencerBusy);
  // A negative index is allowed: the event is then only inserted.
  if (!ValidTrack(track) || index >= GetEventCount()) return false;
  SongOwner& owner = Owner();
  // A snapshot is saved only when the last undo step was not already an event edit, so a run of
  // event edits undoes as one step.
  if (owner.LastUndoCode(*this) != kEventEditUndoCode) owner.SaveUndo(*this, kEventEditUndoCode);

  // An unchanged tick lets the event be edited where it stands; a new tick needs a delete and a
  // reinsert to keep the list in tick order.
  if (index >= 0 && Live().Events[index].Tick == tick) {
    CreateTrack(track);
    EventPack& e = Live().Events[index];
    if (e.Track != track) {
      const int old = e.Track;
      // A move to another track shifts one from the old header's EventCount to the new one and
      // marks both tracks.
      if (Used(old)) Live().TrackHeaders[old].EventCount--;
      MarkTrackChanged(old);
      MarkTrackDataChanged(old);
      Live().TrackHeaders[track].EventCount++;
      e.Track = static_cast<int16_t>(track);
    }
    e.Gate = ConductorKindOf(message) == ConductorKind::Tempo ? ClampTempo(gate) : gate;
    e.Gate2 = gate2;
    e.Message = message;
    e.Selected = static_cast<uint8_t>(selected);
    MarkTrackChanged(track);
    MarkTrackDataChanged(track);
  } else {
    if (index >= 0) DeleteEvent(index);
    InsertEvent(track, tick, gate, gate2, message, selected, beforeEqual);
  }
  // This covers the tick only; a note-on's gate extends the song end only on the insert path.
  ExtendSongEnd(tick);
  PublishTrackChanges();
  CommitSongChanges();
  return true;
}

int Song::GetEventTrack(int index) const {
  const EventPack* e = GetEvent(index);
  return e ? e->Track : -1;
}

void Song::SetEventSelected(int index, int value) {
  EditGuard guard(SequencerBusy);
  if (index < 0 || index >= GetEventCount()) return;
  Live().Events[index].Selected = static_cast<uint8_t>(value);
  // Changing one event's selection marks the event editor as having a selection.
  MidiEditFlags[FlagIndex(MidiEditFlag::Selection)][kEventTarget] = 1;
  CommitSongChanges();
}

int Song::IsEventSelected(int index) const {
  const EventPack* e = GetEvent(index);
  return e ? e->Selected : 0;
}

void Song::ClearEventSelection() {
  EditGuard guard(SequencerBusy);
  for (EventPack& e : Live().Events) {
    if (e.Selected) e.Selected = 0;  // (a list of unselected events stays untouched)
  }
  CommitSongChanges();
}

EventPack* Song::GetEvent(int index) {
  return (index >= 0 && index < GetEventCount()) ? &Live().Events[index] : nullptr;
}

const EventPack* Song::GetEvent(int index) const {
  return (index >= 0 && index < GetEventCount()) ? &Live().Events[index] : nullptr;
}

void Song::SetPlayEventIndex(int index) {
  // The count itself is allowed: the cursor then stands past the last event.
  PlayEventIndex.store(std::clamp(index, 0, GetEventCount()));
}

// ---------------------------------------------------------------- bank

bool Song::SetSysExEntry(int index, int kind, std::string_view name, std::string_view data) {
  if (index < 0 || index >= kSysExEntries) return false;
  EditGuard guard(SequencerBusy);
  // Blocks are allocated on first use; index / kSysExBlockEntries picks the block that holds the
  // entry.
  std::unique_ptr<SysExBlock>& block = SysExBank[static_cast<size_t>(index / kSysExBlockEntries)];
  if (!block) block = std::make_unique<SysExBlock>();
  SysExPack& entry = BankEntry(index);
  entry.Kind = kind;
  entry.Name = CutCp932(name, kNameBytes);
  entry.Data = data;
  SysExUsed[index] = 1;
  return true;
}

bool Song::GetSysExEntry(int index, int& kind, std::string& name, std::string& data) const {
  const SysExPack* entry = SysExEntry(index);
  if (!entry) {
    // An unused or out-of-range entry reads as kind -1 with the name "----".
    kind = -1;
    name = "----";
    data.clear();
    return false;
  }
  kind = entry->Kind;
  name = entry->Name.Str();
  data = entry->Data.Str();
  return true;
}

void Song::DeleteSysExEntry(int index) {
  if (!IsSysExEntryUsed(index)) return;
  EditGuard guard(SequencerBusy);
  SysExUsed[index] = 0;
  BankEntry(index) = SysExPack{};
}

std::string Song::GetSysExName(int index) const {
  const SysExPack* entry = SysExEntry(index);
  return entry ? entry->Name.Str() : std::string("----");
}

bool Song::IsSysExEntryUsed(int index) const {
  return index >= 0 && index < kSysExEntries && SysExUsed[index];
}

const SysExPack* Song::SysExEntry(int index) const {
  return IsSysExEntryUsed(index) ? &BankEntry(index) : nullptr;
}

void Song::ClearSysExBank() {
  EditGuard guard(SequencerBusy);
  // Only the entries in use hold anything, and only allocated blocks hold
  // entries in use.
  for (int b = 0; b < kSysExEntries / kSysExBlockEntries; ++b) {
    // Blocks stay allocated; only their used entries are reset.
    if (!SysExBank[static_cast<size_t>(b)]) continue;
    for (int i = b * kSysExBlockEntries; i < (b + 1) * kSysExBlockEntries; ++i) {
      if (!SysExUsed[i]) continue;
      SysExUsed[i] = 0;
      BankEntry(i) = SysExPack{};
    }
  }
}

// ---------------------------------------------------------------- counters

void Song::MarkTrackChanged(int track) {
  if (track < 0) return;
  // The low eleven bits name the track. With bit 0x800 set, only the view counter moves: 0x805
  // bumps track 5's view count but neither EditCount nor SongModified.
  const int t = track & 0x7FF;
  if (t >= kTrackSlots) return;
  Live().TrackViewCounts[t].fetch_add(1);
  if (track & 0x800) return;
  EditCount.fetch_add(1);
  SongModified.store(true);
}

void Song::MarkTrackDataChanged(int track) {
  if (!ValidTrack(track)) return;
  Live().TrackDataCounts[track].fetch_add(1);
  EditCount.fetch_add(1);
  SongModified.store(true);
}

void Song::PublishTrackChanges() {
  ChangeCount.fetch_add(1);
  // Readers see PublishedViewCounts, which change only here, so view changes marked between two
  // publishes show up together.
  for (int t = 0; t < kTrackSlots; ++t) PublishedViewCounts[t].store(Live().TrackViewCounts[t].load());
}

void Song::CommitSongChanges() {
  EditGuard guard(SequencerBusy);
  SongChangeCount.fetch_add(1);
  TrackCounters& data = Live().TrackDataCounts;
  // A track has moved when its data counter differs from the value stored by the previous commit.
  auto moved = [&](int t) { return data[t].load() != SeenDataCounts[t].load(); };
  bool tempo = moved(kTempoTrack);
  bool meter = moved(kMeterTrack);
  bool key = moved(kKeyTrack);
  // Conductor events are told by their message on whatever track they lie
  // (ConductorKindOf): after a change of any track's events, those of the
  // song are compared with the ones the maps were built from.
  bool anyMoved = false;
  // The scan stops at the first moved track; one is enough to recollect the conductor events.
  for (int t = 0; t < kTrackSlots && !anyMoved; ++t) anyMoved = moved(t);
  if (anyMoved) {
    std::vector<ConductorEvent> now = CollectConductorEvents();
    // Each kind is rebuilt only when its own events differ, so a tempo change does not count as a
    // meter change.
    if (now != conductorEvents_) {
      tempo = tempo || !SameConductorEvents(now, conductorEvents_, ConductorKind::Tempo);
      meter = meter || !SameConductorEvents(now, conductorEvents_, ConductorKind::Meter);
      key = key || !SameConductorEvents(now, conductorEvents_, ConductorKind::Key);
      conductorEvents_.swap(now);
    }
  }
  // A meter change rebuilds both maps and bumps every used track's view and data counters by 256.
  // The data bump does not linger as a change, because SeenDataCounts takes the new values below.
  if (meter) {
    BuildMapsFromConductorEvents();
    // Every measure may have moved: all windows redraw.
    for (int t = 0; t < kTrackSlots; ++t) {
      if (!Live().TrackUsed[t]) continue;
      Live().TrackViewCounts[t].fetch_add(256);
      data[t].fetch_add(256);
    }
    PublishTrackChanges();
    TimeMapChangeCount.fetch_add(1);
  } else if (tempo) {
    // A tempo change alone rebuilds the maps without forcing every window to redraw.
    BuildMapsFromConductorEvents();
  }
  // Any conductor change puts the playing state back in line at the present song position.
  if (tempo || meter || key) ChasePosition(SongPosition.load());
  // Storing the counters last makes the next commit see only changes made after this one.
  for (int t = 0; t < kTrackSlots; ++t) SeenDataCounts[t].store(data[t].load());
}

int Song::GetTrackViewCount(int track) const {
  return ValidTrack(track) ? PublishedViewCounts[track].load() : 0;
}

int Song::GetTrackDataCount(int track) const {
  // This is the count as of the last CommitSongChanges, not the running one.
  return ValidTrack(track) ? SeenDataCounts[track].load() : 0;
}

bool Song::IsModified() const {
  if (SongModified.load()) return true;
  // The song counts as modified when its own events changed or the owner reports changed audio.
  return Owner().IsAudioModified();
}

// ---------------------------------------------------------------- texts

void Song::SetSongTitle(std::string_view text) { SongTitle = CutCp932(text, 255); }
// Each song text is cut to 255 bytes of CP932 text.
void Song::SetSongComment(std::string_view text) { SongComment = CutCp932(text, 255); }
void Song::SetSongCopyright(std::string_view text) { SongCopyright = CutCp932(text, 255); }

// ---------------------------------------------------------------- edit state

void Song::SetMidiEditTarget(int target) {
  MidiEditTarget = target;
  EditTarget = target;
}

void Song::SetMidiEditFlag(MidiEditFlag flag, int target, bool on) {
  if (target < 0 || target >= kMidiEditTargets) return;
  MidiEditFlags[FlagIndex(flag)][target] = on ? 1 : 0;
}

bool Song::GetMidiEditFlag(MidiEditFlag flag, int target) const {
  return target >= 0 && target < kMidiEditTargets && MidiEditFlags[FlagIndex(flag)][target];
}

void Song::ResetMidiEditFlags() {
  for (auto& flags : MidiEditFlags) flags.fill(0);
  MidiEditFlags[FlagIndex(MidiEditFlag::Selection)][kEventTarget] = 1;
}

bool Song::HasSelection(int target) const { return GetMidiEditFlag(MidiEditFlag::Selection, target); }

bool Song::CanPaste(int target) const {
  return HasSelection(target) && GetMidiEditFlag(MidiEditFlag::Paste, target);
}

bool Song::CanInsert(int target) const {
  return HasSelection(target) && GetMidiEditFlag(MidiEditFlag::Insert, target);
}

bool Song::CanEditTime(int target) const {
  return HasSelection(target) && GetMidiEditFlag(MidiEditFlag::TimeEdit, target);
}

void Song::SetMeasureRange(int first, int last) {
  MeasureRange = {first, last};
  // The audio selection runs from the start of measure first to the start of the measure after
  // last: first 1 and last 4 select measures 1 through 4. last + 1 is taken in 64 bits.
  Owner().SetAudioSelection(TickToTime(MBTToTick(first, 1, 0)),
                            TickToTime(MBTToTick(static_cast<int64_t>(last) + 1, 1, 0)));
  // A measure range gives the range editor a selection only while tracks are selected, but it
  // always allows time edits there.
  if (SelectedTrackCount > 0) MidiEditFlags[FlagIndex(MidiEditFlag::Selection)][kRangeTarget] = 1;
  MidiEditFlags[FlagIndex(MidiEditFlag::TimeEdit)][kRangeTarget] = 1;
}

void Song::GetMeasureRange(int& first, int& last) const {
  first = MeasureRange[0];
  last = MeasureRange[1];
}

// ---------------------------------------------------------------- live song

Song& LiveSong() {
  static Song* song = [] {
    auto* s = new Song;  // lives until the process ends; threads may still read it
    // The shared song starts in the state BeginShutdown leaves.
    s->SequencerBusy.Set(0x40000000);
    s->SetShuttingDown(true);
    return s;
  }();
  return *song;
}

std::string NoteName(int key) {
  static constexpr char kLetters[] = "CCDDEFFGGAAB";
  static constexpr char kSigns[] = " # #  # # # ";
  // The double modulo keeps the pitch class in 0..11 for negative keys; key -1 gives 11.
  const int pc = ((key % 12) + 12) % 12;
  // With GetCenterCOctave() at 4, key 60 gives "C 4" and key 61 gives "C#4"; naturals carry a
  // space in the sign column.
  const int octave = (key - pc) / 12 + GetCenterCOctave() - 5;
  std::string name;
  name += kLetters[pc];
  name += kSigns[pc];
  name += std::to_string(octave);
  return name;
}

int NoteFieldKey(int note, char key, int centreOctave) {
  static constexpr char kLetters[] = "CDEFGAB";
  static constexpr int kPitchClass[] = {0, 2, 4, 5, 7, 9, 11};
  // Lower-case letters are folded to upper case before the lookup.
  const char c = (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key;
  // Any key outside kNoteFieldKeys, and the null character, leaves the note as it is.
  if (c == '\0' || std::strchr(kNoteFieldKeys, c) == nullptr) return note;
  int result = note;
  if (const char* at = std::strchr(kLetters, c); at != nullptr) {
    // A letter keeps the octave and sets the pitch class: note 62 with 'g' gives 60 + 7 = 67.
    result = note / 12 * 12 + kPitchClass[at - kLetters];
  } else if (c == '+' || c == '#') {
    result = note + 1;
  } else if (c == '-') {
    result = note - 1;
  } else if (c >= '0' && c <= '9') {
    // The inverse of NoteName's octave: key div 12 + centreOctave - 5.
    result = (c - '0' - centreOctave + 5) * 12 + note % 12;
  }
  // Every result is clamped to the MIDI note range 0..127.
  return std::clamp(result, 0, 127);
}

}  // namespace tw
