// A Standard MIDI File made elsewhere, opened, edited in the piano roll, the
// edit undone and redone, saved as a combined song file, and found again
// after New and Open.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/song/song_model.h"
#include "midiedit/piano_roll/piano_roll.h"
#include "tests/program/program_kit.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct Note {
  int track = 0;
  int tick = 0;
  int key = 0;
  bool operator==(const Note&) const = default;
};

// The notes of the program's song.
std::vector<Note> Notes() {
  std::vector<Note> notes;
  const Song& song = LiveSong();
  for (int i = 0; i < song.GetEventCount(); ++i) {
    const EventPack* e = song.GetEvent(i);
    if ((e->Message & 0xF0) == 0x90 && ((e->Message >> 16) & 0x7F) > 0) {
      notes.push_back(Note{e->Track, e->Tick, static_cast<int>((e->Message >> 8) & 0x7F)});
    }
  }
  return notes;
}

bool HasNote(const Note& n) {
  const std::vector<Note> notes = Notes();
  return std::find(notes.begin(), notes.end(), n) != notes.end();
}

// Where a note's bar begins in the roll (a few pixels in) and the middle of
// its key's row, in the roll's client coordinates.
vcl::TPoint NotePoint(TFo_PRoll& roll, int tick, int key) {
  const int row = 127 - key - roll.Sc_Key->Position();
  return vcl::Point(roll.TickX(tick) + 3,
                    roll.ToolbarHeight() + kRollRulerHeight + row * roll.RowHeight() + roll.RowHeight() / 2);
}

// A note the roll shows whole: its bar and the rows two keys up lie inside
// the note area, and it is at least 8 pixels long.
std::optional<Note> ShownNote(TFo_PRoll& roll) {
  const Song& song = LiveSong();
  for (int i = 0; i < song.GetEventCount(); ++i) {
    const EventPack* e = song.GetEvent(i);
    if ((e->Message & 0xF0) != 0x90 || ((e->Message >> 16) & 0x7F) == 0 ||
        roll.ShownTracks[static_cast<size_t>(e->Track)] == 0) {
      continue;
    }
    const Note n{e->Track, e->Tick, static_cast<int>((e->Message >> 8) & 0x7F)};
    const vcl::TPoint at = NotePoint(roll, n.tick, n.key);
    const vcl::TPoint up = NotePoint(roll, n.tick, n.key + 2);
    const int width = roll.TickX(e->Tick + e->Gate) - roll.TickX(e->Tick);
    const int top = roll.ToolbarHeight() + kRollRulerHeight;
    if (width >= 8 && at.X > roll.NoteLeft && at.X + 10 < roll.ClientWidth() - kRollScrollSize && up.Y > top &&
        at.Y < roll.GridBottom) {
      return n;
    }
  }
  return std::nullopt;
}

TEST(ProgramSongEdit, AnEditedStandardMidiFileIsSavedAsASongAndOpensWithTheEdit) {
  test::ProgramKit kit;
  kit.Start();
  TMain& main = kit.Main();
  const std::string smf = kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "made elsewhere.mid");
  kit.AnswerNextFileDialog({smf});
  kit.Choose(main.MF_OpenTWF);
  ASSERT_EQ(LiveSong().GetSongFileName(), smf);
  EXPECT_TRUE(kit.WaitFor([&] { return main.Caption() == "Tonwerk - " + smf; })) << main.Caption();

  // Window > All tracks > Piano roll; a note dragged two keys up.
  kit.Choose(main.MWA_PianoRoll);
  auto* roll = dynamic_cast<TFo_PRoll*>(main.Windows().Find(WindowKind::PianoRoll));
  ASSERT_NE(roll, nullptr);
  kit.WaitFor([&] { return ShownNote(*roll).has_value(); }, 3000);
  const std::optional<Note> shown = ShownNote(*roll);

  ASSERT_TRUE(shown.has_value()) << "the roll shows a note";
  const Note before = *shown;
  const Note after{before.track, before.tick, before.key + 2};
  ASSERT_FALSE(HasNote(after));
  vcl::testkit::Drag(roll, NotePoint(*roll, before.tick, before.key), NotePoint(*roll, before.tick, after.key));
  kit.Settle();
  EXPECT_TRUE(HasNote(after)) << "the note moved";
  EXPECT_FALSE(HasNote(before));

  // Edit > Undo and Edit > Redo, once the menu offers them.
  ASSERT_TRUE(kit.WaitFor([&] { return main.ME_Undo->Enabled(); }));
  kit.Choose(main.ME_Undo);
  EXPECT_TRUE(HasNote(before)) << "undone";
  EXPECT_FALSE(HasNote(after));
  ASSERT_TRUE(kit.WaitFor([&] { return main.ME_Redo->Enabled(); }));
  kit.Choose(main.ME_Redo);
  EXPECT_TRUE(HasNote(after)) << "redone";

  // File > Save As a combined song file.
  const std::string twf = kit.File("edited.twf");
  kit.AnswerNextFileDialog({twf});
  kit.Choose(main.MF_SaveAsTWF);
  ASSERT_TRUE(fs::exists(twf));
  EXPECT_TRUE(kit.WaitFor([&] { return main.Caption() == "Tonwerk - " + twf; })) << main.Caption();

  // File > New: nothing to ask, and the caption names no file any more.
  kit.Choose(main.MF_NewTWF);
  EXPECT_TRUE(kit.TakeMessageBoxes().empty());
  EXPECT_FALSE(HasNote(after));
  EXPECT_TRUE(kit.WaitFor([&] { return main.Caption() == "Tonwerk"; })) << main.Caption();

  // File > Open of the song: the edit is there.
  kit.AnswerNextFileDialog({twf});
  kit.Choose(main.MF_OpenTWF);
  EXPECT_TRUE(HasNote(after));
  EXPECT_FALSE(HasNote(before));
  EXPECT_EQ(main.RecentFiles[0], twf);
  EXPECT_TRUE(kit.Exit());
  EXPECT_TRUE(kit.TakeMessageBoxes().empty());
}

}  // namespace
}  // namespace tw
