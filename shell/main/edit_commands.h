#pragma once
// The Edit commands of the main window as the windows of the layers above
// receive them: the track sheet, the audio-track window, the audio entry
// window and the wave editor implement EditCommandWindow on their form, and
// the main window hands them the commands of the edit target they stand for
// (shell/main/main_commands_edit.cpp). The event windows and the wave
// editor's select-all receive theirs through their Tag instead (cmdSelectAll
// ... below), which their own timer performs and resets.
//
// User-interface thread only.

namespace tw {

enum class EditCommand {
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  Delete,
  Merge,
  Insert,
  TimeDelete,
  TimeInsert,
  SelectAll,
  ClearSelection,
  ToggleSelection,
  SelectByFilter,
};

// The edit targets (the core's EditTarget).
enum EditTargetValue : int {
  etMidiTracks = 0,
  etMidiMeasures = 1,
  etMidiEvents = 2,
  etAudioTracks = 10,
  etAudioTime = 11,
  etAudioEntries = 12,
  etWaveEditor = 13,
};

// The commands written into the Tag of the active event window or wave editor.
enum TagCommand : int {
  cmdSelectAll = 1,
  cmdToggleSelection = 2,
  cmdSelectByFilter = 3,
  cmdClearSelection = 4,
};

class EditCommandWindow {
 public:
  virtual ~EditCommandWindow() = default;
  // The command for the edit target given (the track sheet tells tracks
  // from measures, the audio-track window tracks from the time lane by it).
  virtual void RunEditCommand(EditCommand command, int target) = 0;
};

}  // namespace tw
