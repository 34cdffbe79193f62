// The main window's play-list commands on the running main window: each opens
// the chain player, asks for a modified list, and a list opened or saved goes
// to the front of the recent files; a play list opened by path goes to the
// chain player.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings/app_status.h"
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

TEST_F(PlayListCommands, APlayListOpenedByPathGoesToTheChainPlayer) {
  m->realCommands = true;
  EXPECT_FALSE(m->CallOpenByPath(list, true)) << "no song was opened";
  ASSERT_NE(Player(), nullptr);
  EXPECT_EQ(Player()->Items(), (std::vector<std::string>{"a.mid", "b.twf"}));
  EXPECT_EQ(AppStatus->PlayListFileName, list);
}

}  // namespace
}  // namespace tw
