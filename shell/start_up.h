#pragma once
// The program's start-up of the sequencer: the choice of backends and the
// services of the layers above the core, handed over once. The main window
// runs it when it is first shown.

#include "core/services.h"

namespace tw {

class ProgramShell;

// Lists the system's MIDI ports (ALSA sequencer, JACK MIDI), wave devices
// (ALSA, PulseAudio, JACK through RtAudio) and sound-card mixers (ALSA) after
// the virtual devices, which are always there, and has the mixers' change
// messages posted to their windows.
void AddSystemDevices();

// The program's services: the shell's, the built-in effects'
// (LiveEffectStates, whose HiResEFX the main window's start-up sets from the
// settings), and the audio engine's (LiveAudioEngine).
SequencerServices ProgramServices(ProgramShell& shell);

// The system's devices, the engine's ASIO side over the program's bridge host
// (AsioEngineSide over LiveAsioHost), the audio engine's start-up and
// shutdown steps, then the sequencer started with the program's services.
void StartSequencer(ProgramShell& shell);

}  // namespace tw
