#pragma once
// The edit bookkeeping of one song: the undo ring's positions and labels, the
// clipboard's extent and the paste state of the event editors. The song holds
// it (Song::Edits); the undo ring (undo.h), the track and measure operations
// (track_operations.h) and the event operations (edit_operations.h) keep it.
// Only the user-interface thread touches it.

#include <array>
#include <cstdint>

#include "core/song/song_types.h"

namespace tw {

// Ten undo steps. The ring has one position more, so that the present state
// stored before a series of undos (the redo anchor) never overwrites the
// oldest step: positions 0..9 are song slots 3..12, position 10 is slot 1.
constexpr int kUndoSteps = 10;
constexpr int kUndoPositions = kUndoSteps + 1;

struct SongEditState {
  // ---- undo ring
  int32_t UndoIndex = 0;  // position the next snapshot is written to
  int32_t UndoAvail = 0;  // undo steps available, 0..10
  int32_t RedoAvail = 0;  // redo steps available
  std::array<int32_t, kUndoPositions> UndoKinds{};  // operation code per position
  std::array<uint64_t, kUndoPositions> UndoIds{};   // identity of the step per position (0: the redo anchor)
  uint64_t LastUndoId = 0;                          // the identity given last
  uint8_t RedoAnchorSaved = 0;  // the present state was stored before this undo series
  uint8_t UndoKindLocked = 0;   // cuts keep the delete code instead of relabelling it

  // ---- clipboard (song slot 2; its kind and track count live in the song)
  int32_t ClipOrigin = 0;  // tick the content was copied from
  int32_t ClipLength = 0;  // ticks
  uint8_t RepeatPaste = 1;  // a measure paste moves the measure range behind the pasted block

  // ---- event editors
  int32_t EventCopyFrom = -1;  // negative: from the earliest selected event
  int32_t EventCopyTo = 0;
  int32_t InsertPosition = 0;  // paste position of the event editors
  std::array<uint8_t, kTrackSlots> EditorTrackMask{};  // tracks the active MIDI editor shows
};

}  // namespace tw
