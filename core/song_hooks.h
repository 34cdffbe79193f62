#pragma once
// Services the song model calls that live in other units: the release of
// sounding notes (MIDI output), the undo ring, the MIDI recorder's "arm one
// track" switch, and the audio side's modified flag and time selection. Each unit installs its entries at start-up (before any thread starts);
// an entry left empty does nothing (the getters answer their defaults).

#include <cstdint>

namespace tw {

class Song;

struct SongHooks {
  // MIDI output: release a track's sounding and held notes; all-notes-off and
  // hold-off on the 16 channels of its port; after a mute or solo change,
  // release the notes of tracks that became silent.
  void (*ReleaseTrackNotes)(Song& song, int track) = nullptr;
  void (*ResetTrackChannels)(Song& song, int track) = nullptr;
  void (*ReleaseSilencedNotes)(Song& song) = nullptr;

  // Undo ring: store a snapshot labelled code; the code of the newest undo
  // step (0 when none is available).
  void (*SaveUndo)(Song& song, int code) = nullptr;
  int (*GetLastUndoCode)(const Song& song) = nullptr;

  // MIDI recorder: arming a track disarms the others (setting RecOne).
  bool (*GetRecOne)() = nullptr;

  // Audio side: the audio project's modified flag; its time selection
  // [from, to) in 0.1 ms.
  bool (*IsAudioModified)() = nullptr;
  void (*SetAudioSelection)(int64_t fromTime, int64_t toTime) = nullptr;
};

const SongHooks& GetSongHooks();
void SetSongHooks(const SongHooks& hooks);

}  // namespace tw
