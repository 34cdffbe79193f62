#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterPianoRollWindows(WindowRegistry&) {}

}  // namespace tw
