#pragma once
// Helpers for tests of the undo ring, the track and event operations and the
// recorder: a fixture that is the owner of the tests' songs (Song song{this}),
// with the real undo ring, recording stand-ins for the services of MIDI
// output, the transport and the clock, and a random source that answers from
// a script; builders and a full image of a song for comparisons.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit/recorder.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"
#include "tests/core/song_test_support.h"

namespace tw::test {

constexpr uint32_t NoteOn(int key, int velocity, int channel = 0, int release = 0) {
  return 0x90u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16 | static_cast<uint32_t>(release) << 24;
}
constexpr uint32_t Control(int controller, int value, int channel = 0) {
  return 0xB0u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(controller) << 8 |
         static_cast<uint32_t>(value) << 16;
}

// The owner of the songs a test makes with it: the undo ring and the
// recorder's RecOne (the live recorder's, the program's setting) are the real
// ones; MIDI output, the transport and the clock are recording stand-ins, and
// RandomBelow answers from a script.
class EditTest : public ::testing::Test, public SongOwner {
 protected:
  void SetUp() override;
  void TearDown() override;

  // What the stand-ins were asked, in order ("ReleaseAllNotes",
  // "SendTrackMessage 5 0x403c90", "EndRecording punch-out" ...).
  std::vector<std::string> calls;
  // RandomBelow answers these in turn (each taken modulo n), then 0; the
  // ranges asked are kept.
  std::deque<int> randomScript;
  std::vector<int> randomRanges;

  void ReleaseTrackNotes(Song& song, int track) override;
  void ReleaseAllNotes(Song& song) override;
  void SendTrackMessage(Song& song, int track, uint32_t msg) override;
  void EndRecording(Song& song, MidiRecorder& rec, bool punchOut) override;
  void ClearPendingClockTime() override;
  void SaveUndo(Song& song, int code) override;
  int LastUndoCode(const Song& song) override;
  bool RecOne() override;
  int Random(int n) override;
};

// A song with music tracks 3..5 (channels 0, 1, 2).
void AddTracks(Song& song, int first, int last);

// Events as (track, tick, gate, message, selected), in list order.
using EventRow = std::tuple<int, int, int, uint32_t, int>;
std::vector<EventRow> Rows(const Song& song);
std::vector<int> Ticks(const Song& song, int track = -1);

// Everything undo must give back: used bytes, headers, events (every field).
std::string SongImage(const Song& song);

}  // namespace tw::test
