#include "audioedit/amixer/audio_mixer.h"
#include "audioedit/audioedit_windows.h"

namespace tw {

void RegisterAudioMixerWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::AudioMixer, [](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<TFo_AMixer>(r.owner != nullptr ? r.owner : vcl::Application, LiveSongProject());
    form->Show();
    return form;
  });
}

}  // namespace tw
