// The main window's play-list commands on the running main window: each opens
// the chain player, asks for a modified list, and a list opened or saved goes
// to the front of the recent files; a play list opened by path goes to the
// chain player.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/chain/chain_player.h"
#include "shell/chain/play_list.h"
#include "shell/chain/play_list_commands.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

class PlayListCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    vcl::testkit::TakeMessageBoxes();
    h = std::make_unique<test::MainHarness>();
    h->StartOffScreen();
    m = h->main();
    RegisterChainPlayer(h->windows);
    ASSERT_TRUE(SavePlayList(list, {"a.mid", "b.twf"}));
  }
  void TearDown() override {
    if (AppStatus != nullptr) AppStatus->PlayListModified = false;
    h.reset();
  }
  TFo_CPlay* Player() const { return dynamic_cast<TFo_CPlay*>(h->windows.Find(WindowKind::ChainPlayer)); }

  test::TempHome home;
  std::string list = home.File("songs.PLF");
  std::unique_ptr<test::MainHarness> h;
  test::RecordingMain* m = nullptr;
};

TEST_F(PlayListCommands, OpenSaveAndNewThroughTheMenu) {
  vcl::testkit::AnswerNextFileDialog({list});
  m->MF_OpenPlayList->OnClick(nullptr);
  TFo_CPlay* player = Player();
  ASSERT_NE(player, nullptr) << "the command opens the chain player";
  EXPECT_EQ(player->Items(), (std::vector<std::string>{"a.mid", "b.twf"}));
  EXPECT_EQ(AppStatus->PlayListFileName, list);
  EXPECT_EQ(vcl::testkit::LastFileDialog().filter, "Play List File(*.plf)|*.plf|All Files(*.*)|*.*");
  EXPECT_EQ(m->RecentFiles[0], list);

  player->ListBox->Items()->Add("c.mid");
  AppStatus->PlayListModified = true;
  m->MF_SavePlayList->OnClick(nullptr);
  EXPECT_EQ(test::ReadFile(list), "a.mid\r\nb.twf\r\nc.mid\r\n");
  EXPECT_FALSE(AppStatus->PlayListModified);

  const std::string other = home.File("other.PLF");
  vcl::testkit::AnswerNextFileDialog({other});
  m->MF_SaveAsPlayList->OnClick(nullptr);
  EXPECT_EQ(test::ReadFile(other), test::ReadFile(list));
  EXPECT_EQ(AppStatus->PlayListFileName, other);
  EXPECT_EQ(m->RecentFiles[0], other);

  AppStatus->PlayListModified = true;
  vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
  m->MF_NewPlaylist->OnClick(nullptr);
  EXPECT_EQ(player->Items().size(), 3u) << "Cancel keeps the list";
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  m->MF_NewPlaylist->OnClick(nullptr);
  EXPECT_TRUE(player->Items().empty());
  EXPECT_TRUE(AppStatus->PlayListFileName.empty());
  EXPECT_EQ(Player(), player) << "one chain player";
}

// A play list opened by path from the recent files, the Open dialog or a
// drop: loaded into the chain player, it enters the recent files and says
// nothing; one that cannot be read says so once; a question cancelled says
// nothing.
TEST_F(PlayListCommands, APlayListOpenedByPathLoadsIntoTheChainPlayerAndEntersTheRecentFiles) {
  m->realCommands = true;
  struct Way {
    const char* name;
    std::function<void(const std::string&)> open;
  };
  const Way ways[] = {
      {"recent file",
       [this](const std::string& path) {
         m->RecentFiles[0] = path;
         m->RefreshRO();
         vcl::testkit::ChooseMenuItem(m->RecentFileItems[0]);
       }},
      {"Open dialog",
       [this](const std::string& path) {
         vcl::testkit::AnswerNextFileDialog({path});
         vcl::testkit::ChooseMenuItem(m->MF_OpenTWF);
       }},
      {"drop", [this](const std::string& path) { vcl::testkit::DropFiles(m, {path}, {100, 100}); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.open(list);
    vcl::testkit::ProcessEvents();
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->Items(), (std::vector<std::string>{"a.mid", "b.twf"}));
    EXPECT_EQ(AppStatus->PlayListFileName, list);
    EXPECT_EQ(m->RecentFiles[0], list);
    EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty()) << "a list that loaded is no damaged file";

    const std::string missing = home.File("missing.PLF");
    way.open(missing);
    EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u) << "a list that cannot be read is reported once";
    EXPECT_EQ(AppStatus->PlayListFileName, list);
    if (m->RecentFiles[0] != list) EXPECT_EQ(way.name, std::string("recent file")) << "it does not enter the list";

    Player()->ListBox->Items()->Add("c.mid");
    AppStatus->PlayListModified = true;
    vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
    way.open(list);
    // (The Open dialog's own question is the song's; it replaces the list.)
    const std::vector<vcl::MessageBoxRecord> asked = vcl::testkit::TakeMessageBoxes();
    if (std::string(way.name) != "Open dialog") {
      ASSERT_EQ(asked.size(), 1u) << "the question about the modified list, and nothing after Cancel";
      EXPECT_EQ(Player()->Items().size(), 3u);
    }
    m->RecentFiles[0] = "";
    AppStatus->PlayListModified = false;
  }
}

// A click on a recent song while the song is modified: Cancel on the
// question keeps the song and says nothing more.
TEST_F(PlayListCommands, ACancelledRecentSongSaysNothing) {
  m->realCommands = true;
  const std::string song = home.File("song.mid");
  ASSERT_TRUE(test::WriteFile(song, "MThd"));
  m->RecentFiles[0] = song;
  m->RefreshRO();
  LiveSong().SetSongModified(true);
  vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
  vcl::testkit::ChooseMenuItem(m->RecentFileItems[0]);
  const std::vector<vcl::MessageBoxRecord> asked = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(asked.size(), 1u) << "only the question";
  EXPECT_EQ(asked[0].text, GetUIText(0x40000F03));
  EXPECT_TRUE(LiveSong().IsModified());
  LiveSong().SetSongModified(false);
  // Without the question in the way, a file that cannot be read says so.
  vcl::testkit::ChooseMenuItem(m->RecentFileItems[0]);
  const std::vector<vcl::MessageBoxRecord> failed = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, GetUIText(0x7F000025));
}

}  // namespace
}  // namespace tw
