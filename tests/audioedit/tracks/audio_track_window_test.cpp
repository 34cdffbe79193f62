// The audio-track window on the running main window: its frame and view
// switches, the new-track layouts, the list's presses and in-place editors,
// the time lane's selection, placing and scrolling, and the main window's
// commands that reach it.

#include "audioedit/tracks/audio_track_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_events.h"
#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/level_meters.h"
#include "audio/engine/live_engine.h"
#include "audio/mix_records.h"
#include "audio/regions/audio_regions.h"
#include "audioedit/audioedit_windows.h"
#include "audioedit/surround/surround_pan.h"
#include "audioedit/wave/wave_editor.h"
#include "core/edit/common_helpers.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/cp932.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/do_choices.h"
#include "shell/main/edit_commands.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/audio/engine/japanese_wave_device.h"
#include "tests/audioedit/audio_edit_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

TEST(AudioTrackTables, ZoomGridMeterAndClockTexts) {
  EXPECT_EQ(kZoomTable[4], 500);
  EXPECT_EQ(kMinorStepTable[0], 300000);
  EXPECT_EQ(kMajorStepTable[12], 100);
  EXPECT_EQ(kMeasureStepTable[3], 2);
  struct Grid {
    int row, column, ticks;
  };
  for (const Grid g : {Grid{1, 3, 480}, Grid{0, 6, 5760}, Grid{2, 0, 40}, Grid{3, 4, 384}, Grid{1, 7, 1},
                       Grid{4, 0, 1}}) {
    EXPECT_EQ(NoteGridTicks(g.row, g.column), g.ticks) << g.row << "," << g.column;
  }
  EXPECT_EQ(MeterValueOfLevel(1.0 / 64), 0) << "exactly -36 dB draws nothing";
  EXPECT_EQ(MeterValueOfLevel(0.0), 0);
  EXPECT_EQ(MeterValueOfLevel(1.0), 200);
  EXPECT_EQ(MeterValueOfLevel(4.0), 200) << "above full scale stays at 200";
  EXPECT_EQ(MeterValueOfLevel(0.5), 167);
  EXPECT_EQ(FormatLaneClock(54000000 + 12345), "01:30:01.2345");
  EXPECT_EQ(RulerClockLabel(54000000, 4), "01:30:00");
  EXPECT_EQ(RulerClockLabel(54000000, 7), "01:30:00.00");
  EXPECT_EQ(RulerClockLabel(35999999 - 9999, 6), "59:59") << "no hours below one hour";
  // The peak file draws while a pixel spans at least 1378.125 samples.
  for (int zoom = 0; zoom < 13; ++zoom) {
    EXPECT_EQ(LaneDrawsFromPeaks(44100, zoom), zoom <= 5) << zoom;
    EXPECT_EQ(LaneDrawsFromPeaks(48000, zoom), zoom <= 5) << zoom;
  }
  EXPECT_TRUE(LaneDrawsFromPeaks(96000, 6));
  EXPECT_FALSE(LaneDrawsFromPeaks(96000, 7));
}

// The list's device texts on an engine of the test's own, open on a device
// with a Japanese name: device names are UTF-8 as the device gives them, and
// the cut to the cell counts code page 932 bytes.
class AudioTrackDeviceNames : public ::testing::Test, public test::EngineWorld {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    song.SetOwner(&sequencer);
  }
  void TearDown() override { song.SetOwner(nullptr); }
};

TEST_F(AudioTrackDeviceNames, TheListShowsAJapaneseDeviceNameAsItIs) {
  test::JapaneseWaveDevice device;
  ASSERT_EQ(device.Missing(), "");
  ASSERT_TRUE(device.Open(*this));
  project.SetBusName(1, Utf8ToCp932("ドラム"));
  project.CreateATrack(1);
  project.SetATrackInput(1, 66);  // bus 2, left
  auto* win = new TFo_ATrack(vcl::Application, engine);
  const std::string name = test::kJapaneseDeviceName;
  EXPECT_EQ(win->NameText(-16), "JACK: 録音機モニタ") << "master 1: 18 bytes of code page 932";
  EXPECT_EQ(win->NameText(-15), "----") << "master 2's output pair has no open device";
  EXPECT_EQ(win->OutputText(0), "1|" + name);
  EXPECT_EQ(win->InputText(0), " 1-L|" + name);
  EXPECT_EQ(win->InputText(1), "34-L|ドラム") << "a bus name is stored text, converted";
  delete win;
  device.Close();
}

class AudioTrackWindow : public test::AudioEditWindowTest {
 protected:
  void SetUp() override {
    AudioEditWindowTest::SetUp();
    project().SetSurroundMode(0);
    Open();
  }
  void TearDown() override {
    Close();
    project().SetSurroundMode(0);
    AudioEditWindowTest::TearDown();
  }
  void Open() {
    win = dynamic_cast<TFo_ATrack*>(harness.main()->OpenWindow(WindowKind::AudioTracks));
    ASSERT_NE(win, nullptr);
    handle = win->Handle();
    win->Ti_Check->SetEnabled(false);
    win->SetClientSize(900, 420);
    tk::ProcessEvents();
  }
  void Close() {
    if (win != nullptr && vcl::IsWindow(handle)) {
      win->Close();
      tk::ProcessEvents();
    }
    win = nullptr;
  }
  static Song& song() { return LiveSong(); }
  void Tick() { win->Ti_CheckTimer(win->Ti_Check); }
  // The client y of a point inside a strip's row.
  int RowY(int strip) const {
    return win->LaneTop + (strip - win->Sc_Track->Position()) * (win->RowHeight + 1) + 18 + 5;
  }
  void PressList(int strip, int x, vcl::TShiftState shift = 0) {
    tk::MouseDown(win, x, RowY(strip), vcl::mbLeft, shift);
    tk::MouseUp(win, x, RowY(strip), vcl::mbLeft, shift);
  }
  void ShowTracksFirst() { win->Sc_Track->SetPosition(0); }

  TFo_ATrack* win = nullptr;
  vcl::HWND handle = nullptr;
};

