#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterTrackSheetWindows(WindowRegistry&) {}

}  // namespace tw
