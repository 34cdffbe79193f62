// The environment settings dialog in the program's world: what it shows,
// that Cancel changes nothing, what OK hands the owners and writes (the input
// filter and instrument map sections among them), the note fields' keys and
// MIDI learning, the punch fields' chain and the first page by its opener.

#include <gtest/gtest.h>

#include <string>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "shell/settings/environment_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::ClickRow;
using test::SettingsDialogWorld;
using vcl::testkit::Click;

// Clicks a check box or radio button on its box: the rest of the control's
// width beyond its caption takes no click.
void Tick(vcl::TControl* box) { Click(box, 6, box->Height() / 2); }

TEST(EnvironmentDialog, CancelAfterChangingEveryPageLeavesTheSettingsTheFileAndTheMap) {
  SettingsDialogWorld world("ScrollType=0\r\nFileBufSize=524288", "[InputFilter]\r\nIF0=0\r\n");
  const std::string before = world.FileBytes();
  // Each owner's value is read before the dialog opens, so the checks after Cancel can show that
  // none of them moved.
  Sequencer& seq = LiveSequencer();
  const bool smooth = AppSetting->GetSmooth();
  const bool thru = seq.recorder.GetMidiThru();
  const int clockType = GetClockType();
  const int recMode = seq.recorder.GetRecMode();
  const int bufSize = LiveAudioEngine().Takes().FileBufSize();
  const int definition = AppStatus->DefinitionMap->DefIndex[3];
  const vcl::TModalResult result = world.Run<TFo_Config2>(WindowKind::SettingsDialog, [](TFo_Config2& d) {
    Tick(d.Ch_DefaultScroll);
    Tick(d.Ra_SType1);
    Tick(d.Ch_Track);
    Click(d.Bu_Clear);
    Tick(d.Ch_TTWall);
    Tick(d.Ch_MidiThru);
    vcl::testkit::ChooseComboItem(d.Co_Sync, 1);
    Tick(d.Ch_Note);
    Click(d.Bu_Ini);
    Tick(d.Ch_PlayMetro);
    d.Ed_CC[0]->SetText("99");
    Tick(d.Ch_Smooth);
    Tick(d.Ra_NewTrack);
    Tick(d.Ch_AutoBackup);
    EXPECT_TRUE(d.Ra_SType1->Checked());
    EXPECT_TRUE(d.Ra_NewTrack->Checked());
    vcl::testkit::ChooseComboItem(d.Co_FileBuf, 5);
    d.Ed_VSTFolder->SetText("/tmp/elsewhere");
    // MapCopy is the dialog's working copy of the definition map. Only OK passes its entries on to
    // AppStatus->DefinitionMap.
    d.MapCopy->DefIndex[3] = 1;
    Click(d.Bu_Cancel);
  });
  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_EQ(world.FileBytes(), before);
  EXPECT_EQ(AppSetting->GetSmooth(), smooth);
  EXPECT_EQ(seq.recorder.GetMidiThru(), thru);
  EXPECT_EQ(GetClockType(), clockType);
  EXPECT_EQ(seq.recorder.GetRecMode(), recMode);
  // IF0=0 in the file left filter 0 off. It stays off even though Bu_Ini, clicked above, turns
  // filter 0 back on inside the dialog.
  EXPECT_FALSE(seq.recorder.GetInputFilter(0)) << "as the file set it";
  EXPECT_EQ(LiveAudioEngine().Takes().FileBufSize(), bufSize);
  EXPECT_EQ(AppStatus->DefinitionMap->DefIndex[3], definition);
}