TEST_F(AudioTrackWindow, ANewWindowShowsEveryStripAtZoomFourWithTheGridOfAnEighth) {
  EXPECT_TRUE(AppStatus->ATrackWindowOpen);
  EXPECT_EQ(win->Caption(), "Audio Track - New Project");
  EXPECT_EQ(win->ZoomIndex, 4);
  EXPECT_EQ(win->RowHeight, 17);
  EXPECT_EQ(win->GridTicks, 480);
  EXPECT_EQ(win->Sc_Track->Min(), -16);
  EXPECT_EQ(win->Sc_Track->Position(), -16);
  EXPECT_EQ(win->NumberText(-16), "M-1");
  EXPECT_EQ(win->NumberText(-1), "B-8");
  EXPECT_EQ(win->NumberText(0), "001");
  EXPECT_EQ(win->LaneLeft, 221) << "no optional column group is shown";

  // Row heights: 17 is the smallest and 136 the largest.
  tk::Click(win->Bu_TDetail);
  EXPECT_EQ(win->RowHeight, 17);
  for (int expected : {34, 68, 136, 136}) {
    tk::Click(win->Bu_TRough);
    EXPECT_EQ(win->RowHeight, expected);
  }
  tk::Click(win->Bu_TDetail);
  EXPECT_EQ(win->RowHeight, 68);
  for (int i = 0; i < 6; ++i) tk::Click(win->Bu_Rough);
  EXPECT_EQ(win->ZoomIndex, 10);
  for (int i = 0; i < 14; ++i) tk::Click(win->Bu_Detail);
  EXPECT_EQ(win->ZoomIndex, 0);

  Close();
  EXPECT_FALSE(AppStatus->ATrackWindowOpen);
}

TEST_F(AudioTrackWindow, ViewSwitchesAreKeptAcrossReopeningAndAutoScrollStartsFromTheSetting) {
  tk::Click(win->Bu_IEView);
  tk::Click(win->Bu_OutView);
  tk::Click(win->Bu_HMS);
  EXPECT_EQ(win->LaneLeft, 221 + 300 + 304);
  win->Ch_AutoScroll->SetChecked(true);
  SetDefaultScroll(false);
  Close();
  EXPECT_TRUE(IniFile->ReadBool(kMainSection, "ATrack_IEView", false));
  EXPECT_FALSE(IniFile->ReadBool(kMainSection, "ATrack_BusView", true));
  EXPECT_TRUE(IniFile->ReadBool(kMainSection, "ATrack_HMS", false));
  EXPECT_FALSE(IniFile->ReadBool(kMainSection, "ATrack_MBT", true));
  Open();
  EXPECT_TRUE(win->Bu_IEView->Down());
  EXPECT_FALSE(win->Bu_BusView->Down());
  EXPECT_TRUE(win->Bu_OutView->Down());
  EXPECT_TRUE(win->Bu_HMS->Down());
  EXPECT_FALSE(win->Ch_AutoScroll->Checked()) << "auto scroll follows DefaultScroll, not its last state";

  // The output group narrows in a surround layout, at the next tick.
  project().SetSurroundMode(1);
  Tick();
  EXPECT_EQ(win->LaneLeft, 221 + 300 + 94);
  project().SetSurroundMode(0);
  Tick();
  EXPECT_EQ(win->LaneLeft, 221 + 300 + 304);

  // A divider dragged narrower than 221 pixels stops there; one wider than
  // all the columns goes back to automatic.
  win->ListWidthSet = 100;
  win->FormResize(win);
  EXPECT_EQ(win->LaneLeft, 221);
  win->ListWidthSet = 5000;
  win->FormResize(win);
  EXPECT_EQ(win->ListWidthSet, -1);
  EXPECT_EQ(win->LaneLeft, 221 + 300 + 304);
}

TEST_F(AudioTrackWindow, TheMeterUserAndTheOpenFlagLeaveWithTheWindowOnceWhetherClosedOrDestroyed) {
  const LevelMeters& meters = LiveAudioEngine().Meters();
  EXPECT_TRUE(meters.LevelMetersInUse()) << "a shown window takes the meters";
  EXPECT_TRUE(AppStatus->ATrackWindowOpen);
  // Destroyed without a close (as when its owner goes first).
  delete win;
  win = nullptr;
  tk::ProcessEvents();
  EXPECT_FALSE(meters.LevelMetersInUse());
  EXPECT_FALSE(AppStatus->ATrackWindowOpen);

  // Closed, then destroyed only after the next window registered: that one
  // keeps the meters and its open flag.
  Open();
  vcl::TCloseAction action = vcl::caNone;
  win->FormClose(win, action);
  EXPECT_FALSE(meters.LevelMetersInUse());
  EXPECT_FALSE(AppStatus->ATrackWindowOpen);
  LiveAudioEngine().SetLevelMeterUser(3, true);
  AppStatus->ATrackWindowOpen = true;
  delete win;
  win = nullptr;
  EXPECT_TRUE(meters.LevelMetersInUse());
  EXPECT_TRUE(AppStatus->ATrackWindowOpen) << "the newer window's flag stays";
  LiveAudioEngine().SetLevelMeterUser(3, false);
  AppStatus->ATrackWindowOpen = false;
}

// Two windows alive at once: the older one destroyed without a close leaves
// the newer one's meter registration and open flag (the main window's check
// mark follows the flag); the newer one's close drops both.
TEST_F(AudioTrackWindow, AnOlderWindowDestroyedWithoutACloseLeavesTheNewerOnesMetersAndOpenFlag) {
  const LevelMeters& meters = LiveAudioEngine().Meters();
  auto* newer = vcl::CreateForm<TFo_ATrack>(vcl::Application, LiveAudioEngine(), nullptr);
  newer->Show();
  const vcl::HWND newerHandle = newer->Handle();
  tk::ProcessEvents();
  delete win;
  win = nullptr;
  tk::ProcessEvents();
  EXPECT_TRUE(meters.LevelMetersInUse()) << "the newer window keeps the meters";
  EXPECT_TRUE(AppStatus->ATrackWindowOpen) << "and its open flag";
  harness.main()->Tick();
  EXPECT_TRUE(harness.main()->MW_ATrack->Checked());
  newer->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(vcl::IsWindow(newerHandle));
  EXPECT_FALSE(meters.LevelMetersInUse());
  EXPECT_FALSE(AppStatus->ATrackWindowOpen);
  harness.main()->Tick();
  EXPECT_FALSE(harness.main()->MW_ATrack->Checked());
}

TEST(AudioTrackLayouts, ChannelListsOfEveryLayout) {
  using V = std::vector<std::string>;
  EXPECT_EQ(LayoutChannels(1), V{"Mono"});
  EXPECT_EQ(LayoutChannels(3), (V{"L", "R", "S"}));
  EXPECT_EQ(LayoutChannels(103), (V{"L", "R", "C"}));
  EXPECT_EQ(LayoutChannels(4), (V{"L", "R", "C", "S"}));
  EXPECT_EQ(LayoutChannels(104), (V{"L", "R", "SL", "SR"}));
  EXPECT_EQ(LayoutChannels(10007), (V{"L", "R", "C", "SW", "SL", "SR", "SC"}));
  EXPECT_TRUE(LayoutChannels(8).empty());
}

