// The special-event editor and the SysEx preset chooser: the SysEx text both
// ways, the preset file (missing, damaged, stopping at the first empty key),
// registering, deleting several entries, and the choice handed back through
// the window registry.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "midiedit/dialogs/special_events.h"
#include "midiedit/dialogs/sysex_presets.h"
#include "shell/main/do_choices.h"
#include "shell/main/main_window.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using Lines = std::vector<std::string>;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(SysExText, ParsesTokensAsTheEditorShowsThem) {
  // Each case pairs memo lines with the bytes the parser must produce. In the first case V1
  // becomes the pair F7 01 and the closing F7 token adds no byte, so 11 tokens give 11 bytes. The
  // token ch gives F7 03 and V2 gives F7 02 in the same way.
  const struct {
    Lines text;
    std::string bytes;
  } cases[] = {
      {{"F0 41 10 42 12 40 00 7F 00 V1 F7"}, Bytes({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7, 0x01})},
      {{"f0,41;ch"}, Bytes({0xF0, 0x41, 0xF7, 0x03})},
      {{"G1"}, Bytes({0x01})},          // G skipped, the lone 1 read alone
      {{"F0 4", "V2 zz"}, Bytes({0xF0, 0x04, 0xF7, 0x02})},
      {{"F0 41", "", "42 43"}, Bytes({0xF0, 0x41})},  // an empty line ends the data
      {{"V3 4x"}, Bytes({0x00, 0x00})},  // tokens that are no number give 0
  };
  // The first memo line goes into the failure message, so a failing case can be told apart from
  // the others.
  for (const auto& c : cases) EXPECT_EQ(ParseSysExText(c.text), c.bytes) << c.text.front();
  // Never more than 255 bytes.
  EXPECT_EQ(ParseSysExText({std::string(600, '1')}).size(), 255u);
}

TEST(SysExText, ShowsTwentyOneGroupsALineAndTheClosingF7) {
  EXPECT_EQ(SysExMemoLines(Bytes({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7, 0x01})),
            (Lines{"F0 41 10 42 12 40 00 7F 00 V1 F7"}));
  // 42 bytes of 0x10 fill exactly two lines of 21 groups. Each group is "10" plus a space, so 21 ×
  // 3 = 63 characters. The closing F7 then gets a line of its own.
  const Lines long42 = SysExMemoLines(std::string(42, '\x10'));
  ASSERT_EQ(long42.size(), 3u);
  EXPECT_EQ(long42[0].size(), 63u);
  EXPECT_EQ(long42[1], long42[0]);
  EXPECT_EQ(long42[2], "F7");
  // With no bytes at all, the memo still shows the closing F7.
  EXPECT_EQ(SysExMemoLines(""), (Lines{"F7"}));
}

TEST(SysExPresets, SplitsValuesAndStopsAtTheFirstEmptyKey) {
  test::TempHome home;
  const std::string path = home.File(kSysExPresetFileName);
  // The preset file lives in the TempHome directory and has not been written yet, so reading it
  // must give an empty list rather than an error.
  EXPECT_TRUE(ReadSysExPresets(path).empty());  // missing file
  {
    std::ofstream f(path, std::ios::binary);
    // Keys 0 to 3 are present and key 4 is absent. Reading stops at key 4, so the entry under key
    // 5 is not counted, which leaves four presets. Entry 1 has no comma, so its whole value is the
    // comment. Entry 2 has one comma, so the text after it is the comment and the data stays
    // empty.
    f << "[PSE]\r\n0=N,F0 41 F7,C\r\n1=only comment\r\n2=Name,after one comma\r\n"
         "3=ABCDEFGHIJKLMNOPQRSTU,F0,x\r\n5=never read,F0,y\r\n";
  }
  const std::vector<SysExPreset> p = ReadSysExPresets(path);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(SysExPresetLine(p[0]), "N(F0 41 F7)");
  EXPECT_EQ(p[0].comment, "C");
  EXPECT_EQ(p[1].name, "");
  EXPECT_EQ(p[1].comment, "only comment");
  EXPECT_EQ(p[2].data, "");
  EXPECT_EQ(p[2].comment, "after one comma");
  // The 21-character name is cut to its first 17 bytes, and SysExPresetLine builds "name(data)"
  // from the shortened name.
  EXPECT_EQ(p[3].name, "ABCDEFGHIJKLMNOPQ");  // 17 bytes
  EXPECT_EQ(SysExPresetLine(p[3]), "ABCDEFGHIJKLMNOPQ(F0)");
  // A damaged file: binary bytes, no section line.
  {
    // trunc replaces the good file with 4096 bytes that step by 37 modulo 256, so there is no
    // section line. The reader only has to survive this without throwing.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) f.put(static_cast<char>((i * 37) & 0xFF));
  }
  EXPECT_NO_THROW(ReadSysExPresets(path));
}

