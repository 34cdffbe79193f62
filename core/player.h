#pragma once
// Playback of a song: MIDI output, the soft-synth queues, the transport and
// the MIDI clock, over one song, the engine's shared control block and the
// MIDI output ports. The program's player is LivePlayer() (the live song,
// the live control block and ports); tests make players of their own.
//
// The units reach each other through the player (player.output,
// player.synths, player.transport, player.clock) and what lives elsewhere
// through the seams (playback_seams.h), which start with neutral defaults.

#include <atomic>

#include "core/midi_clock.h"
#include "core/midi_output.h"
#include "core/playback_seams.h"
#include "core/softsynth_queue.h"
#include "core/transport.h"

namespace tw {

class Song;
struct TEngineShared;
class MidiOutPorts;

class Player {
 public:
  Player(Song& song, TEngineShared& engine, MidiOutPorts& ports);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Song& song;
  TEngineShared& engine;
  MidiOutPorts& ports;

  // Seams; nullptr puts the neutral default back. Install before the clock,
  // the input or the engine start.
  void SetAudioSeam(TPlaybackAudioSeam* seam);
  void SetRecorderSeam(TRecorderSeam* seam);
  void SetSceneSeam(TMixerSceneSeam* seam);
  void SetShellSeam(TShellSeam* seam);
  TPlaybackAudioSeam& Audio() const { return *audio_.load(); }
  TRecorderSeam& Recorder() const { return *recorder_.load(); }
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
  TRecorderSeam defaultRecorder_;
  TMixerSceneSeam defaultScene_;
  TShellSeam defaultShell_;
  std::atomic<TPlaybackAudioSeam*> audio_{&defaultAudio_};
  std::atomic<TRecorderSeam*> recorder_{&defaultRecorder_};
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

// Installs the live player's start-up and shutdown steps (sequencer.h) and
// fills the song's note-release hooks (song_hooks.h), keeping the other
// hooks. Call once at start-up, before InitSequencer.
void InstallPlayback();

}  // namespace tw
