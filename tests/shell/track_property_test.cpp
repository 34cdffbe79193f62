// The track property window on the running program: its rows for MIDI
// tracks and audio strips, their rules, and what clicks and drags change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/mix_records.h"
#include "audio/plugin_host.h"
#include "core/edit/recorder.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/os/cp932.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/property/track_property.h"
#include "tests/audio/engine/engine_fixture.h"
#include "tests/audio/engine/japanese_wave_device.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Fixture on the running program. Track 3 is created on port 0, channel 0, made current, with the
// edit target 0. The property window is then opened and kept in win.
class TrackProperty : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    harness.Show();
    song().CreateTrack(3);
    song().SetTrackPort(3, 0);
    song().SetTrackChannel(3, 0);
    song().SetEditTarget(0);
    LiveRecorder().SetCurrentTrack(song(), 3);
    ShowPropertyWindow();
    win = PropertyWindow();
    ASSERT_NE(win, nullptr);
  }
  void TearDown() override {
    ClosePropertyWindow();
    tk::ProcessEvents();
    // Surround mode is set back to 0 after each test, since one test here turns it on.
    project().SetSurroundMode(0);
  }
  static Song& song() { return LiveSong(); }
  AudioProject& project() { return harness.main()->Project(); }
  // Calls the check timer's handler directly. Rows rebuilt on a tick show up at once instead of
  // after a real timer period.
  void Tick() { win->Ti_CheckTimer(win->Ti_Check); }
  // The row with caption, -1 when there is none.
  int RowOf(const std::string& caption) const {
    for (int r = 0; r < win->RowCount; ++r) {
      if (win->Rows[static_cast<size_t>(r)].Caption == caption) return r;
    }
    return -1;
  }
  // A missing caption records a test failure and falls back to row 0, so the index stays in range.
  const TPPT& Row(const std::string& caption) const {
    const int r = RowOf(caption);
    EXPECT_GE(r, 0) << caption;
    return win->Rows[static_cast<size_t>(r < 0 ? 0 : r)];
  }
  // A y inside row r, 12 pixels below its top.
  static int RowY(int r) { return kPropertyRowHeight * r + 12; }
  // A click on track-row button i.
  void ClickButton(int i) { tk::Click(win, 70 + 18 * i + 9, RowY(0)); }
  // Sets the focused audio strip and then ticks, so the rows show the new strip.
  void FocusStrip(int strip) {
    AppStatus->SetFocusStrip(strip);
    Tick();
  }

  test::TempHome home;
  test::MainHarness harness;
  TFo_Property* win = nullptr;
};

// The audio rows on an engine of the test's own, open on a device with a
// Japanese name: device names are UTF-8 as the device gives them and are
// shown as they are; a bus name is stored text, converted.
class TrackPropertyDeviceNames : public ::testing::Test, public test::EngineWorld {
 protected:
  // Points the global AppStatus at this fixture's own status and attaches the song to the engine's
  // sequencer. TearDown detaches both, so no global is left pointing at freed members.
  void SetUp() override {
    tk::EnsureApplication();
    AppStatus = &status;
    song.SetOwner(&sequencer);
  }
  void TearDown() override {
    song.SetOwner(nullptr);
    AppStatus = nullptr;
  }
  // Same search as the other fixture's Row but over any window. A missing caption fails and
  // returns row 0.
  const TPPT& Row(const TFo_Property& w, const std::string& caption) const {
    for (int r = 0; r < w.RowCount; ++r) {
      if (w.Rows[static_cast<size_t>(r)].Caption == caption) return w.Rows[static_cast<size_t>(r)];
    }
    ADD_FAILURE() << "no row " << caption;
    return w.Rows[0];
  }
  TAppStatus status;
};

