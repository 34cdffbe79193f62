#pragma once
// Helpers for tests of the song model: the invariant check after every
// mutating step, and a recording stand-in for the services the model calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/song_hooks.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"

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

// Installs hooks that record every call ("ReleaseTrackNotes 5", "SaveUndo 8192"
// ...) and restores the previous hooks when it goes.
class RecordingHooks {
 public:
  RecordingHooks();
  ~RecordingHooks();
  RecordingHooks(const RecordingHooks&) = delete;
  RecordingHooks& operator=(const RecordingHooks&) = delete;

  std::vector<std::string> calls;
  int lastUndoCode = 0;     // what GetLastUndoCode answers
  bool recOne = false;      // what GetRecOne answers
  bool audioModified = false;

  static RecordingHooks* current;

 private:
  SongHooks previous_;
};

}  // namespace tw::test
