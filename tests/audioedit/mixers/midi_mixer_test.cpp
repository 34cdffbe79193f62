// The MIDI mixer on the running main window: opened through its window kind,
// its rows read from the live scene and the per-track monitor, and what
// clicks and drags on knobs, faders, buttons and the number column send and
// change.

#include "audioedit/mixers/midi_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "audioedit/audioedit_windows.h"
#include "audio/audio_project.h"
#include "audio/mix_records.h"
#include "audio/plugin_host.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/pickers/patch_picker.h"
#include "tests/audioedit/mixers/mixer_fixture.h"
#include "tests/support/build_paths.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// Fixture that starts the mixer world with track 3 current, no fader group and no flash, then
// opens a fresh MIDI mixer window for each test.
class MidiMixer : public test::MixerWorld {
 protected:
  void SetUp() override {
    // The current track, the groups and the flash setting are reset before the window opens, so no
    // state from an earlier test reaches it.
    StartMixerWorld(0);
    LiveRecorder().SetCurrentTrack(song(), 3);
    groups().Current().Clear();
    SetMixerFlash(false);
    // The dynamic_cast gives null if the window that opens is not a TFo_Mixer, and the ASSERT then
    // stops the test before `win` is used.
    win = dynamic_cast<TFo_Mixer*>(harness.main()->OpenWindow(WindowKind::MidiMixer));
    ASSERT_NE(win, nullptr);
    // Wide enough for every default column, the fader of VOL included.
    win->SetClientSize(1000, 400);
    // Events are processed so the new size lays out the columns before Refresh(0) fills the rows
    // with no time elapsed.
    tk::ProcessEvents();
    win->Refresh(0);
  }
  void TearDown() override {
    // Some tests close the window themselves, so it is closed only if it is still open; Smooth and
    // flash are switched off because tests turn them on.
    if (MidiMixerWindow() != nullptr) MidiMixerWindow()->Close();
    tk::ProcessEvents();
    groups().Current().Clear();
    AppSetting->SetSmooth(false);
    SetMixerFlash(false);
  }
  static TFaderGroups& groups() { return GetFaderGroups(false); }
  // Track 2 maps to the header row, so track 3 is the first grid row; the +8 aims at the middle of
  // the row, where a knob's centre lies.
  int Y(int track) const { return win->GridTop() + kMixerRowHeight * (track - 2) + 8; }
  // Offset 9 hits a knob's centre; on a fader, offset 8 is value 0, so X(0, 8 + 50) points at
  // value 50.
  int X(int column, int offset) const { return win->ColX[static_cast<size_t>(column)] + offset; }
  // Rows starts at track 3, so Row(9) reads index 6.
  const TTrackM& Row(int track) const { return win->Rows[static_cast<size_t>(track - 3)]; }

  TFo_Mixer* win = nullptr;
};

