#include "core/services.h"

#include "core/texts/log.h"

namespace tw {

void SequencerShell::ReportPluginFailure(const std::string& path, const std::string& reason) {
  WriteLog(path + ": " + reason);
}

SequencerEngine& NoEngine() {
  static SequencerEngine engine;
  return engine;
}

SequencerShell& NoShell() {
  static SequencerShell shell;
  return shell;
}

}  // namespace tw
