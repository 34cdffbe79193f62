#include "audio/engine/live_engine.h"
#include "audioedit/amixer/audio_mixer.h"
#include "audioedit/amixer/audio_record_dialog.h"
#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioMixerWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::AudioMixer, [](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<TFo_AMixer>(r.owner != nullptr ? r.owner : vcl::Application, LiveSongProject());
    form->Show();
    return form;
  });
  // Made for each use and not shown here: the caller shows it modally or
  // runs its OK action at once (WindowRequest::page is its mode).
  windows.Register(WindowKind::AudioRecordDialog, [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<TFo_ARec>(r.owner != nullptr ? r.owner : vcl::Application, LiveAudioEngine(), r.page);
  });
}

}  // namespace tw
