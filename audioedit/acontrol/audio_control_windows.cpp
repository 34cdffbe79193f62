#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioControlWindows(WindowRegistry&) {}

}  // namespace tw
