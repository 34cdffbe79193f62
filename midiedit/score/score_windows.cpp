#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterScoreWindows(WindowRegistry&) {}

}  // namespace tw
