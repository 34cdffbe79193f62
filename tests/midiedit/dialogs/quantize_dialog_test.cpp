// The quantize dialog on the running main window: the live trial (applied at
// once, re-applied from the original on every change, kept by OK and Escape,
// taken back by Cancel), the note-value keys, the note and chord pages, the
// input quantize mode, the groove page and the presets in the settings file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "core/edit/recorder.h"
#include "core/settings/app_setting.h"
#include "core/settings/settings_file.h"
#include "midiedit/dialogs/quantize_dialog.h"
#include "midiedit/dialogs/quantize_presets.h"
#include "platform/os/ini_file.h"
#include "shell/pickers/note_value_palette.h"
#include "core/settings/app_status.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using Ints = std::vector<int>;

class QuantizeDialog : public test::EditDialogTest {
 protected:
  void SetUp() override {
    EditDialogTest::SetUp();
    for (int tick : {100, 1060, 1500}) AddNote(3, tick, 60);
  }
  vcl::TModalResult Run(int scope, std::function<void(TFo_Quantize*)> steps) {
    return Open<TFo_Quantize>(WindowKind::QuantizeDialog, scope, std::move(steps));
  }
  static void Escape(TFo_Quantize* d) { tk::PressKey(d->Bu_OK, vcl::VK_ESCAPE); }
};

TEST_F(QuantizeDialog, OpeningQuantizesToQuartersCancelRestoresOkAndEscapeKeep) {
  const int undoBefore = GetUndoCount(song());
  Run(0, [](TFo_Quantize* d) {
    EXPECT_EQ(Ticks(3), (Ints{0, 960, 1920}));
    EXPECT_TRUE(d->Trial.Applied);
    EXPECT_EQ(d->STick.Ed->Text(), "960");
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500}));
  EXPECT_EQ(GetUndoCount(song()), undoBefore);

  Run(0, [](TFo_Quantize* d) { Escape(d); });
  EXPECT_EQ(Ticks(3), (Ints{0, 960, 1920}));
  UndoRedo(song(), false);

  EXPECT_EQ(Run(0, [](TFo_Quantize* d) { tk::Click(d->Bu_OK); }), vcl::mrOk);
  EXPECT_EQ(Ticks(3), (Ints{0, 960, 1920}));
  EXPECT_EQ(GetUndoCount(song()), undoBefore + 1);
  EXPECT_EQ(GetLastUndoCode(song()), 25);  // quantize of tracks
}

TEST_F(QuantizeDialog, EveryChangeReappliesToTheOriginalAndTheSenseWindowHolds) {
  Run(0, [](TFo_Quantize* d) {
    Type(d->Shift.Ed, "10");
    EXPECT_EQ(Ticks(3), (Ints{10, 970, 1930}));
    Type(d->Shift.Ed, "20");
    EXPECT_EQ(Ticks(3), (Ints{20, 980, 1940}));  // not 30: the previous trial went first
    Type(d->Shift.Ed, "0");
    // 1060 lies 100 ticks from 960: outside a window of 960 x 20 / 200 = 96.
    Type(d->Sense.Ed, "20");
    EXPECT_EQ(Ticks(3)[1], 1060);
    Type(d->Sense.Ed, "21");
    EXPECT_EQ(Ticks(3)[1], 960);
    // Strength 50 moves half way (1500 lies outside the window of 100).
    Type(d->Quan.Ed, "50");
    EXPECT_EQ(Ticks(3), (Ints{50, 1010, 1500}));
    tk::Click(d->Bu_OK);
  });
  EXPECT_EQ(Ticks(3), (Ints{50, 1010, 1500}));
  UndoRedo(song(), false);
  EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500}));
}