TEST_F(MidiMixer, OpensOnceThroughItsKindAndKeepsItsFlagAndViewSwitches) {
  EXPECT_EQ(win->Caption(), "MIDI Mixer");
  EXPECT_TRUE(AppStatus->MixerOpen);
  // A second open returns the window that is already there instead of making another.
  EXPECT_EQ(harness.main()->OpenWindow(WindowKind::MidiMixer), win) << "one at a time";
  // VOL starts as a fader, the others as knobs; the default views.
  EXPECT_TRUE(win->IsFader[0]);
  EXPECT_FALSE(win->IsFader[1]);
  EXPECT_FALSE(win->Shown[kColName]);
  EXPECT_TRUE(win->Shown[kColKey]);
  EXPECT_TRUE(win->Shown[3]);
  EXPECT_FALSE(win->Shown[6]);
  // Signal 26, level 44, keyboard 151, VOL 487, the buttons, PAN 686.
  EXPECT_EQ(win->ColX[kColSig], 26);
  EXPECT_EQ(win->ColX[kColLevel], 44);
  EXPECT_EQ(win->ColX[kColKey], 151);
  EXPECT_EQ(win->ColX[0], 487);
  EXPECT_EQ(win->ButtonX, (std::array<int, 3>{632, 650, 668}));
  EXPECT_EQ(win->ColX[1], 686);

  // The name column lies left of the signal column, so showing it shifts Sig right by its 131
  // pixels. Hiding the keyboard, which lies to the right of Sig, does not move it.
  tk::Click(win->Bu_Name);
  tk::Click(win->Bu_Key);
  EXPECT_EQ(win->ColX[kColSig], 26 + 131);
  EXPECT_FALSE(win->Shown[kColKey]);
  win->Close();
  tk::ProcessEvents();
  EXPECT_EQ(MidiMixerWindow(), nullptr);
  EXPECT_FALSE(AppStatus->MixerOpen);
  // Each ReadBool default is the opposite of the expected value, so a key that was never written
  // fails the check.
  EXPECT_TRUE(IniFile->ReadBool("Tonwerk", "Mixer_NameView", false));
  EXPECT_FALSE(IniFile->ReadBool("Tonwerk", "Mixer_KEYView", true));

  // The next one reads them, and starts with VOL as a fader again.
  win = dynamic_cast<TFo_Mixer*>(harness.main()->OpenWindow(WindowKind::MidiMixer));
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->Bu_Name->Down());
  EXPECT_FALSE(win->Bu_Key->Down());
  EXPECT_TRUE(win->IsFader[0]);
}

TEST_F(MidiMixer, RowsShowTheLiveSceneUnsetUntilSomethingWasSent) {
  // A port and channel that nothing else sends on.
  song().SetTrackPort(3, 9);
  song().SetTrackChannel(3, 13);
  win->Refresh(10);
  EXPECT_EQ(Row(3).Exists, 1);
  EXPECT_EQ(Row(6).Exists, 0);
  // 255 marks a controller slot as unset, and every slot of a new row starts that way.
  for (int j = 0; j < kMixerControllers; ++j) EXPECT_EQ(Row(3).Values[static_cast<size_t>(j)], 255) << j;
  // MixerSlotMap turns a mixer column into its scene slot; column 1 is PAN.
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[1], 30);
  win->Refresh(10);
  EXPECT_EQ(Row(3).Values[1], 30);
  EXPECT_EQ(Row(3).Flash[1], 0) << "no highlight without MixerFlash";

  // A created track is read whole at the next refresh; a deleted one dims.
  song().CreateTrack(6);
  song().SetTrackPort(6, 0);
  win->Refresh(10);
  EXPECT_EQ(Row(6).Exists, 1);
  // Only track 6 is selected and every other track is deselected, so the delete removes just that
  // track.
  for (int t = 0; t < kTrackSlots; ++t) song().SelectTrack(static_cast<int16_t>(t), t == 6);
  DeleteSelectedTracks(song());
  win->Refresh(10);
  EXPECT_EQ(Row(6).Exists, 0);
}

TEST_F(MidiMixer, WithSmoothAValueGlidesOneStepAMillisecondAndFlashesWithMixerFlash) {
  AppSetting->SetSmooth(true);
  SetMixerFlash(true);
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[0], 20);
  win->Refresh(10);
  EXPECT_EQ(Row(3).Values[0], 20) << "from unset it jumps";
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[0], 100);
  win->Refresh(30);
  // From 20 towards 100 with 30 ms elapsed, the value moves one per millisecond: 20 + 30 = 50,
  // then 80. The last 20 is less than one tick's 30, so it lands on 100.
  EXPECT_EQ(Row(3).Values[0], 50);
  EXPECT_EQ(Row(3).Flash[0], 30);
  win->Refresh(30);
  EXPECT_EQ(Row(3).Values[0], 80);
  win->Refresh(30);
  EXPECT_EQ(Row(3).Values[0], 100) << "within one tick's step it jumps";
  win->Refresh(20);
  // Once the value has settled, the highlight drops by the elapsed milliseconds and stops at 0: 30
  // - 20 = 10, then 0.
  EXPECT_EQ(Row(3).Flash[0], 10);
  win->Refresh(20);
  EXPECT_EQ(Row(3).Flash[0], 0);
  // A switch column shown as a knob jumps.
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[13], 0);
  win->Refresh(1);
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[13], 127);
  // A smoothed knob would move only 1 in a 1 ms refresh, so reaching 127 shows that the switch
  // column jumped.
  win->Refresh(1);
  EXPECT_EQ(Row(3).Values[13], 127);
}

