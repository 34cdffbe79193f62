// The system timing dialog: what it shows, what OK writes and hands the
// settings object at once, and what Cancel and Escape leave alone.

#include <gtest/gtest.h>

#include "core/settings/app_setting.h"
#include "shell/settings/timing_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"

namespace tw {
namespace {

using test::SettingsDialogWorld;
using vcl::testkit::Click;
using vcl::testkit::PressKey;

// Seed settings file with the seven keys the dialog reads and writes. Every value is distinct, so
// each control's check shows which key it came from.
constexpr char kTimingKeys[] =
    "TimerType=0\r\nTimeOutDelay=3\r\nPriority=2\r\nRedrawDelay=40\r\nRedrawPriority=4\r\nATimeOutDelay=6\r\n"
    "ATimeOutPriority=1";

// The world writes kTimingKeys and opens the dialog. Run returns the modal result after the steps
// have closed the dialog.
TEST(TimingDialog, ShowsTheSettingsAndOkWritesTheSevenKeysTheDisplayAndAudioOnesAtOnce) {
  SettingsDialogWorld world(kTimingKeys);
  const vcl::TModalResult result = world.Run<TFo_SysConf>(WindowKind::TimingDialog, [](TFo_SysConf& d) {
    // Canceled is set while the dialog is open and is cleared only by OK.
    EXPECT_TRUE(d.Canceled);
    EXPECT_TRUE(d.Ra_MM->Checked());
    EXPECT_FALSE(d.Ra_Thread->Checked());
    EXPECT_EQ(d.Ed_Delay->Text(), "3");
    EXPECT_EQ(d.Ed_Thread->Text(), "40");
    EXPECT_EQ(d.Ed_AThread->Text(), "6");
    EXPECT_EQ(d.Co_Priority->ItemIndex(), 2);
    EXPECT_EQ(d.Co_DPriority->ItemIndex(), 4);
    EXPECT_EQ(d.Co_APriority->ItemIndex(), 1);
    ASSERT_EQ(d.Co_Priority->Items()->Count(), 7);
    EXPECT_EQ(d.Co_Priority->Items()->Get(0), "TimeCritical");
    EXPECT_EQ(d.Co_APriority->Items()->Get(6), "Idle");

    Click(d.Ra_Thread);
    d.Ed_Delay->SetText("7");
    // The up-down moves the redraw interval to 41. Text typed afterwards replaces it, so 50 is
    // what OK reads.
    d.Sc_Thread->Step(vcl::btNext);  // 41
    d.Ed_Thread->SetText("50");      // typed over it
    d.Ed_AThread->SetText("2");
    vcl::testkit::ChooseComboItem(d.Co_Priority, 0);
    vcl::testkit::ChooseComboItem(d.Co_DPriority, 3);
    vcl::testkit::ChooseComboItem(d.Co_APriority, 5);
    Click(d.Bu_OK);
    EXPECT_FALSE(d.Canceled);
  });
  EXPECT_EQ(result, vcl::mrOk);

  // At once: what the check timer reads on its next tick and what the audio
  // service threads read on their next pass.
  EXPECT_EQ(AppSetting->GetRedrawDelay(), 50);
  EXPECT_EQ(AppSetting->GetRedrawPriority(), 3);
  EXPECT_EQ(AppSetting->GetATimeOutDelay(), 2);
  EXPECT_EQ(AppSetting->GetATimeOutPriority(), 5);
  // The clock's choice waits for the next start.
  EXPECT_EQ(AppSetting->TimerType, 0);
  EXPECT_EQ(AppSetting->Priority, 2);

  // Reread loads the file back, so these checks see what OK wrote rather than the live object.
  const SettingsValues v = world.Reread();
  EXPECT_EQ(v.TimerType, 1);
  EXPECT_EQ(v.TimeOutDelay, 7);
  EXPECT_EQ(v.Priority, 0);
  EXPECT_EQ(v.RedrawDelay, 50);
  EXPECT_EQ(v.RedrawPriority, 3);
  EXPECT_EQ(v.ATimeOutDelay, 2);
  EXPECT_EQ(v.ATimeOutPriority, 5);
}

TEST(TimingDialog, CancelAndEscapeWriteNothingAndLeaveCanceledSet) {
  // Both ways of closing without OK. Each gets a fresh world so file contents and live settings
  // start from kTimingKeys.
  const std::function<void(TFo_SysConf&)> closers[] = {
      [](TFo_SysConf& d) { Click(d.Bu_Cancel); },
      [](TFo_SysConf& d) { PressKey(d.Ed_Thread, vcl::VK_ESCAPE); },
  };
  for (const auto& close : closers) {
    SettingsDialogWorld world(kTimingKeys);
    // Byte snapshot of the file before the dialog opens. Cancel must leave it identical, not
    // merely equivalent.
    const std::string before = world.FileBytes();
    bool canceled = false;
    const vcl::TModalResult result = world.Run<TFo_SysConf>(WindowKind::TimingDialog, [&](TFo_SysConf& d) {
      Click(d.Ra_Thread);
      d.Ed_Thread->SetText("99");
      vcl::testkit::ChooseComboItem(d.Co_APriority, 6);
      close(d);
      canceled = d.Canceled;
    });
    EXPECT_EQ(result, vcl::mrCancel);
    EXPECT_TRUE(canceled) << "the opener shows no restart message";
    EXPECT_EQ(world.FileBytes(), before);
    // The live settings keep the seeded redraw delay of 40 and audio priority of 1, although the
    // dialog showed other values.
    EXPECT_EQ(AppSetting->GetRedrawDelay(), 40);
    EXPECT_EQ(AppSetting->GetATimeOutPriority(), 1);
  }
}

// "abc" and an empty field both leave the seeded values of 3 and 6. A zero interval is raised to
// 1, and that 1 reaches both the file and the live settings.
TEST(TimingDialog, AnIntervalThatIsNoNumberKeepsTheUpDownsAndOneOutsideIsHeldToIt) {
  SettingsDialogWorld world(kTimingKeys);
  world.Run<TFo_SysConf>(WindowKind::TimingDialog, [](TFo_SysConf& d) {
    d.Ed_Delay->SetText("abc");
    d.Ed_Thread->SetText("0");
    d.Ed_AThread->SetText("");
    Click(d.Bu_OK);
  });
  const SettingsValues v = world.Reread();
  EXPECT_EQ(v.TimeOutDelay, 3);
  EXPECT_EQ(v.RedrawDelay, 1);
  EXPECT_EQ(v.ATimeOutDelay, 6);
  EXPECT_EQ(AppSetting->GetRedrawDelay(), 1);
}

}  // namespace
}  // namespace tw
