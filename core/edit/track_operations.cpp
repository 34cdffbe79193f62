/*
 * Implements the Edit menu's whole-track and measure-range operations on a Song, using the
 * clipboard slot as the store between copy and paste. Copies fill the clipboard through
 * CopyToClipboard and record its kind, origin and length. Pastes go through PasteClipboard, which
 * pairs clipboard tracks with live targets (PairTracks), creates missing tracks, clears the
 * replaced events unless merging, and inserts the shifted events in one batch. DeleteTickRange and
 * PasteMeasureClipTo store no undo step, so cut and InsertDeleteTime can compose them under one
 * step. InsertDeleteTime parks the user's clipboard in SavedClipboard while it uses the slot as
 * scratch, then puts it back.
 */
#include "core/edit/track_operations.h"

#include <array>

#include "core/edit/edit_support.h"
#include "core/edit/recorder.h"
#include "core/song/song_owner.h"
#include "core/song/undo.h"

namespace tw {

namespace {

constexpr int kFlagTargets = 6;  // the targets an edit of the clipboard sets
// Clip lengths at or above this count as open-ended, and PasteMeasureClipTo then leaves the song
// end alone. InsertDeleteTime copies from tick 480 to INT32_MAX, which gives 2147483167, far above
// it.
constexpr int32_t kUnboundedLength = 0x3FFFFFFF;

TrackSet SelectedTracks(const Song& song) {
  TrackSet set{};
  for (int t = 0; t < kTrackSlots; ++t) set[t] = song.IsTrackSelected(t);
  return set;
}

// Any trackSet other than kPasteEditorTracks falls back to the selected tracks. The editor's
// targets are the slots whose EditorTrackMask entry is nonzero.
TrackSet PasteTargets(const Song& song, int trackSet) {
  if (trackSet != kPasteEditorTracks) return SelectedTracks(song);
  TrackSet set{};
  for (int t = 0; t < kTrackSlots; ++t) set[t] = song.Edits.EditorTrackMask[t] != 0;
  return set;
}

// Releases the held and sounding notes of a music track.
void ReleaseTrackNotes(Song& song, int track) {
  // Tracks below kFirstMusicTrack carry no notes to release.
  if (track < kFirstMusicTrack) return;
  song.Owner().ReleaseTrackHeldNotes(song, LiveRecorder(), track);
  song.Owner().ReleaseTrackNotes(song, track);
}

// The live track each clipboard track pastes onto (-1: none). The targets
// in set, ascending, take the clipboard's music tracks in order; tracks 0..2
// take their own. identity: every clipboard track in set onto itself.
std::array<int, kTrackSlots> PairTracks(const Song& song, const TrackSet& set, bool identity) {
  std::array<int, kTrackSlots> target;
  target.fill(-1);
  const SongSlot& clip = *song.Slot(kClipboardSlot);
  for (int t = 0; t < kFirstMusicTrack; ++t) {
    if (clip.TrackUsed[t] && set[t]) target[t] = t;
  }
  int next = kFirstMusicTrack;
  for (int source = kFirstMusicTrack; source < kTrackSlots; ++source) {
    if (!clip.TrackUsed[source]) continue;
    if (identity) {
      if (set[source]) target[source] = source;
      continue;
    }
    while (next < kTrackSlots && !set[next]) ++next;
    if (next == kTrackSlots) break;
    target[source] = next++;
  }
  return target;
}

// The span cleared before a non-merge paste. PasteTracks passes {true, 0, 0}, and
// PasteMeasureClipTo passes [from, from + ClipLength).
struct PasteRange {
  bool replaceAll;  // without merge: every event of the targets goes
  int64_t from;     // else the targets' events in [from, to) go
  int64_t to;
};

// Pastes the clipboard's events of paired tracks shifted by shift onto their
// targets, selected, after the song's events of the same tick. Missing
// targets are created with the clipboard's header (not armed); takeHeaders
// gives existing ones the clipboard's header too. Without merge the targets'
// events in range go first. Every other song event is unselected.
void PasteClipboard(Song& song, bool merge, const TrackSet& set, bool identity, int64_t shift,
                    const PasteRange& range, bool takeHeaders) {
  EditGuard guard(song.SequencerBusy);
  const std::array<int, kTrackSlots> target = PairTracks(song, set, identity);
  const SongSlot& clip = *song.Slot(kClipboardSlot);
  for (int source = 0; source < kTrackSlots; ++source) {
    const int t = target[source];
    if (t < 0) continue;
    if (!song.TrackExists(t)) {
      TrackPack header = clip.TrackHeaders[source];
      // A track created by a paste is never left record-armed.
      header.RecArm = 0;
      PutTrackHeader(song, t, header);
    } else if (takeHeaders && t >= kFirstMusicTrack) {
      PutTrackHeader(song, t, clip.TrackHeaders[source]);
    }
  }
  if (!merge) {
    // Clearing goes by set, not by pairing, so a selected track that no clipboard track reaches
    // still loses its events in range.
    song.DeleteEventsIf([&](const EventPack& e) {
      return set[e.Track] && (range.replaceAll || (range.from <= e.Tick && e.Tick < range.to));
    });
  }
  // Unselecting before the insert leaves only the pasted events selected.
  UnselectAllEvents(song);
  TEventList batch;
  batch.reserve(clip.Events.size());
  for (EventPack e : clip.Events) {
    const int t = target[e.Track];
    if (t < 0) continue;
    e.Track = static_cast<int16_t>(t);
    // The shift moves clipboard ticks to the paste point. With ClipOrigin 960 and RangeFromTick
    // 1920, an event at 1000 lands at 1960.
    e.Tick = ClampToTick(e.Tick + shift);
    e.Selected = 1;
    batch.push_back(e);
  }
  song.InsertEvents(batch, false);
  // The insert moves event indexes, so the play cursors are re-aimed.
  song.Owner().ResyncCursors(song);
}

void PasteMeasureClipTo(Song& song, bool merge, const TrackSet& set, bool identity) {
  EditGuard guard(song.SequencerBusy);
  const SongEditState& st = song.Edits;
  const int64_t from = song.GetRangeFromTick();
  // Shifts by RangeFromTick - ClipOrigin and clears [from, from + ClipLength) on the targets
  // first.
  PasteClipboard(song, merge, set, identity, from - st.ClipOrigin, {false, from, from + st.ClipLength}, false);
  if (st.ClipLength < kUnboundedLength) song.ExtendSongEnd(from + st.ClipLength);
  song.PublishTrackChanges();
  song.CommitSongChanges();
  song.SetSongModified(true);
}

// The clipboard and the edit flags that InsertDeleteTime keeps across its
// scratch use of slot 2.
struct SavedClipboard {
  std::array<uint8_t, kTrackSlots> used{};
  std::array<TrackPack, kTrackSlots> headers{};
  TEventList events;
  int kind = kClipEmpty;
  int trackCount = 0;
  int32_t origin = 0;
  int32_t length = 0;
  // Four MIDI edit flags, each with kFlagTargets values.
  std::array<std::array<bool, kFlagTargets>, 4> flags{};

