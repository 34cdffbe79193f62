// The XY mixer in both modes on the running main window: its axes, where
// items sit, what drags, rubber bands and right clicks do to the tracks and
// to the fader groups it shares with the other mixers.

#include "audioedit/mixers/xy_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/automation_capture.h"
#include "audio/engine/level_meters.h"
#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "audioedit/audioedit_windows.h"
#include "core/edit/recorder.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_window.h"
#include "tests/audioedit/mixers/mixer_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Tracks 3, 4 and 5 get channels 8, 9 and 10 here.
class XYMixer : public test::MixerWorld {
 protected:
  void SetUp() override { StartMixerWorld(8); }
  // Both modes are closed because some tests open both, and the surround mode is reset since the
  // audio tests change it on the project the main window keeps.
  void TearDown() override {
    for (WindowKind kind : {WindowKind::XYMixerMidi, WindowKind::XYMixerAudio}) {
      if (vcl::TForm* f = harness.windows.Find(kind)) f->Close();
    }
    tk::ProcessEvents();
    project().SetSurroundMode(0);
  }
  TFo_XYMixer* Open(WindowKind kind) {
    auto* w = dynamic_cast<TFo_XYMixer*>(harness.main()->OpenWindow(kind));
    EXPECT_NE(w, nullptr);
    tk::ProcessEvents();
    return w;
  }
  AudioProject& project() { return harness.main()->Project(); }
};

// The two modes are separate windows with their own open flags and axis lists: 18 axes for MIDI,
// 11 for audio, whose last Y entry at index 10 is BUS8.
TEST_F(XYMixer, BothModesOpenTogetherWithTheirOwnAxesAndFlags) {
  TFo_XYMixer* midi = Open(WindowKind::XYMixerMidi);
  TFo_XYMixer* audio = Open(WindowKind::XYMixerAudio);
  ASSERT_TRUE(midi && audio);
  EXPECT_NE(midi, audio);
  EXPECT_TRUE(harness.main()->XYMixerMIDIOpen);
  EXPECT_TRUE(harness.main()->XYMixerAudioOpen);
  EXPECT_EQ(midi->Caption(), "XY Mixer");
  EXPECT_EQ(audio->Caption(), "Audio XY Mixer");
  EXPECT_EQ(midi->Co_X->Items()->Count(), 18);
  EXPECT_EQ(audio->Co_X->Items()->Count(), 11);
  EXPECT_EQ(midi->Co_X->GetText(), "Pan");
  EXPECT_EQ(midi->Co_Y->GetText(), "Vol");
  EXPECT_EQ(audio->Co_Y->Items()->Strings(10), "BUS8");
  EXPECT_LE(midi->ClientWidth(), 576);
  // The Window menu's check marks follow the open flags only at the main window's tick.
  harness.main()->Tick();
  EXPECT_TRUE(harness.main()->MW_XYMixerMIDI->Checked()) << "the Window menu's check mark";
  midi->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(harness.main()->XYMixerMIDIOpen);
  harness.main()->Tick();
  EXPECT_FALSE(harness.main()->MW_XYMixerMIDI->Checked());
  EXPECT_TRUE(harness.main()->MW_XYMixerAudio->Checked());
  EXPECT_TRUE(harness.main()->XYMixerAudioOpen);
}

// With every mixer slot unset, items show pan at 64 and volume at 100; the image keeps a 32-pixel
// margin on each side, so item 0's x is 32 + round((w - 64) * 64 / 127).
TEST_F(XYMixer, UnsentControllersSitAtTheirDefaultsAndFixSpreadsItemsByTrackOrder) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  ASSERT_EQ(win->ItemCount(), 3);
  EXPECT_FLOAT_EQ(win->PosX[0], 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(win->PosY[0], 100.0f / 127.0f);
  const int w = win->Im_Draw->Width();
  EXPECT_EQ(win->ItemPoint(0).X, 32 + static_cast<int>(std::nearbyint((w - 64) * 64.0 / 127.0)));
  // Fix places the three items by track order across the axis: 0, 0.5 and 1.
  tk::ChooseComboItem(win->Co_X, 0);  // "Fix"
  EXPECT_FLOAT_EQ(win->PosX[0], 0.0f);
  EXPECT_FLOAT_EQ(win->PosX[1], 0.5f);
  EXPECT_FLOAT_EQ(win->PosX[2], 1.0f);
  tk::ChooseComboItem(win->Co_Y, 4);  // "Rev": 32 until sent
  EXPECT_FLOAT_EQ(win->PosY[0], 32.0f / 127.0f);
}