TEST_F(AudioTrackWindow, FiveOneFromSlotTenNamesPlacesAndLinksSixTracks) {
  AudioProject& p = project();
  p.SetATrackParam(0, 2, 30, 0);
  p.SetATrackParam(0, 3, 60, 0);
  AppStatus->SetFocusStrip(10);
  Tick();
  EXPECT_TRUE(win->PTN_6_1->Enabled());
  win->PTN_5_1->Click();
  const char* names[] = {"L", "R", "C", "SW", "SL", "SR"};
  const int angles[] = {-30, 30, 0, 0, -120, 120};
  const int pans[] = {-256, 256, 0, 0, -256, 256};
  for (int i = 0; i < 6; ++i) {
    const int t = 10 + i;
    SCOPED_TRACE(t);
    EXPECT_TRUE(p.ATrackExists(t));
    EXPECT_TRUE(p.GetATrackEnabled(t));
    EXPECT_EQ(p.GetATrackName(t), std::string("NewTrack_") + names[i]);
    EXPECT_EQ(p.IsATrackLinked(t), i > 0);
    EXPECT_EQ(p.GetATrackInput(t), i);
    EXPECT_EQ(p.GetATrackPan(t), pans[i]);
    EXPECT_EQ(p.GetATrackParam(t, 0), angles[i]);
    EXPECT_FALSE(p.GetATrackRecArm(t));
  }
  EXPECT_EQ(p.GetATrackParam(13, 1), 0) << "the sub-woofer sits at the centre";
  EXPECT_EQ(p.GetATrackParam(13, 11), 192);
  EXPECT_EQ(p.GetATrackParam(13, 8), 0);
  EXPECT_FALSE(p.ATrackExists(16));
  EXPECT_EQ(win->NumberText(11), "Lnk");

  // 2+1's third channel is the surround, LCR's the centre.
  AppStatus->SetFocusStrip(20);
  win->PTN_2p1->Click();
  EXPECT_EQ(p.GetATrackName(22), "NewTrack_S");
  EXPECT_EQ(p.GetATrackParam(22, 0), 180);
  AppStatus->SetFocusStrip(30);
  win->PTN_LCR->Click();
  EXPECT_EQ(p.GetATrackName(32), "NewTrack_C");
  EXPECT_EQ(p.GetATrackParam(32, 0), 0);

  // The stereo mix-down records output channels 80 and 81.
  AppStatus->SetFocusStrip(40);
  win->PTN_MStereo->Click();
  EXPECT_EQ(p.GetATrackName(40), "MixTrack_L");
  EXPECT_EQ(p.GetATrackInput(40), 80);
  EXPECT_EQ(p.GetATrackInput(41), 81);
  EXPECT_TRUE(p.GetATrackRecArm(40));
  EXPECT_TRUE(p.GetATrackRecArm(41));
}

TEST_F(AudioTrackWindow, TheNewTrackMenuOffersTheLayoutsThatFitFromTheFocusedStrip) {
  AudioProject& p = project();
  p.CreateATrack(53);
  AppStatus->SetFocusStrip(50);
  Tick();
  for (vcl::TMenuItem* on : {win->PTN_Mono, win->PTN_Stereo, win->PTN_MStereo, win->PTN_2p1, win->PTN_LCR}) {
    EXPECT_TRUE(on->Enabled()) << on->Caption();
  }
  for (vcl::TMenuItem* off : {win->PTN_3p1, win->PTN_Quad, win->PTN_3p2, win->PTN_5_1, win->PTN_M5_1, win->PTN_6_1,
                              win->PTN_M6_1}) {
    EXPECT_FALSE(off->Enabled()) << off->Caption();
  }
  EXPECT_EQ(FreeSlotRun(p, 253), 3) << "never past slot 255";
  EXPECT_EQ(FreeSlotRun(p, 0), 7);
  EXPECT_EQ(FreeSlotRun(p, -3), 0) << "a bus row makes no tracks";
  AppStatus->SetFocusStrip(-3);
  Tick();
  EXPECT_FALSE(win->PTN_Mono->Enabled());
}

TEST_F(AudioTrackWindow, TracksInFreeSlotsTakeTheFirstRunThatIsLongEnough) {
  AudioProject& p = project();
  for (int t : {0, 1, 2, 3, 4, 6}) p.CreateATrack(t);
  auto* slots = dynamic_cast<AudioTrackSlots*>(win);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots->CreateTrackInFreeSlots(2), 7);
  EXPECT_EQ(p.GetATrackName(7), "NewTrack_L");
  EXPECT_EQ(p.GetATrackName(8), "NewTrack_R");
  EXPECT_TRUE(p.IsATrackLinked(8));
  EXPECT_EQ(AppStatus->GetFocusStrip(), 7);
  EXPECT_EQ(slots->CreateTrackInFreeSlots(1), 5);

  // Every other slot taken: made while the engine is suspended once, as an
  // open project's tracks are, not with a reopen of the engine for each.
  p.AudioEngine().SuspendPlaying(true);
  for (int t = 0; t < 256; t += 2) p.CreateATrack(t);
  p.AudioEngine().ResumePlaying();
  const int32_t before = p.GetATrackChangeCount();
  EXPECT_EQ(slots->CreateTrackInFreeSlots(2), -1);
  EXPECT_EQ(p.GetATrackChangeCount(), before) << "nothing changes without room";
}

TEST_F(AudioTrackWindow, InASurroundLayoutTheTrackPanCellOpensASurroundPanWindowAtEveryPress) {
  project().CreateATrack(0);
  tk::Click(win->Bu_OutView);
  project().SetSurroundMode(1);
  Tick();
  ShowTracksFirst();
  auto panWindows = [] {
    std::vector<TFo_SPan*> found;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (auto* f = dynamic_cast<TFo_SPan*>(vcl::Screen->Forms(i))) found.push_back(f);
    }
    return found;
  };
  const int angle = project().GetATrackParam(0, 0);
  PressList(0, win->OutColumnX + 10);
  PressList(0, win->OutColumnX + 10);
  std::vector<TFo_SPan*> opened = panWindows();
  ASSERT_EQ(opened.size(), 2u);
  for (TFo_SPan* f : opened) EXPECT_EQ(f->Track, 0);
  EXPECT_EQ(project().GetATrackParam(0, 0), angle);
  EXPECT_FALSE(win->Ed_Value->Visible()) << "no value editor in a surround layout";
  // A bus row's cell opens nothing.
  PressList(-1, win->OutColumnX + 10);
  EXPECT_EQ(panWindows().size(), 2u);
  for (TFo_SPan* f : opened) f->Close();
  tk::ProcessEvents();
  EXPECT_TRUE(panWindows().empty());
}

