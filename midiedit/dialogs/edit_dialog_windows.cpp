#include "midiedit/midiedit_windows.h"

namespace tw {

void RegisterEditDialogs(WindowRegistry&) {}

}  // namespace tw
