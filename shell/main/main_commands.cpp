// The main window's commands: each area wires its own controls and items.

#include "shell/main/main_window.h"

namespace tw {

void TMain::WireCommands() {
  WireTransport();
  WireEdit();
  WireFile();
  WireWindow();
  WireDo();
}

bool TMain::AskPosition(int /*mode*/, int32_t& /*tick*/) {
  // The range dialog comes with the common dialogs.
  return false;
}

}  // namespace tw
