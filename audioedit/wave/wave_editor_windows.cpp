#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterWaveEditorWindows(WindowRegistry&) {}

}  // namespace tw