TEST_F(AudioTrackWindow, ValueCellsStoreVolumeAndPhaseAndKeepTheValueForText) {
  AudioProject& p = project();
  p.CreateATrack(0);
  tk::Click(win->Bu_OutView);
  ShowTracksFirst();
  const int volumeX = win->OutColumnX + 47 + 10;
  struct Case {
    const char* text;
    int volume, phase;
  };
  p.SetATrackVolume(0, 200, 0);
  for (const Case c : {Case{"-128", 128, -1}, Case{"abc", 128, -1}, Case{"0", 0, 1}, Case{"300", 256, 1},
                       Case{"-999", 256, -1}}) {
    SCOPED_TRACE(c.text);
    PressList(0, volumeX);
    ASSERT_TRUE(win->Ed_Value->Visible());
    win->Ed_Value->SetText(c.text);
    EXPECT_TRUE(win->EraseInputBoxes());
    EXPECT_FALSE(win->Ed_Value->Visible());
    EXPECT_EQ(p.GetATrackVolume(0), c.volume);
    EXPECT_EQ(p.GetATrackPhase(0), c.phase);
  }
  EXPECT_FALSE(win->EraseInputBoxes()) << "no editor open";

  // Buses send only to the buses after them: B-3 shows sends 4 to 8.
  tk::Click(win->Bu_BusView);
  win->Sc_Track->SetPosition(-16);
  const int bus3 = -6;
  PressList(bus3, win->BusColumnX + 2 * 47 + 10);
  EXPECT_FALSE(win->Ed_Value->Visible()) << "send 3 of bus 3";
  PressList(bus3, win->BusColumnX + 3 * 47 + 10);
  ASSERT_TRUE(win->Ed_Value->Visible()) << "send 4 of bus 3";
  win->Ed_Value->SetText("-40");
  win->EraseInputBoxes();
  EXPECT_EQ(p.GetBusSend(2, 3), 40);
  EXPECT_EQ(p.GetBusSendPhase(2, 3), -1);

  // A master row has no name editor.
  PressList(-16, 120);
  EXPECT_FALSE(win->Ed_String->Visible());
  PressList(-8, 120);
  ASSERT_TRUE(win->Ed_String->Visible());
  win->Ed_String->SetText("Drums");
  win->EraseInputBoxes();
  EXPECT_EQ(p.GetBusName(0), "Drums");
}

TEST_F(AudioTrackWindow, PressesSelectFocusAndToggleTheRowsSwitches) {
  AudioProject& p = project();
  for (int t = 0; t < 12; ++t) p.CreateATrack(t);
  ShowTracksFirst();
  // The number column: a press selects one track, Shift extends from the
  // last press; from a bus row the range starts at the first track.
  PressList(9, 25);
  EXPECT_TRUE(p.IsATrackSelected(9));
  EXPECT_EQ(p.GetSelectedATrackCount(), 1);
  PressList(5, 25, vcl::ssShift);
  EXPECT_EQ(p.GetSelectedATrackCount(), 5);
  for (int t = 5; t <= 9; ++t) EXPECT_TRUE(p.IsATrackSelected(t)) << t;
  EXPECT_EQ(AppStatus->GetFocusStrip(), 5);

  win->Sc_Track->SetPosition(-16);
  PressList(-3, 25);
  win->Sc_Track->SetPosition(0);
  win->PT_ClearSelClick(win);
  PressList(5, 25, vcl::ssShift);
  for (int t = 0; t <= 5; ++t) EXPECT_TRUE(p.IsATrackSelected(t)) << t;
  EXPECT_EQ(p.GetSelectedATrackCount(), 6);

  // The switches.
  const bool on = p.GetATrackEnabled(2);
  PressList(2, 48);
  EXPECT_NE(p.GetATrackEnabled(2), on);
  PressList(2, 70);
  EXPECT_TRUE(p.GetATrackMute(2));
  PressList(2, 81);
  EXPECT_TRUE(p.GetATrackSolo(2));
  PressList(2, 59);
  EXPECT_TRUE(p.GetATrackRecArm(2));
  EXPECT_EQ(p.GetSelectedATrackCount(), 1) << "a switch press selects its track alone";
  PressList(20, 70);
  EXPECT_FALSE(p.ATrackExists(20)) << "mute does not make a track";

  // The selection commands of the main window.
  win->RunEditCommand(EditCommand::SelectAll, etAudioTracks);
  EXPECT_EQ(p.GetSelectedATrackCount(), 12);
  win->RunEditCommand(EditCommand::ToggleSelection, etAudioTracks);
  EXPECT_EQ(p.GetSelectedATrackCount(), 0);
  p.SetATrackSelected(3, true);
  win->RunEditCommand(EditCommand::ToggleSelection, etAudioTracks);
  EXPECT_EQ(p.GetSelectedATrackCount(), 11);
  EXPECT_FALSE(p.IsATrackSelected(3));
  win->RunEditCommand(EditCommand::ClearSelection, etAudioTracks);
  EXPECT_EQ(p.GetSelectedATrackCount(), 0);

  // Keys act on the focused strip.
  AppStatus->SetFocusStrip(4);
  Tick();
  vcl::WORD key = ' ';
  win->FormKeyDown(win, key, 0);
  EXPECT_TRUE(p.IsATrackSelected(4));
  key = 'M';
  win->FormKeyDown(win, key, 0);
  EXPECT_TRUE(p.GetATrackMute(4));
  key = vcl::VK_DOWN;
  win->FormKeyDown(win, key, 0);
  EXPECT_EQ(AppStatus->GetFocusStrip(), 5);
  key = '3';
  win->FormKeyDown(win, key, 0);
  EXPECT_EQ(win->GridTicks, 320);
  key = vcl::VK_SUBTRACT;
  win->FormKeyDown(win, key, 0);
  EXPECT_EQ(win->GridTicks, 1);

  // The note palette answers with keys to the picker's up-down, which the
  // form previews: the half note, dotted.
  tk::Click(win->Pa_OnpuT);
  tk::ProcessEvents();
  for (vcl::WORD k : {vcl::WORD('2'), vcl::VK_DECIMAL}) {
    vcl::PostMessage(win->SC_OnpuT->Handle(), vcl::WM_KEYDOWN, k, 0);
    vcl::PostMessage(win->SC_OnpuT->Handle(), vcl::WM_KEYUP, k, 0);
  }
  tk::RunUntil([&] { return win->GridTicks == 2880; }, 2000);
  EXPECT_EQ(win->GridTicks, 2880);
}

