// The program started with a song and the play switch on its command line,
// as a file manager's "Open with" or a shell starts it.

#include <gtest/gtest.h>

#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_midi.h"
#include "tests/program/program_kit.h"

namespace tw {
namespace {

// A note-on the first virtual MIDI output received since the last look.
bool NoteSounded() {
  for (const RecordedMidi& m : TakeVirtualMidiOut(0)) {
    if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) return true;
  }
  return false;
}

TEST(ProgramCommandLine, AnAbsolutePathAndThePlaySwitchOpenTheSongAndPlayIt) {
  test::ProgramKit kit;
  const std::string song = kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "songs/close.mid");
  kit.Start({song, "/P"});
  TMain& main = kit.Main();
  EXPECT_EQ(LiveSong().GetSongFileName(), song);
  EXPECT_EQ(main.RecentFiles[0], song);
  EXPECT_TRUE(kit.WaitFor([&] { return main.Caption() == "Tonwerk - " + song; })) << main.Caption();
  EXPECT_TRUE(LiveSequencer().transport.GetPlaying());
  EXPECT_TRUE(kit.WaitFor(NoteSounded)) << "the song's notes reach the MIDI output";
  kit.Click(main.Bu_Stop);
  EXPECT_TRUE(kit.Exit());
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u);
  EXPECT_EQ(kit.Settings().History[0], song) << "the recent files keep the path";
}

}  // namespace
}  // namespace tw
