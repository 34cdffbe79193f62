#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioEditWindows(WindowRegistry& windows) {
  RegisterMixerWindows(windows);
  RegisterAudioMixerWindows(windows);
  RegisterAudioTrackWindows(windows);
}

}  // namespace tw
