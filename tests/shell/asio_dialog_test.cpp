// The ASIO channel dialog on a JACK dummy server of the test's own, reached
// through the bridge (libquorvane.so) as the program reaches it: the driver
// list, the driver chosen at once, the channel menus of named channels, the
// exclusive assignment, the default pairs, and what OK and Cancel keep; the
// per-driver map files read and written by the program's load and save.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "audio/audio_project.h"
#include "audio/devices/asio_engine_side.h"
#include "audio/devices/asio_host.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/settings/asio_map.h"
#include "shell/settings/asio_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"
#include "tests/support/jack_server.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::ClickCell;
using test::SettingsDialogWorld;
using vcl::testkit::Click;

// The menu item of a channel (its tag), nullptr when the menu does not hold it.
vcl::TMenuItem* ChannelItem(vcl::TPopupMenu* menu, int channel) {
  for (int i = 0; i < menu->Items()->Count(); ++i) {
    if (menu->Items()->Items(i)->Tag() == channel) return menu->Items()->Items(i);
  }
  return nullptr;
}

void ChooseChannel(vcl::TStringGrid* grid, vcl::TPopupMenu* menu, int engineChannel, int channel) {
  vcl::TMenuItem* item = ChannelItem(menu, channel);
  ASSERT_NE(item, nullptr) << channel;
  vcl::testkit::ChooseInNextPopup(item);
  ClickCell(grid, TFo_ASIO::kColChannel, engineChannel + 1);
}

// The settings world with the program's engine on the program's ASIO host,
// ASIO chosen and no driver yet; the test's server has four channels each way.
class AsioDialogTest : public ::testing::Test {
 protected:
  AsioDialogTest() : server_(test::JackServerPorts{4, 4}) {
    engine().SetAsio(&side_);
    engine().SetUseAsio(true);
    engine().SetAsioDriver("");
    LoadAsioAssignments();
  }
  ~AsioDialogTest() override {
    engine().APlayDestroy();
    engine().SetUseAsio(false);
    engine().SetAsioDriver("");
    engine().SetAsio(nullptr);
  }
  void SetUp() override { ASSERT_TRUE(server_.Running()) << server_.Error(); }

  static AudioEngine& engine() { return LiveAudioEngine(); }
  const std::string& driver() const { return server_.Name(); }
  // Chooses the test's server in the driver list.
  void ChooseDriver(TFo_ASIO& d) {
    const int item = d.Co_Driver->Items()->IndexOf(driver());
    ASSERT_GE(item, 0) << "the server is listed";
    vcl::testkit::ChooseComboItem(d.Co_Driver, item);
  }

  test::JackServer server_;
  SettingsDialogWorld world_;
  AsioEngineSide side_{LiveAsioHost()};
};

TEST_F(AsioDialogTest, ADriverChosenOpensAtOnceAndStaysAfterCancelWithItsKey) {
  world_.Run<TFo_ASIO>(WindowKind::AsioDialog, [&](TFo_ASIO& d) {
    EXPECT_EQ(d.Co_Driver->ItemIndex(), -1);
    EXPECT_FALSE(d.Bu_ControlPanel->Enabled());
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColChannel, 1), "No Assign") << "no driver: no channel has a name";
    EXPECT_EQ(d.PP_In->Items()->Count(), 1);
    ChooseDriver(d);
    EXPECT_TRUE(LiveAsioHost().Running()) << LiveAsioHost().LastError();
    EXPECT_TRUE(d.Bu_ControlPanel->Enabled());
    // The server's four channels each way are offered, the rest are not.
    ASSERT_EQ(d.PP_In->Items()->Count(), 5);
    ASSERT_EQ(d.PP_Out->Items()->Count(), 5);
    EXPECT_EQ(d.PP_Out->Items()->Items(0)->Caption(), "No Assign");
    EXPECT_EQ(d.PP_Out->Items()->Items(0)->Tag(), -1);
    // No file yet: the identity, on the named channels only.
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(d.PP_Out->Items()->Items(c + 1)->Tag(), c);
      EXPECT_FALSE(LiveAsioHost().ASIOOutputName(c).empty());
      EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColChannel, c + 1), LiveAsioHost().ASIOOutputName(c));
      EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, c + 1), LiveAsioHost().ASIOInputName(c));
    }
    EXPECT_EQ(d.InAssign[4], -1) << "driver channel 4 has no name";
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 5), "No Assign");
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColPair, 1), "1-L");
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColPair, 64), "32-R");
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColPair, 0), "ASIO Inputs");
    ChooseChannel(d.SG_Out, d.PP_Out, 0, 3);
    Click(d.Bu_Cancel);
  });
  EXPECT_EQ(engine().GetAsioDriver(), driver());
  EXPECT_EQ(world_.MainKey("ASIODriverName"), driver());
  EXPECT_EQ(LiveAsioHost().GetAsioOutAssign(0), 0) << "the map changes only by OK";
  EXPECT_FALSE(std::filesystem::exists(AsioMapFileName(driver())));
}

