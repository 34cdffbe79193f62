// The recording dialog on an engine of the test's own: what it reads when
// it opens, what OK applies, its field couplings, and the input meters fed
// through the recorder's own input path on the test's time.

#include "audioedit/amixer/audio_record_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/engine/level_meters.h"
#include "core/settings/app_setting.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/audio/engine/japanese_wave_device.h"

namespace tw {
namespace {

class RecordDialog : public ::testing::Test, public test::EngineWorld {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    IniFile = &ini;
    song.SetOwner(&sequencer);
  }
  void TearDown() override {
    delete dialog;
    song.SetOwner(nullptr);
    IniFile = nullptr;
  }
  TFo_ARec& Make(int mode = 0) {
    dialog = vcl::CreateForm<TFo_ARec>(vcl::Application, engine, mode);
    dialog->Ti_Check->SetEnabled(false);
    return *dialog;
  }
  // A recording input on wave-in pair 0: track 0 armed on input 0, the
  // engine open (the recorder open, its slot recording).
  void OpenInput() {
    project.SetWaveInSlot(0, 0);
    project.CreateATrack(0);
    project.SetATrackInput(0, 0);
    project.SetATrackRecArm(0, true);
    engine.APlayInitialize();
  }
  // The input's samples as the wave-in side hands them over.
  void Input(float level) {
    std::vector<float> samples(256, level);
    engine.Takes().Recorder().RecordInputFloats(0, samples.data(), 256, false);
  }
  // Meter steps of 13 ms on the program's time.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(13);
      dialog->TimeOut();
    }
  }

  TIniFileB ini{home.File("tonwerk.ini")};
  TFo_ARec* dialog = nullptr;
};

TEST_F(RecordDialog, OpeningReadsTheEngine) {
  shared.ASampleRate.store(176400);
  sequencer.transport.SetCountInBars(4);
  engine.SetAudioPunchOut(true);
  engine.SetAudioPunchOutPos(song.MBTToTick(3, 2, 10));
  TFo_ARec& d = Make();
  EXPECT_TRUE(d.Canceled);
  EXPECT_EQ(d.RG_Freq->ItemIndex(), 1) << "176.4kHz";
  EXPECT_TRUE(d.RG_Freq->Enabled());
  EXPECT_EQ(d.RG_Bits->ItemIndex(), 1);
  EXPECT_EQ(d.Sc_CountOff->Position(), 4);
  EXPECT_TRUE(d.Ch_PunchOut->Checked());
  EXPECT_EQ(d.Sc_Meas->Position(), 3);
  EXPECT_EQ(d.Sc_Beat->Position(), 2);
  EXPECT_EQ(d.Sc_Tick->Position(), 10);
  EXPECT_EQ(d.Co_InDev->Items()->Count(), 0) << "no recording input";
  delete dialog;
  dialog = nullptr;
  // A rate not in the list leaves 44.1kHz; a project with takes keeps its rate.
  shared.ASampleRate.store(22050);
  std::string take = {'\x22', '\x56', 0, 0, 0, 0, 0, 0};
  take += std::string(400, '\x01');
  ASSERT_TRUE(test::WriteFile(home.File("T1.WAF"), take));
  ASSERT_TRUE(project.AddAudioEntry("T1.WAF"));
  TFo_ARec& again = Make();
  EXPECT_EQ(again.RG_Freq->ItemIndex(), 5);
  EXPECT_FALSE(again.RG_Freq->Enabled());
}

