#include "shell/main/program_entry.h"

#include <utility>

#include "core/texts/ui_text.h"
#include "platform/os/program_folder.h"
#include "platform/os/single_instance.h"

namespace tw {

bool AnswerSecondInstances(SingleInstance& guard, const TMain& main) {
  // The handle stays safe to post to after the window is gone.
  const vcl::HWND target = main.PostHandle();
  return guard.Listen([target] { vcl::PostMessage(target, kMsgActivate, 0, 0); });
}

TMain* StartProgram(MainContext context, SingleInstance& guard) {
  if (guard.Role() == InstanceRole::Second) return nullptr;
  vcl::Application->Initialize();
  // Hints that name texts ("$" ids) show their texts wherever they show.
  vcl::SetHintResolver([](const std::string& hint) { return ResolveHint(hint); });
  auto* main = new TMain(vcl::Application, std::move(context));
  vcl::Application->SetMainForm(main);
  main->DoCreate();
  if (guard.Role() == InstanceRole::First) AnswerSecondInstances(guard, *main);
  WindowRequest dialogs;
  dialogs.owner = vcl::Application;
  main->Windows().Open(WindowKind::SongDialog, dialogs);
  main->Windows().Open(WindowKind::ProjectDialog, dialogs);
  return main;
}

int RunProgram(MainContext context) {
  // Kept until the process ends; the system drops the lock with it.
  SingleInstance guard(ProgramFolder());
  if (guard.Role() == InstanceRole::Second) {
    guard.AskToActivate(kActivateAnswerBoundMs);
    return 0;
  }
  if (StartProgram(std::move(context), guard) == nullptr) return 0;
  vcl::Application->Run();
  return 0;
}

}  // namespace tw
