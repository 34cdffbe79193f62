#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioEntryWindows(WindowRegistry&) {}

}  // namespace tw
