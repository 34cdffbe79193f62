/*
 * Builds a player over one song, control block, port set and recorder, and keeps a table of live
 * players so that hooks which are handed only a song can reach that song's player. Construction
 * registers the player in the first free of 16 slots; destruction stops the clock's threads and
 * then unregisters it. A seam set to nullptr falls back to the player's own neutral object.
 * InstallPlaybackHooks routes each song and edit hook through PlayerOfSong, with a player-less
 * fallback where one is needed.
 */
#include "core/playback/player.h"

#include <array>

#include "core/edit_hooks.h"
#include "core/playback/engine_state.h"
#include "core/ports/midi_out_ports.h"
#include "core/edit/recorder.h"
#include "core/song_hooks.h"
#include "core/song/song_model.h"

namespace tw {

namespace {

// The players alive, so that a song's hooks reach the player of that song.
constexpr int kMaxPlayers = 16;
// A null slot is free; the slots are atomic because players are made and dropped while hook calls
// scan the table.
std::array<std::atomic<Player*>, kMaxPlayers> gPlayers{};

// Compare-exchange claims the first null slot. When all 16 are taken the player stays
// unregistered, and PlayerOfSong answers nullptr for its song.
void RegisterPlayer(Player* p) {
  for (auto& slot : gPlayers) {
    Player* expected = nullptr;
    if (slot.compare_exchange_strong(expected, p)) return;
  }
}

// Clears only the slot that still holds p, so a slot that another player claimed meanwhile is left
// alone.
void UnregisterPlayer(Player* p) {
  for (auto& slot : gPlayers) {
    Player* expected = p;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

template <class T>
T* OrDefault(T* seam, T& fallback) {
  return seam ? seam : &fallback;
}

// Sets a hook entry that is still empty.
template <class F, class L>
void Fill(F& entry, L lambda) {
  if (entry == nullptr) entry = lambda;
}

}  // namespace

// ownRecorder_ is declared before recorder and so is built first; with rec null, recorder binds to
// that owned recorder.
Player::Player(Song& s, TEngineShared& e, MidiOutPorts& p, MidiRecorder* rec)
    : song(s),
      engine(e),
      ports(p),
      ownRecorder_(rec ? nullptr : std::make_unique<MidiRecorder>()),
      recorder(rec ? *rec : *ownRecorder_) {
  RegisterPlayer(this);
}

Player::~Player() {
  // Runs while every member is still alive: the clock's threads stop before output, synths and
  // transport are destroyed after this body.
  clock.StopTimerThread();
  clock.StopMidiClock();
  UnregisterPlayer(this);
}

void Player::SetAudioSeam(TPlaybackAudioSeam* seam) { audio_.store(OrDefault(seam, defaultAudio_)); }
void Player::SetSceneSeam(TMixerSceneSeam* seam) { scene_.store(OrDefault(seam, defaultScene_)); }
void Player::SetShellSeam(TShellSeam* seam) { shell_.store(OrDefault(seam, defaultShell_)); }

bool Player::RecordingHidesTrack(int track) const {
  return recorder.IsRecording() && recorder.GetRecMode() <= kRecOverwrite && song.GetTrackRecArm(track);
}

// Audio layer 12 is the wave editor's preview.
bool Player::PreviewPlaying() const { return engine.AudioLayer.load() == 12; }

void Player::ResetForStartUp() {
  output.ResetForStartUp();
  transport.ResetForStartUp();
  clock.ResetForStartUp();
}

Player& LivePlayer() {
  // Made on first call and never deleted, so the program's player is never destroyed at exit.
  static Player* player = new Player(LiveSong(), EngineShared(), LiveMidiOutPorts(), &LiveRecorder());
  return *player;
}

Player* PlayerOfSong(const Song& song) {
  for (auto& slot : gPlayers) {
    Player* p = slot.load();
    if (p && &p->song == &song) return p;
  }
  return nullptr;
}

void InstallPlaybackHooks() {
  SongHooks hooks = GetSongHooks();
  // Hooks are fetched as a copy, filled, then written back whole by SetSongHooks.
  Fill(hooks.ReleaseTrackNotes, [](Song& song, int track) {
    if (Player* p = PlayerOfSong(song)) p->output.ReleaseTrackNotes(track);
  });
  Fill(hooks.ResetTrackChannels, [](Song& song, int track) {
    if (Player* p = PlayerOfSong(song)) p->output.ResetTrackChannels(track);
  });
  Fill(hooks.ReleaseSilencedNotes, [](Song& song) {
    if (Player* p = PlayerOfSong(song)) p->output.ReleaseSilencedNotes();
  });
  SetSongHooks(hooks);

  EditHooks edit = GetEditHooks();
  Fill(edit.ReleaseAllNotes, [](Song& song) {
    if (Player* p = PlayerOfSong(song)) p->output.ReleaseAllNotes();
  });
  // The player sounds these keys only when it owns this very recorder; otherwise the held notes
  // are dropped without any note-off.
  Fill(edit.ReleaseTrackHeldNotes, [](Song& song, MidiRecorder& rec, int track) {
    Player* p = PlayerOfSong(song);
    if (p && &p->recorder == &rec) {
      p->output.ReleaseTrackHeldNotes(track);
      return;
    }
    // A recorder no player sounds (a file reader's): its keys just go.
    HeldNotePack note;
    for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
      if (rec.GetHeldNote(slot, note) && note.Track == track) rec.TakeHeldNote(slot, note);
    }
    rec.TrimHeldNotes();
  });
  // Without a player only the event player's cursor is moved; there is no scheduler cursor to
  // move.
  Fill(edit.ResyncCursors, [](Song& song) {
    if (Player* p = PlayerOfSong(song)) {
      p->synths.ResyncCursors();
      return;
    }
    EditGuard guard(song.SequencerBusy);
    song.SetPlayEventIndex(FirstEventAtOrAfter(song, song.GetSongPosition()));
  });
  Fill(edit.SendTrackMessage, [](Song& song, int track, uint32_t msg) {
    if (Player* p = PlayerOfSong(song)) p->output.SendTrackMessage(track, msg);
  });
  Fill(edit.EndRecording, [](Song& song, MidiRecorder& rec, bool punchOut) {
    Player* p = PlayerOfSong(song);
    if (p && &p->recorder == &rec) p->transport.EndRecording(punchOut);
  });
  // Goes to the program's player whatever song is edited.
  Fill(edit.ClearPendingClockTime, [] { LivePlayer().clock.ClearPendingTime(); });
  SetEditHooks(edit);
}

}  // namespace tw
