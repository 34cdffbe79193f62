// The MIDI-to-audio connection dialog: its lists, the working copies that
// follow the selection, what OK writes to section "MTA" and hands the
// settings object, and Cancel.

#include <gtest/gtest.h>

#include "core/settings/app_setting.h"
#include "shell/settings/connection_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"

namespace tw {
namespace {

using test::ClickRow;
using test::SettingsDialogWorld;
using vcl::testkit::Click;

// Port 1 channel 6 on input 4 (2-L) in stereo, port 1 channel 3 on input 1.
constexpr char kMta[] = "[MTA]\r\nDC5=3\r\nDCC5=1\r\nDC2=1\r\n";

TEST(ConnectionDialog, ListsPortsChannelsAndInputsAndShowsTheFirstRow) {
  SettingsDialogWorld world("", kMta);
  world.Run<TFo_Connection>(WindowKind::ConnectionDialog, [](TFo_Connection& d) {
    // The 1024 rows are 64 ports of 16 channels each, and a row's number is port index * 16 +
    // channel index. Row 17 is 1 * 16 + 1, which is port 2 channel 2, and row 1023 is port 64
    // channel 16.
    ASSERT_EQ(d.Li_DC->Count(), 1024);
    EXPECT_EQ(d.Li_DC->Items()->Get(0), "  1- 1|Virtual MIDI Out 1");
    EXPECT_EQ(d.Li_DC->Items()->Get(17), "  2- 2|----");  // port 2 has no device
    EXPECT_EQ(d.Li_DC->Items()->Get(1023), " 64-16|----");
    // The 64 rows are 32 inputs, each shown once as a left row and once as a right row.
    ASSERT_EQ(d.Li_IMap->Count(), 64);
    EXPECT_EQ(d.Li_IMap->Items()->Get(0).substr(0, 5), " 1-L|");
    EXPECT_EQ(d.Li_IMap->Items()->Get(63), "32-R|----");
    EXPECT_TRUE(d.Li_DC->Selected(0));
    EXPECT_EQ(d.Li_IMap->ItemIndex(), 0);
    EXPECT_EQ(d.RG_Channel->ItemIndex(), 0);
    // Rows 0 to 5 selected, row 5 shown: showing its connection hands it to
    // none of the others.
    ClickRow(d.Li_DC, 5, vcl::ssShift);
    // Row 0 stays selected from the opening, so shift-clicking row 5 selects rows 0 to 5.
    EXPECT_EQ(d.Li_DC->SelCount(), 6);
    // Input row 3 and mode 1 come from row 5's DC5=3 and DCC5=1 in kMta.
    EXPECT_EQ(d.Li_IMap->ItemIndex(), 3);
    EXPECT_EQ(d.RG_Channel->ItemIndex(), 1);
    // Row 0 is in the selection, yet its working copies still hold mode 0 and input 0.
    EXPECT_EQ(d.ConnMode[0], 0);
    EXPECT_EQ(d.ConnInput[0], 0);
    Click(d.Bu_Cancel);
  });
}

TEST(ConnectionDialog, InputOneLeftInMonoLeavesNoKeyAndReadsBackAsInputZeroMono) {
  SettingsDialogWorld world("", kMta);
  const vcl::TModalResult result = world.Run<TFo_Connection>(WindowKind::ConnectionDialog, [](TFo_Connection& d) {
    ClickRow(d.Li_DC, 5);
    ClickRow(d.Li_IMap, 0);
    d.RG_Channel->SetItemIndex(0);
    Click(d.Bu_OK);
  });
  EXPECT_EQ(result, vcl::mrOk);
  // Input 0 in mono is the default, so OK removes both keys of row 5 instead of writing zeros.
  EXPECT_FALSE(world.Key(kMtaSection, "DC5"));
  EXPECT_FALSE(world.Key(kMtaSection, "DCC5"));
  EXPECT_EQ(world.Key(kMtaSection, "DC2"), "1") << "the other rows are written again";
  EXPECT_EQ(AppSetting->GetMtaInput(5), 0);
  EXPECT_EQ(AppSetting->GetMtaMode(5), 0);
  // A fresh read of the file agrees with the settings object: row 5 is back at input 0 in mono,
  // and row 2 keeps input 1.
  const SettingsValues v = world.Reread();
  EXPECT_EQ(v.MtaInput[5], 0);
  EXPECT_EQ(v.MtaMode[5], 0);
  EXPECT_EQ(v.MtaInput[2], 1);
}

TEST(ConnectionDialog, SeveralRowsTakeAModeAndAnInputAtOnce) {
  SettingsDialogWorld world("", kMta);
  world.Run<TFo_Connection>(WindowKind::ConnectionDialog, [](TFo_Connection& d) {
    // Rows 16 to 18 are port 2 channels 1 to 3. A shift-click from 16 to 18 selects all three, and
    // the mode and input chosen afterwards go to each of them.
    ClickRow(d.Li_DC, 16);
    ClickRow(d.Li_DC, 18, vcl::ssShift);
    EXPECT_EQ(d.Li_DC->SelCount(), 3);
    d.RG_Channel->SetItemIndex(1);
    ClickRow(d.Li_IMap, 9);
    Click(d.Bu_OK);
  });
  for (int n : {16, 17, 18}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(world.Key(kMtaSection, "DCC" + std::to_string(n)), "1");
    EXPECT_EQ(world.Key(kMtaSection, "DC" + std::to_string(n)), "9");
    EXPECT_EQ(AppSetting->GetMtaMode(n), 1);
    EXPECT_EQ(AppSetting->GetMtaInput(n), 9);
  }
  // Row 19 lay outside the selection and keeps its default. Row 5 was never selected, so it keeps
  // DCC5=1.
  EXPECT_FALSE(world.Key(kMtaSection, "DCC19"));
  EXPECT_EQ(world.Key(kMtaSection, "DCC5"), "1");
}

TEST(ConnectionDialog, CancelChangesNeitherTheMapNorTheFile) {
  SettingsDialogWorld world("", kMta);
  const std::string before = world.FileBytes();
  const vcl::TModalResult result = world.Run<TFo_Connection>(WindowKind::ConnectionDialog, [](TFo_Connection& d) {
    ClickRow(d.Li_DC, 5);
    ClickRow(d.Li_IMap, 0);
    d.RG_Channel->SetItemIndex(0);
    // Escape in the list closes the dialog with mrCancel, the same result Bu_Cancel gives.
    vcl::testkit::PressKey(d.Li_DC, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_EQ(world.FileBytes(), before);
  // Row 5 still holds input 3 and mode 1 from kMta.
  EXPECT_EQ(AppSetting->GetMtaInput(5), 3);
  EXPECT_EQ(AppSetting->GetMtaMode(5), 1);
}

}  // namespace
}  // namespace tw
