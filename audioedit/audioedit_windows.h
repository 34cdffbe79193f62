#pragma once
// The windows of the audio editors and mixers as the window registry opens
// them. The program's entry calls RegisterAudioEditWindows once; each area
// registers the kinds it makes.

#include "shell/main/window_registry.h"

namespace tw {

void RegisterAudioEditWindows(WindowRegistry& windows);

// Each area's own kinds.
void RegisterMixerWindows(WindowRegistry& windows);
void RegisterAudioMixerWindows(WindowRegistry& windows);
void RegisterAudioTrackWindows(WindowRegistry& windows);
void RegisterWaveEditorWindows(WindowRegistry& windows);
void RegisterAudioEntryWindows(WindowRegistry& windows);
void RegisterSurroundPanWindows(WindowRegistry& windows);
void RegisterAudioControlWindows(WindowRegistry& windows);

}  // namespace tw
