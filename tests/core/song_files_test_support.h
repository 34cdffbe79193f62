#pragma once
// Shared by the tests of the MIDI song files: a started sequencer with a
// recording stand-in for the services the files call (transport, output,
// recorder, undo), and a song with something of every kind in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sequencer.h"
#include "core/files/song_file_hooks.h"
#include "core/song/song_model.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class FakeSongFileServices {
 public:
  FakeSongFileServices();
  ~FakeSongFileServices();
  FakeSongFileServices(const FakeSongFileServices&) = delete;
  FakeSongFileServices& operator=(const FakeSongFileServices&) = delete;

  std::vector<std::string> calls;
  SongFileTransport transport;  // what the transport holds
  bool sendAtLoad = false;
  std::vector<std::string> portNames;

  static FakeSongFileServices* current;
};

// The live song started (InitSequencer, enabled: with the program's undo ring
// and recorder), the stand-ins installed, a new song, and a fresh program
// folder.
class LiveSongTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempHome home;
  FakeSongFileServices services;
};

// Tracks with every header field set, notes, controllers, conductor events,
// a chained SysEx, a text entry and a selection.
void BuildRichSong(Song& song);

}  // namespace tw::test
