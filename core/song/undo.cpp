/*
 * Keeps the song's undo history as snapshots in a ring of song slots, each position labelled with
 * an operation code and a step id. SaveUndo copies the live slot into the position at UndoIndex
 * and, for real steps, advances the index. UndoRedo moves the index and copies the snapshot found
 * there back into the live slot through Restore. The counts UndoAvail and RedoAvail say how far
 * the index may move either way. RedoAnchorSaved makes sure the present is stored once per undo
 * series, before its first step back.
 */
#include "core/song/undo.h"

#include <algorithm>

#include "core/song/song_owner.h"

namespace tw {

namespace {

// Ring position p lives in song slot p + 3; the eleventh position in slot 1,
// which nothing else uses.
int SnapshotSlot(int position) { return position < kUndoSteps ? kFirstUndoSlot + position : 1; }

// Adding kUndoPositions - 1 before the modulo keeps the result non-negative: position 0 gives
// kUndoPositions - 1, not -1.
int Previous(int position) { return (position + kUndoPositions - 1) % kUndoPositions; }
int Next(int position) { return (position + 1) % kUndoPositions; }

// The counters are moved one by one through load and store rather than assigned as a whole array.
void CopyCounters(const TrackCounters& from, TrackCounters& to) {
  for (int t = 0; t < kTrackSlots; ++t) to[t].store(from[t].load());
}

// The live counters are never replaced by the snapshot's. They are only bumped where they differ,
// so they keep moving forward and anything watching them sees a change. The contents are copied
// before the solo count, cursor resync and publishing, so those steps see the restored song.
void Restore(Song& song, int position) {
  SongSlot& live = *song.Slot(kLiveSlot);
  const SongSlot& snap = *song.Slot(SnapshotSlot(position));
  song.ClearSongSlot(kLiveSlot);
  // Tracks whose counters moved since the snapshot redraw.
  for (int t = 0; t < kTrackSlots; ++t) {
    if (live.TrackViewCounts[t].load() != snap.TrackViewCounts[t].load()) live.TrackViewCounts[t].fetch_add(1);
    if (live.TrackDataCounts[t].load() != snap.TrackDataCounts[t].load()) live.TrackDataCounts[t].fetch_add(1);
  }
  live.TrackUsed = snap.TrackUsed;
  live.TrackHeaders = snap.TrackHeaders;
  live.Events = snap.Events;
  song.CountSoloAndSelected();
  song.Owner().ResyncCursors(song);
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

}  // namespace

// The snapshot at position p is the song before the edit labelled by UndoKinds[p].
void SaveUndo(Song& song, int code) {
  EditGuard guard(song.SequencerBusy);
  SongEditState& st = song.Edits;
  const int b = st.UndoIndex;
  const int slot = SnapshotSlot(b);
  song.ClearSongSlot(slot);
  const SongSlot& live = *song.Slot(kLiveSlot);
  SongSlot& snap = *song.Slot(slot);
  CopyCounters(live.TrackViewCounts, snap.TrackViewCounts);
  CopyCounters(live.TrackDataCounts, snap.TrackDataCounts);
  snap.TrackUsed = live.TrackUsed;
  snap.TrackHeaders = live.TrackHeaders;
  snap.Events = live.Events;
  st.UndoKinds[b] = code;
  if (code == undo_code::kRedoAnchor) {  // written at the index without advancing it
    st.UndoIds[b] = 0;
    return;
  }
  // LastUndoId is never reset, not even by ResetUndoRing, so each real step gets an id no earlier
  // step had.
  st.UndoIds[b] = ++st.LastUndoId;
  // The cap keeps at most kUndoSteps reachable. Further saves overwrite the oldest position while
  // the count stays at the cap.
  st.UndoAvail = std::min(st.UndoAvail + 1, kUndoSteps);
  st.RedoAvail = 0;
  st.UndoIndex = Next(b);
  st.RedoAnchorSaved = 0;
}

// Example with three steps at positions 0..2 and index 3: an undo stores the anchor at 3, moves to
// 2 and restores the song before the third edit. The redo that follows moves back to 3 and
// restores the anchor.
void UndoRedo(Song& song, bool redo) {
  EditGuard guard(song.SequencerBusy);
  // Notes are released even when no step is available, because the checks come later.
  song.Owner().ReleaseAllNotes(song);
  SongEditState& st = song.Edits;
  if (redo) {
    if (st.RedoAvail <= 0) return;
    ++st.UndoAvail;
    --st.RedoAvail;
    st.UndoIndex = Next(st.UndoIndex);
    // The last redo brings back the anchor: the series is over, and the next
    // undo stores the present again, with what changed since without a step
    // of its own (an event edit that joined the newest step, a rename).
    if (st.RedoAvail == 0) st.RedoAnchorSaved = 0;
  } else {
    if (st.UndoAvail <= 0) return;
    if (!st.RedoAnchorSaved) {
      SaveUndo(song, undo_code::kRedoAnchor);
      st.RedoAnchorSaved = 1;
    }
    st.UndoIndex = Previous(st.UndoIndex);
    ++st.RedoAvail;
    --st.UndoAvail;
  }
  Restore(song, st.UndoIndex);
}

int GetUndoCount(const Song& song) { return song.Edits.UndoAvail; }
int GetRedoCount(const Song& song) { return song.Edits.RedoAvail; }

// UndoIndex holds the label of the step the last undo went back over, which is the edit a redo
// brings back.
int GetRedoKind(const Song& song) {
  const SongEditState& st = song.Edits;
  return st.RedoAvail > 0 ? st.UndoKinds[st.UndoIndex] : 0;
}

int GetLastUndoCode(const Song& song) {
  const SongEditState& st = song.Edits;
  return st.UndoAvail > 0 ? st.UndoKinds[Previous(st.UndoIndex)] : 0;
}

uint64_t GetNewestUndoId(const Song& song) {
  const SongEditState& st = song.Edits;
  return st.UndoAvail > 0 ? st.UndoIds[Previous(st.UndoIndex)] : 0;
}

void SetUndoKindLocked(Song& song, bool on) { song.Edits.UndoKindLocked = on ? 1 : 0; }
bool GetUndoKindLocked(const Song& song) { return song.Edits.UndoKindLocked != 0; }

void RelabelNewestUndo(Song& song, int code) {
  SongEditState& st = song.Edits;
  if (st.UndoKindLocked || st.UndoAvail <= 0) return;
  st.UndoKinds[Previous(st.UndoIndex)] = code;
}

// The index, labels and ids stay as they are. Only the counts drop, so nothing old can be reached.
void ForgetUndoSteps(Song& song) {
  song.Edits.UndoAvail = 0;
  song.Edits.RedoAvail = 0;
  song.Edits.RedoAnchorSaved = 0;
}

void ResetUndoRing(Song& song) {
  SongEditState& st = song.Edits;
  st.UndoIndex = 0;
  st.UndoAvail = 0;
  st.RedoAvail = 0;
  st.UndoKinds.fill(0);
  st.UndoIds.fill(0);
  st.RedoAnchorSaved = 0;
  st.UndoKindLocked = 0;
}

int LastUndoCodeToJoin(const Song& song) { return song.Edits.RedoAvail > 0 ? 0 : GetLastUndoCode(song); }

}  // namespace tw