TEST_F(QuantizeDialog, NoteValueKeysAndTheUpDownSetTheGrid) {
  Run(0, [](TFo_Quantize* d) {
    struct Step {
      vcl::WORD key;
      const char* grid;
    } steps[] = {{'8', "480"},  {'3', "320"},         {'3', "480"}, {'P', "720"},          {vcl::VK_DECIMAL, "480"},
                 {'5', "192"},  {vcl::VK_NUMPAD0 + 1, "1536"}, {'0', "3840"}, {'9', "60"}, {'X', "60"}};
    d->Bu_OK->SetFocus();
    for (const Step& s : steps) {
      tk::PressKey(d->Bu_OK, s.key);
      EXPECT_EQ(d->STick.Ed->Text(), s.grid) << s.key;
    }
    // The up-down beside the picture: up is shorter, down longer, within the table.
    d->SC_Onpu->Step(vcl::btNext);
    EXPECT_EQ(d->NoteCol, 0);
    d->SC_Onpu->Step(vcl::btPrev);
    d->SC_Onpu->Step(vcl::btPrev);
    EXPECT_EQ(d->STick.Ed->Text(), "240");
    // The duration picture's up-down makes the keys change the duration.
    d->Sc_OnpuD->Step(vcl::btNext);
    EXPECT_EQ(d->PaletteTarget, 1);
    tk::PressKey(d->Bu_OK, '8');
    EXPECT_EQ(d->STickD.Ed->Text(), "480");
    EXPECT_EQ(d->STick.Ed->Text(), "240");
    EXPECT_EQ(Ticks(3), (Ints{0, 960, 1440}));  // the sixteenth grid is in force
    tk::Click(d->Bu_OK);
  });
}

TEST_F(QuantizeDialog, ChordAndNotePages) {
  for (int key : {72, 64, 67}) AddNote(3, 3840, key);  // with 60 at 3840 a four-note chord
  AddNote(3, 3840, 60);
  Run(0, [](TFo_Quantize* d) {
    tk::ClickTab(d->PC_Quantize, 3);
    EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500, 3840, 3840, 3840, 3840}));
    Type(d->Pitch.Ed, "10");
    Type(d->APitch.Ed, "5");
    std::vector<std::pair<int, int>> chord;
    for (const EventPack& e : Events(3)) {
      if (e.Tick >= 3840) chord.push_back({static_cast<int>(e.Message >> 8 & 0x7F), e.Tick - 3840});
    }
    std::sort(chord.begin(), chord.end());
    EXPECT_EQ(chord, (std::vector<std::pair<int, int>>{{60, 0}, {64, 10}, {67, 25}, {72, 45}}));

    // Note page: 36 -> 0 and 84 -> 48 moves note 60 by 24 ticks, 64 by 28,
    // 67 by 31, 72 by 36 (the chord trial was taken back).
    tk::ClickTab(d->PC_Quantize, 2);
    d->Notes.Set(0, 36);
    d->Notes.Set(1, 84);
    Type(d->AxisSR[NoteQuantize::kNote].Ed, "48");
    EXPECT_EQ(Ticks(3), (Ints{124, 1084, 1524, 3864, 3868, 3871, 3876}));
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500, 3840, 3840, 3840, 3840}));
}

TEST_F(QuantizeDialog, InputModeTouchesNoEventsAndStoresOnlyOnOk) {
  MidiRecorder& rec = LiveRecorder();
  QuantizePack stored;
  stored.Grid = 240;
  stored.Strength = 80;
  rec.SetInputQuantize(false, stored);
  const int undoBefore = GetUndoCount(song());
  Run(-1, [](TFo_Quantize* d) {
    EXPECT_TRUE(d->Ch_Input->Visible());
    EXPECT_FALSE(d->Trial.Bu_Preview->Visible());
    EXPECT_EQ(d->STick.Ed->Text(), "240");
    EXPECT_EQ(d->Quan.Ed->Text(), "80");
    tk::ClickTab(d->PC_Quantize, 1);  // refused
    EXPECT_EQ(d->PC_Quantize->ActivePage(), d->TS_Normal);
    Type(d->Quan.Ed, "90");
    tk::Click(d->Ch_Input);
    Escape(d);
  });
  bool on = true;
  QuantizePack q;
  rec.GetInputQuantize(on, q);
  EXPECT_FALSE(on);
  EXPECT_EQ(q.Strength, 80);
  Run(-1, [](TFo_Quantize* d) {
    Type(d->Quan.Ed, "90");
    tk::Click(d->Ch_DurQuan);
    tk::Click(d->Ch_Input);
    tk::Click(d->Bu_OK);
  });
  rec.GetInputQuantize(on, q);
  EXPECT_TRUE(on);
  EXPECT_EQ(q.Strength, 90);
  EXPECT_EQ(q.Grid, 240);
  EXPECT_EQ(q.DurOn, 1);
  EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500}));
  EXPECT_EQ(GetUndoCount(song()), undoBefore);
}