TEST_F(AudioTrackWindow, InputCellsAndListsPadTheirFirstPairsDifferently) {
  AudioProject& p = project();
  p.CreateATrack(0);
  p.SetATrackInput(0, 19);
  EXPECT_EQ(win->InputText(0).substr(0, 5), " 10-R");
  EXPECT_EQ(TFo_ATrack::InputItemText(19, p).substr(0, 4), "10-R");
  EXPECT_EQ(TFo_ATrack::InputItemText(17, p).substr(0, 4), " 9-R");
  EXPECT_EQ(TFo_ATrack::InputItemText(64, p).substr(0, 5), "33-L|");
  EXPECT_EQ(TFo_ATrack::InputItemText(95, p).substr(0, 5), "48-R|");
  p.SetATrackInput(0, 81);
  EXPECT_EQ(win->InputText(0).substr(0, 5), "41-R|");
}

TEST_F(AudioTrackWindow, TheLaneSelectsGrabsEdgesAndFollowsTheLoopSetting) {
  AudioProject& p = project();
  song().SetEndMeasure(40);
  Tick();
  const int z = kZoomTable[win->ZoomIndex];
  const int y = win->LaneTop + 40;
  auto laneX = [&](int32_t t) { return win->LaneLeft + (t - win->LeftTime) / z; };
  const int32_t bar = static_cast<int32_t>(song().TickToTime(3840));  // one 4/4 bar
  tk::Drag(win, {laneX(bar), y}, {laneX(3 * bar), y});
  EXPECT_EQ(win->SelStart, bar);
  EXPECT_EQ(win->SelEnd, 3 * bar);
  int32_t s = 0, e = 0;
  p.GetAudioSelection(s, e);
  EXPECT_EQ(s, bar);
  EXPECT_EQ(e, 3 * bar);
  EXPECT_EQ(song().GetEditTarget(), etAudioTime);

  // A press within four pixels of the start grabs it.
  tk::Drag(win, {laneX(bar) + 3, y}, {laneX(2 * bar), y});
  EXPECT_EQ(win->SelStart, 2 * bar);
  EXPECT_EQ(win->SelEnd, 3 * bar);
  // Elsewhere a press makes a point selection.
  tk::Click(win, laneX(5 * bar), y);
  EXPECT_EQ(win->SelStart, 5 * bar);
  EXPECT_EQ(win->SelEnd, 5 * bar);

  // With LoopSelect a range sets the loop locators and a point clears them.
  AppSetting->SetLoopSelect(true);
  tk::Drag(win, {laneX(bar), y}, {laneX(2 * bar), y});
  Transport& tr = LiveSequencer().transport;
  EXPECT_EQ(tr.GetLocator(11), 3840);
  EXPECT_EQ(tr.GetLocator(12), 7680);
  tk::Click(win, laneX(4 * bar), y);
  EXPECT_EQ(tr.GetLocator(11), 0);
  EXPECT_EQ(tr.GetLocator(12), 0);
  AppSetting->SetLoopSelect(false);

  // Select all of the time lane runs to the end of the song.
  win->RunEditCommand(EditCommand::SelectAll, etAudioTime);
  EXPECT_EQ(win->SelStart, 0);
  EXPECT_EQ(win->SelEnd, static_cast<int32_t>(song().TickToTime(song().MBTToTick(41, 1, 0))));

  // The selection texts in measures and in time.
  win->SelStart = 0;
  win->SelEnd = bar;
  win->La_Sel_Print();
  EXPECT_EQ(win->La_SelL->Caption(), "0001:01:000");
  EXPECT_EQ(win->La_SelR->Caption(), "0002:01:000");
  tk::Click(win->Bu_HMS);
  EXPECT_EQ(win->La_SelR->Caption(), "00:00:02.0000");
}

TEST_F(AudioTrackWindow, ScrollingStopsAtTheSongsEnd) {
  song().SetEndMeasure(4);
  Tick();
  EXPECT_EQ(win->SongEndTime, static_cast<int32_t>(song().TickToTime(song().MBTToTick(5, 0, 0))));
  int pos = 0;
  for (int i = 0; i < 20; ++i) win->Sc_TimeScroll(win->Sc_Time, vcl::scPageDown, pos);
  EXPECT_EQ(win->LeftTime, win->SongEndTime);
  EXPECT_EQ(win->Sc_Time->Position(), 16384);
  for (int i = 0; i < 40; ++i) win->Sc_TimeScroll(win->Sc_Time, vcl::scLineUp, pos);
  EXPECT_EQ(win->LeftTime, 0);
  EXPECT_EQ(win->Sc_Time->Position(), 0);
}

// A take of n 16-bit samples of value v, and its entry.
// (Every other sample is -v when alternate.)
int AddTake(AudioProject& p, const std::string& folder, const std::string& name, int samples, int16_t v,
            bool alternate = false) {
  // The header: the rate (44100), then the sample format word (16 bits).
  std::string bytes = {'\x44', '\xAC', 0, 0, 16, 0, 0, 0};
  for (int i = 0; i < samples; ++i) {
    const int16_t x = alternate && i % 2 == 1 ? static_cast<int16_t>(-v) : v;
    bytes += static_cast<char>(x & 0xFF);
    bytes += static_cast<char>((x >> 8) & 0xFF);
  }
  EXPECT_TRUE(test::WriteFile(folder + name, bytes));
  EXPECT_TRUE(p.AddAudioEntry(name)) << name;
  return p.GetAudioEntryCount() - 1;
}

