/*
 * Registers, with the window registry, one factory each for the song dialog, the project dialog
 * and the on-screen keyboard; each makes its form owned by the request's owner, or by the
 * application when the request names none. The SMF write dialog registers itself through its own
 * function.
 */
#include "shell/dialogs/common_windows.h"

#include "shell/dialogs/project_dialog.h"
#include "shell/dialogs/smf_write_dialog.h"
#include "shell/dialogs/song_dialog.h"
#include "shell/keyboard/soft_keyboard.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace {

vcl::TComponent* OwnerOf(const WindowRequest& r) { return r.owner != nullptr ? r.owner : vcl::Application; }

}  // namespace

void RegisterCommonWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::SongDialog,
                   [](const WindowRequest& r) -> vcl::TForm* { return vcl::CreateForm<TFo_Song>(OwnerOf(r)); });
  windows.Register(WindowKind::ProjectDialog,
                   [](const WindowRequest& r) -> vcl::TForm* { return vcl::CreateForm<TFo_Proj>(OwnerOf(r)); });
  // The keyboard is shown as soon as it is made; the two dialogs are returned hidden.
  windows.Register(WindowKind::SoftKeyboard, [](const WindowRequest& r) -> vcl::TForm* {
    auto* keys = vcl::CreateForm<TFo_SoftKey>(OwnerOf(r));
    keys->Show();
    return keys;
  });
  RegisterSmfWriteDialog(windows);
}

}  // namespace tw