TEST(EnvironmentDialog, OkWithoutChangesRewritesTheKeysAndTheFilterKeepsWhatDiffersFromTheDefaults) {
  SettingsDialogWorld world("ScrollType=0\r\nFileBufSize=65536\r\nMTCOffset=36612345\r\nMetro1NoteCh=3",
                            "[InputFilter]\r\nIF0=0\r\nIF5=1\r\nIF120=1\r\n");
  const vcl::TModalResult result = world.Run<TFo_Config2>(WindowKind::SettingsDialog, [](TFo_Config2& d) {
    // With no page asked for, the dialog opens on the operation page.
    EXPECT_EQ(d.PC_Main->ActivePage(), d.TS_Operation);
    EXPECT_TRUE(d.Ra_SType0->Checked());
    // 65536 matches no item of Co_FileBuf, so the box shows 256k. OK then writes 262144, which is
    // 256 * 1024, to both the file and the audio engine.
    EXPECT_EQ(d.Co_FileBuf->Items()->Get(d.Co_FileBuf->ItemIndex()), "256k") << "65536 is no item";
    // 1 h 1 min 1 s and 2345 tenths of a millisecond.
    EXPECT_EQ(d.Ed_HourL->Text(), "1");
    EXPECT_EQ(d.Ed_MinuL->Text(), "1");
    EXPECT_EQ(d.Ed_SecL->Text(), "1");
    // 36612345 splits into 3661 s times 10000 plus 2345, and 3661 s is 1 h, 1 min and 1 s.
    EXPECT_EQ(d.Ed_CloL->Text(), "2345");
    // The stored channel 3 is shown one higher, as 4, and OK writes it back unchanged as 3.
    EXPECT_EQ(d.Ed_Ch1->Text(), "4");
    EXPECT_FALSE(d.Ch_Note->Checked());
    // Row r of the controller list stands for filter r + 7, so row 113 shows IF120 and row 2
    // toggles filter 9.
    ASSERT_EQ(d.Li_Control->Count(), 128);
    EXPECT_EQ(d.Li_Control->Items()->Get(7), "ON |" + ControllerName(7));
    EXPECT_EQ(d.Li_Control->Items()->Get(113), "ON |" + ControllerName(113)) << "IF120 on";
    EXPECT_EQ(d.Li_Control->Items()->Get(110), "OFF|" + ControllerName(110));
    ASSERT_EQ(d.Li_DC->Count(), 1024);
    Click(d.Bu_OK);
  });
  EXPECT_EQ(result, vcl::mrOk);
  EXPECT_EQ(world.MainKey("ScrollType"), "0");
  EXPECT_EQ(world.MainKey("FileBufSize"), "262144");
  EXPECT_EQ(LiveAudioEngine().Takes().FileBufSize(), 262144);
  EXPECT_EQ(world.MainKey("MTCOffset"), "36612345");
  EXPECT_EQ(world.MainKey("Metro1NoteCh"), "3");
  // LoadTrack, CC16 and VSTFolder were absent from the file, yet OK writes them, so every key is
  // written and not only those that were read.
  EXPECT_TRUE(world.MainKey("LoadTrack").has_value());
  EXPECT_TRUE(world.MainKey("CC16").has_value());
  EXPECT_TRUE(world.MainKey("VSTFolder").has_value());
  // The section keeps only entries that differ from their defaults. IF0=0 turns off a filter that
  // is on by default, so it is written. IF5=1 equals its default and is dropped. IF120=1 turns on
  // a filter that is off by default, so it is written.
  EXPECT_EQ(world.Key(kInputFilterSection, "IF0"), "0");
  EXPECT_FALSE(world.Key(kInputFilterSection, "IF5").has_value()) << "equal to its default";
  EXPECT_TRUE(world.Key(kInputFilterSection, "IF120").has_value());
  const SettingsValues v = world.Reread();
  EXPECT_FALSE(v.InputFilter[0]);
  EXPECT_TRUE(v.InputFilter[120]);
}

TEST(EnvironmentDialog, TheFilterListTogglesByClickAndSpaceAndTheDefaultsButtonEmptiesTheSection) {
  SettingsDialogWorld world("", "[InputFilter]\r\nIF0=0\r\nIF120=1\r\n");
  world.Run<TFo_Config2>(WindowKind::SettingsDialog, [](TFo_Config2& d) {
    vcl::testkit::ClickTab(d.PC_Main, d.TS_Filter->PageIndex());
    // Clicking row 2 turns filter 9 (row + 7) from on to off, relabels the row and leaves it as
    // the item index.
    ClickRow(d.Li_Control, 2);
    EXPECT_FALSE(d.FilterFlags[9]);
    EXPECT_EQ(d.Li_Control->Items()->Get(2), "OFF|" + ControllerName(2));
    EXPECT_EQ(d.Li_Control->ItemIndex(), 2);
    // Space on the focused row toggles the same filter back on.
    vcl::testkit::PressKey(d.Li_Control, ' ');
    EXPECT_TRUE(d.FilterFlags[9]);
    EXPECT_EQ(d.Li_Control->Items()->Get(2), "ON |" + ControllerName(2));
    // Bu_Ini restores every default in the working copy. That turns filter 120 (row 113) off
    // again, although the file had IF120=1.
    Click(d.Bu_Ini);
    EXPECT_TRUE(d.Ch_Note->Checked());
    EXPECT_TRUE(d.FilterFlags[108]);
    EXPECT_FALSE(d.FilterFlags[109]);
    EXPECT_EQ(d.Li_Control->Items()->Get(113), "OFF|" + ControllerName(113));
    Click(d.Bu_OK);
  });
  // OK passes the defaults on to the recorder: filter 0 on and filter 120 off.
  EXPECT_TRUE(LiveSequencer().recorder.GetInputFilter(0));
  EXPECT_FALSE(LiveSequencer().recorder.GetInputFilter(120));
  // With every filter at its default, OK leaves no IF key of any number in the section.
  for (int n = 0; n < kInputFilterCount; ++n) {
    EXPECT_FALSE(world.Key(kInputFilterSection, "IF" + std::to_string(n)).has_value()) << n;
  }
}