TEST_F(AudioTrackWindow, PlacingATakeDrawsItsLengthAndPastesItOntoTheTrack) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  song().SetEndMeasure(40);
  const int entry = AddTake(p, home.Path(), "one.WAF", 44100, 1000);
  p.CreateATrack(0);
  ShowTracksFirst();
  Tick();
  ASSERT_TRUE(win->Bu_Write->Enabled());
  tk::Click(win->Bu_Write);
  EXPECT_TRUE(win->Co_Write->Visible());
  EXPECT_EQ(win->Co_Write->ItemIndex(), entry);

  const int32_t bar = static_cast<int32_t>(song().TickToTime(3840));
  const int z = kZoomTable[win->ZoomIndex];
  const int x = win->LaneLeft + bar / z;
  tk::MouseDown(win, x, RowY(0));
  EXPECT_TRUE(win->Writing);
  EXPECT_EQ(win->WriteStart, bar);
  // One second of take at 120 beats a minute: two beats, on the grid.
  EXPECT_EQ(win->WriteLength, 10000);
  tk::MouseUp(win, x, RowY(0));
  EXPECT_FALSE(win->Writing);
  bool placed = false;
  for (int i = 0; i < p.GetAudioEventCount(); ++i) {
    const TAEvent& ev = p.GetAudioEvent(i);
    if (ev.Track == 0 && ev.Start == bar && ev.Word == entry) placed = true;
  }
  EXPECT_TRUE(placed);
  EXPECT_FALSE(p.IsATrackSelected(0)) << "the selection is as it was";

  // A double click on the region names its take for the wave editor; on
  // empty lane space it moves the song position.
  tk::Click(win->Bu_Write);
  tk::DoubleClick(win, x + 4, RowY(0));
  EXPECT_EQ(AppStatus->WaveEditFiles[0], home.Path() + "one.WAF");
  EXPECT_TRUE(win->OpenWaveEditPending);
  tk::DoubleClick(win, win->LaneLeft + 3 * bar / z, RowY(5));
  EXPECT_TRUE(AppStatus->WaveEditFiles[0].empty());
  EXPECT_EQ(song().GetSongPosition(), 3 * 3840);
}

// A press and release with the small moves of a hand places the whole take,
// and the region shows as a box with its waveform though nothing follows it
// on the track; a drag sets a shorter length, and one back to the start
// places nothing.
TEST_F(AudioTrackWindow, APlacingPressThatBarelyMovesPlacesTheWholeTakeAndDrawsIt) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  song().SetEndMeasure(40);
  const int entry = AddTake(p, home.Path(), "whole.WAF", 10 * 44100, 16384, true);  // 10 s
  test::WritePeakFile(home.Path() + "whole.wvd", 100, 16384, 10 * 44100 / 256 + 1, 16384, -16384);
  for (int t = 0; t < 3; ++t) p.CreateATrack(t);
  ShowTracksFirst();
  Tick();
  tk::Click(win->Bu_Write);
  ASSERT_EQ(win->Co_Write->ItemIndex(), entry);
  const int32_t bar = static_cast<int32_t>(song().TickToTime(3840));
  const int z = kZoomTable[win->ZoomIndex];
  const int x = win->LaneLeft + bar / z;
  // Where each track's regions start and stop (automation aside).
  auto regions = [&](int track) {
    std::vector<std::pair<int32_t, int>> out;
    for (int i = 0; i < p.GetAudioEventCount(); ++i) {
      const TAEvent& ev = p.GetAudioEvent(i);
      if (ev.Track == track) out.emplace_back(ev.Start, ev.Word == entry ? 1 : ev.Word == kStopMarker ? 0 : -1);
    }
    return out;
  };
  struct Case {
    int track;
    std::vector<int> moves;  // pointer x offsets from the press, in order
    std::vector<std::pair<int32_t, int>> expected;
  };
  const Case cases[] = {
      {0, {1, 0, -1, 2}, {{bar, 1}}},                    // the whole take, open at its end
      {1, {40}, {{bar, 1}, {bar + 40 * z, 0}}},            // dragged: two seconds
      {2, {40, 0}, {}},                                    // dragged back: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    tk::MouseDown(win, x, RowY(c.track));
    for (int dx : c.moves) tk::MouseMove(win, x + dx, RowY(c.track));
    tk::MouseUp(win, x + c.moves.back(), RowY(c.track));
    EXPECT_FALSE(win->Writing);
    EXPECT_EQ(regions(c.track), c.expected);
  }

  // Track 0's region is drawn to the take's end (ten seconds): its box in
  // the track's colour (inverted while its entry is selected) with the
  // waveform inside, and nothing past the end.
  tk::Click(win->Bu_Write);
  win->LaneDirty = true;
  win->Pa_TimeRedraw(win, 0);
  vcl::TCanvas* lane = win->LaneBitmap->Canvas();
  const int y0 = 18;
  const uint32_t light = TrackColorLight(3) & 0xFFFFFF;
  const vcl::TColor box = static_cast<vcl::TColor>(p.GetAudioEntry(entry).Selected ? ~light & 0xFFFFFF : light);
  const vcl::TColor wave = vcl::ColorToRGB(AppSetting->GetWaveColor()) & 0xFFFFFF;
  auto pixel = [&](int lx, int y) { return vcl::ColorToRGB(lane->Pixels(lx, y)) & 0xFFFFFF; };
  const int x1 = bar / z;
  const int x2 = (bar + 100000) / z;
  EXPECT_EQ(pixel(x1 + 20, y0 + 2), box);
  EXPECT_EQ(pixel(x2 - 3, y0 + 2), box);
  EXPECT_EQ(pixel(x2 - 3, y0 + 1 + win->RowHeight / 2), wave) << "the waveform inside the box";
  EXPECT_NE(pixel(x2 + 6, y0 + 2), box) << "nothing drawn past the take's end";
}

TEST_F(AudioTrackWindow, AMissingTakeIsNamedAndTheWaveEditorStaysClosed) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  const int entry = AddTake(p, home.Path(), "gone.WAF", 4410, 1);
  p.CreateATrack(0);
  p.InsertAudioEvent(0, 0, 0, 0, entry);
  p.InsertAudioEvent(0, 20000, 0, 0, kStopMarker);
  std::remove((home.Path() + "gone.WAF").c_str());
  ShowTracksFirst();
  tk::AnswerNextMessageBox(vcl::IDOK);
  tk::DoubleClick(win, win->LaneLeft + 2, RowY(0));
  const auto boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File " + home.Path() + "gone.WAF is not found.");
  EXPECT_FALSE(win->OpenWaveEditPending);
}


// What the window opens through the registry: the editors of effect slots,
// the audio control editor and the wave editor, recorded.
struct Opened {
  WindowKind kind;
  int track, slot;
};

