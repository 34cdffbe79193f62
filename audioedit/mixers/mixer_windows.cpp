/*
 * Registers a factory for each mixer window kind with the window registry. Each factory creates
 * its form under the request's owner, or under the application when there is none. Only the
 * spectrum window is shown by its factory. The XY mixer is registered twice, once per kind.
 */
#include "audioedit/audioedit_windows.h"
#include "audioedit/mixers/midi_mixer.h"
#include "audioedit/mixers/sound_card_mixer.h"
#include "audioedit/mixers/spectrum_window.h"
#include "audioedit/mixers/xy_mixer.h"

namespace tw {

void RegisterMixerWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::MidiMixer, [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<TFo_Mixer>(r.owner != nullptr ? r.owner : vcl::Application);
  });
  windows.Register(WindowKind::SoundCardMixer, [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<TFo_SCMix>(r.owner != nullptr ? r.owner : vcl::Application);
  });
  windows.Register(WindowKind::AudioSpectrum, [](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<TFo_ASpe>(r.owner != nullptr ? r.owner : vcl::Application);
    form->Show();
    return form;
  });
  // audio is captured by value, so each registered lambda keeps its own flag for the form's
  // constructor.
  for (const bool audio : {false, true}) {
    windows.Register(audio ? WindowKind::XYMixerAudio : WindowKind::XYMixerMidi,
                     [audio](const WindowRequest& r) -> vcl::TForm* {
                       return vcl::CreateForm<TFo_XYMixer>(r.owner != nullptr ? r.owner : vcl::Application, audio);
                     });
  }
}

}  // namespace tw
