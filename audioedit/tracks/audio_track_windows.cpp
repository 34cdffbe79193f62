#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioTrackWindows(WindowRegistry&) {}

}  // namespace tw
