#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterSurroundPanWindows(WindowRegistry&) {}

}  // namespace tw
