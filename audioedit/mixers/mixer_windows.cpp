#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterMixerWindows(WindowRegistry&) {}

}  // namespace tw