TEST(EnvironmentDialog, ThreeRowsGivenOneDefinitionAndOnlyTheNonGmRowsStandInTheMap) {
  SettingsDialogWorld world("", "[IMD]\r\nDC1=SYNTH\r\n");
  // The home holds two definition files, so FindDefinitions finds both, and the list shows each
  // one by its Name entry.
  ASSERT_TRUE(test::WriteFile(world.home().File("gm.imd"), "[IMD]\r\nName=General MIDI\r\n"));
  ASSERT_TRUE(test::WriteFile(world.home().File("synth.imd"), "[IMD]\r\nName=Synth Module\r\n"));
  ASSERT_EQ(AppStatus->FindDefinitions(*IniFile), 2);
  WindowRequest fromPicker;
  // Page 2 is the instrument map page, which is the page asked for when the dialog opens from the
  // patch picker.
  fromPicker.page = 2;
  world.Run<TFo_Config2>(
      WindowKind::SettingsDialog,
      [](TFo_Config2& d) {
        EXPECT_EQ(d.PC_Main->ActivePage(), d.TS_IMap) << "opened from the patch picker";
        ASSERT_EQ(d.Li_IMap->Count(), 2);
        EXPECT_EQ(d.Li_IMap->Items()->Get(1), "Synth Module");
        // Row 0 has no DC0 key, so it uses definition 0. Row 1 uses definition 1 through
        // DC1=SYNTH.
        EXPECT_EQ(d.Li_IMap->ItemIndex(), 0) << "row 0 uses GM";
        ClickRow(d.Li_DC, 1);
        EXPECT_EQ(d.Li_IMap->ItemIndex(), 1);
        ClickRow(d.Li_DC, 0);
        // The Ctrl-clicks add rows 5 and 17 to row 0. Choosing a definition then sets all three in
        // MapCopy at once and leaves row 2 alone.
        ClickRow(d.Li_DC, 5, vcl::ssCtrl);
        ClickRow(d.Li_DC, 17, vcl::ssCtrl);
        ClickRow(d.Li_IMap, 1);
        EXPECT_EQ(d.MapCopy->DefIndex[0], 1);
        EXPECT_EQ(d.MapCopy->DefIndex[5], 1);
        EXPECT_EQ(d.MapCopy->DefIndex[17], 1);
        EXPECT_EQ(d.MapCopy->DefIndex[2], 0);
        // Row 1 back to GM.
        ClickRow(d.Li_DC, 1);
        ClickRow(d.Li_IMap, 0);
        Click(d.Bu_OK);
      },
      fromPicker);
  // Only rows on definition 1 get a key, each holding the same SYNTH that DC1 held. Rows on
  // definition 0, row 1 now among them, have none.
  for (int n : {0, 5, 17}) {
    EXPECT_EQ(world.Key(kImdSection, "DC" + std::to_string(n)), "SYNTH") << n;
    EXPECT_EQ(AppStatus->DefinitionMap->DefIndex[static_cast<size_t>(n)], 1);
  }
  for (int n : {1, 2, 16, 1023}) EXPECT_FALSE(world.Key(kImdSection, "DC" + std::to_string(n)).has_value()) << n;
  // Definition 1 has been loaded now that some row uses it.
  EXPECT_TRUE(AppStatus->Definitions[1]->Loaded) << "loaded once used";
}