TEST_F(QuantizeDialog, GroovePageCurvesStepsAndMessages) {
  Run(0, [](TFo_Quantize* d) {
    tk::ClickTab(d->PC_Quantize, 1);
    EXPECT_EQ(d->GrooveSteps, 16);
    EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500}));  // flat curves change nothing
    // Drawing 150 over the steps from x = 9 + 240 / 15 on, moving right.
    const int y = (206 - 150) / 2;
    tk::MouseMove(d->Pa_GQ, 20, y);  // over step 0, nothing pressed
    tk::Drag(d->Pa_GQ, vcl::Point(20, y), vcl::Point(40, y), 0, 8);
    EXPECT_EQ(d->GrooveCurves[1], 150);
    EXPECT_EQ(d->GrooveCurves[0], 100);
    // Events on step 1 (tick 240) move half a step later.
    EXPECT_EQ(d->La_info->Caption(), "50%");
    // Two bars: 32 steps; eight bars of 64ths: too many, the count stays.
    d->Meas.Sc->Step(vcl::btNext);
    EXPECT_EQ(d->GrooveSteps, 32);
    for (int i = 0; i < 6; ++i) d->Meas.Sc->Step(vcl::btNext);
    d->Sc_OnpuG->Step(vcl::btNext);
    d->Sc_OnpuG->Step(vcl::btNext);
    EXPECT_EQ(d->Sc_OnpuG->Tag(), 60);
    EXPECT_EQ(d->GrooveTooLong, 1);
    EXPECT_EQ(d->GrooveSteps, 256);  // 8 bars of 32nds, the last count that fitted
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Ticks(3), (Ints{100, 1060, 1500}));
}

TEST_F(QuantizeDialog, GrooveTimingCurveMovesOffBeatsHalfAStep) {
  song().DeleteEventsIf([](const EventPack&) { return true; });
  for (int tick : {0, 240, 480, 720}) AddNote(3, tick, 60);
  Run(0, [](TFo_Quantize* d) {
    tk::ClickTab(d->PC_Quantize, 1);
    for (int step = 1; step < 16; step += 2) d->GrooveCurves[static_cast<size_t>(step)] = 150;
    d->EditChange();
    EXPECT_EQ(Ticks(3), (Ints{0, 360, 480, 840}));
    // The velocity curve at 0 with strength 100 makes every velocity 1.
    for (int step = 0; step < 16; ++step) d->GrooveCurves[static_cast<size_t>(256 + step)] = 0;
    tk::Click(d->Bu_Vel);
    EXPECT_EQ(d->Bu_Pos->Tag(), 1);
    for (const EventPack& e : Events(3)) EXPECT_EQ(e.Message >> 16 & 0x7F, 1u);
    tk::Click(d->Bu_OK);
  });
}

TEST_F(QuantizeDialog, APresetNameThatWouldNotReadBackIsRefusedWithAMessage) {
  ASSERT_NE(IniFile, nullptr);
  Run(0, [](TFo_Quantize* d) {
    struct Case {
      const char* name;
      bool stored;  // else refused with a message and nothing written
    };
    const Case cases[] = {
        {"swing=8", false}, {"[Quantize]", false}, {";tight", false},
        {"late ", false},   {"late\tlate", false}, {"16th; loose", true},
    };
    std::vector<std::string> listed;
    for (const Case& c : cases) {
      d->Co_Preset->SetText(c.name);
      tk::Click(d->Bu_Store);
      const auto boxes = tk::TakeMessageBoxes();
      if (c.stored) {
        EXPECT_TRUE(boxes.empty()) << c.name;
        listed.push_back(c.name);
      } else {
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, IniNameFaultText(CheckIniName(c.name))) << c.name;
      }
      EXPECT_EQ(ListPresets(*IniFile, kQuantizePresetSection), listed) << c.name;
    }
    tk::Click(d->Bu_Cancel);
  });
}

