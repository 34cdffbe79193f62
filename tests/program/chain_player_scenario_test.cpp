// The chain player over a song the user changed: starting the chain asks
// first, as every command that replaces the song does.

#include <gtest/gtest.h>

#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "shell/chain/chain_player.h"
#include "tests/program/program_kit.h"

namespace tw {
namespace {

TEST(ProgramChainPlayer, StartingTheChainOverAModifiedSongAsksFirst) {
  test::ProgramKit kit;
  const std::string song = kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "chain.mid");
  kit.Start();
  TMain& main = kit.Main();
  kit.Click(main.Sc_Tempo);  // the user's change
  ASSERT_TRUE(LiveSong().IsModified());

  // Window > Chain player; the song added in edit mode.
  kit.Choose(main.MW_CPlay);
  auto* player = dynamic_cast<TFo_CPlay*>(main.Windows().Find(WindowKind::ChainPlayer));
  ASSERT_NE(player, nullptr);
  kit.Click(player->Bu_Edit);
  kit.AnswerNextFileDialog({song});
  kit.Click(player->Bu_Add);
  ASSERT_EQ(player->Items(), std::vector<std::string>{song});

  // Play: the question; Cancel keeps the changed song and lifts Play.
  kit.AnswerNextMessageBox(vcl::IDCANCEL);
  kit.Click(player->Bu_Play);
  std::vector<vcl::MessageBoxRecord> asked = kit.TakeMessageBoxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, GetUIText(0x40000F03));
  EXPECT_FALSE(player->Bu_Play->Down());
  EXPECT_TRUE(LiveSong().IsModified());
  EXPECT_EQ(LiveSong().GetSongFileName(), "");

  // A double click on the song: the question again; No drops the change and
  // the chain opens the song to play it.
  kit.AnswerNextMessageBox(vcl::IDNO);
  vcl::testkit::DoubleClick(player->ListBox, 10, 5);
  kit.Settle();
  asked = kit.TakeMessageBoxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, GetUIText(0x40000F03));
  EXPECT_EQ(LiveSong().GetSongFileName(), song) << "the chain took the song";
  EXPECT_FALSE(LiveSong().IsModified()) << "the play mode the chain set is no change of the user's";

  // Stopped by the user: the exit asks once about the play list the user
  // made, and nothing about the song.
  if (player->Bu_Play->Down()) kit.Click(player->Bu_Play);
  kit.AnswerNextMessageBox(vcl::IDNO);
  EXPECT_TRUE(kit.Exit());
  asked = kit.TakeMessageBoxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].text, GetUIText(0x40000F03));
}

}  // namespace
}  // namespace tw