TEST_F(AsioDialogTest, AChannelFeedsOneEngineChannelAndTheDefaultPairShowsInItsLeftRow) {
  engine().SetAsioDriver(driver());
  LoadAsioAssignments();
  engine().APlayInitialize();
  ASSERT_TRUE(LiveAsioHost().Running()) << LiveAsioHost().LastError();
  world_.Run<TFo_ASIO>(WindowKind::AsioDialog, [&](TFo_ASIO& d) {
    EXPECT_EQ(d.Co_Driver->Items()->Get(d.Co_Driver->ItemIndex()), driver());
    // Driver input 3 fed engine input 3; given to engine input 5 it leaves 3.
    ChooseChannel(d.SG_In, d.PP_In, 5, 3);
    EXPECT_EQ(d.InAssign[5], 3);
    EXPECT_EQ(d.InAssign[3], -1);
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 4), "No Assign");
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 6), LiveAsioHost().ASIOInputName(3));
    ChooseChannel(d.SG_Out, d.PP_Out, 1, -1);
    EXPECT_EQ(d.OutAssign[1], -1);
    // The right-hand row of pair 2 makes it the default: "Yes" in its left row.
    ClickCell(d.SG_Out, TFo_ASIO::kColDefault, 4);
    EXPECT_EQ(d.DefaultOut, 1);
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColDefault, 3), "Yes");
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColDefault, 4), "");
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColDefault, 1), "");
    ClickCell(d.SG_In, TFo_ASIO::kColDefault, 5);
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColDefault, 5), "Yes");
    Click(d.Bu_OK);
  });
  const AsioHost& host = LiveAsioHost();
  EXPECT_EQ(host.GetAsioInAssign(5), 3);
  EXPECT_EQ(host.GetAsioInAssign(3), -1);
  EXPECT_EQ(host.GetAsioOutAssign(1), -1);
  EXPECT_EQ(host.GetAsioOutAssign(6), -1) << "a channel without a name is none";
  const AsioChannelMap saved = ReadAsioMap(driver());
  EXPECT_EQ(saved.In[5], 3);
  EXPECT_EQ(saved.In[3], -1);
  EXPECT_EQ(saved.Out[0], 0);
  EXPECT_EQ(saved.Out[1], -1);
  EXPECT_EQ(LiveAudioProject().GetDefaultAudioOut(), 1);
  EXPECT_EQ(LiveAudioProject().GetDefaultAudioIn(), 2);
  EXPECT_EQ(world_.MainKey("DefaultAPDevice"), "1");
  EXPECT_EQ(world_.MainKey("DefaultARDevice"), "2");
}

TEST_F(AsioDialogTest, ADamagedMapFileShowsNoAssignAndTheControlPanelClosesTheDialog) {
  ASSERT_TRUE(test::WriteFile(AsioMapFileName(driver()),
                              "[InAssign]\r\n0=abc\r\n1=-7\r\n2=1\r\n[OutAssign]\r\n0=64\r\n1=3\r\n"));
  engine().SetAsioDriver(driver());
  LoadAsioAssignments();
  engine().APlayInitialize();
  const vcl::TModalResult result = world_.Run<TFo_ASIO>(WindowKind::AsioDialog, [&](TFo_ASIO& d) {
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 1), "No Assign");
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 2), "No Assign");
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 3), LiveAsioHost().ASIOInputName(1));
    EXPECT_EQ(d.SG_In->Cells(TFo_ASIO::kColChannel, 4), LiveAsioHost().ASIOInputName(3));
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColChannel, 1), "No Assign");
    EXPECT_EQ(d.SG_Out->Cells(TFo_ASIO::kColChannel, 2), LiveAsioHost().ASIOOutputName(3));
    ChooseChannel(d.SG_In, d.PP_In, 0, 2);
    Click(d.Bu_ControlPanel);
  });
  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_EQ(LiveAsioHost().GetAsioInAssign(0), -1) << "nothing applied";
}

TEST(AsioAssignments, NoDriverClearsTheMapAndADriversMapGoesToItsOwnFile) {
  test::TempHome home;
  AsioHost host;
  LoadAsioAssignments(host, "");
  for (int n = 0; n < kAsioMapChannels; ++n) {
    EXPECT_EQ(host.GetAsioInAssign(n), -1);
    EXPECT_EQ(host.GetAsioOutAssign(n), -1);
  }
  SaveAsioAssignments(host, "");
  EXPECT_FALSE(std::filesystem::exists(home.File(".ini")));
  LoadAsioAssignments(host, "Card/A:B");
  EXPECT_EQ(host.GetAsioInAssign(7), 7) << "no file: the identity";
  host.SetAsioOutAssign(2, 9);
  SaveAsioAssignments(host, "Card/A:B");
  ASSERT_TRUE(std::filesystem::exists(home.File("Card_A_B.ini")));
  AsioHost other;
  LoadAsioAssignments(other, "Card/A:B");
  EXPECT_EQ(other.GetAsioOutAssign(2), 9);
  EXPECT_EQ(other.GetAsioInAssign(7), 7);
}

}  // namespace
}  // namespace tw
