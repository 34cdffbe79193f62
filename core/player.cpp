/*
 * Builds players over a song, the engine's control block and the output ports, and keeps a fixed
 * table of live players so that a song's note-release hooks reach the player of that song. Each
 * player takes a table slot when it is constructed and gives it back when destroyed, after its
 * clock threads stop. Seams are swapped atomically and fall back to the player's own defaults.
 * InstallPlayback routes the song hooks through PlayerOfSong and queues steps that act on
 * LivePlayer.
 */
#include "core/player.h"

#include <array>

#include "core/engine_state.h"
#include "core/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/song_hooks.h"
#include "core/song_model.h"

namespace tw {

namespace {

// The players alive, so that a song's hooks reach the player of that song.
constexpr int kMaxPlayers = 16;
// A slot holding nullptr is free.
std::array<std::atomic<Player*>, kMaxPlayers> gPlayers{};

// Compare-exchange claims the first empty slot, so two players constructed on different threads
// never share one; with all slots taken the player stays unregistered and PlayerOfSong never finds
// it.
void RegisterPlayer(Player* p) {
  for (auto& slot : gPlayers) {
    Player* expected = nullptr;
    if (slot.compare_exchange_strong(expected, p)) return;
  }
}

// Only the slot holding p is cleared; a player that was never registered leaves the table as it
// was.
void UnregisterPlayer(Player* p) {
  for (auto& slot : gPlayers) {
    Player* expected = p;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

// Because nullptr selects the fallback, a seam pointer is never null, and Audio(), Recorder(),
// Scene() and Shell() dereference it without a check.
template <class T>
T* OrDefault(T* seam, T& fallback) {
  return seam ? seam : &fallback;
}

}  // namespace

Player::Player(Song& s, TEngineShared& e, MidiOutPorts& p) : song(s), engine(e), ports(p) {
  RegisterPlayer(this);
}

Player::~Player() {
  // The clock stops while the player can still be found in the table.
  clock.StopTimerThread();
  clock.StopMidiClock();
  UnregisterPlayer(this);
}

void Player::SetAudioSeam(TPlaybackAudioSeam* seam) { audio_.store(OrDefault(seam, defaultAudio_)); }
void Player::SetRecorderSeam(TRecorderSeam* seam) {
  recorder_.store(OrDefault(seam, defaultRecorder_));
}
void Player::SetSceneSeam(TMixerSceneSeam* seam) { scene_.store(OrDefault(seam, defaultScene_)); }
void Player::SetShellSeam(TShellSeam* seam) { shell_.store(OrDefault(seam, defaultShell_)); }

bool Player::RecordingHidesTrack(int track) const {
  TRecorderSeam& r = Recorder();
  // Record modes above 2 never hide a track: recording in mode 1 on an armed track gives true, in
  // mode 3 false.
  return r.IsRecording() && r.GetRecMode() <= 2 && song.GetTrackRecArm(track);
}

bool Player::PreviewPlaying() const { return engine.AudioLayer.load() == 12; }

void Player::ResetForStartUp() {
  output.ResetForStartUp();
  transport.ResetForStartUp();
  clock.ResetForStartUp();
}

Player& LivePlayer() {
  // Built once, on the first calling thread, and never deleted, so its destructor never runs.
  static Player* player = new Player(LiveSong(), EngineShared(), LiveMidiOutPorts());
  return *player;
}

// Linear search by the song's address; if two players share one song, the lower slot wins.
Player* PlayerOfSong(const Song& song) {
  for (auto& slot : gPlayers) {
    Player* p = slot.load();
    if (p && &p->song == &song) return p;
  }
  return nullptr;
}

void InstallPlayback() {
  // The current hooks are copied and only the three note-release hooks are replaced, so hooks set
  // elsewhere survive; each does nothing when no registered player plays the song.
  SongHooks hooks = GetSongHooks();
  hooks.ReleaseTrackNotes = [](Song& song, int track) {
    if (Player* p = PlayerOfSong(song)) p->output.ReleaseTrackNotes(track);
  };
  hooks.ResetTrackChannels = [](Song& song, int track) {
    if (Player* p = PlayerOfSong(song)) p->output.ResetTrackChannels(track);
  };
  hooks.ReleaseSilencedNotes = [](Song& song) {
    if (Player* p = PlayerOfSong(song)) p->output.ReleaseSilencedNotes();
  };
  SetSongHooks(hooks);

  // LivePlayer is named inside the lambdas, so the steps do not build the live player here but
  // when they run.
  AddInitStep(init_step::kTransport, "playback: transport", [] { LivePlayer().transport.ResetForStartUp(); });
  AddInitStep(init_step::kClock, "playback: clock", [] { LivePlayer().clock.ResetForStartUp(); });
  AddInitStep(init_step::kSoundingNotes, "playback: notes and monitor",
              [] { LivePlayer().output.ResetForStartUp(); });
  AddDoneStep(done_step::kNotesAndInput, "playback: release notes",
              [] { LivePlayer().output.ReleaseAllNotes(); });
}

}  // namespace tw
