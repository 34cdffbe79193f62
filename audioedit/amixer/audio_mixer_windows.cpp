#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioMixerWindows(WindowRegistry&) {}

}  // namespace tw
