#include "shell/start_up.h"

#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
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

// The engine's ASIO side over the program's bridge host; it lives to the end
// of the program, as the engine does.
AsioEngineSide& ProgramAsioSide() {
  static AsioEngineSide* side = new AsioEngineSide(LiveAsioHost());
  return *side;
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
  LiveAudioEngine().SetAsio(&ProgramAsioSide());
  AddAudioEngineSteps();
  InitSequencer(ProgramServices(shell));
}

}  // namespace tw