TEST_F(AudioTrackWindow, EffectSlotsAndTheEditingWindowsOpenThroughTheirKinds) {
  std::vector<Opened> opened;
  bool autoPlayAtOpen = true;  // WaveEditAutoPlay when the wave editor is made
  for (WindowKind kind : {WindowKind::InsertEffectEditor, WindowKind::SystemEffectEditor, WindowKind::AudioControl,
                          WindowKind::WaveEditor}) {
    harness.windows.Register(kind, [&opened, &autoPlayAtOpen, kind](const WindowRequest& r) -> vcl::TForm* {
      opened.push_back({kind, r.track, r.slot});
      if (kind == WindowKind::WaveEditor) autoPlayAtOpen = WaveEditAutoPlay;
      return nullptr;
    });
  }
  AudioProject& p = project();
  tk::Click(win->Bu_IEView);
  ShowTracksFirst();
  // A press on an effect cell pops the slot menu up at the click.
  tk::ChooseInNextPopup(win->PP_TWXEffect);
  PressList(3, win->EffectColumnX + 2 * 60 + 10);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, WindowKind::InsertEffectEditor);
  EXPECT_EQ(opened[0].track, 3);
  EXPECT_EQ(opened[0].slot, 2);
  EXPECT_TRUE(p.ATrackExists(3)) << "the editor's track is made first";

  TEffectSlot slot;
  slot.On = 1;
  slot.EffectType = 0x0100;
  p.SetATrackEffect(3, 1, slot);
  tk::ChooseInNextPopup(win->PP_NoEffect);
  PressList(3, win->EffectColumnX + 60 + 10);
  ASSERT_TRUE(p.GetATrackEffect(3, 1, slot));
  EXPECT_EQ(slot.EffectType, EFX_NONE);
  EXPECT_EQ(slot.On, 0);
  EXPECT_EQ(win->SlotText(3, 1), "");
  // A plug-in that is not installed here keeps its slot and says so.
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  slot.Plug.Name = std::string_view("MSyn|Missing Synth");
  p.SetATrackEffect(3, 1, slot);
  EXPECT_EQ(win->SlotText(3, 1), "MSyn (not installed)");

  win->Sc_Track->SetPosition(-16);
  tk::ChooseInNextPopup(win->PP_Edit);
  PressList(-7, win->EffectColumnX + 4 * 60 + 10);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].kind, WindowKind::SystemEffectEditor);
  EXPECT_EQ(opened[1].track, 1) << "bus 2";
  EXPECT_EQ(opened[1].slot, 4);

  // Enter on the focused track selects it alone and opens the audio control
  // editor at the next tick.
  AppStatus->SetFocusStrip(3);
  Tick();
  win->Bu_EnterClick(win);
  Tick();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2].kind, WindowKind::AudioControl);
  EXPECT_EQ(p.GetSelectedATrackCount(), 1);
  EXPECT_TRUE(p.IsATrackSelected(3));

  // The lane's wave editor does not start playing, even when an earlier
  // opener left the flag set.
  WaveEditAutoPlay = true;
  win->OpenWaveEditPending = true;
  Tick();
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[3].kind, WindowKind::WaveEditor);
  EXPECT_FALSE(win->OpenWaveEditPending);
  EXPECT_FALSE(autoPlayAtOpen);
  EXPECT_FALSE(WaveEditAutoPlay);
}

TEST_F(AudioTrackWindow, ARangeEditFromThePopUpMenuIsUndoneFromIt) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  const int entry = AddTake(p, home.Path(), "a.WAF", 44100, 100);
  p.CreateATrack(0);
  p.InsertAudioEvent(0, 0, 0, 0, entry);
  p.InsertAudioEvent(0, 10000, 0, 0, kStopMarker);
  p.SetATrackSelected(0, true);
  win->SelStart = 2000;
  win->SelEnd = 4000;
  p.SetAudioSelection(2000, 4000);
  Tick();
  ASSERT_TRUE(win->PI_Del->Enabled());
  const int before = p.GetAudioEventCount();
  win->PI_Del->Click();
  EXPECT_NE(p.GetAudioEventCount(), before);
  Tick();
  EXPECT_TRUE(win->PI_Undo->Enabled());
  EXPECT_EQ(win->PI_Undo->Caption(), win->PT_Undo->Caption());
  EXPECT_NE(win->PI_Undo->Caption().find(AudioUndoCaption(200)), std::string::npos) << win->PI_Undo->Caption();
  win->PT_Undo->Click();
  EXPECT_EQ(p.GetAudioEventCount(), before);
  Tick();
  EXPECT_TRUE(win->PI_Redo->Enabled());
}

TEST_F(AudioTrackWindow, DraggingDownTheNumberColumnTogglesEachRowOnceAndTheSwitchColumnNone) {
  AudioProject& p = project();
  for (int t = 0; t < 8; ++t) p.CreateATrack(t);
  ShowTracksFirst();
  tk::Drag(win, {25, RowY(1)}, {25, RowY(4)}, 0, 12);
  EXPECT_EQ(p.GetSelectedATrackCount(), 4);
  for (int t = 1; t <= 4; ++t) EXPECT_TRUE(p.IsATrackSelected(t)) << t;
  const bool on = p.GetATrackEnabled(6);
  tk::Drag(win, {48, RowY(5)}, {48, RowY(7)}, 0, 12);
  EXPECT_NE(p.GetATrackEnabled(5), on) << "the pressed row toggles";
  EXPECT_EQ(p.GetATrackEnabled(6), on) << "rows passed over do not";
  EXPECT_EQ(AppStatus->GetFocusStrip(), 7);

  // The pop-up menu follows the pointer: tracks over the list, time over the lane.
  tk::MouseMove(win, 100, RowY(2));
  EXPECT_EQ(win->PopupMenu(), win->Po_ATrack);
  tk::MouseMove(win, win->LaneLeft + 50, RowY(2));
  EXPECT_EQ(win->PopupMenu(), win->Po_ATime);
  const int selected = p.GetSelectedATrackCount();
  tk::MouseDown(win, 100, RowY(2), vcl::mbRight);
  tk::MouseUp(win, 100, RowY(2), vcl::mbRight);
  EXPECT_EQ(p.GetSelectedATrackCount(), selected) << "a right press changes nothing";
}

