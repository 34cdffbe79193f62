#include "shell/program/program.h"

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

namespace tw {

namespace {

// The built-in effects' editors, which do not see the shell's registry: a
// live editor of the requested slot, entered in the main window's list of
// effect editors when the main window owns it.
vcl::TForm* ListedEffectEditor(const WindowRequest& r, vcl::TForm* editor) {
  auto* main = dynamic_cast<TMain*>(r.owner);
  if (editor != nullptr && main != nullptr && main->EffectEditors() != nullptr) main->EffectEditors()->Add(editor);
  return editor;
}

// The assignment dialog as the Do menu reads it back, with the plug-ins in
// the shell's folder submenus.
class AssignEffectForm final : public TFo_AssignEFX, public AssignEffectChoice {
 public:
  using TFo_AssignEFX::TFo_AssignEFX;
  AssignEffectOptions& EffectOptions() override {
    options_.effect = Effect;
    options_.slot = Position();
    options_.overwrite = Overwrite();
    options_.assignToEmpty = AssignToEmpty();
    return options_;
  }

 protected:
  void AddPlugInItems(vcl::TMenuItem* parent, const vcl::TNotifyEvent& onClick) override {
    int index = 0;
    BuildPlugInMenu(this, false, index, "", parent, onClick);
  }

 private:
  AssignEffectOptions options_;
};

void RegisterEffectEditors(WindowRegistry& windows) {
  windows.Register(WindowKind::InsertEffectEditor, [](const WindowRequest& r) {
    return ListedEffectEditor(r, OpenInsertEffectEditor(r.owner, r.track, r.slot));
  });
  windows.Register(WindowKind::SystemEffectEditor, [](const WindowRequest& r) {
    return ListedEffectEditor(r, OpenSystemEffectEditor(r.owner, r.track, r.slot));
  });
  windows.Register(WindowKind::AssignEffectDialog, [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<AssignEffectForm>(r.owner);
  });
}

// The shell's common windows and its settings and device dialogs, and the
// windows of the MIDI editors, the audio editors and mixers and the effect
// editors, each as it exists; a kind not registered is not opened.
void RegisterWindows(WindowRegistry& windows) {
  RegisterCommonWindows(windows);
  RegisterSettingsDialogs(windows);
  RegisterOnlineLibrary(windows);
  RegisterChainPlayer(windows);
  RegisterMidiEditWindows(windows);
  RegisterAudioEditWindows(windows);
  RegisterEffectEditors(windows);
}

}  // namespace

TonwerkProgram::TonwerkProgram() { RegisterWindows(windows_); }

MainContext TonwerkProgram::Context(std::vector<std::string> args) {
  MainContext context;
  context.startSequencer = [this] { StartSequencer(shell_); };
  context.shell = &shell_;
  context.windows = &windows_;
  context.args = std::move(args);
  return context;
}

int RunTonwerk(int argc, char** argv) {
  TonwerkProgram program;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunProgram(program.Context(std::move(args)));
}

}  // namespace tw