TEST_F(MidiMixer, AFirstClickOnAnUnsetKnobSendsItsFirstTouchValueAsPlayedInput) {
  struct Case {
    int column;
    int value;
  };
  // Each column has its own first-touch value: PAN 64, column 2 127, column 3 40, column 4 0. The
  // click also makes track 4 the current track.
  for (const Case& c : {Case{1, 64}, Case{2, 127}, Case{3, 40}, Case{4, 0}}) {
    tk::Click(win, X(c.column, 9), Y(4));
    EXPECT_EQ(Scene(4, c.column), c.value) << c.column;
    EXPECT_EQ(LiveRecorder().GetCurrentTrack(), 4);
  }
  // A right click unsets the cell again and sends nothing.
  tk::Click(win, X(1, 9), Y(4), vcl::mbRight);
  EXPECT_EQ(Scene(4, 1), 255);
  win->Refresh(10);
  EXPECT_EQ(Row(4).Values[1], 255);
}

TEST_F(MidiMixer, SwitchColumnsToggleBetweenZeroAndFullOnEachClick) {
  tk::Click(win->Bu_Env);
  ASSERT_TRUE(win->Shown[11]);
  // The extra width lets column 11, shown by Bu_Env, fit in the client area.
  win->SetClientSize(1100, 400);
  tk::ProcessEvents();
  tk::Click(win, X(11, 9), Y(3));
  EXPECT_EQ(Scene(3, 11), 127) << "unset: the first touch 0, then the toggle";
  // The refresh lets the row read the value that was just sent, so the next click toggles from it.
  win->Refresh(1);
  tk::Click(win, X(11, 9), Y(3));
  EXPECT_EQ(Scene(3, 11), 0);
  win->Refresh(1);
  tk::Click(win, X(11, 9), Y(3));
  EXPECT_EQ(Scene(3, 11), 127);
}

TEST_F(MidiMixer, FadersTakeNearClicksAndDragsAndIgnoreFarOnes) {
  // Unset: the clicked value is sent at once.
  tk::Click(win, X(0, 8 + 50), Y(3));
  EXPECT_EQ(Scene(3, 0), 50);
  win->Refresh(1);
  // More than 8 away from the thumb: nothing.
  tk::Click(win, X(0, 8 + 70), Y(3));
  EXPECT_EQ(Scene(3, 0), 50);
  // Near it: a drag that keeps the grab offset.
  tk::Drag(win, vcl::Point(X(0, 8 + 53), Y(3)), vcl::Point(X(0, 8 + 93), Y(3)));
  EXPECT_EQ(Scene(3, 0), 90);
  // The pointer runs far past the end of the fader, and the value stops at 127 instead of
  // overflowing.
  tk::Drag(win, vcl::Point(X(0, 8 + 90), Y(3)), vcl::Point(X(0, 300), Y(3)));
  EXPECT_EQ(Scene(3, 0), 127) << "held at 127";
  win->Refresh(1);
  // A double click sets the value wherever it lands.
  tk::DoubleClick(win, X(0, 8 + 10), Y(3));
  EXPECT_EQ(Scene(3, 0), 10);
}