TEST_F(XYMixer, DraggingAnItemSendsItsControllersAsPlayedInputAndMovesItsGroup) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  // Slot 1 is the X axis (pan): track 4 starts at 120 and track 5 at 10.
  SetTrackSceneByte(song(), 4, AppSetting->MixerSlotMap[1], 120);
  SetTrackSceneByte(song(), 5, AppSetting->MixerSlotMap[1], 10);
  win->RefreshItems();
  TFaderGroup& groups = GetFaderGroups(false).Current();
  groups.SetSelected(0, true);
  groups.SetSelected(1, true);
  // Selecting items 0 and 1 (tracks 3 and 4) and grouping them makes a drag of either move both.
  groups.GroupSelected();
  // The paint lays out the item points before ItemPoint is read.
  win->Im_DrawPaint(win);
  const vcl::TPoint p = win->ItemPoint(0);
  const int w = win->Im_Draw->Width() - 64;
  // A quarter of the width to the right: pan 64 -> 96; track 4 stops at 127.
  tk::Drag(win->Im_Draw, p, vcl::Point(p.X + w / 4, p.Y));
  EXPECT_EQ(Scene(3, 1), 96);
  EXPECT_EQ(Scene(4, 1), 127);
  EXPECT_EQ(Scene(5, 1), 10) << "not in the group";
  EXPECT_EQ(Scene(3, 0), 100) << "the Y axis is written too, unmoved";
  // After the release the X label no longer shows a value.
  EXPECT_EQ(win->La_X->Caption(), "X:");
}

TEST_F(XYMixer, ARightClickDuringADragPutsEveryMovedItemBack) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  // The three items lie on each other: the one drawn last (track 5) is taken.
  const vcl::TPoint p = win->ItemPoint(1);
  tk::MouseDown(win->Im_Draw, p.X, p.Y);
  tk::MouseMove(win->Im_Draw, p.X + 100, p.Y + 40);
  // Track 4 was not moved and keeps its unset slot (255); only the grabbed item is written during
  // the drag.
  EXPECT_NE(Scene(5, 1), 255);
  EXPECT_EQ(Scene(4, 1), 255);
  EXPECT_NE(win->La_X->Caption(), "X:");
  tk::MouseDown(win->Im_Draw, p.X + 100, p.Y + 40, vcl::mbRight);
  // The put-back writes the values shown before the drag (64 and 100) rather than restoring the
  // unset slot.
  EXPECT_EQ(Scene(5, 1), 64);
  EXPECT_EQ(Scene(5, 0), 100);
  EXPECT_FALSE(win->Dragging);
  tk::MouseUp(win->Im_Draw, p.X + 100, p.Y + 40, vcl::mbRight);
}

TEST_F(XYMixer, RubberBandsSelectUngroupedItemsAndShiftNarrowsTheSelection) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  // Spreading them first lets a band hold some items and leave out others.
  tk::ChooseComboItem(win->Co_X, 0);  // spread the three items
  TFaderGroup& groups = GetFaderGroups(false).Current();
  const vcl::TPoint a = win->ItemPoint(0);
  const vcl::TPoint b = win->ItemPoint(1);
  const vcl::TPoint c = win->ItemPoint(2);
  // Track 5 in group 2: no band changes it.
  groups.SetSelected(2, true);
  groups.GroupSelected();
  // The band runs from 5 pixels below the top to 5 above the bottom and 20 pixels past the outer
  // items, so it holds all three.
  tk::Drag(win->Im_Draw, vcl::Point(a.X - 20, 5), vcl::Point(c.X + 20, win->Im_Draw->Height() - 5));
  EXPECT_TRUE(groups.IsSelected(0));
  EXPECT_TRUE(groups.IsSelected(1));
  // The grouped item keeps its group instead of being selected.
  EXPECT_EQ(groups.GetGroup(2), 2);
  // With Shift only the selected items inside stay selected.
  tk::Drag(win->Im_Draw, vcl::Point(b.X - 20, 5), vcl::Point(c.X + 20, win->Im_Draw->Height() - 5), vcl::ssShift);
  EXPECT_FALSE(groups.IsSelected(0));
  EXPECT_TRUE(groups.IsSelected(1));
  // A click on an overlapping pair picks the one drawn on top.
  tk::ChooseComboItem(win->Co_X, 2);
  tk::Click(win->Im_Draw, win->ItemPoint(0).X, win->ItemPoint(0).Y);
  EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 5) << "the last item under the point";
}

