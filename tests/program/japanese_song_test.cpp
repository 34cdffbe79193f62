// Data is not interface: a Standard MIDI File whose track names are Japanese
// (code page 932 bytes, as such files hold them) opens in the English
// program, the song keeps the file's bytes, and the windows that show a
// track's name show the Japanese intact.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/song/song_model.h"
#include "core/song/song_types.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/window_registry.h"
#include "tests/program/program_kit.h"

namespace tw {
namespace {

// "ピアノ" and "ベース" in code page 932.
const std::string kPiano = "\x83\x73\x83\x41\x83\x6D";
const std::string kBass = "\x83\x78\x81\x5B\x83\x58";

// A chunk of a Standard MIDI File.
std::string Chunk(const char* type, const std::string& data) {
  const auto n = static_cast<uint32_t>(data.size());
  return std::string(type, 4) + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) +
         static_cast<char>(n) + data;
}

// A music track: its name (a sequence/track name event) and one quarter note.
std::string NamedTrack(const std::string& name, int key) {
  std::string t = std::string("\x00\xFF\x03", 3) + static_cast<char>(name.size()) + name;
  t += std::string("\x00\x90", 2) + static_cast<char>(key) + "\x64";
  t += std::string("\x83\x60\x80", 3) + static_cast<char>(key) + "\x40";
  return t + std::string("\x00\xFF\x2F\x00", 4);
}

TEST(ProgramJapaneseSong, TrackNamesInJapaneseOpenAndShowIntact) {
  test::ProgramKit kit;
  kit.Start();
  TMain& main = kit.Main();
  const std::string path = kit.File("japanese.mid");
  {
    std::ofstream out(path, std::ios::binary);
    out << Chunk("MThd", std::string("\x00\x01\x00\x03\x01\xE0", 6))
        << Chunk("MTrk", std::string("\x00\xFF\x51\x03\x07\xA1\x20\x00\xFF\x2F\x00", 11))
        << Chunk("MTrk", NamedTrack(kPiano, 60)) << Chunk("MTrk", NamedTrack(kBass, 36));
  }
  kit.AnswerNextFileDialog({path});
  kit.Choose(main.MF_OpenTWF);
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u);

  // The song holds the file's bytes, not a conversion of them.
  Song& song = LiveSong();
  std::vector<std::string> names;
  int piano = -1;
  for (int t = kFirstMusicTrack; t < kFirstMusicTrack + 8; ++t) {
    if (song.GetTrackName(t) == kPiano) piano = t;
    if (!song.GetTrackName(t).empty()) names.push_back(song.GetTrackName(t));
  }
  EXPECT_EQ(names, (std::vector<std::string>{kPiano, kBass}));
  ASSERT_GE(piano, kFirstMusicTrack);

  // The piano roll's track list names the track under the pointer.
  kit.Choose(main.MWA_PianoRoll);  // Window > All Tracks > Piano Roll
  const std::vector<vcl::TForm*> rolls = main.Windows().OpenWindows(WindowKind::PianoRoll);
  ASSERT_EQ(rolls.size(), 1u);
  auto* roll = dynamic_cast<TFo_PRoll*>(rolls[0]);
  ASSERT_NE(roll, nullptr);
  kit.Click(roll->Bu_Tr);
  ASSERT_GT(roll->TrackListWidth, 0) << "the track list shows";
  for (const auto& [track, name] : {std::pair{piano, "ピアノ"}, std::pair{piano + 1, "ベース"}}) {
    vcl::testkit::MouseMove(roll, 5, roll->ToolbarHeight() + 14 * (track - roll->TrackListTop + 1) + 7);
    kit.Settle();
    EXPECT_EQ(roll->La_Info2->Caption(), name) << "track " << track;
  }

  EXPECT_TRUE(kit.Exit());
}

}  // namespace
}  // namespace tw
