// The program Tonwerk: its start-up chooses the backends and builds the
// services the sequencer gets (StartSequencer), its entry registers the
// windows of the layers above the shell and runs the main window. The one
// file that sees every layer.

#include <string>
#include <utility>

#include "audioedit/audioedit_windows.h"
#include "effects/editors/effect_slot_editor.h"
#include "midiedit/midiedit_windows.h"
#include "shell/chain/chain_player.h"
#include "shell/dialogs/common_windows.h"
#include "shell/main/main_window.h"
#include "shell/main/program_entry.h"
#include "shell/main/window_registry.h"
#include "shell/net/online_library.h"
#include "shell/program_shell.h"
#include "shell/settings/settings_dialogs.h"
#include "shell/start_up.h"

namespace {

// The built-in effects' editors, which do not see the shell's registry: a
// live editor of the requested slot, entered in the main window's list of
// effect editors when the main window owns it.
tw::vcl::TForm* ListedEffectEditor(const tw::WindowRequest& r, tw::vcl::TForm* editor) {
  auto* main = dynamic_cast<tw::TMain*>(r.owner);
  if (editor != nullptr && main != nullptr && main->EffectEditors() != nullptr) main->EffectEditors()->Add(editor);
  return editor;
}

void RegisterEffectEditors(tw::WindowRegistry& windows) {
  windows.Register(tw::WindowKind::InsertEffectEditor, [](const tw::WindowRequest& r) {
    return ListedEffectEditor(r, tw::OpenInsertEffectEditor(r.owner, r.track, r.slot));
  });
  windows.Register(tw::WindowKind::SystemEffectEditor, [](const tw::WindowRequest& r) {
    return ListedEffectEditor(r, tw::OpenSystemEffectEditor(r.owner, r.track, r.slot));
  });
}

// The shell's common windows and its settings and device dialogs, and the
// windows of the MIDI editors, the audio editors and mixers and the effect
// editors, each as it exists; a kind not registered is not opened.
void RegisterWindows(tw::WindowRegistry& windows) {
  tw::RegisterCommonWindows(windows);
  tw::RegisterSettingsDialogs(windows);
  tw::RegisterOnlineLibrary(windows);
  tw::RegisterChainPlayer(windows);
  tw::RegisterMidiEditWindows(windows);
  tw::RegisterAudioEditWindows(windows);
  RegisterEffectEditors(windows);
}

}  // namespace

int main(int argc, char** argv) {
  tw::ProgramShell shell;
  tw::WindowRegistry windows;
  RegisterWindows(windows);

  tw::MainContext context;
  context.startSequencer = [&shell] { tw::StartSequencer(shell); };
  context.shell = &shell;
  context.windows = &windows;
  for (int i = 1; i < argc; ++i) context.args.emplace_back(argv[i]);
  return tw::RunProgram(std::move(context));
}
