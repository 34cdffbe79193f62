#include "audioedit/audioedit_windows.h"
#include "audioedit/mixers/midi_mixer.h"

namespace tw {

void RegisterMixerWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::MidiMixer, [](const WindowRequest& r) -> vcl::TForm* {
    return vcl::CreateForm<TFo_Mixer>(r.owner != nullptr ? r.owner : vcl::Application);
  });
}

}  // namespace tw
