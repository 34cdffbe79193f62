#pragma once
// Helpers for tests of the undo ring, the track and event operations and the
// recorder: a fixture that installs the real undo entries, a recording stand-in
// for the services of MIDI output, the scheduler and the transport, and a
// random source that answers from a script; builders and a full image of a
// song for comparisons.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit_hooks.h"
#include "core/edit/recorder.h"
#include "core/song_hooks.h"
#include "core/song/song_model.h"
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

// Installs the undo ring as the song model's entries, recording stand-ins for
// the edit services and a scripted random source; restores everything after.
class EditTest : public ::testing::Test {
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

  static EditTest* current;

 private:
  SongHooks previousSongHooks_;
  EditHooks previousEditHooks_;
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