TEST_F(MidiMixer, AGroupedFaderDragMovesEveryTrackOfTheGroupEachClampedOnItsOwn) {
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[0], 60);
  SetTrackSceneByte(song(), 4, AppSetting->MixerSlotMap[0], 120);  // track 5 unset: starts from 100
  win->Refresh(1);
  // Select 3 and 4 with Ctrl on the number column, then 5, and group them.
  tk::Click(win, 10, Y(3));
  tk::Click(win, 10, Y(4), vcl::mbLeft, vcl::ssCtrl);
  tk::Click(win, 10, Y(5), vcl::mbLeft, vcl::ssCtrl);
  EXPECT_TRUE(groups().Current().IsSelected(2));
  tk::Click(win->Bu_GroupON);
  EXPECT_EQ(groups().Current().GetGroup(0), 2);
  EXPECT_EQ(groups().Current().GetGroup(2), 2);
  // A drag of +10 adds 10 to each grouped track on its own: 60 gives 70, 120 gives 130 clamped to
  // 127, and unset track 5 goes from 100 to 110.
  tk::Drag(win, vcl::Point(X(0, 8 + 60), Y(3)), vcl::Point(X(0, 8 + 70), Y(3)));
  EXPECT_EQ(Scene(3, 0), 70);
  EXPECT_EQ(Scene(4, 0), 127);
  EXPECT_EQ(Scene(5, 0), 110);
  // A right click on the number column ungroups the current track's group.
  tk::Click(win, 10, Y(4), vcl::mbRight);
  // Track 3's entry drops to 0 although track 4 was clicked, so the whole group is removed, not
  // only the clicked row.
  EXPECT_EQ(groups().Current().GetGroup(0), 0);
}

TEST_F(MidiMixer, MutingAGroupedTrackSetsTheWholeGroupAndPaintingTogglesTrackByTrack) {
  song().SetTrackMute(5, true);
  groups().Current().SetSelected(0, true);
  groups().Current().SetSelected(2, true);
  // Tracks 3 and 5 are selected and track 5 is already muted, so a toggle would unmute it. Track 4
  // is not selected and is left alone.
  tk::Click(win, win->ButtonX[1] + 9, Y(3));
  EXPECT_TRUE(song().GetTrackMute(3));
  EXPECT_TRUE(song().GetTrackMute(5)) << "the clicked track's new state, not a toggle";
  EXPECT_FALSE(song().GetTrackMute(4));
  // Dragging down the solo column toggles each row entered, without groups.
  groups().Current().Clear();
  // The drag passes through rows 3 to 5, and each row entered flips its solo once.
  tk::Drag(win, vcl::Point(win->ButtonX[2] + 9, Y(3)), vcl::Point(win->ButtonX[2] + 9, Y(5)), 0, 6);
  EXPECT_TRUE(song().GetTrackSolo(3));
  EXPECT_TRUE(song().GetTrackSolo(4));
  EXPECT_TRUE(song().GetTrackSolo(5));
  // After the refresh the row's Solo field reflects the song's state.
  win->Refresh(1);
  EXPECT_EQ(Row(4).Solo, 1);
}

TEST_F(MidiMixer, AKnobFollowsTheDirectionFromItsCentreToTheMouse) {
  // PAN's knob, centre (x + 9, y + 8) of the cell of track 3.
  const int cx = X(1, 9);
  const int cy = win->GridTop() + kMixerRowHeight + 8;
  struct Case {
    int dx, dy, value;
    const char* where;
  };
  // Values rise clockwise from straight down: down 0, lower left 10, left 28, up 64, right 100,
  // lower right 118. A point just right of straight down gives 127, so the scale does not wrap
  // across the bottom.
  const Case cases[] = {{0, -20, 64, "up"},         {20, 0, 100, "right"},      {20, 20, 118, "lower right"},
                        {0, 20, 0, "down"},         {-20, 20, 10, "lower left"}, {-20, 0, 28, "left"},
                        {1, 40, 127, "just right of down"}};
  tk::MouseDown(win, cx, cy);
  EXPECT_EQ(Scene(3, 1), 64) << "the first touch of an unset PAN";
  for (const Case& c : cases) {
    tk::MouseMove(win, cx + c.dx, cy + c.dy);
    EXPECT_EQ(Scene(3, 1), c.value) << c.where;
  }
  // Releasing the mouse ends the drag state.
  tk::MouseUp(win, cx + 1, cy + 40);
  EXPECT_FALSE(win->Dragging);
}

