#pragma once
// Shared by the tests of the MIDI song files: a started sequencer whose live
// song has a recording owner in place of the sequencer (the transport and
// output the files call), and a song with something of every kind in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/rwf_file.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class FakeSongFileServices : public SongOwner {
 public:
  std::vector<std::string> calls;
  SongFileTransport transport;  // what the transport holds
  bool sendAtLoad = false;
  std::vector<std::string> portNames;

  void StopPlaying() override { calls.push_back("SetPlaying 0"); }
  void ReleaseAllNotes(Song&) override { calls.push_back("ReleaseAllNotes"); }
  void SendAllTrackSettings() override { calls.push_back("SendAllTrackSettings"); }
  bool SendAtLoad() override { return sendAtLoad; }
  std::string MidiOutPortName(int port) override {
    return port < static_cast<int>(portNames.size()) ? portNames[static_cast<size_t>(port)] : std::string();
  }
  void ResetPunchPoints() override { calls.push_back("ResetPunchPoints"); }
  void GetTransport(SongFileTransport& out) override { out = transport; }
  void SetTransport(const SongFileTransport& in) override {
    calls.push_back("SetTransport");
    transport = in;
  }
  // What the song model, undo and the recorder ask stays the sequencer's.
  void ReleaseTrackNotes(Song& song, int track) override { LiveSequencer().ReleaseTrackNotes(song, track); }
  void ResetTrackChannels(Song& song, int track) override { LiveSequencer().ResetTrackChannels(song, track); }
  void ReleaseSilencedNotes(Song& song) override { LiveSequencer().ReleaseSilencedNotes(song); }
  void ReleaseTrackHeldNotes(Song& song, MidiRecorder& rec, int track) override {
    LiveSequencer().ReleaseTrackHeldNotes(song, rec, track);
  }
  void SendTrackMessage(Song& song, int track, uint32_t msg) override {
    LiveSequencer().SendTrackMessage(song, track, msg);
  }
  void ResyncCursors(Song& song) override { LiveSequencer().ResyncCursors(song); }
  void SaveUndo(Song& song, int code) override { LiveSequencer().SaveUndo(song, code); }
  int LastUndoCode(const Song& song) override { return LiveSequencer().LastUndoCode(song); }
  bool RecOne() override { return LiveSequencer().RecOne(); }
  void EndRecording(Song& song, MidiRecorder& rec, bool punchOut) override {
    LiveSequencer().EndRecording(song, rec, punchOut);
  }
  void ClearPendingClockTime() override { LiveSequencer().ClearPendingClockTime(); }
};

// The live song started (InitSequencer, enabled: with the program's undo ring
// and recorder), the stand-in as its owner, a new song, and a fresh program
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
