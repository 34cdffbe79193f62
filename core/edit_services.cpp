/*
 * Wires the edit layer into the song model: undo hooks plus a GetRecOne entry that reads the live
 * recorder. It then resets edit state and the recorder at start-up, and frees recorded events at
 * shutdown.
 */
#include "core/edit_services.h"

#include "core/edit/recorder.h"
#include "core/song_hooks.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"

namespace tw {

void InstallEditSongHooks() {
  InstallUndoHooks();
  // Starts from the current hooks so entries set by other units survive.
  SongHooks hooks = GetSongHooks();
  hooks.GetRecOne = [] { return LiveRecorder().GetRecOne(); };
  SetSongHooks(hooks);
}

void StartEditServices() {
  InstallEditSongHooks();
  LiveSong().Edits = SongEditState{};
  LiveRecorder().ResetForStartUp();
}

void StopEditServices() { ClearRecordedEvents(LiveRecorder(), LiveSong()); }

}  // namespace tw
