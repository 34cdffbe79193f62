// The bulk edit dialogs as the window registry makes them: quantize (its
// scope the request's target; -1 the input quantize settings) and event
// change (its scope, the form's Tag, the request's target) and controller
// data (on the request's track, channel (slot), start and end positions and
// the kind offered first) and the special-event editor (its choice through
// SpecialEventChoice).

#include "midiedit/dialogs/create_control_dialog.h"
#include "midiedit/dialogs/note_change_dialog.h"
#include "midiedit/dialogs/quantize_dialog.h"
#include "midiedit/dialogs/special_events.h"
#include "midiedit/midiedit_windows.h"

namespace tw {

namespace {

vcl::TComponent* OwnerOf(const WindowRequest& request) {
  return request.owner != nullptr ? request.owner : vcl::Application;
}

}  // namespace

void RegisterEditDialogs(WindowRegistry& windows) {
  windows.Register(WindowKind::QuantizeDialog, [](const WindowRequest& request) -> vcl::TForm* {
    auto* dialog = vcl::CreateForm<TFo_Quantize>(OwnerOf(request));
    dialog->Scope = request.target;
    return dialog;
  });
  windows.Register(WindowKind::NoteChangeDialog, [](const WindowRequest& request) -> vcl::TForm* {
    auto* dialog = vcl::CreateForm<TFo_NoteC>(OwnerOf(request));
    dialog->SetTag(request.target);
    return dialog;
  });
  windows.Register(WindowKind::CreateControlDialog, [](const WindowRequest& request) -> vcl::TForm* {
    auto* dialog = vcl::CreateForm<TFo_CreateC>(OwnerOf(request));
    dialog->Track = request.track;
    dialog->Channel = request.slot;
    dialog->StartTick = request.position;
    dialog->EndTick = request.endPosition >= 0 ? request.endPosition : request.position;
    dialog->KindPreset = request.preset;
    dialog->Scope = request.target >= 0 && request.target <= 2 ? request.target : 0;
    return dialog;
  });
  windows.Register(WindowKind::SpecialEventsDialog, [](const WindowRequest& request) -> vcl::TForm* {
    return vcl::CreateForm<TFo_SpEdit>(OwnerOf(request));
  });
}

}  // namespace tw
