#pragma once
// The program's one audio project and engine, and their part of the
// sequencer's start-up and shutdown. The program's start-up adds the steps
// (AddAudioEngineSteps) and hands the engine to InitSequencer as the
// sequencer's engine (SequencerServices::engine).

namespace tw {

class AudioProject;
class AudioEngine;
class TFaderGroups;

// Made on first use, over the live control block, the live sequencer and the
// live plug-in host.
AudioProject& LiveAudioProject();
AudioEngine& LiveAudioEngine();

// The fader groups of the MIDI mixer (false) or of the audio mixer (true).
TFaderGroups& GetFaderGroups(bool audio);

// Adds the engine's steps to the sequencer's start-up and shutdown:
// init_step::kAudioEngine (the project's defaults, the device maps, the
// buses, the meters, the plug-in registry, the peak cache's project),
// done_step::kAudioPlayback (the engine stops playing and closes) and
// done_step::kAudioEngine (the layers freed, every plug-in unloaded).
void AddAudioEngineSteps();

}  // namespace tw
