#include "audioedit/audioedit_windows.h"

namespace tw {

// The surround pan window has no window kind: the audio-track list and the
// audio mixer open one per track press (OpenSurroundPan).
void RegisterSurroundPanWindows(WindowRegistry&) {}

}  // namespace tw
