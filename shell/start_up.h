#pragma once
// The program's start-up of the sequencer: the choice of backends and the
// services of the layers above the core, handed over once.

namespace tw {

class ProgramShell;

// Lists the system's MIDI ports (ALSA sequencer, JACK MIDI), wave devices
// (ALSA, PulseAudio, JACK through RtAudio) and sound-card mixers (ALSA) after
// the virtual devices, which are always there, has the mixers' change
// messages posted to their windows, adds the audio engine's start-up and
// shutdown steps, then starts the sequencer with the program's services: the
// shell's, the built-in effects' (LiveEffectStates, whose HiResEFX the
// settings' reader sets), and the audio engine's (LiveAudioEngine).
void StartSequencer(ProgramShell& shell);

}  // namespace tw
