/*
 * Loads the ASIO channel assignments into the main window's channel map.
 */
#include "shell/main/main_window.h"
#include "shell/settings/asio_dialog.h"

namespace tw {

void TMain::LoadAsioChannelMap() { LoadAsioAssignments(); }

}  // namespace tw