TEST_F(QuantizeDialog, PresetsAreStoredAskedForAndRecalled) {
  ASSERT_NE(IniFile, nullptr);
  Run(0, [](TFo_Quantize* d) {
    // An empty name is refused with a message.
    tk::Click(d->Bu_Store);
    auto boxes = tk::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    d->Quan.Ed->SetText("-50");
    d->Shift.Ed->SetText("-7");
    d->Co_Preset->SetText("loose");
    tk::Click(d->Bu_Store);
    EXPECT_TRUE(tk::TakeMessageBoxes().empty());
    EXPECT_EQ(ReadPreset(*IniFile, kQuantizePresetSection, "loose").size(), 52u);
    // Storing again asks; No keeps the old value.
    d->Quan.Ed->SetText("30");
    tk::AnswerNextMessageBox(vcl::IDNO);
    d->Co_Preset->SetText("loose");
    tk::Click(d->Bu_Store);
    EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(ReadNormalPreset(ReadPreset(*IniFile, kQuantizePresetSection, "loose")).strength, -50);
    // A chord preset, then recall both.
    tk::ClickTab(d->PC_Quantize, 3);
    Type(d->Pitch.Ed, "12");
    d->Co_Preset->SetText("spread");
    tk::Click(d->Bu_Store);
    ASSERT_EQ(d->Co_Preset->Items()->Count(), 2);
    tk::ChooseComboItem(d->Co_Preset, 0);
    EXPECT_EQ(d->PC_Quantize->ActivePage(), d->TS_Normal);
    EXPECT_EQ(d->Quan.Ed->Text(), "-50");
    EXPECT_EQ(d->Shift.Ed->Text(), "-7");
    tk::ChooseComboItem(d->Co_Preset, 1);
    EXPECT_EQ(d->PC_Quantize->ActivePage(), d->TS_Chord);
    EXPECT_EQ(d->Pitch.Ed->Text(), "12");
    // Deleting asks nothing.
    d->Co_Preset->SetText("loose");
    tk::Click(d->Bu_Delete);
    EXPECT_TRUE(tk::TakeMessageBoxes().empty());
    EXPECT_EQ(d->Co_Preset->Items()->Count(), 1);
    tk::Click(d->Bu_Cancel);
  });
  // In the input mode a chord preset recalls nothing.
  Run(-1, [](TFo_Quantize* d) {
    ASSERT_EQ(d->Co_Preset->Items()->Count(), 1);
    tk::ChooseComboItem(d->Co_Preset, 0);
    EXPECT_EQ(d->PC_Quantize->ActivePage(), d->TS_Normal);
    Escape(d);
  });
}

// The settings file matches a preset's name without regard to the case of
// its letters, so storing under a name that differs from a stored one only so
// would replace that preset: it is asked for as the same name is, and the
// preset keeps the name it was stored under.
TEST_F(QuantizeDialog, StoringUnderANameThatDiffersOnlyInCaseAsksFirst) {
  ASSERT_NE(IniFile, nullptr);
  Run(0, [](TFo_Quantize* d) {
    d->Quan.Ed->SetText("-50");
    d->Co_Preset->SetText("Loose");
    tk::Click(d->Bu_Store);
    EXPECT_TRUE(tk::TakeMessageBoxes().empty());
    d->Quan.Ed->SetText("30");
    for (const char* name : {"Loose", "loose", "LOOSE"}) {
      tk::AnswerNextMessageBox(vcl::IDNO);
      d->Co_Preset->SetText(name);
      tk::Click(d->Bu_Store);
      EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u) << name;
      EXPECT_EQ(ReadNormalPreset(ReadPreset(*IniFile, kQuantizePresetSection, "Loose")).strength, -50) << name;
    }
    tk::AnswerNextMessageBox(vcl::IDYES);
    d->Co_Preset->SetText("loose");
    tk::Click(d->Bu_Store);
    EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u);
    EXPECT_EQ(ReadNormalPreset(ReadPreset(*IniFile, kQuantizePresetSection, "Loose")).strength, 30);
    EXPECT_EQ(ListPresets(*IniFile, kQuantizePresetSection), std::vector<std::string>{"Loose"});
    // Another name is stored without a question.
    d->Co_Preset->SetText("Looser");
    tk::Click(d->Bu_Store);
    EXPECT_TRUE(tk::TakeMessageBoxes().empty());
    EXPECT_EQ(ListPresets(*IniFile, kQuantizePresetSection), (std::vector<std::string>{"Loose", "Looser"}));
    tk::Click(d->Bu_Cancel);
  });
}