TEST_F(AudioTrackWindow, WaveformsComeFromThePeakFileWhenZoomedOutAndFromTheTakeWhenZoomedIn) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  song().SetEndMeasure(40);
  // The take holds +16384; its peak file claims a full-scale +32767 instead,
  // so each drawing tells where it came from.
  const int entry = AddTake(p, home.Path(), "w.WAF", 441000, 16384, true);
  test::WritePeakFile(home.Path() + "w.wvd", 100, 32767, 441000 / 256 + 1, 32767, -32768);
  p.CreateATrack(0);
  p.InsertAudioEvent(0, 0, 0, 0, entry);
  p.InsertAudioEvent(0, 100000, 0, 0, kStopMarker);
  ShowTracksFirst();
  tk::Click(win->Bu_TRough);  // rows of 34: h = 17
  const int y0 = 18;          // track 0's row in the lane
  const int h = win->RowHeight / 2;
  auto waveTop = [&](int x) {
    vcl::TCanvas* c = win->LaneBitmap->Canvas();
    const vcl::TColor wave = vcl::ColorToRGB(AppSetting->GetWaveColor()) & 0xFFFFFF;
    for (int y = y0 + 1; y < y0 + win->RowHeight; ++y) {
      if ((vcl::ColorToRGB(c->Pixels(x, y)) & 0xFFFFFF) == wave) return y;
    }
    return -1;
  };
  // From the peaks the column reaches (nearly) the top; from the take, whose
  // samples alternate between +16384 and -16384, half way.
  for (const auto& [zoom, expectedTop] : {std::pair{4, y0 + 1 + h - h * 32767 / 32768}, std::pair{8, y0 + 1 + h - h / 2}}) {
    SCOPED_TRACE(zoom);
    win->ZoomIndex = zoom;
    win->LaneDirty = true;
    win->Pa_TimeRedraw(win, 0);
    EXPECT_EQ(waveTop(180), expectedTop);
  }
}


TEST_F(AudioTrackWindow, TheMainWindowsSelectCommandsAndTheWheelReachTheWindow) {
  AudioProject& p = project();
  for (int t : {0, 2, 5}) p.CreateATrack(t);
  song().SetEditTarget(etAudioTracks);
  harness.main()->EditItem(EditCommand::SelectAll)->Click();
  EXPECT_EQ(p.GetSelectedATrackCount(), 3);
  harness.main()->EditItem(EditCommand::ClearSelection)->Click();
  EXPECT_EQ(p.GetSelectedATrackCount(), 0);
  song().SetEditTarget(etAudioTime);
  harness.main()->EditItem(EditCommand::SelectAll)->Click();
  EXPECT_EQ(win->SelStart, 0);
  EXPECT_GT(win->SelEnd, 0);

  // The wheel: rows by |delta| div 40; with Ctrl the lane by a line step;
  // with the left button held the row height; with both the zoom.
  ShowTracksFirst();
  tk::Wheel(win, 100, RowY(1), -120);
  EXPECT_EQ(win->Sc_Track->Position(), 3);
  win->WheelStep(80, false, false);
  EXPECT_EQ(win->Sc_Track->Position(), 1);
  win->WheelStep(-120, true, true);
  EXPECT_EQ(win->ZoomIndex, 5);
  win->WheelStep(-120, false, true);
  EXPECT_EQ(win->RowHeight, 34);
  win->WheelStep(0, false, true);
  EXPECT_EQ(win->RowHeight, 34) << "a delta of 0 does nothing";
  // The registered roll message: delta in the low word, keys (Ctrl) in the high.
  vcl::SendMessage(win->Handle(), vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"), 0x0008u << 16 | 0xFF88u, 0);
  EXPECT_EQ(win->RowHeight, 34);
  vcl::SendMessage(win->Handle(), vcl::WM_MOUSEWHEEL, 0xFF88u << 16 | 0x0009u, 0);
  EXPECT_EQ(win->ZoomIndex, 6) << "Ctrl and the left button zoom in";
}


TEST_F(AudioTrackWindow, ALinkedPairTakesAPairOfEqualTakesAndOpensBoth) {
  AudioProject& p = project();
  p.SetAudioFolder(home.Path());
  song().SetEndMeasure(40);
  const int left = AddTake(p, home.Path(), "l.WAF", 22050, 100);
  const int right = AddTake(p, home.Path(), "r.WAF", 22050, -100);
  AddTake(p, home.Path(), "odd.WAF", 100, 1);
  ASSERT_EQ(win->CreateTrackInFreeSlots(2), 0);
  ShowTracksFirst();
  Tick();
  tk::Click(win->Bu_Write);
  const int z = kZoomTable[win->ZoomIndex];
  const int x = win->LaneLeft + 20000 / z;
  tk::MouseDown(win, x, RowY(0));
  EXPECT_EQ(win->WriteTrackCount, 2);
  tk::MouseUp(win, x, RowY(0));
  int placed = 0;
  for (int i = 0; i < p.GetAudioEventCount(); ++i) {
    const TAEvent& ev = p.GetAudioEvent(i);
    if (ev.Start == 20000 && ((ev.Track == 0 && ev.Word == left) || (ev.Track == 1 && ev.Word == right))) ++placed;
  }
  EXPECT_EQ(placed, 2);

  // The entry after "r.WAF" has another length: track 1 alone takes it.
  win->Co_Write->SetItemIndex(right);
  tk::MouseDown(win, x, RowY(1));
  EXPECT_EQ(win->WriteTrackCount, 1);
  tk::MouseUp(win, x, RowY(1));

  tk::Click(win->Bu_Write);
  tk::DoubleClick(win, x + 3, RowY(0));
  EXPECT_EQ(AppStatus->WaveEditFiles[0], home.Path() + "l.WAF");
  EXPECT_EQ(AppStatus->WaveEditFiles[1], home.Path() + "r.WAF");
  EXPECT_TRUE(win->OpenWaveEditPending);
}


// Whether any pixel of the list bitmap in the rectangle is of colour rgb
// (0xBBGGRR).
bool ListShows(TFo_ATrack& w, int x1, int y1, int x2, int y2, vcl::TColor rgb) {
  vcl::TCanvas* c = w.ListBitmap->Canvas();
  for (int y = y1; y < y2; ++y) {
    for (int x = x1; x < x2; ++x) {
      if ((vcl::ColorToRGB(c->Pixels(x, y)) & 0xFFFFFF) == rgb) return true;
    }
  }
  return false;
}

TEST_F(AudioTrackWindow, ASettingChangedElsewhereRedrawsItsRowAtTheNextTick) {
  AudioProject& p = project();
  p.CreateATrack(0);
  ShowTracksFirst();
  Tick();
  const int top = 18;  // track 0's row in the list bitmap
  EXPECT_FALSE(ListShows(*win, 66, top + 2, 76, top + 16, vcl::clBlue));
  p.SetATrackMute(0, true);
  EXPECT_FALSE(ListShows(*win, 66, top + 2, 76, top + 16, vcl::clBlue)) << "not before the tick";
  Tick();
  EXPECT_TRUE(ListShows(*win, 66, top + 2, 76, top + 16, vcl::clBlue));
  p.SetBusSolo(0, true);
  win->Sc_Track->SetPosition(-16);
  Tick();
  const int busTop = 8 * 18 + 18;  // B-1
  EXPECT_TRUE(ListShows(*win, 77, busTop + 2, 87, busTop + 16, vcl::clGreen));
}

}  // namespace
}  // namespace tw
