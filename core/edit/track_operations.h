#pragma once
// The Edit menu's operations on whole tracks and on the measure range of the
// track sheet, with the MIDI clipboard (song slot 2): cut, copy, paste, merge
// and delete of the selected tracks; the same on a measure range; inserting
// the clipboard's measures, inserting blank time and deleting time. Each
// stores its undo step first (DeleteTickRange and PasteMeasureClip, the
// building blocks, store none) and rebuilds the event list in one pass.
// User-interface thread; every change runs under the song's busy counter.
//
// The clipboard holds copies of headers and events; its headers' EventCount
// counts the clipboard's own events. Its SysEx and special events keep their
// bank indexes (the bank is shared by every song slot).

#include "core/song/song_model.h"

namespace tw {

// Clipboard kinds.
constexpr int kClipEmpty = -1;
constexpr int kClipTracks = 0;
constexpr int kClipMeasures = 1;
constexpr int kClipEvents = 2;

// Target sets of PasteMeasureClip.
constexpr int kPasteSelectedTracks = 0;
constexpr int kPasteEditorTracks = 1;

// Undo 19. Tracks 0..2 lose their events and keep their headers; a selected
// music track releases its notes and its slot becomes empty (it stays
// selected). Every other event is unselected.
void DeleteSelectedTracks(Song& song);
// The selected existing tracks with all their events to the clipboard.
void CopySelectedTracks(Song& song);
// Copy, delete, then the step is labelled 16 (unless UndoKindLocked).
void CutSelectedTracks(Song& song);
// Undo 20 (merge) or 18. The selected music tracks, ascending, take the
// clipboard's music tracks in order (as many as the shorter list); a missing
// target is created with the clipboard's header; without merge a paste of
// tracks also takes over the header, and every event of the selected tracks
// goes first. Tracks 0..2 take their own clipboard events when selected.
// Pasted events are selected. Nothing when the clipboard is empty.
void PasteTracks(Song& song, bool merge);

// No undo step: deletes the selected tracks' events with RangeFromTick <=
// Tick <= RangeToTick, releasing the music tracks' notes.
void DeleteTickRange(Song& song);
// Undo 35: the measure range, whole measures.
void DeleteMeasureRange(Song& song);
// The selected existing tracks' headers and their events with RangeFromTick
// <= Tick < RangeToTick to the clipboard (the caller empties it first).
void CopyTickRange(Song& song);
void CopyMeasureRange(Song& song);
// Copy, delete, then the step is labelled 32 (unless UndoKindLocked).
void CutMeasureRange(Song& song);
// No undo step: pastes the clipboard shifted by RangeFromTick - ClipOrigin
// onto the selected tracks (trackSet 0) or the active editor's tracks
// (trackSet 1), paired as in PasteTracks; without merge the targets' events
// in [RangeFromTick, RangeFromTick + ClipLength) go first.
void PasteMeasureClip(Song& song, bool merge, int trackSet);
// Undo 36 (merge) or 34; only for a clipboard of measures: pastes at the
// first measure of the range; with RepeatPaste the range moves to the measure
// behind the pasted block.
void PasteMeasures(Song& song, bool merge);
// Mode 0 inserts the clipboard's measures at the first measure of the range
// (only for a clipboard of measures; undo 37), mode 1 inserts blank time of
// the range's length there (undo 39), mode 2 deletes the range's time (undo
// 38). The selected tracks' later material moves; the clipboard is kept.
void InsertDeleteTime(Song& song, int mode);

void SetRepeatPaste(Song& song, bool on);
bool GetRepeatPaste(const Song& song);
// The range of the event copy; a negative fromTick starts at the earliest
// selected event.
void SetEventCopyRange(Song& song, int fromTick, int toTick);

}  // namespace tw
