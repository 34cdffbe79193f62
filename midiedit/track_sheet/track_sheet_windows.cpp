/*
 * Registers the track sheet window kind: it creates a TFo_Track owned by the request's owner, or
 * by the application when there is none, and shows it. It then registers the track init dialog.
 */
#include "midiedit/midiedit_windows.h"
#include "midiedit/track_sheet/track_init_events.h"
#include "midiedit/track_sheet/track_sheet.h"

namespace tw {

void RegisterTrackSheetWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::TrackSheet, [](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<TFo_Track>(r.owner != nullptr ? r.owner : vcl::Application);
    form->Show();
    return form;
  });
  RegisterTrackInitDialog(windows);
}

}  // namespace tw