TEST_F(MidiMixer, HeaderClicksSwitchAColumnBetweenKnobAndFader) {
  // A click on the header row at PAN's column swaps its knob for a fader.
  tk::Click(win, X(1, 5), win->GridTop() + 8);
  EXPECT_TRUE(win->IsFader[1]);
  // As a fader PAN takes 145 pixels, so column 2 starts at 686 + 145. As a knob it takes 20, so
  // column 2 starts at 706.
  EXPECT_EQ(win->ColX[2], 686 + 145);
  tk::Click(win, X(1, 5), win->GridTop() + 8);
  EXPECT_FALSE(win->IsFader[1]);
  EXPECT_EQ(win->ColX[2], 706);
}

TEST_F(MidiMixer, ScrollingStopsWithAFullPageAndKeysAndTheWheelMoveWithinIt) {
  const int page = win->PageRows();
  ASSERT_GE(page, 3);
  win->Sc_Mixer->SetPosition(300);
  // Position 300 is clamped to kMixerRows - page + 1, so the last page stays full instead of
  // scrolling past the end.
  EXPECT_EQ(win->Sc_Mixer->Position(), kMixerRows - page + 1);
  tk::PressKey(win, vcl::VK_PRIOR);
  // Page Up moves back one full page.
  EXPECT_EQ(win->Sc_Mixer->Position(), kMixerRows - 2 * page + 1);
  tk::PressKey(win, vcl::VK_DOWN);
  EXPECT_EQ(win->Sc_Mixer->Position(), kMixerRows - 2 * page + 2);
  win->FormMouseWheel(120);
  // One notch of +120 moves the position up by three rows, from -2·page+2 to -2·page-1. The large
  // negative delta that follows is clamped at the same end as SetPosition.
  EXPECT_EQ(win->Sc_Mixer->Position(), kMixerRows - 2 * page - 1);
  win->FormMouseWheel(-12000);
  EXPECT_EQ(win->Sc_Mixer->Position(), kMixerRows - page + 1);
  win->Sc_Mixer->SetPosition(0);
  tk::PressKey(win, vcl::VK_UP);
  // At position 0, Up stays at 0.
  EXPECT_EQ(win->Sc_Mixer->Position(), 0);
  // A notch of the wheel over the grid: three rows down.
  tk::Wheel(win, 100, win->GridTop() + 40, -120);
  EXPECT_EQ(win->Sc_Mixer->Position(), 3);
}

TEST_F(MidiMixer, MixesAndGroupingsAreStoredRecalledAndDeletedByName) {
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[0], 90);
  win->Co_MGroup->SetText("Verse");
  tk::Click(win->Bu_MStore);
  // Storing under a name adds a scene to the live sequencer.
  ASSERT_EQ(LiveSequencer().scenes.Count(), 1);
  SetTrackSceneByte(song(), 3, AppSetting->MixerSlotMap[0], 10);
  // The refresh fills the combo list with the stored names.
  win->Refresh(1);
  EXPECT_EQ(win->Co_MGroup->Items()->Count(), 1);
  win->Co_MGroup->SetText("");
  tk::ChooseComboItem(win->Co_MGroup, 0);  // the user picks "Verse" from the list
  // Picking the stored mix sends its 90 again over the 10 set just before.
  EXPECT_EQ(Scene(3, 0), 90);
  win->Co_MGroup->SetText("");
  tk::Click(win->Bu_MStore);
  EXPECT_EQ(LiveSequencer().scenes.Count(), 1) << "an empty name stores nothing";
  win->Co_MGroup->SetText("Verse");
  tk::Click(win->Bu_MDelete);
  EXPECT_EQ(LiveSequencer().scenes.Count(), 0);

  groups().Current().SetSelected(1, true);
  tk::Click(win->Bu_GroupON);
  win->Co_Group->SetText("Strings");
  tk::Click(win->Bu_Store);
  groups().Current().Clear();
  win->Co_Group->SetText("Strings");
  // The click handler is called directly with the typed name, and it restores track 4's group
  // number 2.
  win->Co_GroupClick(win->Co_Group);
  EXPECT_EQ(groups().Current().GetGroup(1), 2);
  win->Refresh(1);
  EXPECT_EQ(win->Co_Group->Items()->Count(), 1);
  tk::Click(win->Bu_Delete);
  // Deleting by name removes the stored grouping preset.
  EXPECT_EQ(groups().PresetCount(), 0);
}