class SpecialEvents : public test::EditDialogTest {
 protected:
  // Opens the editor through the registry with entry first shown first;
  // answers the chosen entry (-1 when it was not OK).
  int Open(int first, std::function<void(TFo_SpEdit*)> steps) {
    // The steps run once the TFo_SpEdit window is up inside the modal call below.
    WhenUp<TFo_SpEdit>(std::move(steps));
    WindowRequest request;
    request.owner = harness.main();
    int chosen = -1;
    // The lambda that writes first sets the entry the editor opens on. The lambda that reads
    // SelectedIndex collects the answer after the editor closes.
    const vcl::TModalResult r = harness.windows.ShowModal(
        WindowKind::SpecialEventsDialog, request,
        [&chosen](vcl::TForm& f) { chosen = dynamic_cast<SpecialEventChoice&>(f).SelectedIndex(); },
        [first](vcl::TForm& f) { dynamic_cast<SpecialEventChoice&>(f).SelectedIndex() = first; });
    // Only mrOk gives the chosen index back; Cancel gives -1 even when an entry was selected.
    return r == vcl::mrOk ? chosen : -1;
  }
  // Makes index the only selected entry and calls the click handler directly. The editor then
  // reloads the name, kind, data and Delete button for that entry, as the next checks expect.
  static void Choose(TFo_SpEdit* d, int index) {
    d->Li_Special->ClearSelection();
    d->Li_Special->SetItemIndex(index);
    d->Li_Special->SetSelected(index, true);
    d->Li_SpecialClick(d->Li_Special);
  }
};

TEST_F(SpecialEvents, RegistersShowsBackAndAnswersTheChosenEntry) {
  // Entry 4 holds kind 1 before opening, so Open(4) shows it first with its fields filled in.
  song().SetSysExEntry(4, 1, "Hello", "text");
  const int chosen = Open(4, [](TFo_SpEdit* d) {
    // The bank lists 1024 entries as a one-based number, a colon and the name, so entry 4 reads
    // "5:Hello".
    EXPECT_EQ(d->Li_Special->Count(), 1024);
    EXPECT_EQ(d->Li_Special->Items()->Get(4), "5:Hello");
    EXPECT_EQ(d->Ed_Name->Text(), "Hello");
    EXPECT_TRUE(d->Ra_Kind[1]->Checked());
    EXPECT_TRUE(d->Bu_Delete->Enabled());
    // Entry 9 is unused, so Delete turns off and the kind falls back to 0.
    Choose(d, 9);
    EXPECT_FALSE(d->Bu_Delete->Enabled());
    EXPECT_TRUE(d->Ra_Kind[0]->Checked());
    d->Ed_Name->SetText("GS");
    d->Me_Data->SetText("F0 41 10 42 12 40 00 7F 00 V1 F7\n");
    tk::Click(d->Bu_Register);
    // Register stores the memo through the SysEx parser and then refills the memo from the stored
    // bytes. The trailing newline is dropped, and V1 comes back as V1.
    EXPECT_EQ(d->Me_Data->Lines()->Get(0), "F0 41 10 42 12 40 00 7F 00 V1 F7");
    EXPECT_EQ(d->Li_Special->Items()->Get(9), "10:GS");
    // A text kind: the memo's lines joined, in code page 932.
    Choose(d, 10);
    // Kind 6 stores the memo as text rather than as parsed bytes.
    tk::Click(d->Ra_Kind[6]);
    d->Ed_Name->SetText("マーカー");
    d->Me_Data->SetText("A\nB");
    tk::Click(d->Bu_Register);
    // Entry 9 is selected again before OK, because OK answers whatever entry is selected at that
    // moment.
    Choose(d, 9);
    tk::Click(d->Bu_OK);
  });
  EXPECT_EQ(chosen, 9);
  // Registering marks the song modified.
  EXPECT_TRUE(song().IsModified());  // the bank is saved with the song
  int kind = -1;
  std::string name, data;
  ASSERT_TRUE(song().GetSysExEntry(9, kind, name, data));
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(name, "GS");
  EXPECT_EQ(data, Bytes({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7, 0x01}));
  ASSERT_TRUE(song().GetSysExEntry(10, kind, name, data));
  EXPECT_EQ(kind, 6);
  // The name is kept as code page 932 bytes, and the two memo lines are joined with CR LF.
  EXPECT_EQ(name, "\x83\x7D\x81\x5B\x83\x4A\x81\x5B");
  EXPECT_EQ(data, "A\r\nB");
}

