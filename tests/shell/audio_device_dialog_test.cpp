// The audio device dialog on the virtual wave devices: the slot grids and
// their lists, the refusal of a device that another slot of the grid uses,
// the delay edit, the bits, active, reference and default cells, the buffer
// items, and what OK hands the engine and writes.

#include <gtest/gtest.h>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "shell/settings/audio_device_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"

namespace tw {
namespace {

using test::ClickCell;
using test::SettingsDialogWorld;
using vcl::testkit::Click;

// Item 0 of the device list means no device, so device n is list item n + 1; the same column index
// serves both grids.
void ChooseWaveDevice(TFo_ADevice& d, bool out, int row, int device) {
  test::ChooseInCellList(out ? d.Gr_WaveOut : d.Gr_WaveIn, TFo_ADevice::kOutColDevice, row,
                         out ? d.Co_OutDev : d.Co_InDev, device + 1);
}

// Input slot 0 on device 1, output slots 0 and 1 on devices 0 and 1, and buffer values of which
// only the count 5 matches an item of its list.
constexpr char kAudioKeys[] = "WInDevice0=1\r\nWOutDevice0=0\r\nWOutDevice1=1\r\nPlayBufSize=100\r\nPlayBufNum=5";

// Two-digit slot numbers are right-aligned, so row 0 shows " 1" and row 31 shows "32". Input slot
// 0 shows the second input because its stored device is 1. Output slot 2 has no key, so it shows
// item 0. The input list has 33 items: the no-device item, then one per slot, with "----" from
// item 3 on, past the two installed inputs.
TEST(AudioDeviceDialog, ShowsTheSlotsAsTheEngineHoldsThemAndTheBufferItems) {
  SettingsDialogWorld world(kAudioKeys);
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [](TFo_ADevice& d) {
    EXPECT_EQ(d.Gr_WaveOut->RowCount(), 8);
    EXPECT_EQ(d.Gr_WaveOut->ColCount(), 6);
    EXPECT_EQ(d.Gr_WaveIn->RowCount(), 32);
    EXPECT_EQ(d.Gr_WaveIn->ColCount(), 5);
    EXPECT_EQ(d.Gr_WaveOut->Cells(0, 0), " 1");
    EXPECT_EQ(d.Gr_WaveIn->Cells(0, 31), "32");
    EXPECT_EQ(d.Gr_WaveOut->Cells(1, 0), "Virtual Wave Out 1");
    EXPECT_EQ(d.Gr_WaveOut->Cells(1, 1), "Virtual Wave Out 2");
    EXPECT_EQ(d.Gr_WaveOut->Cells(1, 2), d.Co_OutDev->Items()->Get(0));
    EXPECT_EQ(d.Gr_WaveIn->Cells(1, 0), "Virtual Wave In 2");
    EXPECT_EQ(d.Gr_WaveOut->Cells(2, 0), "ON");
    EXPECT_EQ(d.Gr_WaveOut->Cells(2, 1), "OFF");
    EXPECT_EQ(d.Gr_WaveOut->Cells(3, 0), "16");
    EXPECT_EQ(d.Gr_WaveOut->Cells(4, 0), "Yes");
    EXPECT_EQ(d.Gr_WaveOut->Cells(5, 0), "Yes");
    EXPECT_EQ(d.Gr_WaveIn->Cells(2, 0), "0");
    EXPECT_EQ(d.Gr_WaveIn->Cells(4, 0), "Yes");
    ASSERT_EQ(d.Co_InDev->Items()->Count(), 33);
    EXPECT_EQ(d.Co_InDev->Items()->Get(3), "----") << "beyond the installed devices";
    ASSERT_EQ(d.Co_BufSize->Items()->Count(), 21);
    EXPECT_EQ(d.Co_BufSize->Items()->Get(0), "8");
    // Twice the frame count is stored, so 8192 frames come back as 16384 and 256 frames as 512
    // samples.
    EXPECT_EQ(d.Co_BufSize->ItemIndex(), 20) << "a stored 100 is no item: 8192 frames";
    EXPECT_EQ(d.Co_BufNum->ItemIndex(), 3) << "a stored 5: 8";
    EXPECT_TRUE(d.Ra_SyncWithOut->Checked());
    EXPECT_EQ(d.GB_Sync->Caption(), "Sync correction");
    Click(d.Bu_Cancel);
  });
}

// A device may be used once per grid. The same device in both the input and the output grid is
// allowed.
TEST(AudioDeviceDialog, ADeviceOfAnotherSlotOfTheGridIsRefusedAndOneOfTheOtherGridIsNot) {
  SettingsDialogWorld world(kAudioKeys);
  std::vector<vcl::MessageBoxRecord> boxes;
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [&](TFo_ADevice& d) {
    // Output slot 1 plays on device 0: an input slot may take it too.
    ChooseWaveDevice(d, false, 2, 0);
    EXPECT_EQ(d.InDevice[2], 0);
    EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
    // Input slot 1 has device 1: slot 3 asks for it and is left without one.
    vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
    ChooseWaveDevice(d, false, 2, 1);
    boxes = vcl::testkit::TakeMessageBoxes();
    EXPECT_EQ(d.InDevice[2], -1);
    EXPECT_EQ(d.Gr_WaveIn->Cells(1, 2), d.Co_InDev->Items()->Get(0));
    EXPECT_EQ(d.InDevice[0], 1);
    // Among the outputs the same.
    vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
    // Output slot 4 asks for device 1, which output slot 1 holds, so it is refused the same way.
    ChooseWaveDevice(d, true, 4, 1);
    EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(d.OutDevice[4], -1);
    Click(d.Bu_OK);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "This device is assigned already");
  EXPECT_EQ(boxes[0].caption, "Audio Devices");
  // OK hands the cleared slot to the project as -1 and writes -1 to its key, so an empty slot is
  // stored too.
  EXPECT_EQ(LiveAudioProject().GetWaveInSlot(2), -1);
  EXPECT_EQ(LiveAudioProject().GetWaveInSlot(0), 1);
  EXPECT_EQ(world.MainKey("WInDevice2"), "-1");
}

// While the delay edit is open, Enter is the edit's button and not OK. A commit by Enter or by
// clicking another cell parses the text. Text that is not a number gives 0, and a negative number
// is kept as it is.
TEST(AudioDeviceDialog, TheDelayEditTakesANumberByEnterOrByLeavingAndZeroForAnythingElse) {
  SettingsDialogWorld world(kAudioKeys);
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [](TFo_ADevice& d) {
    struct Case {
      int row;
      const char* text;
      bool byEnter;
      int delay;
    };
    const Case cases[] = {
        {1, "250", true, 250}, {2, "abc", true, 0}, {3, "120", false, 120}, {4, "", false, 0}, {5, "-30", true, -30},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColDelay, c.row);
      // The edit shows only after queued events run, and every row opens with "0".
      vcl::testkit::ProcessEvents();
      ASSERT_TRUE(d.Ed_Delay->Visible());
      EXPECT_EQ(d.Ed_Delay->Text(), "0");
      EXPECT_TRUE(d.Bu_Enter->Default());
      EXPECT_FALSE(d.Bu_OK->Default());
      d.Ed_Delay->SetText(c.text);
      if (c.byEnter) {
        vcl::testkit::PressKey(d.Ed_Delay, vcl::VK_RETURN);
      } else {
        // Clicking the slot column of row 0 moves focus away from the edit, and that also commits
        // it.
        ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColSlot, 0);
        vcl::testkit::ProcessEvents();
      }
      EXPECT_FALSE(d.Ed_Delay->Visible());
      EXPECT_TRUE(d.Bu_OK->Default());
      // After each commit, the row's delay and its cell text must agree.
      EXPECT_EQ(d.InDelay[static_cast<size_t>(c.row)], c.delay);
      EXPECT_EQ(d.Gr_WaveIn->Cells(TFo_ADevice::kInColDelay, c.row), std::to_string(c.delay));
    }
    EXPECT_EQ(d.ModalResult(), vcl::mrNone) << "Enter in the edit is not OK";
    Click(d.Bu_OK);
  });
  // The delays reach the recorder and the keys indexed by row; row 2's "abc" is stored as 0.
  EXPECT_EQ(LiveAudioEngine().Takes().Recorder().GetRecDeviceDelay(1), 250);
  EXPECT_EQ(world.MainKey("ARecDeviceDelay1"), "250");
  EXPECT_EQ(world.MainKey("ARecDeviceDelay2"), "0");
  EXPECT_EQ(world.MainKey("ARecDeviceDelay3"), "120");
  EXPECT_EQ(world.MainKey("ARecDeviceDelay5"), "-30");
}

