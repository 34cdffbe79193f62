/*
 * Registers each audio area's window kinds with the registry by calling the seven area functions
 * in turn.
 */
#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioEditWindows(WindowRegistry& windows) {
  RegisterMixerWindows(windows);
  RegisterAudioMixerWindows(windows);
  RegisterAudioTrackWindows(windows);
  RegisterWaveEditorWindows(windows);
  RegisterAudioEntryWindows(windows);
  RegisterSurroundPanWindows(windows);
  RegisterAudioControlWindows(windows);
}

}  // namespace tw