TEST_F(XYMixer, AddingATrackDeselectsEveryItem) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  TFaderGroup& groups = GetFaderGroups(false).Current();
  groups.SetSelected(0, true);
  song().CreateTrack(9);
  song().CommitSongChanges();
  // The new track shows at the tick after the song change is committed.
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_EQ(win->ItemCount(), 4);
  EXPECT_FALSE(groups.IsSelected(0));
}

TEST_F(XYMixer, AudioItemsWriteVolumeAndPanAndFollowTheSurroundMode) {
  project().CreateATrack(0);
  project().CreateATrack(2);
  // Volume 128 maps to 0.5 and pan 0 to 0.5: pan runs from -256 to 256 on the X axis.
  project().SetATrackVolume(0, 128, 0);
  project().SetATrackPan(0, 0, 0);
  TFo_XYMixer* win = Open(WindowKind::XYMixerAudio);
  ASSERT_EQ(win->ItemCount(), 2);
  EXPECT_FLOAT_EQ(win->PosY[0], 0.5f);
  EXPECT_FLOAT_EQ(win->PosX[0], 0.5f);
  // Axis 2 is pan: 0.75 of -256 .. 256 is 128; axis 3 is send 0, whose top is 256.
  EXPECT_EQ(win->SetAxisValue(0, 2, 0.75f), 128);
  EXPECT_EQ(project().GetATrackPan(0), 128);
  EXPECT_EQ(win->SetAxisValue(1, 3, 1.0f), 256);
  EXPECT_EQ(project().GetATrackSend(2, 0), 256);

  // The axis list is rebuilt once: pan becomes the surround angle.
  tk::ChooseComboItem(win->Co_X, 4);
  project().SetSurroundMode(1);
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_EQ(win->Co_X->Items()->Count(), 11);
  EXPECT_EQ(win->Co_X->GetText(), "Pan");
  // In surround mode the pan axis spans -180 .. 180 and writes the track's angle, parameter 0.
  EXPECT_EQ(win->AxisMin[2], -180);
  EXPECT_EQ(win->SetAxisValue(0, 2, 1.0f), 180);
  EXPECT_EQ(project().GetATrackParam(0, 0), 180);
  // A second tick with no mode change keeps the list as it is.
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_EQ(win->Co_X->Items()->Count(), 11);

  // Grabbing an item gives its strip the focus.
  const vcl::TPoint p = win->ItemPoint(1);
  tk::Click(win->Im_Draw, p.X, p.Y);
  // Item 1 is track 2, so its strip takes the focus.
  EXPECT_EQ(AppStatus->GetFocusStrip(), 2);
}

TEST_F(XYMixer, TheAudioModeHoldsTheLevelMetersUntilItClosesAcrossASurroundSwitch) {
  // inUse asks the engine whether any window has the level meters registered.
  const auto inUse = [] { return LiveAudioEngine().Meters().LevelMetersInUse(); };
  TFo_XYMixer* midi = Open(WindowKind::XYMixerMidi);
  ASSERT_NE(midi, nullptr);
  EXPECT_FALSE(inUse()) << "the MIDI mode takes no meters";
  TFo_XYMixer* audio = Open(WindowKind::XYMixerAudio);
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(inUse());
  project().SetSurroundMode(1);
  audio->Ti_CheckTimer(audio->Ti_Check);
  // The surround switch rebuilds the audio window's axes without losing the meter registration.
  EXPECT_TRUE(inUse()) << "the rebuilt axes keep the registration";
  audio->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(inUse()) << "the close drops it";
  EXPECT_TRUE(harness.main()->XYMixerMIDIOpen);
}

