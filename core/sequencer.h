#pragma once
// The sequencer: the one context through which the core's units reach each
// other. It holds the song, the engine's shared control block, the MIDI
// output ports, the recorder and the MIDI-mixer scenes, and owns the
// playback units that work on them (output, the soft-synth queues, the
// transport, the clock), which reach each other and the song through it
// (seq.output, seq.synths, seq.transport, seq.clock). It is the owner of its
// song and scenes (song_owner.h): what the song side asks of playback it
// answers with these units. What lives above the core (the audio engine, the
// main window, the effects) it reaches through the services it was given
// (services.h), which start as do-nothing defaults.
//
// The program's sequencer is LiveSequencer() (the live song, control block,
// ports, recorder and scenes); InitSequencer hands it the program's services
// and makes it the owner of the live song and scenes. Tests make sequencers
// of their own over songs of their own.
//
// InitSequencer and DoneSequencer run ordered lists of steps. The steps of the
// song, the MIDI ports, the scenes, the recorder, the transport, the clock and
// the sounding notes are built in; the audio engine (its project and layers,
// the level meters, the plug-in registry; at shutdown the stop of its
// playback first) adds its own at start-up (before InitSequencer) with
// AddInitStep/AddDoneStep at the positions below, which follow the order in
// which the engine state depends on itself.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/playback/midi_clock.h"
#include "core/playback/midi_output.h"
#include "core/playback/softsynth_queue.h"
#include "core/playback/transport.h"
#include "core/services.h"
#include "core/song/song_owner.h"

namespace tw {

class Song;
struct EngineShared;
class MidiOutPorts;
class MidiRecorder;
class TDVDGroups;

class Sequencer : public SongOwner {
 public:
  // Without a recorder or scenes the sequencer keeps its own. The song and
  // the scenes are not told: whoever builds the sequencer makes it their
  // owner (InitSequencer for the program's).
  Sequencer(Song& song, EngineShared& engine, MidiOutPorts& ports, MidiRecorder* recorder = nullptr,
            TDVDGroups* scenes = nullptr);
  ~Sequencer() override;
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  Song& song;
  EngineShared& engine;
  MidiOutPorts& ports;

 private:
  std::unique_ptr<MidiRecorder> ownRecorder_;
  std::unique_ptr<TDVDGroups> ownScenes_;

 public:
  MidiRecorder& recorder;
  TDVDGroups& scenes;

  // The providers above the core; an entry left empty keeps its default.
  // Install before the clock, the input or the engine start.
  void SetServices(const SequencerServices& services);
  SequencerEngine& Engine() const { return *engine_.load(); }
  SequencerShell& Shell() const { return *shell_.load(); }
  // nullptr until a runtime is installed (only audio/ looks at it).
  EffectRuntime* Effects() const { return effects_.load(); }

  // MIDI recording runs in record mode 0..2 and track is armed: its old
  // events are not played.
  bool RecordingHidesTrack(int track) const;
  // The wave editor's preview plays (audio layer 12).
  bool PreviewPlaying() const;
  // Every table at its start-up state.
  void ResetForStartUp();
  // Marks every music track whose output port is port changed for the
  // windows (its port's device or synth changed).
  void MarkMidiTracksOnPort(int port);

  // ---- what the song side asks (SongOwner), answered by the units below
  void ReleaseTrackNotes(Song& s, int track) override;
  void ResetTrackChannels(Song& s, int track) override;
  void ReleaseSilencedNotes(Song& s) override;
  void ReleaseAllNotes(Song& s) override;
  void ReleaseTrackHeldNotes(Song& s, MidiRecorder& rec, int track) override;
  void SendTrackMessage(Song& s, int track, uint32_t msg) override;
  void SendAllTrackSettings() override;
  bool SendAtLoad() override;
  std::string MidiOutPortName(int port) override;
  void ResyncCursors(Song& s) override;
  void SaveUndo(Song& s, int code) override;
  int LastUndoCode(const Song& s) override;
  bool RecOne() override;
  void EndRecording(Song& s, MidiRecorder& rec, bool punchOut) override;
  void StopPlaying() override;
  void ResetPunchPoints() override;
  void GetTransport(SongFileTransport& out) override;
  void SetTransport(const SongFileTransport& in) override;
  void ClearPendingClockTime() override;
  void ApplyScene(TDVDGroups& groups, const TDVDGroup& scene) override;
  void PortTables(std::array<uintptr_t, kMidiPortCount>& handles,
                  std::array<int32_t, kMidiPortCount>& devices) override;
  bool IsAudioModified() override;
  void SetAudioSelection(int64_t fromTime, int64_t toTime) override;

 private:
  std::atomic<SequencerEngine*> engine_{&NoEngine()};
  std::atomic<SequencerShell*> shell_{&NoShell()};
  std::atomic<EffectRuntime*> effects_{nullptr};

 public:
  MidiOutput output{*this};
  SoftSynthQueues synths{*this};
  Transport transport{*this};
  MidiClock clock{*this};
};

// The program's sequencer.
Sequencer& LiveSequencer();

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

// Hands the services to the program's sequencer, makes it the owner of the
// live song and scenes, then creates and defaults the whole engine state. The
// engine stays inert (SequencerBusy 0x40000000) until the main window clears
// the busy counters at the end of its start-up (EnableSequencer). The MIDI
// devices beyond the virtual ones are the start-up's to add before (the
// core chooses no backend).
void InitSequencer(const SequencerServices& services = {});
// Frees it all; nothing runs afterwards.
void DoneSequencer();

}  // namespace tw
