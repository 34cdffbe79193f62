#pragma once
// Helpers for tests of the song model: the invariant check after every
// mutating step, and a recording owner for the song (the services the model
// asks of the sequencer that holds it).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"

// Runs one mutating step and checks the song's invariants right after it.
#define EDIT(song, ...)                                                        \
  do {                                                                         \
    __VA_ARGS__;                                                               \
    ASSERT_EQ(::tw::CheckSongInvariants(song), "") << "after: " #__VA_ARGS__; \
  } while (0)

namespace tw::test {

// Messages the song tests store: a note-on (channel 0, key 60, velocity 100)
// and a control change (channel 0, volume 0).
constexpr uint32_t kNoteOn = 0x00643C90;
constexpr uint32_t kControl = 0x000007B0;

// An owner that records every call ("ReleaseTrackNotes 5", "SaveUndo 8192"
// ...); a song made with it (Song song{&hooks}) asks it.
class RecordingHooks : public SongOwner {
 public:
  std::vector<std::string> calls;
  int lastUndoCode = 0;     // what LastUndoCode answers
  bool recOne = false;      // what RecOne answers
  bool audioModified = false;

  void ReleaseTrackNotes(Song&, int track) override { calls.push_back("ReleaseTrackNotes " + std::to_string(track)); }
  void ResetTrackChannels(Song&, int track) override {
    calls.push_back("ResetTrackChannels " + std::to_string(track));
  }
  void ReleaseSilencedNotes(Song&) override { calls.push_back("ReleaseSilencedNotes"); }
  void SaveUndo(Song&, int code) override {
    calls.push_back("SaveUndo " + std::to_string(code));
    lastUndoCode = code;
  }
  int LastUndoCode(const Song&) override { return lastUndoCode; }
  bool RecOne() override { return recOne; }
  bool IsAudioModified() override { return audioModified; }
  void SetAudioSelection(int64_t from, int64_t to) override {
    calls.push_back("SetAudioSelection " + std::to_string(from) + " " + std::to_string(to));
  }
};

}  // namespace tw::test