TEST_F(QuantizeDialog, TheDoMenuOpensItOnTheEditTarget) {
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_Quantize*>(f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Scope, 0);
    tk::Click(d->Bu_OK);
  });
  tk::ChooseMenuItem(harness.main()->MD_Quantize);
  EXPECT_EQ(Ticks(3), (Ints{0, 960, 1920}));
}

TEST(QuantizePresetText, RoundTripsEveryPageAndReadsDamageAsDefaults) {
  NormalQuantize n;
  n.strength = -50;
  n.shift = -32768;
  n.durOn = true;
  const std::string nt = PresetText(n);
  EXPECT_EQ(nt, "000401" "03C0" "FFCE" "8000" "0064" "0000" "0401" "03C0" "0064" "0000" "0064" "0000" "01");
  const NormalQuantize n2 = ReadNormalPreset(nt);
  EXPECT_EQ(n2.strength, -50);
  EXPECT_EQ(n2.shift, -32768);
  EXPECT_TRUE(n2.durOn);

  GrooveQuantize g;
  g.steps = 2;
  g.curves[1] = 150;
  g.curves[256] = 0;
  const std::string gt = PresetText(g);
  EXPECT_EQ(gt, "01" "01" "04" "02" "02" "01" "0002" "6496" "0064" "6464");
  const GrooveQuantize g2 = ReadGroovePreset(gt);
  EXPECT_EQ(g2.steps, 2);
  EXPECT_EQ(g2.curves[1], 150);
  EXPECT_EQ(g2.curves[256], 0);

  NoteQuantize q;
  q.lines[0] = {36, 84, 0, 48};
  q.lines[2] = {1, 127, -5, 5};
  q.on = {true, false, true, false};
  EXPECT_EQ(PresetText(q).size(), 74u);
  const NoteQuantize q2 = ReadNotePreset(PresetText(q));
  EXPECT_EQ(q2.lines[0].right, 84);
  EXPECT_EQ(q2.lines[2].shiftLeft, -5);
  EXPECT_EQ(q2.on, q.on);

  EXPECT_EQ(PresetText(ChordQuantize{10, 5, -1}), "03000AFFFF0005");
  const ChordQuantize c = ReadChordPreset("03000AFFFF0005");
  EXPECT_EQ(c.interval, 10);
  EXPECT_EQ(c.shift, -1);
  EXPECT_EQ(c.increase, 5);

  // Short or damaged texts: missing fields take their defaults, a huge step
  // count is held to the curves' size.
  EXPECT_EQ(PresetPage("zz"), 0);
  const NormalQuantize d = ReadNormalPreset("0004");
  EXPECT_EQ(d.noteCol, 4);
  EXPECT_EQ(d.noteRow, 2);
  EXPECT_EQ(d.grid, 960);
  EXPECT_EQ(d.strength, 100);
  const GrooveQuantize dg = ReadGroovePreset("010104020201FFFF");
  EXPECT_EQ(dg.steps, 256);
  EXPECT_EQ(dg.noteRow, 1);
  EXPECT_EQ(dg.curves[255], 100);
  const NoteQuantize dn = ReadNotePreset("02");
  EXPECT_EQ(dn.lines[0].left, 127);
  EXPECT_EQ(dn.lines[0].right, 0);
  EXPECT_EQ(NoteValueLength(7, 1), 0);
  EXPECT_EQ(NoteValueLength(0, 3), 24);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(QuantizeDialog, PreviewPlaysFromWhereTheSongStoodAndStopsAgain) {
  Sequencer& seq = LiveSequencer();
  const int mode = seq.engine.PlayModeValue.load();
  seq.engine.PlayModeValue.store(0);  // MIDI only
  seq.transport.Locate(1920, false);
  Run(0, [&seq](TFo_Quantize* d) {
    EXPECT_EQ(d->Trial.PreviewTick, 1920);
    seq.transport.Locate(0, false);
    tk::Click(d->Trial.Bu_Preview);
    EXPECT_TRUE(seq.transport.GetPlaying());
    EXPECT_GE(song().GetSongPosition(), 1920);
    EXPECT_TRUE(d->Trial.Bu_Preview->Down());
    tk::Click(d->Trial.Bu_Preview);
    EXPECT_FALSE(seq.transport.GetPlaying());
    d->Trial.ShowPlaying();
    EXPECT_FALSE(d->Trial.Bu_Preview->Down());
    tk::Click(d->Bu_OK);
  });
  seq.engine.PlayModeValue.store(mode);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(QuantizeDialog, ThePaletteAnswersWithKeys) {
  Run(0, [](TFo_Quantize* d) {
    tk::Click(d->Pa_Onpu);
    TFo_Onpu* palette = nullptr;
    for (int i = 0; i < d->ComponentCount() && palette == nullptr; ++i) palette = dynamic_cast<TFo_Onpu*>(d->Components(i));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Current, 14);  // the quarter note, plain
    // The dotted eighth: row 0, column 3.
    tk::RunUntil([palette] { return palette->Visible(); }, 2000);
    tk::Click(palette, 3 * kNoteCellWidth + 8, 10);
    EXPECT_TRUE(tk::RunUntil([d] { return d->STick.Ed->Text() == "720"; }, 2000)) << d->STick.Ed->Text();
    EXPECT_EQ(d->NoteRow, 0);
    EXPECT_EQ(d->NoteCol, 3);
    tk::Click(d->Bu_Cancel);
  });
}

TEST_F(QuantizeDialog, APlayedNoteFillsTheFocusedNoteField) {
  Run(0, [](TFo_Quantize* d) {
    tk::ClickTab(d->PC_Quantize, 2);
    d->AxisL[NoteQuantize::kNote].Ed->SetFocus();
    tk::RunUntil([d] { return d->Notes.Timer()->Enabled(); }, 2000);
    EXPECT_EQ(AppStatus->LastNoteIn, -1);
    AppStatus->LastNoteIn = 48;
    EXPECT_TRUE(tk::RunUntil([d] { return d->Notes.Note(0) == 48; }, 2000));
    EXPECT_EQ(AppStatus->LastNoteIn, -1);
    EXPECT_EQ(d->AxisL[NoteQuantize::kNote].Ed->Text(), NoteName(48));
    d->Bu_OK->SetFocus();
    tk::RunUntil([d] { return !d->Notes.Timer()->Enabled(); }, 2000);
    EXPECT_FALSE(d->Notes.Timer()->Enabled());
    tk::Click(d->Bu_Cancel);
  });
}


// Seeded: presets of every page with fields across their ranges, stored under
// names the dialog takes (letters of both cases, blanks and marks inside,
// two-byte characters) in a settings file with other sections. The file read
// again lists each name once, in the order first stored, under its first
// spelling, with the text last stored under it; each text reads back as the
// record it was made from (PresetText writes every field at a fixed width,
// so equal texts are equal records); the file saved again is the same bytes.
TEST(QuantizePresetText, SeededPresetsReadBackFromTheSettingsFileAsStored) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    test::TempHome home;
    const std::string path = home.File("tonwerk.ini");
    {
      TIniFile other(path);
      other.WriteString("Tonwerk", "Version", "1");
      other.WriteString("PT", "PTSlow", "00000001");
    }
    TIniFileB ini(path);
    static const char* const kPieces[] = {"a", "B", "z", "Q", "7", " ", "-", ";", "[", "#", "\x83\x58", "\x89\xb9"};
    std::vector<std::string> order;                // first spellings, in order
    std::vector<std::pair<std::string, std::string>> last;  // by first spelling: the text last stored
    auto fold = [](std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    };
    for (int i = r(1, 12); i > 0; --i) {
      std::string name;
      do {
        name.clear();
        for (int n = r(1, 6); n > 0; --n) name += kPieces[r(0, 11)];
      } while (CheckIniName(name) != IniNameFault::None);
      if (!order.empty() && r(0, 3) == 0) name = fold(order[static_cast<size_t>(r(0, static_cast<int>(order.size()) - 1))]);
      std::string text;
      switch (r(0, 3)) {
        case 0: {
          NormalQuantize q;
          q.noteCol = r(0, 255);
          q.noteRow = r(0, 255);
          q.grid = r(0, 65535);
          q.durGrid = r(0, 65535);
          for (int* v : {&q.strength, &q.shift, &q.sense, &q.random, &q.durStrength, &q.durShift, &q.durSense, &q.durRandom})
            *v = r(-32768, 32767);
          q.durNoteCol = r(0, 255);
          q.durNoteRow = r(0, 255);
          q.durOn = r(0, 1) == 1;
          text = PresetText(q);
          break;
        }
        case 1: {
          GrooveQuantize q;
          for (int* v : {&q.bars, &q.numerator, &q.denominatorItem, &q.noteCol, &q.noteRow}) *v = r(0, 255);
          q.steps = r(1, GrooveQuantize::kMaxSteps);
          for (uint8_t& v : q.curves) v = static_cast<uint8_t>(r(0, 200));
          text = PresetText(q);
          break;
        }
        case 2: {
          NoteQuantize q;
          for (size_t a = 0; a < 4; ++a) {
            q.lines[a].left = a == 0 ? r(0, 65535) : r(-32768, 32767);
            q.lines[a].right = a == 0 ? r(0, 65535) : r(-32768, 32767);
            q.lines[a].shiftLeft = r(-32768, 32767);
            q.lines[a].shiftRight = r(-32768, 32767);
            q.on[a] = r(0, 1) == 1;
          }
          text = PresetText(q);
          break;
        }
        default:
          text = PresetText(ChordQuantize{r(-32768, 32767), r(-32768, 32767), r(-32768, 32767)});
          break;
      }
      StorePreset(ini, kQuantizePresetSection, name, text);
      const auto same = std::find_if(last.begin(), last.end(), [&](const auto& p) { return fold(p.first) == fold(name); });
      if (same == last.end()) {
        order.push_back(name);
        last.emplace_back(name, text);
      } else {
        same->second = text;
      }
    }

    const std::string bytes = test::ReadFile(path);
    const IniDocument doc(bytes);
    EXPECT_EQ(doc.Keys(kQuantizePresetSection), order);
    EXPECT_EQ(ListPresets(ini, kQuantizePresetSection), order);
    for (const auto& [name, text] : last) {
      SCOPED_TRACE(name);
      const std::string stored = doc.Get(kQuantizePresetSection, name).value_or("<none>");
      ASSERT_EQ(stored, text);
      std::string again;
      switch (PresetPage(stored)) {
        case 0: again = PresetText(ReadNormalPreset(stored)); break;
        case 1: again = PresetText(ReadGroovePreset(stored)); break;
        case 2: again = PresetText(ReadNotePreset(stored)); break;
        default: again = PresetText(ReadChordPreset(stored)); break;
      }
      EXPECT_EQ(again, text);
    }
    EXPECT_EQ(doc.Get("PT", "PTSlow").value_or(""), "00000001");
    EXPECT_EQ(doc.Serialize(), bytes);
  }
}

}  // namespace
}  // namespace tw