// Active cells flip between ON and OFF, and bits cells between 16 and 24. Row 7 is clicked twice
// and returns to 16. Choosing a default or reference clears the row that held it, so row 0 loses
// its "Yes" when row 1 is chosen.
TEST(AudioDeviceDialog, TheCellsToggleAndChooseAtOnceAndOkHandsEverySlotToTheEngineAndTheFile) {
  SettingsDialogWorld world(kAudioKeys);
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [](TFo_ADevice& d) {
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColActive, 1);
    EXPECT_EQ(d.Gr_WaveOut->Cells(2, 1), "ON");
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColActive, 0);
    EXPECT_EQ(d.Gr_WaveOut->Cells(2, 0), "OFF");
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColBits, 1);
    EXPECT_EQ(d.Gr_WaveOut->Cells(3, 1), "24");
    ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColBits, 6);
    ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColBits, 7);
    ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColBits, 7);
    EXPECT_EQ(d.Gr_WaveIn->Cells(3, 6), "24");
    EXPECT_EQ(d.Gr_WaveIn->Cells(3, 7), "16");
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColSyncRef, 1);
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColDefault, 1);
    ClickCell(d.Gr_WaveIn, TFo_ADevice::kInColDefault, 3);
    EXPECT_EQ(d.Gr_WaveOut->Cells(4, 0), "");
    EXPECT_EQ(d.Gr_WaveOut->Cells(4, 1), "Yes");
    EXPECT_EQ(d.Gr_WaveIn->Cells(4, 3), "Yes");
    // Item 1 of the count list gives 4 buffers, and the set-sync radio gives sync mode 2.
    vcl::testkit::ChooseComboItem(d.Co_BufNum, 1);
    Click(d.Ra_SetSync);
    d.Ed_Sync->SetText("-120");
    Click(d.Ch_NS);
    Click(d.Ch_UseAudioCardMixer);
    Click(d.Bu_OK);
  });
  AudioEngine& engine = LiveAudioEngine();
  AudioProject& project = LiveAudioProject();
  EXPECT_TRUE(engine.GetWaveOutSlotActive(1));
  EXPECT_FALSE(engine.GetWaveOutSlotActive(0));
  EXPECT_EQ(project.GetWaveOutSlotBits(1), 24);
  EXPECT_EQ(project.GetWaveInSlotBits(6), 24);
  EXPECT_EQ(engine.GetSyncRefIdleDevice(), 1);
  EXPECT_EQ(project.GetDefaultAudioOut(), 1);
  EXPECT_EQ(project.GetDefaultAudioIn(), 3);
  EXPECT_EQ(engine.GetSyncMode(), 2);
  EXPECT_EQ(engine.GetSyncCorrect(), -120);
  EXPECT_TRUE(engine.GetNoiseShape());
  EXPECT_TRUE(engine.GetUseAudioCardMixer());
  // The buffer left at its item: a stored 100 comes back as 8192 frames.
  EXPECT_EQ(engine.GetPlayBufSize(), 16384);
  EXPECT_EQ(engine.GetPlayBufCount(), 4);

  // Rereading the settings file shows that OK wrote the same values it handed the engine and
  // project.
  const SettingsValues v = world.Reread();
  EXPECT_EQ(v.PlayBufSize, 16384);
  EXPECT_EQ(v.PlayBufNum, 4);
  EXPECT_TRUE(v.ActiveCard[1]);
  EXPECT_FALSE(v.ActiveCard[0]);
  EXPECT_EQ(v.WOutBit[1], 24);
  EXPECT_EQ(v.WInBit[6], 24);
  EXPECT_EQ(v.ASyncRefDevice, 1);
  EXPECT_EQ(v.ASyncMode, 2);
  EXPECT_EQ(v.SyncCorrect, -120);
  EXPECT_EQ(v.DefaultAPDevice, 1);
  EXPECT_EQ(v.DefaultARDevice, 3);
  EXPECT_TRUE(v.NoiseShape);
  EXPECT_TRUE(v.UseAudioCardMixer);
  // Every slot, with a device or without.
  for (int n = 0; n < kWaveInSlotCount; ++n) EXPECT_TRUE(world.MainKey("WInDevice" + std::to_string(n))) << n;
  for (int k = 0; k < kWaveOutSlotCount; ++k) EXPECT_TRUE(world.MainKey("WOutDevice" + std::to_string(k))) << k;
  EXPECT_EQ(world.MainKey("WOutDevice7"), "-1");
  EXPECT_EQ(world.MainKey("PlayBits"), "16");
  EXPECT_TRUE(world.MainKey("FileBufSize"));
}

