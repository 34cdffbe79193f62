/*
 * Supplies the shell's log-writing defaults for plug-in failures and message boxes, and the shared
 * do-nothing providers.
 */
#include "core/services.h"

#include "core/texts/log.h"

namespace tw {

void SequencerShell::ReportPluginFailure(const std::string& path, const std::string& reason) {
  WriteLog(path + ": " + reason);
}

int SequencerShell::ShowMessage(const std::string& text, const std::string& caption, int /*flags*/) {
  WriteLog(caption + ": " + text);
  return 1;  // IDOK
}

// Built on first call; every caller gets the same object.
SequencerEngine& NoEngine() {
  static SequencerEngine engine;
  return engine;
}

SequencerShell& NoShell() {
  static SequencerShell shell;
  return shell;
}

}  // namespace tw