// A digit typed into a metronome note field moves the note to the octave
// whose name shows that digit, whatever octave middle C is shown in; other
// keys leave the note alone.
TEST(EnvironmentDialog, NoteFieldDigitsGiveTheOctaveTheNameShows) {
  SettingsDialogWorld world;
  // The middle C octave is a global setting. It is saved here and restored after the dialog, so
  // later tests see the value they started with.
  const int centre = GetCenterCOctave();
  world.Run<TFo_Config2>(WindowKind::SettingsDialog, [](TFo_Config2& d) {
    vcl::testkit::ClickTab(d.PC_Main, d.TS_Metro->PageIndex());
    d.Ed_Note1->SetFocus();
    for (int octave : {2, 3, 4, 5, 6}) {
      SetCenterCOctave(octave);
      for (char digit = '0'; digit <= '9'; ++digit) {
        // Every digit starts from the same E, so no result depends on the digit typed before it.
        d.Sc_Note1->SetPosition(64);  // E in the middle octave
        vcl::testkit::TypeText(d.Ed_Note1, std::string(1, digit));
        // The digit names the shown octave, so the note is the E of octave digit - octave + 5
        // counted up from note 0. With the centre octave at 5, digit 4 gives (4 - 5 + 5) * 12 + 4
        // = 52.
        const int wanted = (digit - '0' - octave + 5) * 12 + 4;
        // Results out of range clamp to the scale's ends, and the text is not checked then. Centre
        // 6 with digit 0 gives -8, which clamps to 0. Centre 3 with digit 9 gives 136, which
        // clamps to 127.
        if (wanted < 0 || wanted > 127) {
          EXPECT_EQ(d.Sc_Note1->Position(), wanted < 0 ? 0 : 127) << octave << " " << digit;
          continue;
        }
        EXPECT_EQ(d.Sc_Note1->Position(), wanted) << octave << " " << digit;
        EXPECT_EQ(d.Ed_Note1->Text(), NoteName(wanted)) << octave << " " << digit;
        EXPECT_EQ(d.Ed_Note1->Text().back(), digit) << octave << " " << digit;
      }
      d.Sc_Note1->SetPosition(64);
      // A letter that names no note and a space both leave the position at 64.
      vcl::testkit::TypeText(d.Ed_Note1, "x ");
      EXPECT_EQ(d.Sc_Note1->Position(), 64) << octave;
    }
    Click(d.Bu_Cancel);
  });
  SetCenterCOctave(centre);
}

TEST(EnvironmentDialog, NoteFieldsTakeLettersSignsDigitsAndTheNoteLastPlayed) {
  SettingsDialogWorld world;
  world.Run<TFo_Config2>(WindowKind::SettingsDialog, [](TFo_Config2& d) {
    vcl::testkit::ClickTab(d.PC_Main, d.TS_Metro->PageIndex());
    for (vcl::TEdit* field : {d.Ed_Note1, d.Ed_Note2}) {
      vcl::TUpDown* sc = field == d.Ed_Note1 ? d.Sc_Note1 : d.Sc_Note2;
      sc->SetPosition(60);
      field->SetFocus();
      // From C at 60, a letter keeps the octave and moves to that note, so G is 67. "#" raises it
      // one semitone to 68, and digit 5 then moves it up one octave to 80, still G#.
      vcl::testkit::TypeText(field, "G");
      EXPECT_EQ(sc->Position(), 67);
      vcl::testkit::TypeText(field, "#");
      EXPECT_EQ(sc->Position(), 68);
      vcl::testkit::TypeText(field, "5");
      EXPECT_EQ(sc->Position(), 80);
      EXPECT_EQ(field->Text(), NoteName(80));
    }
    // A note played while the field has the focus lands in it.
    AppStatus->LastNoteIn = 45;
    // The dialog polls LastNoteIn, so the test waits up to 2000 ms. The note goes to Ed_Note2, the
    // field that has the focus after the loop.
    EXPECT_TRUE(vcl::testkit::RunUntil([&] { return d.Sc_Note2->Position() == 45; }, 2000));
    // Taking the note sets LastNoteIn to -1, so the same note lands only once.
    EXPECT_EQ(AppStatus->LastNoteIn, -1);
    EXPECT_EQ(d.Ed_Note2->Text(), NoteName(45));
    d.Sc_Vel2->SetPosition(100);
    Click(d.Bu_OK);
  });
  const TMetroNote beat = LiveSequencer().output.GetMetroNote(1);
  // The metronome message packs status 0x90 in the low byte, the note in the next byte and the
  // velocity in the third.
  EXPECT_EQ(beat.Message, 0x90u | 45u << 8 | 100u << 16);
  // The stored value is note + velocity * 256, so 45 + 25600 = 25645. The first note stores 80 +
  // 127 * 256 = 32592, its velocity left untouched.
  EXPECT_EQ(world.MainKey("Metro2NoteData"), std::to_string(45 + 100 * 256));
  EXPECT_EQ(world.MainKey("Metro1NoteData"), std::to_string(80 + 127 * 256));
}

