/*
 * Installs RecordingHooks as the song hooks and puts the earlier hooks back when it is destroyed.
 * Its hook lambdas capture nothing, so they reach the recording object through the static current
 * pointer, which the constructor sets.
 */
#include "tests/core/song_test_support.h"

namespace tw::test {

RecordingHooks* RecordingHooks::current = nullptr;

// previous_ is read before SetSongHooks replaces the hooks, so the destructor can restore them.
RecordingHooks::RecordingHooks() : previous_(GetSongHooks()) {
  current = this;
  SongHooks h;
  h.ReleaseTrackNotes = [](Song&, int track) { current->calls.push_back("ReleaseTrackNotes " + std::to_string(track)); };
  h.ResetTrackChannels = [](Song&, int track) { current->calls.push_back("ResetTrackChannels " + std::to_string(track)); };
  h.ReleaseSilencedNotes = [](Song&) { current->calls.push_back("ReleaseSilencedNotes"); };
  h.SaveUndo = [](Song&, int code) {
    current->calls.push_back("SaveUndo " + std::to_string(code));
    current->lastUndoCode = code;
  };
  h.GetLastUndoCode = [](const Song&) { return current->lastUndoCode; };
  h.GetRecOne = [] { return current->recOne; };
  h.IsAudioModified = [] { return current->audioModified; };
  h.SetAudioSelection = [](int64_t from, int64_t to) {
    current->calls.push_back("SetAudioSelection " + std::to_string(from) + " " + std::to_string(to));
  };
  SetSongHooks(h);
}

RecordingHooks::~RecordingHooks() {
  SetSongHooks(previous_);
  current = nullptr;
}

}  // namespace tw::test