TEST_F(MidiMixer, ThePatchCellNamesTheBankAndProgramByteByByte) {
  // Bu_Patch shows the patch column; with every byte unset, the column shows "-".
  tk::Click(win->Bu_Patch);
  EXPECT_EQ(win->PatchText(0), "-");
  SetTrackSceneByte(song(), 3, kSceneProgram, 5);
  SetTrackSceneByte(song(), 3, kSceneBankMsb, 1);
  win->Refresh(1);
  // Each byte is named on its own, and the unset bank LSB (#32) shows as "-".
  EXPECT_EQ(win->PatchText(0), "(#0=1:#32=-:PRG=5)");
}

TEST_F(MidiMixer, PlayedNotesLightTheLampAndShowTheirKeysAndLevel) {
  LiveSequencer().SendTrackMessage(song(), 3, 0x7F3C90);  // note 60 on channel 1
  win->Refresh(10);
  // A note lights the signal lamp for 30, and key 60 is marked as held.
  EXPECT_EQ(Row(3).SigTimer, 30);
  EXPECT_EQ(Row(3).Keys[60], 1);
  EXPECT_GT(Row(3).Meter, 0);
  EXPECT_GT(Row(3).Peak, 0) << "the peak follows the bar";
  EXPECT_EQ(Row(9).SigTimer, 0) << "no track there";
  // The matching note off clears key 60.
  LiveSequencer().SendTrackMessage(song(), 3, 0x003C80);
  win->Refresh(10);
  EXPECT_EQ(Row(3).Keys[60], 0);
  // The level button clears every meter, the core's too.
  tk::Click(win->Bu_Level);
  EXPECT_EQ(Row(3).Meter, 0);
  EXPECT_EQ(LiveSequencer().output.GetTrackMeter(0), 0);
}

TEST_F(MidiMixer, ThePatchCellOpensThePickerWhoseCancelSendsTheOldPatchAgain) {
  tk::Click(win->Bu_Patch);
  SetTrackSceneByte(song(), 3, kSceneProgram, 5);
  bool opened = false;
  // The callback runs when the modal picker appears. It changes the program and then closes the
  // picker as a cancel.
  tk::WhenModal([&opened](vcl::TForm* picker) {
    opened = dynamic_cast<TFo_Patch*>(picker) != nullptr;
    SetTrackSceneByte(song(), 3, kSceneProgram, 9);  // tried in the picker
    picker->Close();
  });
  tk::Click(win, win->ColX[kColPatch] + 20, Y(3));
  EXPECT_TRUE(opened);
  // After the cancel, the program is 5 again, not the 9 tried in the picker.
  EXPECT_EQ(GetTrackSceneByte(song(), 3, kSceneProgram), 5);
}