TEST_F(TrackPropertyDeviceNames, TheAudioRowsShowAJapaneseDeviceNameAsItIs) {
  test::JapaneseWaveDevice device;
  // Missing returns an empty string when the device is present, so the test stops here if it is
  // not.
  ASSERT_EQ(device.Missing(), "");
  ASSERT_TRUE(device.Open(*this));
  const std::string name = test::kJapaneseDeviceName;
  project.SetBusName(1, Utf8ToCp932("ドラム"));
  project.CreateATrack(1);
  // The comment marks input 67 as the right side of bus 2. That strip's "In:" row is expected to
  // show the converted bus name.
  project.SetATrackInput(1, 67);  // bus 2, right
  // Edit target 10 switches the window to audio strips, which the IsAudio check below confirms.
  song.SetEditTarget(10);
  status.SetFocusStrip(0);
  auto* w = new TFo_Property(vcl::Application, &sequencer, &project);
  w->BuildFace();
  ASSERT_EQ(w->IsAudio, 1);
  EXPECT_EQ(Row(*w, "In:").Text, "L|" + name);
  EXPECT_EQ(Row(*w, "Out:").Text, name);
  status.SetFocusStrip(1);
  w->RefreshRows();
  EXPECT_EQ(Row(*w, "In:").Text, "R|ドラム");
  // Strip −16 is master 1. A master's "Name:" row shows the device name.
  status.SetFocusStrip(-16);  // master 1
  w->RefreshRows();
  EXPECT_EQ(Row(*w, "Name:").Text, name);
  // The pickers list the names the same way.
  status.SetFocusStrip(0);
  w->RefreshRows();
  w->Show();
  tk::ProcessEvents();
  for (const char* caption : {"Out:", "In:"}) {
    int r = 0;
    while (r < w->RowCount && w->Rows[static_cast<size_t>(r)].Caption != caption) ++r;
    // Clicking a row opens its picker list; the first item shows how names are listed there.
    // CloseEditors hides the list before the next row is tried.
    tk::Click(w, 100, kPropertyRowHeight * r + 12);
    ASSERT_TRUE(w->Co_List->Visible()) << caption;
    EXPECT_EQ(w->Co_List->Items()->Get(0), std::string(caption) == "Out:" ? "1|" + name : " 1-L|" + name);
    w->CloseEditors();
  }
  delete w;
  device.Close();
}

// A MIDI track has 24 rows. The client height is the rows times the row height plus 8.
TEST_F(TrackProperty, TheEditTargetsKindAndTheLayoutRebuildTheRowsWithinOneTick) {
  EXPECT_EQ(win->Caption(), "Property");
  EXPECT_EQ(win->IsAudio, 0);
  EXPECT_EQ(win->RowCount, 24);
  EXPECT_EQ(win->ClientHeight(), 24 * kPropertyRowHeight + 8);
  EXPECT_EQ(win->ClientWidth(), kPropertyFaceWidth);

  project().CreateATrack(0);
  AppStatus->SetFocusStrip(0);
  song().SetEditTarget(10);
  Tick();
  EXPECT_EQ(win->IsAudio, 1);
  // An audio track has 19 rows, and its pan runs from −256.
  EXPECT_EQ(win->RowCount, 19);
  EXPECT_EQ(win->ClientHeight(), 19 * kPropertyRowHeight + 8);
  EXPECT_GE(RowOf("Out:"), 0);
  EXPECT_EQ(Row("Pan:").Min, -256);

  // Surround: no "Out:", a track's pan is its angle, a bus has none.
  project().SetSurroundMode(1);
  Tick();
  // Surround drops "Out:", leaving 18 rows. Pan becomes −180 to 180, and bus 3 (strip −6) gets pan
  // state −2.
  EXPECT_EQ(win->RowCount, 18);
  EXPECT_EQ(RowOf("Out:"), -1);
  EXPECT_EQ(Row("Pan:").Min, -180);
  EXPECT_EQ(Row("Pan:").Max, 180);
  FocusStrip(-6);
  EXPECT_EQ(Row("Pan:").State, -2);
}

TEST_F(TrackProperty, ConductorTracksShowFixedNamesAndKeepToTheirButtonRules) {
  struct Case {
    int track;
    const char* name;
    bool armable, mutable_;
  };
  // Tracks 0 to 2 are the tempo, meter and key tracks. Only the tempo track can be armed, and the
  // key track cannot be muted.
  const Case cases[] = {{0, "Tempo Track", true, true}, {1, "Meter Track", false, true}, {2, "Key Track", false, false}};
  for (const Case& c : cases) {
    LiveRecorder().SetCurrentTrack(song(), c.track);
    Tick();
    EXPECT_EQ(Row("Tr.").Text, (std::vector<std::string>{"Tem", "Met", "Key"})[static_cast<size_t>(c.track)]);
    EXPECT_EQ(Row("Name:").Text, c.name);
    EXPECT_EQ(Row("Name:").State, -1);
    EXPECT_EQ(Row("Out:").State, -2);
    // From "Ch:" to the last row, every row is expected to have state −2 on these tracks.
    for (int r = RowOf("Ch:"); r < win->RowCount; ++r) EXPECT_EQ(win->Rows[static_cast<size_t>(r)].State, -2) << r;

    const bool armed = song().GetTrackRecArm(c.track);
    const bool muted = song().GetTrackMute(c.track);
    // Buttons 1 to 3 are arm, mute and solo. A state flips only where the track allows it, so the
    // expected value is the old state XOR the flag. For example, the meter track's arm stays as it
    // was.
    ClickButton(1);
    ClickButton(2);
    ClickButton(3);
    EXPECT_EQ(song().GetTrackRecArm(c.track), armed != c.armable) << c.track;
    EXPECT_EQ(song().GetTrackMute(c.track), muted != c.mutable_) << c.track;
    EXPECT_FALSE(song().GetTrackSolo(c.track)) << c.track;
    // The name cannot be edited.
    tk::Click(win, 100, RowY(1));
    EXPECT_FALSE(win->Ed_Text->Visible());
    // Arm and mute are put back, so the next case starts from the track's earlier state.
    if (song().GetTrackRecArm(c.track)) song().SetTrackRecArm(c.track, false);
    song().SetTrackMute(c.track, muted);
  }
  // A music track: arm, mute and solo toggle and show pressed.
  LiveRecorder().SetCurrentTrack(song(), 3);
  Tick();
  ClickButton(3);
  EXPECT_TRUE(song().GetTrackSolo(3));
  EXPECT_EQ(Row("Tr.").Value, 8);
  EXPECT_EQ(Row("Tr.").Text, "1");
  song().SetTrackSolo(3, false);
}

