// The program Tonwerk: its start-up chooses the backends and builds the
// services the sequencer gets (StartSequencer), its entry registers the
// windows of the layers above the shell and runs the main window. The one
// file that sees every layer.

#include <string>
#include <utility>

#include "audioedit/audioedit_windows.h"
#include "effects/editors/assign_effect_dialog.h"
#include "effects/editors/effect_slot_editor.h"
#include "midiedit/midiedit_windows.h"
#include "shell/chain/chain_player.h"
#include "shell/common/interface_helpers.h"
#include "shell/dialogs/common_windows.h"
#include "shell/main/do_choices.h"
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

// The assignment dialog as the Do menu reads it back, with the plug-ins in
// the shell's folder submenus.
class AssignEffectForm final : public tw::TFo_AssignEFX, public tw::AssignEffectChoice {
 public:
  using TFo_AssignEFX::TFo_AssignEFX;
  tw::AssignEffectOptions& EffectOptions() override {
    options_.effect = Effect;
    options_.slot = Position();
    options_.overwrite = Overwrite();
    options_.assignToEmpty = AssignToEmpty();
    return options_;
  }

 protected:
  void AddPlugInItems(tw::vcl::TMenuItem* parent, const tw::vcl::TNotifyEvent& onClick) override {
    int index = 0;
    tw::BuildPlugInMenu(this, false, index, "", parent, onClick);
  }

 private:
  tw::AssignEffectOptions options_;
};

void RegisterEffectEditors(tw::WindowRegistry& windows) {
  windows.Register(tw::WindowKind::InsertEffectEditor, [](const tw::WindowRequest& r) {
    return ListedEffectEditor(r, tw::OpenInsertEffectEditor(r.owner, r.track, r.slot));
  });
  windows.Register(tw::WindowKind::SystemEffectEditor, [](const tw::WindowRequest& r) {
    return ListedEffectEditor(r, tw::OpenSystemEffectEditor(r.owner, r.track, r.slot));
  });
  windows.Register(tw::WindowKind::AssignEffectDialog, [](const tw::WindowRequest& r) -> tw::vcl::TForm* {
    return tw::vcl::CreateForm<AssignEffectForm>(r.owner);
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