TEST(EnvironmentDialog, APunchMeasureResetsBeatAndTickAndTheRecordingPageOpensForItsCommand) {
  SettingsDialogWorld world;
  WindowRequest recording;
  recording.page = 1;
  world.Run<TFo_Config2>(
      WindowKind::SettingsDialog,
      [](TFo_Config2& d) {
        // Page 1 opens the dialog on the recording page.
        EXPECT_EQ(d.PC_Main->ActivePage(), d.TS_Rec);
        d.Sc_InBeat->SetPosition(3);
        d.Sc_InTick->SetPosition(100);
        // Setting the punch-in measure puts its beat back to 1 and its tick to 0, undoing the 3
        // and the 100 set just before.
        d.Ed_InMeas->SetText("4");
        EXPECT_EQ(d.Ed_InBeat->Text(), "1");
        EXPECT_EQ(d.Ed_InTick->Text(), "0");
        d.Ed_OutMeas->SetText("6");
        d.Ed_OutBeat->SetText("2");
        d.Ed_OutTick->SetText("120");
        // Changing the beat clears only the tick below it. The measure stays 6 and the tick 120
        // drops to 0, which is why tick 240 is set again afterwards.
        d.Ed_OutBeat->SetText("3");
        EXPECT_EQ(d.Ed_OutMeas->Text(), "6");
        EXPECT_EQ(d.Ed_OutTick->Text(), "0");
        d.Ed_OutTick->SetText("240");
        // Punch-in starts unticked, and ticking it makes OK turn on auto punch-in.
        EXPECT_FALSE(d.Ch_PunchIn->Checked());
        Tick(d.Ch_PunchIn);
        Click(d.Bu_OK);
      },
      recording);
  const Sequencer& seq = LiveSequencer();
  // Each punch point is the tick MBTToTick gives for the fields as they stood at OK: 4:1:0 and
  // 6:3:240.
  EXPECT_EQ(seq.transport.GetPunchPoint(0), seq.song.MBTToTick(4, 1, 0));
  EXPECT_EQ(seq.transport.GetPunchPoint(1), seq.song.MBTToTick(6, 3, 240));
  EXPECT_TRUE(seq.transport.GetAutoPunchIn());
}

TEST(EnvironmentDialog, WallpaperColourAndFoldersComeFromTheirDialogs) {
  SettingsDialogWorld world;
  world.Run<TFo_Config2>(WindowKind::SettingsDialog, [&](TFo_Config2& d) {
    vcl::testkit::ClickTab(d.PC_Main, d.TS_View->PageIndex());
    // Each Answer call queues the result of the next dialog of its kind, so it has to come before
    // the click that opens that dialog.
    vcl::testkit::AnswerNextFileDialog({world.home().File("paper.bmp")});
    Click(d.Bu_Brouwse);
    EXPECT_EQ(d.Ed_Wall->Text(), world.home().File("paper.bmp"));
    vcl::testkit::AnswerNextColorDialog(static_cast<vcl::TColor>(0x123456));
    // Clicking the colour shape opens the colour dialog, which takes the queued colour.
    vcl::testkit::Click(d.Sh_WColor);
    vcl::testkit::ClickTab(d.PC_Main, d.TS_Audio->PageIndex());
    vcl::testkit::AnswerNextSelectDirectory("/tmp/plugins");
    Click(d.Bu_VSTFolder);
    EXPECT_EQ(d.Ed_VSTFolder->Text(), "/tmp/plugins");
    vcl::testkit::AnswerNextSelectDirectory("/tmp/work");
    Click(d.Bu_Path);
    EXPECT_EQ(d.Ed_Path->Text(), "/tmp/work");
    Click(d.Bu_OK);
  });
  EXPECT_EQ(AppSetting->GetWallPaper(), world.home().File("paper.bmp"));
  EXPECT_EQ(AppSetting->GetWaveColor(), 0x123456);
  // The wave colour is written as eight hex digits.
  EXPECT_EQ(world.MainKey("WaveColor"), "00123456");
  EXPECT_EQ(world.MainKey("VSTFolder"), "/tmp/plugins");
  // Bu_Path fills Ed_Path, and OK writes it under the key ProjPath.
  EXPECT_EQ(world.MainKey("ProjPath"), "/tmp/work");
}

}  // namespace
}  // namespace tw