TEST_F(SpecialEvents, OkRegistersNothingAndDeleteFreesOnlyTheSelectedEntriesInUse) {
  song().SetSysExEntry(1, 0, "a", "\xF0");
  song().SetSysExEntry(3, 0, "b", "\xF0");
  song().SetSysExEntry(5, 0, "c", "\xF0");
  const int chosen = Open(0, [](TFo_SpEdit* d) {
    // Entries 1 to 3 are selected and shown as 2 to 4. Only 1 and 3 are in use; entry 2 is already
    // free and entry 5 lies outside the selection.
    d->Li_Special->SetItemIndex(1);
    d->Li_Special->SetSelected(1, true);
    d->Li_Special->SetSelected(2, true);
    d->Li_Special->SetSelected(3, true);
    d->Li_SpecialClick(d->Li_Special);
    // Answering No to the confirmation must leave every entry in place.
    tk::AnswerNextMessageBox(vcl::IDNO);
    tk::Click(d->Bu_Delete);
    EXPECT_TRUE(song().IsSysExEntryUsed(1));

    tk::AnswerNextMessageBox(vcl::IDYES);
    tk::Click(d->Bu_Delete);
    // Taking the recorded message boxes also clears them, so none carry over into a later test.
    const auto boxes = tk::TakeMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(d->Li_Special->Items()->Get(1), "2:----");
    EXPECT_EQ(d->Li_Special->Items()->Get(3), "4:----");
    EXPECT_EQ(d->Li_Special->Items()->Get(5), "6:c");
    // This name is typed but never registered. Cancel discards it, while the deletions above stay,
    // because Delete acts at once and not on OK.
    d->Ed_Name->SetText("unregistered");
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(chosen, -1);
  EXPECT_FALSE(song().IsSysExEntryUsed(1));
  EXPECT_FALSE(song().IsSysExEntryUsed(3));
  EXPECT_TRUE(song().IsSysExEntryUsed(5));
  EXPECT_FALSE(song().IsSysExEntryUsed(0));
}

TEST_F(SpecialEvents, PresetButtonFillsNameAndDataFromTheFileBesideTheProgram) {
  {
    std::ofstream f(home.File(kSysExPresetFileName), std::ios::binary);
    // The second preset's name and comment are code page 932 bytes, which the chooser must show
    // converted.
    f << "[PSE]\r\n0=GM On,F0 7E 7F 09 01 F7,General MIDI on\r\n1=\x83\x65\x83\x58\x83\x67,F0 41,\x90\xE0\x96\xBE\r\n";
  }
  Open(0, [](TFo_SpEdit* d) {
    // A nested handler answers the preset chooser that the editor's preset button opens modally.
    test::EditDialogTest::WhenUp<TFo_PreEx>([](TFo_PreEx* p) {
      EXPECT_EQ(p->PresetCount, 2);
      EXPECT_EQ(p->Li_PreEx->Items()->Get(0), "GM On(F0 7E 7F 09 01 F7)");
      // The hint shows the comment of the selected preset; clicking entry 1 switches it to that
      // entry's comment.
      EXPECT_EQ(p->Li_PreEx->Hint(), "General MIDI on");
      p->Li_PreEx->SetItemIndex(1);
      p->Li_PreExClick(p->Li_PreEx);
      EXPECT_EQ(p->Li_PreEx->Hint(), "説明");
      EXPECT_EQ(p->Li_PreEx->Items()->Get(1), "テスト(F0 41)");
      tk::Click(p->Bu_OK);
    });
    tk::Click(d->Bu_PreEx);
    // OK in the chooser copies the name and data into the editor's fields without registering
    // anything.
    EXPECT_EQ(d->Ed_Name->Text(), "テスト");
    EXPECT_EQ(d->Me_Data->Text(), "F0 41");
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_FALSE(song().IsSysExEntryUsed(0));  // nothing registered
}

TEST_F(SpecialEvents, TheDoMenuOpensTheEditor) {
  bool shown = false;
  WhenUp<TFo_SpEdit>([&shown](TFo_SpEdit* d) {
    shown = true;
    tk::Click(d->Bu_Cancel);
  });
  tk::ChooseMenuItem(harness.main()->MV_Special);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tw