  explicit SavedClipboard(Song& song) {
    SongSlot& clip = *song.Slot(kClipboardSlot);
    used = clip.TrackUsed;
    headers = clip.TrackHeaders;
    // Swapping moves the events out without a copy and leaves the clipboard's list empty.
    events.swap(clip.Events);
    kind = song.GetClipKind();
    trackCount = song.GetClipTrackCount();
    origin = song.Edits.ClipOrigin;
    length = song.Edits.ClipLength;
    for (int f = 0; f < 4; ++f) {
      for (int t = 0; t < kFlagTargets; ++t) flags[f][t] = song.GetMidiEditFlag(static_cast<MidiEditFlag>(f), t);
    }
  }

  void RestoreTo(Song& song) {
    // Clearing first drops the scratch content InsertDeleteTime left in the slot. The swap then
    // hands the saved events back.
    song.ClearSongSlot(kClipboardSlot);
    SongSlot& clip = *song.Slot(kClipboardSlot);
    clip.TrackUsed = used;
    clip.TrackHeaders = headers;
    clip.Events.swap(events);
    song.SetClipKind(kind);
    song.SetClipTrackCount(trackCount);
    song.Edits.ClipOrigin = origin;
    song.Edits.ClipLength = length;
    for (int f = 0; f < 4; ++f) {
      for (int t = 0; t < kFlagTargets; ++t) song.SetMidiEditFlag(static_cast<MidiEditFlag>(f), t, flags[f][t]);
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- tracks

void DeleteSelectedTracks(Song& song) {
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kTracks + undo_code::kDelete);
  const TrackSet selected = SelectedTracks(song);
  for (int t = 0; t < kTrackSlots; ++t) {
    // Notes are released while the tracks still exist.
    if (selected[t] && song.TrackExists(t)) ReleaseTrackNotes(song, t);
  }
  song.DeleteEventsIf([&](const EventPack& e) { return selected[e.Track]; });
  SongSlot& live = *song.Slot(kLiveSlot);
  // Only music tracks lose their slot and header; lower tracks just lost their events above.
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (!selected[t] || !live.TrackUsed[t]) continue;
    live.TrackUsed[t] = 0;
    live.TrackHeaders[t] = TrackPack{};
    song.MarkTrackChanged(t);
    song.MarkTrackDataChanged(t);
  }
  UnselectAllEvents(song);
  song.Owner().ResyncCursors(song);
  // Solo and selection counts are recomputed because tracks vanished.
  song.CountSoloAndSelected();
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

void CopySelectedTracks(Song& song) {
  // Unlike CopyTickRange, this empties the clipboard itself.
  song.ClearSongSlot(kClipboardSlot);
  CopyToClipboard(song, SelectedTracks(song), [](const EventPack&) { return true; });
  song.SetClipKind(kClipTracks);
  SetClipFlags(song, {kTrackTarget}, -1);
}

void CutSelectedTracks(Song& song) {
  CopySelectedTracks(song);
  DeleteSelectedTracks(song);
  // DeleteSelectedTracks stored a delete step; relabelling makes the step undo as a cut.
  RelabelNewestUndo(song, undo_code::kTracks + undo_code::kCut);
}

void PasteTracks(Song& song, bool merge) {
  const int kind = song.GetClipKind();
  // Accepts the kinds tracks, measures and events. An empty clipboard (-1) returns before any undo
  // step.
  if (kind < kClipTracks || kind > kClipEvents) return;
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kTracks + (merge ? undo_code::kMerge : undo_code::kPaste));
  // No shift, every event of the selected tracks replaced. Headers are taken over only when
  // pasting a track clipboard without merge.
  PasteClipboard(song, merge, SelectedTracks(song), false, 0, {true, 0, 0}, kind == kClipTracks && !merge);
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

// ---------------------------------------------------------------- measures

void DeleteTickRange(Song& song) {
  EditGuard guard(song.SequencerBusy);
  const TrackSet selected = SelectedTracks(song);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!selected[t] || !song.TrackExists(t)) continue;
    ReleaseTrackNotes(song, t);
    song.MarkTrackChanged(t);
    song.MarkTrackDataChanged(t);
  }
  const int64_t from = song.GetRangeFromTick();
  const int64_t to = song.GetRangeToTick();
  // The end is inclusive here, while CopyTickRange's end is exclusive.
  song.DeleteEventsIf([&](const EventPack& e) { return selected[e.Track] && from <= e.Tick && e.Tick <= to; });
  UnselectAllEvents(song);
  song.Owner().ResyncCursors(song);
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

void DeleteMeasureRange(Song& song) {
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kMeasures + undo_code::kDelete);
  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  song.SetRangeFromTick(MeasureStart(song, first));
  // Ends one tick before the next measure, so with the inclusive delete it covers whole measures.
  // With measures starting at 3840 and 7680 this gives 3840..7679. int64 keeps last + 1 from
  // overflowing.
  song.SetRangeToTick(MeasureStart(song, int64_t{last} + 1) - 1);
  DeleteTickRange(song);
}

void CopyTickRange(Song& song) {
  const int64_t from = song.GetRangeFromTick();
  const int64_t to = song.GetRangeToTick();
  CopyToClipboard(song, SelectedTracks(song), [&](const EventPack& e) { return from <= e.Tick && e.Tick < to; });
  song.Edits.ClipOrigin = static_cast<int32_t>(from);
  // The length is saturated, so an open end such as INT32_MAX stays representable.
  song.Edits.ClipLength = SaturateToInt32(to - from);
  song.SetClipKind(kClipMeasures);
  SetClipFlags(song, {kTrackTarget, kRangeTarget}, kRangeTarget);
}

void CopyMeasureRange(Song& song) {
  song.ClearSongSlot(kClipboardSlot);
  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  song.SetRangeFromTick(MeasureStart(song, first));
  // An exclusive end at the next measure start copies the same ticks that DeleteMeasureRange's
  // inclusive end - 1 deletes.
  song.SetRangeToTick(MeasureStart(song, int64_t{last} + 1));
  CopyTickRange(song);
}

void CutMeasureRange(Song& song) {
  CopyMeasureRange(song);
  DeleteMeasureRange(song);
  RelabelNewestUndo(song, undo_code::kMeasures + undo_code::kCut);
}

void PasteMeasureClip(Song& song, bool merge, int trackSet) {
  PasteMeasureClipTo(song, merge, PasteTargets(song, trackSet), false);
}

void PasteMeasures(Song& song, bool merge) {
  if (song.GetClipKind() != kClipMeasures) return;
  EditGuard guard(song.SequencerBusy);
  SaveUndo(song, undo_code::kMeasures + (merge ? undo_code::kMerge : undo_code::kPaste));
  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  // PasteMeasureClip reads this RangeFromTick as its paste point.
  song.SetRangeFromTick(MeasureStart(song, first));
  PasteMeasureClip(song, merge, kPasteSelectedTracks);
  if (song.Edits.RepeatPaste) {
    int measure = 0, beat = 0, tickInBeat = 0;
    // from + ClipLength is the first tick after the block. From 3840 with length 3840, tick 7681
    // lies in the measure after the pasted block, which becomes the new range.
    song.TickToMBT(int64_t{song.GetRangeFromTick()} + song.Edits.ClipLength + 1, measure, beat, tickInBeat);
    song.SetMeasureRange(measure, measure);
  }
}

// The selected tracks' material from tick `from` on leaves the song into the
// clipboard and comes back moved to tick `to`; without the mode 0 paste the
// clipboard is as before. The move pairs each track with itself.
void InsertDeleteTime(Song& song, int mode) {
  if (mode < 0 || mode > 2) return;
  if (mode == 0 && song.GetClipKind() != kClipMeasures) return;
  EditGuard guard(song.SequencerBusy);
  // Indexed by mode, which has been checked to be 0..2.
  static constexpr int kCodes[] = {undo_code::kInsert, undo_code::kTimeInsert, undo_code::kTimeDelete};
  SaveUndo(song, undo_code::kMeasures + kCodes[mode]);
  SavedClipboard saved(song);
  song.ClearSongSlot(kClipboardSlot);

  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  const int32_t firstStart = MeasureStart(song, first);
  const int32_t afterLast = MeasureStart(song, int64_t{last} + 1);
  int32_t from = firstStart;
  int32_t to = afterLast;
  // Mode 0 opens a gap as long as the clipboard, and mode 1 opens one as long as the range. Mode 2
  // pulls material from after the range back to its start. With 1920-tick measures and range
  // measure 3840..5759, mode 1 moves 3840 onward to 5760 and mode 2 moves 5760 onward to 3840.
  if (mode == 0) {
    to = SaturateToInt32(int64_t{from} + saved.length);
  } else if (mode == 2) {
    from = afterLast;
    to = firstStart;
  }

  song.SetRangeFromTick(from);
  // INT32_MAX takes in all later material.
  song.SetRangeToTick(INT32_MAX);
  CopyTickRange(song);
  DeleteTickRange(song);
  song.SetRangeFromTick(to);
  // The non-merge paste clears [to, to + open length) first. In mode 2 this removes the deleted
  // range along with the tail.
  PasteMeasureClipTo(song, false, SelectedTracks(song), true);
  // The clipboard is restored before the mode 0 paste, which needs the user's clipboard.
  saved.RestoreTo(song);

  if (mode == 0) {
    song.SetRangeFromTick(from);
    // Fills the gap opened at from; the cleared span is already empty there.
    PasteMeasureClip(song, false, kPasteSelectedTracks);
  }
}

void SetRepeatPaste(Song& song, bool on) { song.Edits.RepeatPaste = on ? 1 : 0; }
bool GetRepeatPaste(const Song& song) { return song.Edits.RepeatPaste != 0; }

void SetEventCopyRange(Song& song, int fromTick, int toTick) {
  song.Edits.EventCopyFrom = fromTick;
  song.Edits.EventCopyTo = toTick;
}

}  // namespace tw
