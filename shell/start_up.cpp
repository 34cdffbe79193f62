#include "shell/start_up.h"

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/sequencer.h"
#include "effects/effect_states.h"
#include "platform/mm/alsa_mixer.h"
#include "platform/mm/mixer_devices.h"
#include "platform/mm/rtaudio_wave.h"
#include "platform/mm/rtmidi_devices.h"
#include "platform/vcl/forms.h"
#include "shell/program_shell.h"

namespace tw {

namespace {

// A sound card's mixer announces a changed control to the window that opened
// it (the sound-card mixer window), from whatever thread noticed it.
void PostMixerMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  vcl::PostMessage(reinterpret_cast<vcl::HWND>(window), message, wParam, lParam);
}

}  // namespace

void AddSystemDevices() {
  AddSystemMidiDevices();
  AddSystemWaveDevices();
  AddAlsaMixerDevices();
  SetMixerMessagePoster(&PostMixerMessage);
}

SequencerServices ProgramServices(ProgramShell& shell) {
  SequencerServices services;
  services.shell = &shell;
  services.effects = &LiveEffectStates();
  services.engine = &LiveAudioEngine();
  return services;
}

void StartSequencer(ProgramShell& shell) {
  AddSystemDevices();
  AddAudioEngineSteps();
  InitSequencer(ProgramServices(shell));
}

}  // namespace tw