TEST_F(RecordDialog, OkAppliesTheSettings) {
  TFo_ARec& d = Make();
  d.RG_Freq->SetItemIndex(1);
  d.RG_Bits->SetItemIndex(0);
  d.Sc_CountOff->SetPosition(3);
  d.Ch_PunchOut->SetChecked(true);
  d.Ed_Meas->SetText("5");
  d.Bu_OKClick(nullptr);
  EXPECT_FALSE(d.Canceled);
  EXPECT_EQ(engine.GetAudioFormat().samplesPerSec, 176400u);
  EXPECT_EQ(engine.GetAudioFormat().blockAlign, 6);
  EXPECT_EQ(engine.GetAudioFormat().avgBytesPerSec, 176400u * 6);
  EXPECT_EQ(shared.ASampleRate.load(), 176400);
  EXPECT_EQ(sequencer.transport.GetCountInBars(), 3);
  EXPECT_EQ(engine.GetAudioPunchOutPos(), song.MBTToTick(5, 1, 0));
  EXPECT_TRUE(engine.GetAudioPunchOut());
  EXPECT_EQ(ini.ReadInteger("Tonwerk", "RecCountOff", -1), 3);
  // A punch-out at or before the song position is switched off for a live
  // recording; an offline mix needs one after the position, so its Start
  // starts nothing and says why (the tick and the punch-out stay).
  sequencer.transport.Locate(song.MBTToTick(6, 1, 0), false);
  ASSERT_EQ(song.GetSongPosition(), song.MBTToTick(6, 1, 0));
  struct Case {
    const char* what;
    bool offline, punchOut;
    int measure;
    bool accepted, told;
  };
  const Case cases[] = {
      {"live, punch-out before", false, true, 5, true, false},
      {"offline, punch-out before", true, true, 5, false, true},
      {"offline, punch-out at the position", true, true, 6, false, true},
      {"offline, after the position", true, true, 7, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.SetAudioPunchOut(true);
    d.Ch_PunchOut->SetChecked(c.punchOut);
    d.Ch_OfflineMix->SetChecked(c.offline);
    d.Ed_Meas->SetText(std::to_string(c.measure));
    vcl::testkit::TakeMessageBoxes();
    EXPECT_EQ(d.AcceptWithoutShowing(), c.accepted);
    const std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(boxes[0].text, "An offline mix needs an automatic punch-out after the song position.");
      EXPECT_TRUE(engine.GetAudioPunchOut()) << "nothing applied";
    } else {
      EXPECT_EQ(engine.GetAudioPunchOut(), c.measure > 6);
    }
    EXPECT_EQ(d.Ch_PunchOut->Checked(), c.told || c.measure > 6);
    EXPECT_EQ(d.OfflineMix(), c.offline);
  }
  // The last item and 16 bits.
  d.RG_Freq->SetItemIndex(6);
  d.RG_Bits->SetItemIndex(1);
  d.SetFormat();
  EXPECT_EQ(engine.GetAudioFormat().samplesPerSec, 32000u);
  EXPECT_EQ(engine.GetAudioFormat().blockAlign, 4);
}

TEST_F(RecordDialog, FieldsFollowEachOther) {
  TFo_ARec& d = Make();
  d.Ed_Beat->SetText("3");
  d.Ed_Tick->SetText("100");
  d.Ed_Meas->SetText("7");
  EXPECT_EQ(d.Ed_Beat->Text(), "1");
  EXPECT_EQ(d.Ed_Tick->Text(), "0") << "the beat's change reset the tick";
  d.Ed_Tick->SetText("100");
  d.Ed_Beat->SetText("2");
  EXPECT_EQ(d.Ed_Tick->Text(), "0");
  d.Ch_PunchOut->SetChecked(false);
  d.Ch_OfflineMix->SetChecked(true);
  EXPECT_TRUE(d.Ch_PunchOut->Checked()) << "an offline mix needs an end";
  d.Ch_PunchOut->SetChecked(false);
  EXPECT_FALSE(d.Ch_OfflineMix->Checked());
}

TEST_F(RecordDialog, ShownModallyCancelKeepsEverything) {
  sequencer.transport.SetCountInBars(2);
  TFo_ARec& d = Make(1);
  vcl::testkit::WhenModal([&](vcl::TForm*) {
    EXPECT_EQ(d.Bu_OK->Caption(), "OK");
    d.Sc_CountOff->SetPosition(7);
    vcl::testkit::Click(d.Bu_Cancel);
  });
  EXPECT_EQ(d.ShowModal(), vcl::mrCancel);
  EXPECT_TRUE(d.Canceled);
  EXPECT_EQ(sequencer.transport.GetCountInBars(), 2);
  vcl::testkit::WhenModal([&](vcl::TForm*) { vcl::testkit::Click(d.Bu_OK); });
  EXPECT_EQ(d.ShowModal(), vcl::mrOk);
  EXPECT_FALSE(d.Canceled);
  EXPECT_EQ(sequencer.transport.GetCountInBars(), 7);
}

// The dialog is meter user 2 from its creation until it closes or is
// destroyed, whichever comes first: only once, so a dialog destroyed late
// leaves a newer dialog's registration alone.
TEST_F(RecordDialog, TheMeterUserLeavesOnceAtTheCloseOrTheDestruction) {
  const LevelMeters& meters = engine.Meters();
  // Never shown (QuickARec takes its OK at once), then destroyed.
  Make();
  EXPECT_TRUE(meters.LevelMetersInUse());
  delete dialog;
  dialog = nullptr;
  EXPECT_FALSE(meters.LevelMetersInUse());

  // Shown modally: it leaves at the close, and takes the meters again when
  // shown again.
  TFo_ARec& d = Make(1);
  for (int show = 0; show < 2; ++show) {
    bool inUseWhileShown = false;
    vcl::testkit::WhenModal([&](vcl::TForm*) {
      inUseWhileShown = meters.LevelMetersInUse();
      vcl::testkit::Click(d.Bu_Cancel);
    });
    EXPECT_EQ(d.ShowModal(), vcl::mrCancel);
    EXPECT_TRUE(inUseWhileShown) << "show " << show;
    EXPECT_FALSE(meters.LevelMetersInUse()) << "show " << show;
  }

  // Destroyed only after the next dialog registered: that one keeps them.
  engine.SetLevelMeterUser(2, true);
  delete dialog;
  dialog = nullptr;
  EXPECT_TRUE(meters.LevelMetersInUse());
  engine.SetLevelMeterUser(2, false);
}

