#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterEventListWindows(WindowRegistry&) {}

}  // namespace tw
