// The audio mixer on an engine of the test's own: its rows and layout, the
// polling of the engine's values, and the mouse: faders, knobs, groups,
// switches, double-click and the insert-slot menu.

#include "audioedit/amixer/audio_mixer.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/fader_groups.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "platform/os/cp932.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/audio/engine/japanese_wave_device.h"

namespace tw {
namespace {

class AudioMixer : public ::testing::Test, public test::EngineWorld {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    AppStatus = &status;
    AppSetting = &setting;
    IniFile = &ini;
    song.SetOwner(&sequencer);
    SetMixerFlash(false);
  }
  void TearDown() override {
    if (mixer != nullptr && vcl::IsWindow(handle)) {
      mixer->Close();
      vcl::testkit::ProcessEvents();
    }
    song.SetOwner(nullptr);
    IniFile = nullptr;
    AppSetting = nullptr;
    AppStatus = nullptr;
  }
  TFo_AMixer& Open() {
    mixer = vcl::CreateForm<TFo_AMixer>(vcl::Application, files);
    handle = mixer->Handle();
    mixer->Show();
    mixer->Ti_Check->SetEnabled(false);  // the test runs the timer itself
    vcl::testkit::ProcessEvents();
    Tick();
    return *mixer;
  }
  void Tick(int ms = 30) {
    clock.Advance(ms);
    mixer->Ti_CheckTimer(nullptr);
  }
  // Makes the rows of tracks visible from the first track on.
  void ShowTracks() {
    mixer->Sc_Mixer->SetPosition(0);
    Tick();
  }
  int RowY(int row) const { return mixer->RowTop(row) + 9; }
  // The x of a fader's thumb at position d.
  int ThumbX(int section, int d) const { return mixer->SectionX(section) + 8 + d; }