// Two dialogs alive at once: the older one destroyed without a close leaves
// the newer one's meter registration; the newer one's end drops it.
TEST_F(RecordDialog, AnOlderDialogDestroyedWithoutACloseLeavesTheNewerOnesMeters) {
  const LevelMeters& meters = engine.Meters();
  Make();
  TFo_ARec* newer = vcl::CreateForm<TFo_ARec>(vcl::Application, engine, 0);
  newer->Ti_Check->SetEnabled(false);
  delete dialog;
  dialog = nullptr;
  EXPECT_TRUE(meters.LevelMetersInUse()) << "the newer dialog keeps the meters";
  delete newer;
  EXPECT_FALSE(meters.LevelMetersInUse());
}

TEST_F(RecordDialog, TheEngineHandsOverTheRecordingPeaks) {
  EXPECT_FALSE(engine.IsRecPairActive(0)) << "closed";
  EXPECT_EQ(engine.TakeRecPeak(0, 0), 0.0f);
  OpenInput();
  engine.SetLevelMeterUser(2, true);
  EXPECT_TRUE(engine.IsRecPairActive(0));
  EXPECT_FALSE(engine.IsRecPairActive(1));
  EXPECT_FALSE(engine.IsRecPairActive(-1));
  EXPECT_FALSE(engine.IsRecPairActive(48));
  Input(0.25f);
  EXPECT_FLOAT_EQ(engine.TakeRecPeak(0, 0), 0.25f);
  EXPECT_EQ(engine.TakeRecPeak(0, 0), 0.0f) << "taken, then cleared";
  EXPECT_EQ(engine.TakeRecPeak(0, 1), 0.0f) << "the right channel does not record";
  EXPECT_EQ(engine.TakeRecPeak(0, 2), 0.0f);
  engine.SetLevelMeterUser(2, false);
}

// The input list names each recording input by its device, as the device
// gives the name (UTF-8): a Japanese name reads as it is.
TEST_F(RecordDialog, TheInputListShowsAJapaneseDeviceNameAsItIs) {
  test::JapaneseWaveDevice device;
  ASSERT_EQ(device.Missing(), "");
  ASSERT_TRUE(device.Open(*this));
  TFo_ARec& d = Make();
  ASSERT_EQ(d.InputPairs(), std::vector<int>{0});
  EXPECT_EQ(d.Co_InDev->Items()->Strings(0), std::string("1|") + test::kJapaneseDeviceName);
  delete dialog;
  dialog = nullptr;
  device.Close();
}

TEST_F(RecordDialog, TheMetersBarsPeakMarksAndClip) {
  OpenInput();
  TFo_ARec& d = Make();
  ASSERT_EQ(d.InputPairs(), std::vector<int>{0});
  EXPECT_EQ(d.Co_InDev->Items()->Strings(0).substr(0, 2), "1|");
  EXPECT_EQ(d.Co_InDev->ItemIndex(), 0);
  // Half scale: the bar jumps there, the mark above it, the label -6.3.
  Input(0.5f);
  Steps(1);
  EXPECT_EQ(d.Meter(0).bar, 167);
  EXPECT_EQ(d.Meter(0).mark, 168);
  EXPECT_EQ(d.La_PeakL->Caption(), "-6.3");
  EXPECT_EQ(d.La_BitL->Caption(), "1");
  EXPECT_EQ(d.La_PeakR->Caption(), "-96.0") << "16 bits, nothing on the right";
  // Silence: 2 pixels a step; the mark holds 17 x 8 steps, then 3 a 8 steps.
  Steps(10);
  EXPECT_EQ(d.Meter(0).bar, 147);
  EXPECT_EQ(d.Meter(0).mark, 168);
  Steps(17 * 8 - 11 + 8);
  EXPECT_EQ(d.Meter(0).mark, 165);
  // The held maximum goes after 256 steps.
  EXPECT_EQ(d.La_PeakL->Caption(), "-6.3");
  Steps(256 - 17 * 8 - 5);
  EXPECT_EQ(d.La_PeakL->Caption(), "-96.0");
  // Full scale: "Clip" for 255 steps, then the label follows the input.
  Input(1.0f);
  Steps(1);
  EXPECT_EQ(d.La_PeakL->Caption(), "Clip");
  EXPECT_EQ(d.La_PeakL->Font()->Color(), vcl::clRed);
  Steps(254);
  EXPECT_EQ(d.La_PeakL->Caption(), "Clip");
  Input(0.25f);
  Steps(1);
  EXPECT_EQ(d.La_PeakL->Caption(), "-12.5");
  EXPECT_EQ(d.La_PeakL->Font()->Color(), vcl::clBlack);
  // A stall counts 100 ms at most: seven steps, the first at the new peak.
  Input(0.5f);
  clock.Advance(5000);
  d.TimeOut();
  EXPECT_EQ(d.Meter(0).bar, 167 - 6 * 2);
}

}  // namespace
}  // namespace tw