TEST_F(TrackProperty, PreviousAndNextStopAtTheEnds) {
  struct Case {
    bool audio;
    int from, button, to;
  };
  // Button 6 is previous and button 7 is next. Track 0, track 258, strip −16 and strip 255 are the
  // ends that stay put. Track 5 moves back to 4, and strip −16 moves on to −15.
  const Case cases[] = {{false, 0, 6, 0},     {false, 258, 7, 258}, {false, 5, 6, 4},
                        {true, -16, 6, -16}, {true, 255, 7, 255},  {true, -16, 7, -15}};
  for (const Case& c : cases) {
    song().SetEditTarget(c.audio ? 10 : 0);
    if (c.audio) {
      AppStatus->SetFocusStrip(c.from);
    } else {
      LiveRecorder().SetCurrentTrack(song(), c.from);
    }
    Tick();
    ClickButton(c.button);
    EXPECT_EQ(c.audio ? AppStatus->GetFocusStrip() : LiveRecorder().GetCurrentTrack(), c.to)
        << (c.audio ? "strip " : "track ") << c.from;
    // The window's own CurrentItem must follow the change as well.
    EXPECT_EQ(win->CurrentItem, c.to);
  }
}

TEST_F(TrackProperty, BusesSendOnlyToLaterBusesAndMastersNowhere) {
  song().SetEditTarget(10);
  FocusStrip(-6);  // bus 3
  EXPECT_EQ(Row("Tr.").Text, "B-3");
  // Bus 3 may send only to buses 4 to 8, which have state 0. Buses 1 to 3 have state −2. A master
  // sends to none.
  for (int b = 1; b <= 8; ++b) {
    EXPECT_EQ(Row("BUS" + std::to_string(b) + ":").State, b >= 4 ? 0 : -2) << b;
  }
  FocusStrip(-16);  // master 1
  EXPECT_EQ(Row("Tr.").Text, "M-1");
  EXPECT_EQ(Row("Name:").State, -1);
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(Row("BUS" + std::to_string(b) + ":").State, -2) << b;
  // A bus's fader sets its volume.
  FocusStrip(-6);
  const int vol = RowOf("Vol:");
  // Dragging bus 3's fader right to x 300 leaves its volume at 256. Bus 3 is index 2 in the
  // project.
  tk::MouseDown(win, 100, RowY(vol));
  tk::MouseMove(win, 300, RowY(vol));
  tk::MouseUp(win, 300, RowY(vol));
  EXPECT_EQ(project().GetBusVolume(2), 256);
}

TEST_F(TrackProperty, FadersSpanTheirRangeFromX36ToX164) {
  // The transpose fader maps x 36 to 164 onto −64 to 64, one step per pixel, so x 100 gives 0.
  // Positions outside that span are clamped to the ends.
  const int row = RowOf("Key+:");
  struct Case {
    int x, value;
  };
  for (const Case& c : {Case{10, -64}, Case{36, -64}, Case{100, 0}, Case{164, 64}, Case{210, 64}}) {
    tk::MouseDown(win, 100, RowY(row));
    tk::MouseMove(win, c.x, RowY(row));
    tk::MouseUp(win, c.x, RowY(row));
    EXPECT_EQ(song().GetTrackTranspose(3), c.value) << c.x;
    EXPECT_EQ(Row("Key+:").Value, c.value) << c.x;
  }
}

