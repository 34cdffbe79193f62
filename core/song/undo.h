#pragma once
// The undo ring of the MIDI song: every edit first stores a full snapshot of
// the live song (used bytes, headers, events, both counter arrays) labelled
// with an operation code, then changes the song. Ten steps are kept; undo and
// redo restore snapshots. Before the first undo of a series the present state
// is stored as the redo anchor (code 9999, never shown), in the ring's
// eleventh position, so the oldest step survives it. The bank is shared by
// all slots: a snapshot keeps only its events' bank indexes, and nothing frees
// a bank entry while a snapshot may still refer to it.
// User-interface thread; every change runs under the song's busy counter.

#include <cstdint>

#include "core/song/song_model.h"

namespace tw {

// Operation codes: their menu labels come from the text table.
namespace undo_code {
constexpr int kRecording = 1;
constexpr int kStepRecording = 2;
constexpr int kChannelChange = 3;
constexpr int kCreateControl = 4;
constexpr int kTrackNames = 5;
constexpr int kDeviceChange = 6;
// Targets plus operations: tracks, measures, events.
constexpr int kTracks = 16;
constexpr int kMeasures = 32;
constexpr int kEvents = 48;
constexpr int kCut = 0;
constexpr int kPaste = 2;
constexpr int kDelete = 3;
constexpr int kMerge = 4;
constexpr int kInsert = 5;
constexpr int kTimeDelete = 6;
constexpr int kTimeInsert = 7;
constexpr int kQuantize = 9;
constexpr int kEventChange = 10;
constexpr int kConversion = 11;  // no menu label
constexpr int kImport = 253;
constexpr int kNewSong = 254;
constexpr int kOpen = 255;
constexpr int kEventEdit = kEventEditUndoCode;  // consecutive event edits share one step
constexpr int kRedoAnchor = 9999;
}  // namespace undo_code

// Stores a snapshot labelled code. Any code but the anchor clears the redo
// steps.
void SaveUndo(Song& song, int code);
// Undo (redo = false) or redo one step; with none available only the notes
// are released.
void UndoRedo(Song& song, bool redo);
int GetUndoCount(const Song& song);
int GetRedoCount(const Song& song);
// The code of the step a redo restores; 0 when none.
int GetRedoKind(const Song& song);
// The code of the newest undo step; 0 when none.
int GetLastUndoCode(const Song& song);
// The identity of the newest undo step: a number that no other step of this
// song has had, kept by the step through undo and redo; 0 when none is
// offered. An edit that stores its step and later wants to take back only
// that step compares this with what it read after storing it.
uint64_t GetNewestUndoId(const Song& song);
// Cut operations relabel their delete step unless locked.
void SetUndoKindLocked(Song& song, bool on);
bool GetUndoKindLocked(const Song& song);
// Relabels the newest undo step (cuts), unless UndoKindLocked.
void RelabelNewestUndo(Song& song, int code);
// After a load or a new song: no step offered (the slots are cleared by the
// caller).
void ForgetUndoSteps(Song& song);
// Start-up: the ring empty, nothing locked.
void ResetUndoRing(Song& song);

// The code of the newest undo step that an event edit may join
// (SongOwner::LastUndoCode): 0 while redo steps wait, so that the first event
// edit after an undo stores a step of its own and clears the redo steps
// instead of joining an older step.
int LastUndoCodeToJoin(const Song& song);

}  // namespace tw