// Cancel discards everything: the file bytes stay identical, and the engine and project keep their
// values. That holds even after an item change, an active toggle and a device choice.
TEST(AudioDeviceDialog, EightThousandFramesStoreSixteenThousandSamplesAndCancelStoresNothing) {
  SettingsDialogWorld world("PlayBufSize=512\r\nPlayBufNum=3");
  const std::string before = world.FileBytes();
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [](TFo_ADevice& d) {
    // 512 samples is item 10 and a count of 3 is item 0.
    EXPECT_EQ(d.Co_BufSize->ItemIndex(), 10) << "512 samples: 256 frames";
    EXPECT_EQ(d.Co_BufNum->ItemIndex(), 0);
    vcl::testkit::ChooseComboItem(d.Co_BufSize, 20);
    ClickCell(d.Gr_WaveOut, TFo_ADevice::kOutColActive, 3);
    ChooseWaveDevice(d, true, 3, 0);
    Click(d.Bu_Cancel);
  });
  EXPECT_EQ(world.FileBytes(), before);
  EXPECT_EQ(LiveAudioEngine().GetPlayBufSize(), 512);
  EXPECT_FALSE(LiveAudioEngine().GetWaveOutSlotActive(3));
  EXPECT_EQ(LiveAudioProject().GetWaveOutSlot(3), -1);

  // A second run with OK stores item 20's 8192 frames as 16384 in both the engine and the key.
  world.Run<TFo_ADevice>(WindowKind::AudioDeviceDialog, [](TFo_ADevice& d) {
    vcl::testkit::ChooseComboItem(d.Co_BufSize, 20);
    Click(d.Bu_OK);
  });
  EXPECT_EQ(LiveAudioEngine().GetPlayBufSize(), 16384);
  EXPECT_EQ(world.MainKey("PlayBufSize"), "16384");
}

}  // namespace
}  // namespace tw