TEST_F(XYMixer, AGrabbedAudioItemTouchesItsAutomationAndTheLinkedTracksButPan) {
  // Pans of -200, 0 and 200 keep the three items apart so the press grabs only item 0.
  for (int t : {0, 1, 4}) {
    project().CreateATrack(t);
    project().SetATrackAutoWrite(t, true);
  }
  // Track 1 is linked, so a touch on track 0 reaches track 1 as well.
  project().SetATrackLinked(1, true);
  project().SetATrackPan(0, -200, 0);
  project().SetATrackPan(1, 0, 0);
  project().SetATrackPan(4, 200, 0);
  TFo_XYMixer* win = Open(WindowKind::XYMixerAudio);
  ASSERT_EQ(win->ItemCount(), 3);
  TAutoList& autos = LiveAudioEngine().Automation();
  const vcl::TPoint p = win->ItemPoint(0);
  tk::MouseDown(win->Im_Draw, p.X, p.Y);
  EXPECT_EQ(AppStatus->GetFocusStrip(), 0);
  // The touched parameters per axis: pan (1) for X, volume (0) for Y.
  EXPECT_EQ(win->TouchX, 1) << "pan";
  EXPECT_EQ(win->TouchY, 0) << "volume";
  EXPECT_TRUE(autos.IsWriting(0, 0));
  EXPECT_TRUE(autos.IsWriting(0, 1));
  EXPECT_TRUE(autos.IsWriting(1, 0)) << "the linked track after it";
  EXPECT_FALSE(autos.IsWriting(1, 1)) << "but not its pan";
  EXPECT_FALSE(autos.IsWriting(4, 0)) << "not in the item's group";
  // The release ends every touch the press began, on the linked track too.
  tk::MouseUp(win->Im_Draw, p.X, p.Y);
  for (int t : {0, 1}) {
    EXPECT_FALSE(autos.IsWriting(t, 0)) << t;
    EXPECT_FALSE(autos.IsWriting(t, 1)) << t;
  }
  EXPECT_EQ(win->TouchX, -1);
  // An axis with no parameter gives -1 instead of touching anything.
  EXPECT_EQ(win->TouchAutomation(0, -1), -1) << "Fix has no parameter";
}

TEST_F(XYMixer, APressThatDeselectsTheOtherItemsStillReleasesTheirTouches) {
  for (int t : {0, 4}) {
    project().CreateATrack(t);
    project().SetATrackAutoWrite(t, true);
  }
  project().SetATrackPan(0, -200, 0);
  project().SetATrackPan(4, 200, 0);
  TFo_XYMixer* win = Open(WindowKind::XYMixerAudio);
  ASSERT_EQ(win->ItemCount(), 2);
  TAutoList& autos = LiveAudioEngine().Automation();
  // Item 1 is track 4; clicking it selects it, and its release ends the touch it began.
  const vcl::TPoint selected = win->ItemPoint(1);
  tk::Click(win->Im_Draw, selected.X, selected.Y);
  EXPECT_FALSE(autos.IsWriting(4, 0));
  // A press on the other item touches the selected one too, then leaves it
  // alone: the release ends both touches.
  const vcl::TPoint p = win->ItemPoint(0);
  // Track 4 is still selected at this press, so it is touched too, even though the press then
  // deselects it.
  tk::MouseDown(win->Im_Draw, p.X, p.Y);
  EXPECT_TRUE(autos.IsWriting(0, 0));
  EXPECT_TRUE(autos.IsWriting(4, 0)) << "selected when pressed";
  tk::MouseUp(win->Im_Draw, p.X, p.Y);
  for (int t : {0, 4}) {
    EXPECT_FALSE(autos.IsWriting(t, 0)) << t;
    EXPECT_FALSE(autos.IsWriting(t, 1)) << t;
  }
  // A window closed during a drag ends its touches as well.
  tk::MouseDown(win->Im_Draw, p.X, p.Y);
  ASSERT_TRUE(autos.IsWriting(0, 0));
  win->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(autos.IsWriting(0, 0));
  EXPECT_FALSE(autos.IsWriting(0, 1));
}

TEST_F(XYMixer, MidiRingsFollowTheTrackMeters) {
  TFo_XYMixer* win = Open(WindowKind::XYMixerMidi);
  LiveSequencer().output.SetTrackMeter(0, 50);
  LiveSequencer().output.SetTrackMeter(1, 0);
  win->DrawRings();
  // The ring radius is 13 pixels plus up to 48 more at meter 100: meter 50 gives 24 + 13 = 37,
  // meter 0 just 13.
  EXPECT_EQ(win->RingRadius[0], 50 * 48 / 100 + 13);
  EXPECT_EQ(win->RingRadius[1], 13);
}

}  // namespace
}  // namespace tw