TEST_F(MidiMixer, ASoftSynthTracksPatchCellNamesItsSynthAndItsMenuUnassignsIt) {
  AudioProject& project = harness.main()->Project();
  ASSERT_TRUE(project.Host().AddPluginEntry(test::TestPluginDir() + "Synth.tfx", "Test Synth", 2));
  project.CreateATrack(6);
  TEffectSlot slot;
  slot.On = 1;
  slot.EffectType = EFX_PLUGIN;
  slot.Plug.Name = "Test Synth";
  project.SetATrackEffect(6, 0, slot);
  // A port past kMidiPortCount, here kMidiPortCount + 6, makes the patch cell read the synth in
  // audio track 6's first slot.
  song().SetTrackPort(3, kMidiPortCount + 6);
  tk::Click(win->Bu_Patch);
  win->Refresh(1);
  EXPECT_EQ(win->PatchText(0), "Test Synth");
  // The next click opens a popup, and PP_NoAssign is chosen from it.
  tk::ChooseInNextPopup(win->PP_NoAssign);
  tk::Click(win, win->ColX[kColPatch] + 20, Y(3));
  ASSERT_TRUE(project.GetATrackEffect(6, 0, slot));
  // Unassigning clears the slot's effect type and switches it off.
  EXPECT_EQ(slot.EffectType, EFX_NONE);
  EXPECT_EQ(slot.On, 0);
}

TEST_F(MidiMixer, ATrackNameShowsAsItReadsInJapaneseToo) {
  song().SetTrackPort(3, 9);
  // The name view may already be on from a saved setting, so it is clicked only when it is off.
  if (!win->Bu_Name->Down()) tk::Click(win->Bu_Name);
  ASSERT_TRUE(win->Bu_Name->Down()) << "the name column shows";
  for (const auto& [stored, shown] : {std::pair<std::string, std::string>{"\x83\x73\x83\x41\x83\x6D", "ピアノ"},
                                      {"Bass", "Bass"}, {"", ""}}) {
    song().SetTrackName(3, stored);
    win->Refresh(10);
    // The row keeps the raw stored bytes; only NameText converts them for display, and an empty
    // name stays empty.
    EXPECT_EQ(Row(3).Name, stored) << "the row keeps the song's bytes";
    EXPECT_EQ(win->NameText(0), shown);
  }
}

TEST_F(MidiMixer, ActivationTurnsAnAudioEditTargetIntoItsMidiCounterpart) {
  struct Case {
    int target, midi;
  };
  // Audio edit targets 11, 10 and 13 become MIDI targets 1, 0 and 0, and activation writes the
  // result into both targets.
  for (const Case& c : {Case{11, 1}, Case{10, 0}, Case{13, 0}}) {
    song().SetEditTarget(c.target);
    win->FormActivate(win);
    EXPECT_EQ(song().GetMidiEditTarget(), c.midi) << c.target;
    EXPECT_EQ(song().GetEditTarget(), c.midi) << c.target;
  }
  song().SetMidiEditTarget(2);
  win->FormActivate(win);
  EXPECT_EQ(song().GetEditTarget(), 2) << "a MIDI target stays";
}

TEST_F(MidiMixer, PaintingDownTheNumberColumnTogglesEachRowEntered) {
  // The drag passes through tracks 3 to 5 on the number column, and each row entered is selected.
  tk::Drag(win, vcl::Point(10, Y(3)), vcl::Point(10, Y(5)), 0, 6);
  EXPECT_TRUE(groups().Current().IsSelected(0));
  EXPECT_TRUE(groups().Current().IsSelected(1));
  EXPECT_TRUE(groups().Current().IsSelected(2));
  // Shift extends from the previous track; a plain click selects only its own.
  tk::Click(win, 10, Y(8));
  // A plain click on track 8 clears the earlier selection.
  EXPECT_FALSE(groups().Current().IsSelected(0));
  tk::Click(win, 10, Y(6), vcl::mbLeft, vcl::ssShift);
  EXPECT_TRUE(groups().Current().IsSelected(3));
  // Shift extends from track 8 to track 6, so indices 3 to 5 are selected and track 5, index 2, is
  // not.
  EXPECT_TRUE(groups().Current().IsSelected(5));
  EXPECT_FALSE(groups().Current().IsSelected(2));
}

}  // namespace
}  // namespace tw