  TAppStatus status;
  TAppSetting setting;
  TIniFileB ini{home.File("tonwerk.ini")};
  TFaderGroups midiFaders, audioFaders;
  SongProject files{engine, midiFaders, audioFaders};
  TFo_AMixer* mixer = nullptr;
  vcl::HWND handle{};
};

TEST_F(AudioMixer, TheWindowItsRowsAndItsLayout) {
  TFo_AMixer& w = Open();
  EXPECT_TRUE(status.AMixerOpen);
  EXPECT_EQ(w.FormStyle(), vcl::fsMDIChild);
  EXPECT_EQ(w.Tag(), 255);
  EXPECT_EQ(w.Sc_Mixer->Min(), -32);
  EXPECT_EQ(w.Sc_Mixer->Max(), 255);
  EXPECT_EQ(w.PageRows(), std::max(1, (w.Sc_Mixer->Height() - 1) / 18 - 1));
  EXPECT_EQ(w.Sc_Mixer->PageSize(), w.PageRows());
  // The design states: names shown, the rest hidden; volume expanded.
  EXPECT_TRUE(w.Bu_Name->Down());
  EXPECT_FALSE(w.Bu_Sig->Down() || w.Bu_Level->Down() || w.Bu_IE->Down() || w.Bu_Bus->Down());
  EXPECT_EQ(w.SectionX(kSectionVolume), 157);
  EXPECT_EQ(w.SectionX(kSectionPan), 157 + 144 + 144 + 1);
  EXPECT_EQ(w.ButtonX(), 157 + 145);
  EXPECT_FALSE(w.SectionShown(kSectionFirstSlot));
  // Every view switched on: the signal and level cells, then the sections.
  for (vcl::TSpeedButton* b : {w.Bu_Sig, w.Bu_Level, w.Bu_IE, w.Bu_Bus}) {
    b->SetDown(true);
    w.ViewButtonClick(b);
  }
  EXPECT_EQ(w.SignalX(), 157);
  EXPECT_EQ(w.LevelX(), 157 + 18);
  const int volume = 156 + 18 + 206 + 1;
  EXPECT_EQ(w.SectionX(kSectionVolume), volume);
  EXPECT_EQ(w.SectionX(kSectionPan), volume + 144 + 144 + 1);
  EXPECT_EQ(w.SectionX(kSectionFirstSlot), w.SectionX(kSectionPan) + 19 + 1);
  EXPECT_EQ(w.SectionX(kSectionFirstSlot + 1), w.SectionX(kSectionFirstSlot) + 60);
  EXPECT_EQ(w.SectionX(kSectionFirstSend), w.SectionX(kSectionFirstSlot + 4) + 60);
  EXPECT_EQ(w.SectionX(kSectionFirstSend + 1), w.SectionX(kSectionFirstSend) + 20);
  // A press on the pan selector in the header expands it.
  vcl::testkit::Click(&w, w.SectionX(kSectionPan) + 5, w.ToolBarHeight() + 5);
  EXPECT_TRUE(w.SectionExpanded(kSectionPan));
  EXPECT_EQ(w.SectionX(kSectionFirstSlot), w.SectionX(kSectionPan) + 144 + 1);
  // The view switches go to the settings file when the window closes.
  w.Close();
  vcl::testkit::ProcessEvents();
  EXPECT_FALSE(status.AMixerOpen);
  EXPECT_TRUE(ini.ReadBool("Tonwerk", "AMixer_LevelView", false));
  EXPECT_TRUE(ini.ReadBool("Tonwerk", "AMixer_BusView", false));
  ini.WriteBool("Tonwerk", "AMixer_NameView", false);
  TFo_AMixer& again = Open();
  EXPECT_FALSE(again.Bu_Name->Down());
  EXPECT_TRUE(again.Bu_IE->Down());
  EXPECT_EQ(again.SignalX(), 26);
}

// A master's name cell shows its output device's name as the device gives it
// (UTF-8, so a Japanese name reads as it is), cut to the 18 bytes of code page
// 932 the cell holds; bus and track names are stored text and converted.
TEST_F(AudioMixer, AMasterShowsItsOutputDevicesJapaneseName) {
  test::JapaneseWaveDevice device;
  ASSERT_EQ(device.Missing(), "");
  ASSERT_TRUE(device.Open(*this));
  project.SetBusName(0, Utf8ToCp932("ドラム"));
  project.SetATrackName(0, Utf8ToCp932("歌"));
  TFo_AMixer& w = Open();
  EXPECT_EQ(w.NameText(-32), "JACK: 録音機モニタ") << "master 1 plays through output pair 1";
  EXPECT_EQ(w.NameText(-30), "----") << "master 2's output pair has no open device";
  EXPECT_EQ(w.NameText(-16), "ドラム");
  EXPECT_EQ(w.NameText(0), "歌");
  w.Close();
  vcl::testkit::ProcessEvents();
  mixer = nullptr;
  device.Close();
}

TEST_F(AudioMixer, BusesAndMastersShowWhatAppliesToThem) {
  TFo_AMixer& w = Open();
  // Rows -32/-31 are master 1, -16/-15 bus 1, -2/-1 bus 8.
  EXPECT_TRUE(w.Applicable(-32, kSectionVolume));
  EXPECT_FALSE(w.Applicable(-31, kSectionVolume)) << "the second row of a pair";
  EXPECT_FALSE(w.Applicable(-32, kSectionFirstSend + 3)) << "masters have no sends";
  EXPECT_FALSE(w.Applicable(-16, kSectionFirstSend)) << "bus 1 sends only to higher buses";
  EXPECT_TRUE(w.Applicable(-16, kSectionFirstSend + 1));
  for (int send = 0; send < 8; ++send) EXPECT_FALSE(w.Applicable(-2, kSectionFirstSend + send)) << "bus 8";
  EXPECT_TRUE(w.Applicable(-16, kSectionPan));
  project.SetSurroundMode(1);
  EXPECT_FALSE(w.Applicable(-16, kSectionPan)) << "no bus pan in surround mode";
  EXPECT_TRUE(w.Applicable(0, kSectionPan));
  project.SetSurroundMode(0);
  // The buses' values are read on the first tick.
  project.SetBusVolume(0, 100, 0);
  project.SetBusVolume(-8, 150, 0);
  Tick();
  EXPECT_EQ(w.Strip(-16).Value[kSectionVolume], 100);
  EXPECT_EQ(w.Strip(-32).Value[kSectionVolume], 150);
  // A bus's strip button: mute only among the track switches that apply.
  w.Sc_Mixer->SetPosition(-16);
  vcl::testkit::Click(&w, w.ButtonX() + 2 * 18 + 5, RowY(-16));
  EXPECT_TRUE(project.GetBusMute(0));
  vcl::testkit::Click(&w, w.ButtonX() + 1 * 18 + 5, RowY(-16));
  vcl::testkit::Click(&w, w.ButtonX() + 2 * 18 + 5, RowY(-15));
  EXPECT_TRUE(project.GetBusMute(0)) << "record arm and the second row do nothing";
}

TEST_F(AudioMixer, PollingFollowsTheEngine) {
  TFo_AMixer& w = Open();
  ShowTracks();
  EXPECT_FALSE(w.Strip(3).Exists);
  project.CreateATrack(3);
  project.SetATrackVolume(3, 100, 0);
  project.SetATrackSend(3, 2, 40, 0);
  Tick();
  EXPECT_TRUE(w.Strip(3).Exists) << "a new track is read whole";
  EXPECT_EQ(w.Strip(3).Value[kSectionVolume], 100);
  EXPECT_EQ(w.Strip(3).Value[kSectionFirstSend + 2], 40);
  // Without smoothing a change shows at once; with it the fader moves 4
  // units a millisecond.
  project.SetATrackVolume(3, 200, 0);
  Tick(10);
  EXPECT_EQ(w.Strip(3).Value[kSectionVolume], 200);
  setting.SetSmooth(true);
  project.SetATrackVolume(3, 100, 0);
  Tick(10);
  EXPECT_EQ(w.Strip(3).Value[kSectionVolume], 160);
  Tick(500);
  EXPECT_EQ(w.Strip(3).Value[kSectionVolume], 100) << "a step counts 100 ms at most";
  // The change highlight runs 30 ms.
  setting.SetSmooth(false);
  SetMixerFlash(true);
  project.SetATrackPan(3, 50, 0);
  Tick(10);
  EXPECT_EQ(w.Strip(3).Value[kSectionPan], 50);
  EXPECT_EQ(w.Strip(3).Flash[kSectionPan], 30);
  Tick(20);
  EXPECT_EQ(w.Strip(3).Flash[kSectionPan], 10);
  Tick(20);
  EXPECT_EQ(w.Strip(3).Flash[kSectionPan], 0);
  // Switches and the surround angle.
  project.SetATrackMute(3, true);
  project.SetATrackParam(3, 0, 90, 0);
  Tick();
  EXPECT_EQ(w.Strip(3).Switch[2], 1);
  project.SetSurroundMode(1);
  Tick();
  EXPECT_EQ(w.Strip(3).Value[kSectionPan], 90) << "the pan shows the angle";
  // A track that goes is drawn dimmed.
  project.SetSurroundMode(0);
  Tick();
}

TEST_F(AudioMixer, KeysAndTheWheelScroll) {
  TFo_AMixer& w = Open();
  w.Sc_Mixer->SetPosition(0);
  w.WheelScroll(-39);
  EXPECT_EQ(w.FirstRow(), 0) << "below 40 nothing";
  w.WheelScroll(-120);
  EXPECT_EQ(w.FirstRow(), 3) << "a notch is three rows, downward for a negative delta";
  w.WheelScroll(120);
  EXPECT_EQ(w.FirstRow(), 0);
  vcl::testkit::Wheel(&w, 100, 100, -240);
  EXPECT_EQ(w.FirstRow(), 6) << "the window's own wheel event";
  vcl::SendMessage(w.Handle(), vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"), 120, 0);
  EXPECT_EQ(w.FirstRow(), 3) << "the registered wheel message: the low word";
  w.Sc_Mixer->SetPosition(0);
  vcl::WORD key = vcl::VK_NEXT;
  w.FormKeyDown(&w, key, 0);
  EXPECT_EQ(w.FirstRow(), w.PageRows());
  key = vcl::VK_UP;
  w.FormKeyDown(&w, key, 0);
  EXPECT_EQ(w.FirstRow(), w.PageRows() - 1);
  w.Sc_Mixer->SetPosition(-32);
  key = vcl::VK_PRIOR;
  w.FormKeyDown(&w, key, 0);
  EXPECT_EQ(w.FirstRow(), -32);
}

TEST_F(AudioMixer, AFaderIsTakenNearItsThumb) {
  project.CreateATrack(0);
  project.SetATrackVolume(0, 100, 0);  // position 50
  TFo_AMixer& w = Open();
  ShowTracks();
  const int y = RowY(0);
  vcl::testkit::Click(&w, ThumbX(kSectionVolume, 50 + 9), y);
  EXPECT_EQ(project.GetATrackVolume(0), 100) << "more than 8 pixels from the thumb";
  // Taken 3 pixels right of the thumb's position and moved 20 right.
  vcl::testkit::Drag(&w, {ThumbX(kSectionVolume, 53), y}, {ThumbX(kSectionVolume, 73), y});
  EXPECT_EQ(project.GetATrackVolume(0), 140);
  EXPECT_FALSE(w.Dragging());
  EXPECT_EQ(w.Strip(0).Value[kSectionVolume], 140);
  // The end of the lane stops it.
  vcl::testkit::Drag(&w, {ThumbX(kSectionVolume, 70), y}, {ThumbX(kSectionVolume, 400), y});
  EXPECT_EQ(project.GetATrackVolume(0), 256);
}

// The group box stores, lists, recalls and deletes groupings under names typed
// as UTF-8 and kept as code page 932 bytes.
TEST_F(AudioMixer, TheGroupBoxStoresRecallsAndDeletesGroupingsByName) {
  for (int t : {0, 1}) project.CreateATrack(t);
  TFo_AMixer& w = Open();
  audioFaders.Current().SetGroup(0, 2);
  w.Co_Group->SetText("弦楽");
  w.Bu_StoreClick(nullptr);
  ASSERT_EQ(audioFaders.PresetCount(), 1);
  EXPECT_EQ(audioFaders.Preset(0).Name().View(), Utf8ToCp932("弦楽"));
  Tick();
  ASSERT_EQ(w.Co_Group->Items()->Count(), 1);
  EXPECT_EQ(w.Co_Group->Items()->Strings(0), "弦楽");
  EXPECT_EQ(w.Co_Group->Text(), "弦楽");
  // An empty name stores nothing.
  w.Co_Group->SetText("");
  w.Bu_StoreClick(nullptr);
  EXPECT_EQ(audioFaders.PresetCount(), 1);
  // Recalled by its name, after the current grouping changed.
  audioFaders.Current().SetGroup(0, 0);
  w.Co_Group->SetText("弦楽");
  w.Co_GroupClick(nullptr);
  EXPECT_EQ(audioFaders.Current().GetGroup(0), 2);
  w.Bu_DeleteClick(nullptr);
  EXPECT_EQ(audioFaders.PresetCount(), 0);
  Tick();
  EXPECT_EQ(w.Co_Group->Items()->Count(), 0);
}

TEST_F(AudioMixer, GroupedFadersMoveTogether) {
  for (int t : {0, 1, 2}) project.CreateATrack(t);
  project.SetATrackVolume(0, 100, 0);
  project.SetATrackVolume(1, 200, 0);
  project.SetATrackVolume(2, 20, 0);
  TFo_AMixer& w = Open();
  ShowTracks();
  // Select tracks 1 and 2 (Ctrl keeps the first), then group them.
  vcl::testkit::Click(&w, 10, RowY(0));
  vcl::testkit::Click(&w, 10, RowY(1), vcl::mbLeft, vcl::ssCtrl);
  EXPECT_EQ(audioFaders.Current().GetGroup(0), kFaderSelected);
  EXPECT_EQ(audioFaders.Current().GetGroup(1), kFaderSelected);
  w.Bu_GroupONClick(nullptr);
  EXPECT_EQ(audioFaders.Current().GetGroup(0), 2);
  EXPECT_EQ(audioFaders.Current().GetGroup(1), 2);
  EXPECT_EQ(audioFaders.Current().GetGroup(2), 0);
  // Track 1 up by 40: track 2 stops at 256, comes back with the drag.
  const int y = RowY(0);
  vcl::testkit::MouseDown(&w, ThumbX(kSectionVolume, 50), y);
  vcl::testkit::MouseMove(&w, ThumbX(kSectionVolume, 90), y);
  EXPECT_EQ(project.GetATrackVolume(0), 180);
  EXPECT_EQ(project.GetATrackVolume(1), 256);
  EXPECT_EQ(project.GetATrackVolume(2), 20) << "not in the group";
  vcl::testkit::MouseMove(&w, ThumbX(kSectionVolume, 40), y);
  vcl::testkit::MouseUp(&w, ThumbX(kSectionVolume, 40), y);
  EXPECT_EQ(project.GetATrackVolume(0), 80);
  EXPECT_EQ(project.GetATrackVolume(1), 180) << "the offset from the press returns";
  // Mute on a grouped track gives the whole group the new state.
  project.SetATrackMute(1, true);
  Tick();
  vcl::testkit::Click(&w, w.ButtonX() + 2 * 18 + 5, y);
  EXPECT_TRUE(project.GetATrackMute(0));
  EXPECT_TRUE(project.GetATrackMute(1));
  // The focus strip's group goes with the ungroup button.
  EXPECT_EQ(status.GetFocusStrip(), 0);
  w.Bu_GroupOFFClick(nullptr);
  EXPECT_EQ(audioFaders.Current().GetGroup(0), 0);
  EXPECT_EQ(audioFaders.Current().GetGroup(1), 0);
  // Shift selects the run from the anchor.
  vcl::testkit::Click(&w, 10, RowY(2), vcl::mbLeft, vcl::ssShift);
  vcl::testkit::Click(&w, 10, RowY(0), vcl::mbLeft, vcl::ssShift);
  for (int t : {0, 1, 2}) EXPECT_EQ(audioFaders.Current().GetGroup(t), kFaderSelected) << t;
  // Stored, changed and recalled by name.
  w.Co_Group->SetText("Drums");
  w.Bu_StoreClick(nullptr);
  EXPECT_EQ(audioFaders.PresetCount(), 1);
  audioFaders.Current().Ungroup(kFaderSelected);
  w.Co_GroupClick(nullptr);
  EXPECT_EQ(audioFaders.Current().GetGroup(1), kFaderSelected);
  w.Bu_DeleteClick(nullptr);
  EXPECT_EQ(audioFaders.PresetCount(), 0);
  w.Co_Group->SetText("");
  w.Bu_StoreClick(nullptr);
  EXPECT_EQ(audioFaders.PresetCount(), 0) << "no preset without a name";
}

TEST_F(AudioMixer, SurroundPanOfAGroupWrapsAround) {
  for (int t : {0, 1}) project.CreateATrack(t);
  project.SetSurroundMode(1);
  project.SetATrackParam(0, 0, 0, 0);
  project.SetATrackParam(1, 0, 135, 0);
  audioFaders.Current().SetSelected(0, true);
  audioFaders.Current().SetSelected(1, true);
  TFo_AMixer& w = Open();
  ShowTracks();
  vcl::testkit::Click(&w, w.SectionX(kSectionPan) + 5, w.ToolBarHeight() + 5);  // expand pan
  ASSERT_TRUE(w.SectionExpanded(kSectionPan));
  const int y = RowY(0);
  vcl::testkit::MouseDown(&w, ThumbX(kSectionPan, 64), y);
  vcl::testkit::MouseMove(&w, ThumbX(kSectionPan, 96), y);  // +128 on the ±256 scale, 90 degrees
  vcl::testkit::MouseUp(&w, ThumbX(kSectionPan, 96), y);
  EXPECT_EQ(project.GetATrackParam(0, 0), 90);
  // 135 degrees is 192; 192 + 128 = 320 wraps to -192, -135 degrees.
  EXPECT_EQ(project.GetATrackParam(1, 0), -135);
}

TEST_F(AudioMixer, AKnobReadsThePointersAngle) {
  project.CreateATrack(0);
  TFo_AMixer& w = Open();
  ShowTracks();
  ASSERT_FALSE(w.SectionExpanded(kSectionPan));
  const int cx = w.SectionX(kSectionPan) + 9;
  const int cy = w.RowTop(0) + 8;
  project.SetATrackPan(0, -100, 0);
  Tick();
  vcl::testkit::MouseDown(&w, cx, cy);
  EXPECT_EQ(project.GetATrackPan(0), -100) << "a press sets nothing on a knob";
  vcl::testkit::MouseMove(&w, cx + 10, cy);  // pointing right: 100
  EXPECT_EQ(project.GetATrackPan(0), 4 * 100 - 256);
  vcl::testkit::MouseMove(&w, cx, cy - 10);  // straight up: the centre
  vcl::testkit::MouseUp(&w, cx, cy - 10);
  EXPECT_EQ(project.GetATrackPan(0), 0);
}

TEST_F(AudioMixer, DoubleClickSetsAValueAndPaintsItAcrossRows) {
  for (int t : {0, 1, 2}) project.CreateATrack(t);
  TFo_AMixer& w = Open();
  ShowTracks();
  const int x = w.SectionX(kSectionVolume) + 8 + 60;  // 2 * 68 - 16 = 120
  vcl::testkit::DoubleClick(&w, x, RowY(0));
  EXPECT_EQ(project.GetATrackVolume(0), 120);
  EXPECT_EQ(project.GetATrackVolume(1), 192) << "untouched";
  // The double-click's second press drags the value over the rows below
  // (its events one by one: press, release, double-click, press).
  project.SetATrackVolume(0, 192, 0);
  Tick();
  vcl::testkit::Click(&w, x, RowY(0));
  w.FormDblClick(&w);
  EXPECT_TRUE(w.RowPaint());
  w.FormMouseDown(&w, vcl::mbLeft, vcl::ssLeft | vcl::ssDouble, x, RowY(0));
  EXPECT_TRUE(w.Dragging());
  w.FormMouseMove(&w, vcl::ssLeft, x, RowY(1));
  w.FormMouseMove(&w, vcl::ssLeft, x, RowY(2));
  w.FormMouseUp(&w, vcl::mbLeft, 0, x, RowY(2));
  EXPECT_FALSE(w.RowPaint());
  EXPECT_EQ(project.GetATrackVolume(1), 120);
  EXPECT_EQ(project.GetATrackVolume(2), 120);
  // The number cell toggles the link.
  vcl::testkit::DoubleClick(&w, 10, RowY(1));
  EXPECT_TRUE(project.IsATrackLinked(1));
  // In surround mode the pan of a track changes nothing on a double-click.
  project.SetSurroundMode(1);
  Tick();
  vcl::testkit::Click(&w, w.SectionX(kSectionPan) + 5, w.ToolBarHeight() + 5);
  const int before = project.GetATrackParam(0, 0);
  vcl::testkit::DoubleClick(&w, w.SectionX(kSectionPan) + 100, RowY(0));
  EXPECT_EQ(project.GetATrackParam(0, 0), before);
}

TEST_F(AudioMixer, StripSwitchesAndSweeps) {
  for (int t : {0, 1, 2, 3}) project.CreateATrack(t);
  TFo_AMixer& w = Open();
  ShowTracks();
  const int solo = w.ButtonX() + 3 * 18 + 5;
  vcl::testkit::Drag(&w, {solo, RowY(0)}, {solo, RowY(2)}, 0, 8);
  for (int t : {0, 1, 2}) EXPECT_TRUE(project.GetATrackSolo(t)) << t;
  EXPECT_FALSE(project.GetATrackSolo(3));
  // Every switch of a track.
  for (int k = 0; k < 8; ++k) vcl::testkit::Click(&w, w.ButtonX() + k * 18 + 5, RowY(3));
  EXPECT_FALSE(project.GetATrackEnabled(3));
  EXPECT_TRUE(project.GetATrackRecArm(3));
  EXPECT_TRUE(project.GetATrackMute(3));
  EXPECT_TRUE(project.GetATrackSolo(3));
  EXPECT_TRUE(project.GetATrackMonitor(3));
  EXPECT_TRUE(project.IsATrackLinked(3));
  EXPECT_FALSE(project.GetATrackAutoRead(3));
  EXPECT_TRUE(project.GetATrackAutoWrite(3));
  // An absent track takes no press.
  vcl::testkit::Click(&w, w.ButtonX() + 2 * 18 + 5, RowY(5));
  EXPECT_FALSE(project.ATrackExists(5));
}

TEST_F(AudioMixer, TheInsertSlotMenu) {
  project.CreateATrack(0);
  TEffectSlot slot;
  slot.On = 1;
  slot.EffectType = 3;
  project.SetATrackEffect(0, 1, slot);
  TFo_AMixer& w = Open();
  w.Bu_IE->SetDown(true);
  w.ViewButtonClick(w.Bu_IE);
  ShowTracks();
  EXPECT_EQ(w.Strip(0).Value[kSectionFirstSlot + 1], 3);
  vcl::testkit::ChooseInNextPopup(w.PP_NoEffect);
  vcl::testkit::Click(&w, w.SectionX(kSectionFirstSlot + 1) + 10, RowY(0));
  TEffectSlot back;
  ASSERT_TRUE(project.GetATrackEffect(0, 1, back));
  EXPECT_EQ(back.EffectType, EFX_NONE);
  EXPECT_EQ(back.On, 0);
  Tick();
  EXPECT_EQ(w.Strip(0).Value[kSectionFirstSlot + 1], EFX_NONE);
  // Library is for a soft synth in a plug-in slot only.
  w.Po_PlugInPopup(nullptr);
  EXPECT_FALSE(w.PP_Library->Enabled());
}

TEST_F(AudioMixer, DragsWriteAutomationForTheGroupAndTheLinkedRun) {
  for (int t : {0, 1, 2, 5}) {
    project.CreateATrack(t);
    project.SetATrackAutoWrite(t, true);
  }
  project.SetATrackLinked(1, true);  // 0 and 1 are a linked pair
  audioFaders.Current().SetSelected(0, true);
  audioFaders.Current().SetSelected(5, true);
  TFo_AMixer& w = Open();
  ShowTracks();
  const int y = RowY(0);
  const int d = w.Strip(0).Value[kSectionVolume] / 2;
  vcl::testkit::MouseDown(&w, ThumbX(kSectionVolume, d), y);
  EXPECT_TRUE(engine.Automation().IsWriting(0, 0));
  EXPECT_TRUE(engine.Automation().IsWriting(1, 0)) << "the linked run behind";
  EXPECT_TRUE(engine.Automation().IsWriting(5, 0)) << "the group";
  EXPECT_FALSE(engine.Automation().IsWriting(2, 0));
  vcl::testkit::MouseUp(&w, ThumbX(kSectionVolume, d), y);
  for (int t : {0, 1, 5}) EXPECT_FALSE(engine.Automation().IsWriting(t, 0)) << t;
  // Pan leaves the linked run alone.
  const int cx = w.SectionX(kSectionPan) + 9;
  vcl::testkit::MouseDown(&w, cx, w.RowTop(0) + 8);
  EXPECT_TRUE(engine.Automation().IsWriting(0, 1));
  EXPECT_FALSE(engine.Automation().IsWriting(1, 1));
  vcl::testkit::MouseUp(&w, cx, w.RowTop(0) + 8);
  // Painting a value across rows: the pressed row's touch ends with the
  // drag as well as the last row's.
  audioFaders.Current().SetSelected(0, false);
  audioFaders.Current().SetSelected(5, false);
  project.SetATrackLinked(1, false);
  Tick();
  const int x = ThumbX(kSectionVolume, w.Strip(0).Value[kSectionVolume] / 2);
  vcl::testkit::Click(&w, x, y);
  w.FormDblClick(&w);
  w.FormMouseDown(&w, vcl::mbLeft, vcl::ssLeft | vcl::ssDouble, x, y);
  EXPECT_TRUE(engine.Automation().IsWriting(0, 0));
  w.FormMouseMove(&w, vcl::ssLeft, x, RowY(1));
  w.FormMouseMove(&w, vcl::ssLeft, x, RowY(2));
  w.FormMouseUp(&w, vcl::mbLeft, 0, x, RowY(2));
  for (int t : {0, 1, 2}) EXPECT_FALSE(engine.Automation().IsWriting(t, 0)) << t;
}

TEST_F(AudioMixer, ActivatingTakesTheAudioEditTarget) {
  TFo_AMixer& w = Open();
  struct Case {
    int before, after;
  };
  for (const Case& c : {Case{1, 11}, Case{2, 10}, Case{13, 10}, Case{12, 12}}) {
    song.SetEditTarget(c.before);
    w.FormActivate(&w);
    EXPECT_EQ(song.GetEditTarget(), c.after) << c.before;
  }
}

TEST_F(AudioMixer, ThePictureShowsTheStrips) {
  project.CreateATrack(0);
  project.CreateATrack(1);
  project.SetATrackLinked(1, true);
  project.SetATrackVolume(0, 256, 0);
  TFo_AMixer& w = Open();
  w.SetClientSize(1100, 400);
  for (vcl::TSpeedButton* v : {w.Bu_Sig, w.Bu_Level, w.Bu_IE, w.Bu_Bus}) {
    v->SetDown(true);
    w.ViewButtonClick(v);
  }
  w.Sc_Mixer->SetPosition(-14);
  Tick();
  vcl::TBitmap& b = *w.Picture();
  // The volume bar of track 1 runs to the end of the lane; track 3 (absent)
  // is dimmed, darker than track 1's name cell.
  const int y0 = w.RowTop(0) - w.ToolBarHeight();
  const int y2 = w.RowTop(2) - w.ToolBarHeight();
  const uint32_t bar = b.ScanLine(y0 + 9)[w.SectionX(kSectionVolume) + 8 + 100];
  const uint32_t lane = b.ScanLine(y2 + 9)[w.SectionX(kSectionVolume) + 8 + 100];
  EXPECT_NE(bar & 0xFFFFFF, lane & 0xFFFFFF);
  auto brightness = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
  EXPECT_GT(brightness(b.ScanLine(y0 + 9)[145]), brightness(b.ScanLine(y2 + 9)[145]));
  ASSERT_TRUE(vcl::testkit::GrabToPng(&w, home.File("mixer.png")));
}

}  // namespace
}  // namespace tw
