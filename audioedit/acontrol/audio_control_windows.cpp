#include "audio/engine/live_engine.h"
#include "audioedit/acontrol/audio_control.h"
#include "audioedit/audioedit_windows.h"

namespace tw {

// Several can be open: each request makes a new one for the tracks the
// opener put in TAppStatus.EditorTrackSet.
void RegisterAudioControlWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::AudioControl, [](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<TFo_AControl>(r.owner != nullptr ? r.owner : vcl::Application, LiveAudioEngine());
    form->Show();
    return form;
  });
}

}  // namespace tw
