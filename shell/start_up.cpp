#include "shell/start_up.h"

#include "core/sequencer.h"
#include "platform/mm/rtmidi_devices.h"
#include "shell/program_shell.h"

namespace tw {

void StartSequencer(ProgramShell& shell) {
  AddSystemMidiDevices();
  SequencerServices services;
  services.shell = &shell;
  InitSequencer(services);
}

}  // namespace tw
