#pragma once
// Playback of a song: MIDI output, the soft-synth queues, the transport and
// the MIDI clock, over one song, the engine's shared control block, the MIDI
// output ports and the MIDI recorder (whose held keys output releases and
// whose recording the transport starts and ends). The program's player is
// LivePlayer() (the live song, control block, ports and recorder); tests make
// players of their own.
//
// The units reach each other through the player (player.output,
// player.synths, player.transport, player.clock) and what lives elsewhere
// through the seams (playback_seams.h), which start with neutral defaults.

#include <atomic>
#include <memory>

#include "core/playback/midi_clock.h"
#include "core/playback/midi_output.h"
#include "core/playback/playback_seams.h"
#include "core/playback/softsynth_queue.h"
#include "core/playback/transport.h"

namespace tw {

class Song;
struct TEngineShared;
class MidiOutPorts;
class MidiRecorder;

class Player {
 public:
  // Without a recorder the player records into one of its own.
  Player(Song& song, TEngineShared& engine, MidiOutPorts& ports, MidiRecorder* recorder = nullptr);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Song& song;
  TEngineShared& engine;
  MidiOutPorts& ports;

 private:
  std::unique_ptr<MidiRecorder> ownRecorder_;

 public:
  MidiRecorder& recorder;

  // Seams; nullptr puts the neutral default back. Install before the clock,
  // the input or the engine start.
  void SetAudioSeam(TPlaybackAudioSeam* seam);
  void SetSceneSeam(TMixerSceneSeam* seam);
  void SetShellSeam(TShellSeam* seam);
  TPlaybackAudioSeam& Audio() const { return *audio_.load(); }
  TMixerSceneSeam& Scene() const { return *scene_.load(); }
  TShellSeam& Shell() const { return *shell_.load(); }

  // MIDI recording runs in record mode 0..2 and track is armed: its old
  // events are not played.
  bool RecordingHidesTrack(int track) const;
  // The wave editor's preview plays (audio layer 12).
  bool PreviewPlaying() const;
  // Every table at its start-up state.
  void ResetForStartUp();

 private:
  TPlaybackAudioSeam defaultAudio_;
  TMixerSceneSeam defaultScene_;
  TShellSeam defaultShell_;
  std::atomic<TPlaybackAudioSeam*> audio_{&defaultAudio_};
  std::atomic<TMixerSceneSeam*> scene_{&defaultScene_};
  std::atomic<TShellSeam*> shell_{&defaultShell_};

 public:
  MidiOutput output{*this};
  SoftSynthQueues synths{*this};
  Transport transport{*this};
  MidiClock clock{*this};
};

// The program's player.
Player& LivePlayer();
// The player of song, nullptr when none plays it.
Player* PlayerOfSong(const Song& song);

// Fills the song's note-release hooks (song_hooks.h) and what the edit
// operations and the recorder ask of playback (edit_hooks.h); each entry
// reaches the player of its song. Only entries still empty are filled: others
// installed before (a test's recording stand-in) stay. The sequencer's
// start-up calls it (sequencer.cpp), before any thread starts.
void InstallPlaybackHooks();

}  // namespace tw
