// The program Tonwerk: chooses the backends, builds the services the
// sequencer gets (the shell, the effect runtime; the audio engine's once it
// is linked), registers the windows of the layers above the shell, and runs
// the main window. The one file that sees every layer.

#include <string>
#include <utility>

#include "core/playback/engine_state.h"
#include "effects/effect_states.h"
#include "shell/main/program_entry.h"
#include "shell/main/window_registry.h"
#include "shell/program_shell.h"
#include "shell/start_up.h"

namespace {

// The windows of the MIDI editors, the audio editors and mixers and the
// effect editors, each as it exists; a kind not registered is not opened.
void RegisterWindows(tw::WindowRegistry& /*windows*/) {}

}  // namespace

int main(int argc, char** argv) {
  tw::ProgramShell shell;
  tw::EffectStates effects(tw::LiveEngineShared());
  tw::WindowRegistry windows;
  RegisterWindows(windows);

  tw::MainContext context;
  context.services.shell = &shell;
  context.services.effects = &effects;
  context.addDevices = [] { tw::AddSystemDevices(); };
  context.shell = &shell;
  context.windows = &windows;
  for (int i = 1; i < argc; ++i) context.args.emplace_back(argv[i]);
  return tw::RunProgram(std::move(context));
}
