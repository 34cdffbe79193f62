#pragma once
// Start-up and shutdown of the sequencer engine, and the sequencer settings
// that other units read (default port of new tracks, song-file import and
// export options, editor and mixer display options).
//
// InitSequencer and DoneSequencer run ordered lists of steps. The steps of the
// song, the MIDI ports and devices, the recorder, the transport, the clock and
// the sounding notes are built in; the MIDI-mixer scenes and the audio engine
// (its project and layers, the level meters, the plug-in registry; at
// shutdown the stop of its playback first) add theirs at start-up (before
// InitSequencer) with AddInitStep/AddDoneStep at the positions below, which
// follow the order in which the engine state depends on itself.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Positions of the start-up steps (ascending).
namespace init_step {
constexpr int kSongEmpty = 200;         // song texts, empty slots, bank, counters
constexpr int kMidiPorts = 300;         // port maps, device counts and capabilities
constexpr int kMixerScenes = 400;       // MIDI-mixer scenes, input quantize
constexpr int kRecordedEvents = 500;    // the recorded-event list
constexpr int kConductorTracks = 600;   // meter 4/4, tracks 0..2
constexpr int kSongDefaults = 700;      // song length, tempo, key, cursor, edit state, options
constexpr int kTransport = 750;         // transport and recording defaults
constexpr int kMetronome = 800;
constexpr int kClock = 900;             // clock outputs, MTC, clock input
constexpr int kSoundingNotes = 1000;    // note slots, the MIDI monitor
constexpr int kAssignedControllers = 1100;
constexpr int kAudioEngine = 1200;      // audio project, layers, meters, plug-in registry
constexpr int kEnable = 1300;           // shutting-down flag cleared
}  // namespace init_step

// Positions of the shutdown steps (ascending).
namespace done_step {
constexpr int kAudioPlayback = 100;   // the audio engine stops playing
constexpr int kSongInert = 150;       // SequencerBusy, ProjectBusy 0x40000000, shutting down
constexpr int kNotesAndInput = 200;   // release notes, clear recorded events, input quantize
constexpr int kSysExBank = 250;
constexpr int kSongSlots = 300;
constexpr int kAudioEngine = 400;     // audio layers, tables, meters, plug-ins
}  // namespace done_step

// Adds (or, under a name already present, replaces) a step.
void AddInitStep(int position, std::string_view name, std::function<void()> run);
void AddDoneStep(int position, std::string_view name, std::function<void()> run);
void RemoveSequencerStep(std::string_view name);
// The names of the steps in the order they run.
std::vector<std::string> InitStepNames();
std::vector<std::string> DoneStepNames();

// Creates and defaults the whole engine state. The engine stays inert
// (SequencerBusy 0x40000000) until the main window clears the busy counters
// at the end of its start-up.
void InitSequencer();
// Frees it all; nothing runs afterwards.
void DoneSequencer();

// ---- settings held for other units (plain values, any thread may read)

// Output port of new tracks, 0..319; other values are refused.
bool SetDefaultMidiPort(int port);
int GetDefaultMidiPort();
// Standard MIDI File export: apply the tracks' transpose and velocity offset.
void SetSmfExportApplyTrack(bool on);
bool GetSmfExportApplyTrack();
// Export layout: 0 a file track per track, 1 all in one track, a music track
// 3..258 to merge the conductor tracks into; other values are refused.
bool SetSmfExportMerge(int mode);
int GetSmfExportMerge();
// Standard MIDI File import options (defaults off, on, off).
void SetLoadSMFDevice(bool on);
bool GetLoadSMFDevice();
void SetLoadSMFText(bool on);
bool GetLoadSMFText();
void SetLoadSMFError(bool on);
bool GetLoadSMFError();
// MIDI mixer display option.
void SetMixerFlash(bool on);
bool GetMixerFlash();
// Editor scrolling (defaults 1 and off).
void SetScrollType(int type);
int GetScrollType();
void SetDefaultScroll(bool on);
bool GetDefaultScroll();
// Octave number under which note 60 is shown (default 4).
void SetCenterCOctave(int octave);
int GetCenterCOctave();

}  // namespace tw