TEST_F(TrackProperty, TheChannelRowRewritesTheTracksChannelMessages) {
  // One note event and one controller event on track 3, both on channel 0 (low nibble 0).
  song().InsertEvent(3, 0, 480, 480, 0x403C90, 0, false);
  song().InsertEvent(3, 10, 0, 0, 0x0007B0, 0, false);
  const int row = RowOf("Ch:");
  // Channel 5: 36 + 4 * 128 / 15 rounds into 5.
  tk::MouseDown(win, 100, RowY(row));
  // 4 × 128 / 15 is about 34.1. Adding 14 before dividing rounds it up to 35, so the drag ends at
  // x 71, which selects channel index 4.
  tk::MouseMove(win, 36 + (4 * 128 + 14) / 15, RowY(row));
  tk::MouseUp(win, 36 + (4 * 128 + 14) / 15, RowY(row));
  EXPECT_EQ(song().GetTrackChannel(3), 4);
  std::vector<uint32_t> messages;
  for (int i = 0; i < song().GetEventCount(); ++i) {
    if (song().GetEvent(i)->Track == 3) messages.push_back(song().GetEvent(i)->Message);
  }
  // Both stored messages now carry 4 in the low nibble of their status byte. Their other bytes are
  // unchanged.
  EXPECT_EQ(messages, (std::vector<uint32_t>{0x403C94, 0x0007B4}));
}

TEST_F(TrackProperty, ARightClickUnsetsAControllerRowAndTheNextTickShowsIt) {
  // MixerSlotMap[0] gives the scene byte that the "Vol:" row reads. Setting it to 100 shows 100
  // with empty text.
  const int offset = AppSetting->MixerSlotMap[0];
  SetTrackSceneByte(song(), 3, offset, 100);
  Tick();
  EXPECT_EQ(Row("Vol:").Value, 100);
  EXPECT_EQ(Row("Vol:").Text, "");
  // A right click writes 255 into the byte. The row shows "--" only after the next tick.
  tk::Click(win, 100, RowY(RowOf("Vol:")), vcl::mbRight);
  EXPECT_EQ(GetTrackSceneByte(song(), 3, offset), 255);
  Tick();
  EXPECT_EQ(Row("Vol:").Text, "--");
}

TEST_F(TrackProperty, NamesAreTypedAndPortsPickedFromTheList) {
  // Clicking the name row shows the edit box. Return commits the text to the track and hides the
  // box.
  tk::Click(win, 100, RowY(RowOf("Name:")));
  ASSERT_TRUE(win->Ed_Text->Visible());
  win->Ed_Text->SetText("Strings");
  tk::PressKey(win->Ed_Text, vcl::VK_RETURN);
  EXPECT_FALSE(win->Ed_Text->Visible());
  EXPECT_EQ(song().GetTrackName(3), "Strings");
  EXPECT_EQ(Row("Name:").Text, "Strings");

  // The port list has 320 entries and opens on the track's current port, 0. Choosing entry 1
  // closes the list and sets port 1.
  tk::Click(win, 100, RowY(RowOf("Out:")));
  ASSERT_TRUE(win->Co_List->Visible());
  EXPECT_EQ(win->Co_List->Items()->Count(), 320);
  EXPECT_EQ(win->Co_List->ItemIndex(), 0);
  tk::ChooseComboItem(win->Co_List, 1);
  EXPECT_FALSE(win->Co_List->Visible());
  EXPECT_EQ(song().GetTrackPort(3), 1);
}

TEST_F(TrackProperty, ATrackOnASoftSynthPortShowsTheSynthOfItsAudioTrack) {
  // Registers the test plug-in and loads it into slot 0 of audio track 6. The Loaded check ensures
  // the name comes from a running instance.
  ASSERT_TRUE(project().Host().AddPluginEntry(TW_TEST_PLUGIN_DIR + "Synth.tfx", "Test Synth", 2));
  project().CreateATrack(6);
  TEffectSlot slot;
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  slot.Plug.Name = "Test Synth";
  project().SetATrackEffect(6, 0, slot);
  ASSERT_TRUE(project().GetATrackEffect(6, 0, slot));
  ASSERT_EQ(slot.Plug.Loaded, 1);
  // With the track on port 70, both "Out:" and "Patch:" show the synth's name.
  song().SetTrackPort(3, 70);
  Tick();
  EXPECT_EQ(Row("Out:").Value, 70);
  EXPECT_EQ(Row("Out:").Text, "Test Synth");
  EXPECT_EQ(Row("Patch:").Text, "Test Synth");
  // The audio track's slot names its plug-in.
  song().SetEditTarget(10);
  AppStatus->SetFocusStrip(6);
  Tick();
  EXPECT_EQ(Row("EFX1:").Text, "Test Synth");
  EXPECT_EQ(Row("EFX2:").Text, "");
  // "No effect" empties the slot.
  win->DragRow = RowOf("EFX1:");
  win->PP_NoEffectClick(win->PP_NoEffect);
  EXPECT_EQ(Row("EFX1:").Text, "");
}

}  // namespace
}  // namespace tw
