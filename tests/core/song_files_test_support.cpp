/*
 * Sets the live song up for the song-file tests and builds a song holding content of many kinds.
 * SetUp starts the sequencer and hands the live song to the fixture's FakeSongFileServices, and
 * TearDown hands it back to the live sequencer before shutting the sequencer down. BuildRichSong
 * fills any song it is given.
 */
#include "tests/core/song_files_test_support.h"

#include "core/ports/midi_scenes.h"
#include "core/files/song_files.h"
#include "core/song/sysex_chain.h"

namespace tw::test {

void LiveSongTest::SetUp() {
  InitSequencer();
  LiveSong().SetOwner(&services);
  LiveSong().SequencerBusy.Set(0);
  NewSong();
  // Dropped so each test's calls hold only what that test triggers.
  services.calls.clear();
}

void LiveSongTest::TearDown() {
  // The live song goes back to the live sequencer before services, a fixture member, is destroyed
  // with the fixture.
  LiveSong().SetOwner(&LiveSequencer());
  DVDGroups().Clear();
  DVDGroups().GetCurrent().Clear();
  DoneSequencer();
}

void BuildRichSong(Song& song) {
  song.SetSongTitle("Title \x83\x65\x83\x58\x83\x67");
  song.SetSongComment("A comment");
  song.SetSongCopyright("(c) nobody");
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  // Two tempo events, at tick 0 and tick 7680.
  song.InsertEvent(kTempoTrack, 0, 140, 0, kTempoMessage, 0, false);
  song.InsertEvent(kTempoTrack, 7680, 96, 0, kTempoMessage, 0, false);
  song.InsertEvent(kMeterTrack, 0, MakeMeter(3, 4), 0, kMeterMessage, 0, false);
  song.InsertEvent(kKeyTrack, 0, (7 - 3) << 8 | 1, (7 - 3) << 8 | 1, kKeyMessage, 0, false);

  song.CreateTrack(3);
  song.SetTrackName(3, "Piano \x83\x73");
  song.SetTrackPort(3, 2);
  song.SetTrackChannel(3, 3);
  song.SetTrackTranspose(3, -2);
  song.SetTrackVelocityOffset(3, 5);
  song.SetTrackMute(3, true);
  song.SetTrackSolo(3, true);
  song.SetTrackRecArm(4, true);
  song.SetTrackChannel(4, 9);
  song.SetTrackPort(200, 70);

  for (int i = 0; i < 16; ++i) {
    // Sixteen notes 240 ticks apart on track 3, with i folded into the message bytes; the flag
    // argument is set for i = 0, 3, 6, 9, 12 and 15.
    song.InsertEvent(3, i * 240, 200 + i, 200 + i, 0x40006093u + (i << 16) + (i << 8), i % 3 == 0, false);
  }
  song.InsertEvent(3, 100, 0, 0, 0x4007B3, 0, false);
  song.InsertEvent(4, 0, 0, 0, 0x0005C9, 0, false);
  song.InsertEvent(4, 960, 120, 120, 0x00642499, 1, false);
  song.InsertEvent(200, 50, 0, 0, 0x2000E0, 0, false);

  // 600 bytes starting with 0xF0, stored as a chain that the event on track 4 refers to by its
  // head.
  std::string dump(600, '\x11');
  dump[0] = '\xF0';
  const int head = StoreSysExChain(song, kSysExDataKind, "Dump", dump);
  song.InsertEvent(4, 1920, head, head, kSysExMessage, 0, false);
  // Entry 1000 is referenced by an event on track 200; entry 1001 has no event.
  song.SetSysExEntry(1000, 3, "", "Track name text");
  song.InsertEvent(200, 1920, 1000, 1000, kSysExMessage, 0, false);
  song.SetSysExEntry(1001, kWaveFileKind, "Wave", "take.wav");
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

}  // namespace tw::test
