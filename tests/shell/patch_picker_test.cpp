// The patch picker on the running program: a definition in the program
// folder's "imd", a track on the first virtual MIDI output, and what the
// picker sends read back from that output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_midi.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/pickers/patch_picker.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/virtual_midi_sent.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
namespace tk = vcl::testkit;

constexpr int kTrack = 3;

// Key of a patch: bank MSB | LSB << 8 | program << 16.
constexpr int32_t Key(int msb, int lsb, int program) { return msb | lsb << 8 | program << 16; }

struct Group {
  std::string title;
  std::vector<std::pair<std::string, int32_t>> patches;
};

std::vector<Group> TestGroups() {
  std::vector<Group> g{
      {"Pianos", {{"Grand Piano", Key(0, 0, 0)}, {"Bright Piano", Key(0, 0, 1)}, {"Honky", Key(0, 0, 3)}}},
      {"Organs", {{"Drawbar", Key(0, 0, 16)}, {"Church", Key(0, 0, 19)}}},
      {"Guitars", {{"Nylon", Key(0, 0, 24)}}},
      {"Strings", {{"Violin", Key(8, 1, 40)}, {"Viola", Key(8, 1, 41)}, {"Cello", Key(8, 1, 42)}}},
      {"Many", {}}};
  for (int i = 0; i < 1100; ++i) g[4].patches.emplace_back("Tone " + std::to_string(i), Key(1, i / 128, i % 128));
  return g;
}

std::string ImdText(const std::vector<Group>& groups) {
  std::string t = "[IMD]\r\nName=Test Set\r\n";
  for (size_t i = 0; i < groups.size(); ++i) t += std::to_string(i) + "=Bank" + std::to_string(i) + "\r\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    t += "[Bank" + std::to_string(i) + "]\r\nName=" + groups[i].title + "\r\n";
    for (size_t j = 0; j < groups[i].patches.size(); ++j) {
      const int32_t k = groups[i].patches[j].second;
      t += std::to_string(j) + "=N," + std::to_string(k & 0xFF) + "," + std::to_string(k >> 8 & 0xFF) + "," +
           std::to_string(k >> 16 & 0xFF) + "," + groups[i].patches[j].first + "\r\n";
    }
  }
  return t;
}

std::vector<uint32_t> Sent() { return test::TakeShortMessages(0); }

std::vector<uint32_t> BankProgram(int32_t key) {
  return {0xB0u | static_cast<uint32_t>(key & 0xFF) << 16, 0x20B0u | static_cast<uint32_t>(key >> 8 & 0xFF) << 16,
          0xC0u | static_cast<uint32_t>(key >> 16 & 0xFF) << 8};
}

class PatchPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    tk::TakeMessageBoxes();
    // The definition goes into the temporary home's imd folder before the main window is shown.
    fs::create_directories(home.File("imd"));
    ASSERT_TRUE(test::WriteFile(home.File("imd/test.imd"), ImdText(TestGroups())));
    harness.Show();
    Song& song = LiveSong();
    song.CreateTrack(kTrack);
    song.SetTrackPort(kTrack, 0);
    song.SetTrackChannel(kTrack, 0);
    // Drains what creating and routing the track sent, so each test starts with an empty record on
    // output 0.
    Sent();
  }
  void TearDown() override {
    // The picker stays null until Run creates it, so freeing it here only happens after Run.
    if (picker != nullptr) picker->Free();
  }
  // The picker shown for the track, the steps run while it is up.
  void Run(const std::function<void(TFo_Patch*)>& steps) {
    picker = vcl::CreateForm<TFo_Patch>(vcl::Application);
    picker->TrackNo = kTrack;
    tk::WhenModal([this, steps](vcl::TForm*) {
      tk::RunUntil([this] { return picker->Active(); }, 2000);
      steps(picker);
      if (picker->Visible()) tk::PressKey(picker->Li_Data, vcl::VK_ESCAPE);
    });
    picker->ShowModal();
  }
  // Clicks 4 pixels in from the item's left edge, at its vertical middle. An empty rectangle fails
  // the test with the index. Being a fatal assertion in a helper, it returns only from this
  // helper, not from the caller.
  static void ClickItem(TFo_Patch* p, int index) {
    const vcl::TRect r = p->Li_Data->ItemRect(index);
    ASSERT_FALSE(r.IsEmpty()) << index;
    tk::Click(p->Li_Data, r.Left + 4, (r.Top + r.Bottom) / 2);
  }

  test::TempHome home;
  test::MainHarness harness;
  TFo_Patch* picker = nullptr;
};

// The track holds Key(8, 1, 41) when the picker opens. So group 3 ("Strings") is chosen and
// "Viola" is at list index 2, after the "-" entry at 0. Escape from Run then cancels.
TEST_F(PatchPicker, TheStoredPatchsGroupAndEntryAreChosenAndNothingIsSent) {
  LiveSequencer().output.SendTrackBankProgram(kTrack, Key(8, 1, 41));
  Sent();
  Run([](TFo_Patch* p) {
    EXPECT_EQ(p->Caption(), "Select Patch ( Test Set )");
    EXPECT_EQ(p->Co_List->Items()->Count(), 5);
    EXPECT_EQ(p->Co_List->ItemIndex(), 3);
    EXPECT_EQ(p->Li_Data->Items()->ToVector(), (std::vector<std::string>{"-", "Violin", "Viola", "Cello"}));
    EXPECT_EQ(p->Li_Data->ItemIndex(), 2);
    EXPECT_EQ(p->Ed_NoteNO->Text(), "C 4");
    EXPECT_EQ(p->Ed_NoteOnVel->Text(), "100");
    EXPECT_TRUE(p->Li_Data->Focused());
    tk::ProcessEvents();
  });
  // OldPatch is the key the track had when the picker opened; a caller needs it to restore the
  // patch on cancel.
  EXPECT_TRUE(picker->Canceled);
  EXPECT_EQ(picker->OldPatch, Key(8, 1, 41));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PatchPicker, TriesAreSentAtOnceAndACancelLeavesTheLastUntilTheCallerSendsTheOldPatch) {
  LiveSequencer().output.SendTrackBankProgram(kTrack, Key(0, 0, 24));
  Sent();
  Run([](TFo_Patch* p) {
    EXPECT_EQ(p->Co_List->ItemIndex(), 2);
    tk::ChooseComboItem(p->Co_List, 0);  // no choice remembered there: nothing sent
    for (int i : {1, 2, 3}) ClickItem(p, i);
  });
  // Items 1 to 3 of "Pianos" are "Grand Piano", "Bright Piano" and "Honky", so nine messages are
  // expected: one BankProgram triple per click, in click order.
  std::vector<uint32_t> want;
  for (int32_t k : {Key(0, 0, 0), Key(0, 0, 1), Key(0, 0, 3)}) {
    for (uint32_t m : BankProgram(k)) want.push_back(m);
  }
  EXPECT_EQ(Sent(), want);
  EXPECT_TRUE(picker->Canceled);
  EXPECT_EQ(GetTrackBankProgram(kTrack), Key(0, 0, 3)) << "the third stays";
  // Restores the patch as a caller would, which sends the triple once more.
  LiveSequencer().output.SendTrackBankProgram(kTrack, static_cast<uint32_t>(picker->OldPatch));
  EXPECT_EQ(GetTrackBankProgram(kTrack), Key(0, 0, 24));
  EXPECT_EQ(Sent(), BankProgram(Key(0, 0, 24)));

  // The caller's protocol in one call: a cancel sends the old patch back.
  tk::WhenModal([](vcl::TForm* f) {
    auto* p = static_cast<TFo_Patch*>(f);
    tk::RunUntil([p] { return p->Active(); }, 2000);
    ClickItem(p, 0);
    tk::ChooseComboItem(p->Co_List, 1);
    ClickItem(p, 2);
    tk::PressKey(p->Li_Data, vcl::VK_ESCAPE);
  });
  // ShowPatchPicker returns false on a cancel. Item 0 "-" sends nothing, and switching to "Organs"
  // sends nothing. Item 2 "Church" sends Key(0, 0, 19). Escape then makes ShowPatchPicker send the
  // old Key(0, 0, 24) back.
  EXPECT_FALSE(ShowPatchPicker(vcl::Application, kTrack));
  want = BankProgram(Key(0, 0, 19));
  for (uint32_t m : BankProgram(Key(0, 0, 24))) want.push_back(m);
  EXPECT_EQ(Sent(), want) << "\"-\" sends nothing";

  // A double click is OK: the choice stays.
  tk::WhenModal([](vcl::TForm* f) {
    auto* p = static_cast<TFo_Patch*>(f);
    tk::RunUntil([p] { return p->Active(); }, 2000);
    const vcl::TRect r = p->Li_Data->ItemRect(1);
    tk::DoubleClick(p->Li_Data, r.Left + 4, r.Top + 4);
  });
  // The picker opens on "Guitars", whose item 1 "Nylon" is Key(0, 0, 24), the patch already
  // stored. So after the OK the track still holds it.
  EXPECT_TRUE(ShowPatchPicker(vcl::Application, kTrack));
  EXPECT_EQ(GetTrackBankProgram(kTrack), Key(0, 0, 24));
}

// Item 0 "-" sets the track's stored value to 0xFFFFFF and sends no message.
TEST_F(PatchPicker, TheDashClearsTheTracksBankAndProgramWithoutSending) {
  LiveSequencer().output.SendTrackBankProgram(kTrack, Key(0, 0, 1));
  Sent();
  Run([](TFo_Patch* p) { ClickItem(p, 0); });
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(GetTrackBankProgram(kTrack), 0xFFFFFF);
}

// The "Many" group yields 1100 hits for "tone", but only the first 1024 are listed, after a "-"
// entry at index 0. The last one shown is therefore "Tone 1023".
TEST_F(PatchPicker, ASearchListsAtMost1024HitsAndTheGroupKeysLeaveIt) {
  Run([](TFo_Patch* p) {
    p->Ed_Search->SetFocus();
    tk::ProcessEvents();
    tk::TypeText(p->Ed_Search, "tone");
    tk::PressKey(p->Ed_Search, vcl::VK_RETURN);  // Enter searches here
    EXPECT_TRUE(p->Visible());
    EXPECT_TRUE(p->SearchMode);
    EXPECT_EQ(p->Li_Data->Items()->Count(), 1 + 1024);
    EXPECT_EQ(p->SearchHits.size(), 1024u);
    EXPECT_EQ(p->Li_Data->Items()->Get(1024), "Tone 1023");
    EXPECT_EQ(p->Li_Data->ItemIndex(), 0);
    // List index 130 is hit 129, "Tone 129", which is Key(1, 1, 1). It is the only message
    // expected once Run ends. Calling the click handler directly sends it without the item having
    // to be visible.
    p->Li_Data->SetItemIndex(130);
    p->Li_DataClick(p->Li_Data);
    // Shift+Right in search mode goes back to the group that was shown.
    tk::PressKey(p->Li_Data, vcl::VK_RIGHT, vcl::ssShift);
    EXPECT_FALSE(p->SearchMode);
    // Leaving search mode shows group 0 again, the group that was shown before the search.
    EXPECT_EQ(p->Co_List->ItemIndex(), 0);
    tk::PressKey(p->Li_Data, vcl::VK_ADD);
    EXPECT_EQ(p->Co_List->ItemIndex(), 1);
    tk::PressKey(p->Li_Data, vcl::VK_LEFT, vcl::ssShift);
    // After Shift+Left and the minus key, group 0 is shown; the index does not go below the first
    // group.
    tk::PressKey(p->Li_Data, vcl::VK_SUBTRACT);
    EXPECT_EQ(p->Co_List->ItemIndex(), 0) << "held to the groups";

    // Nothing found: a message, the group list again.
    tk::AnswerNextMessageBox(vcl::IDOK);
    p->Ed_Search->SetText("zzz");
    tk::Click(p->Bu_Search);
    EXPECT_FALSE(p->SearchMode);
    EXPECT_EQ(p->Li_Data->Items()->Get(1), "Grand Piano");
    // An empty text returns to the group list.
    p->Ed_Search->SetText("");
    tk::Click(p->Bu_Search);
    EXPECT_FALSE(p->SearchMode);
  });
  // Only the patch chosen from the hit list was sent. Group changes, the failed search and the
  // empty search sent nothing.
  EXPECT_EQ(Sent(), BankProgram(Key(1, 1, 1)));
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("zzz"), std::string::npos);
  EXPECT_EQ(boxes[0].caption, "Select Patch");
}

TEST_F(PatchPicker, SpaceHeldWithKeyRepeatSoundsOneNoteAndTypedNamesMoveIt) {
  Run([](TFo_Patch* p) {
    Sent();
    // Holding Space sends one note-on and one note-off however often the key repeats. 0x643C90 is
    // a note-on on channel 0 for key 0x3C (60, "C 4") at velocity 0x64 (100), and 0x643C80 is its
    // note-off.
    for (int i = 0; i < 4; ++i) tk::KeyDown(p->Li_Data, vcl::VK_SPACE);  // the key repeats
    tk::KeyUp(p->Li_Data, vcl::VK_SPACE);
    EXPECT_EQ(Sent(), (std::vector<uint32_t>{0x643C90, 0x643C80}));

    // A typed digit chooses the octave, a letter the pitch class; each new
    // note sounds for 100 ms.
    struct Case {
      char key;
      int note;
      const char* name;
    };
    p->Ed_NoteNO->SetFocus();
    tk::ProcessEvents();
    // Starting from C 4 (60): '5' moves to C 5 (72), 'e' to E 5 (76), '#' up a semitone to F 5
    // (77), and '-' back down to 76. 'x' is no note key and leaves 76 in place.
    for (const Case& c : {Case{'5', 72, "C 5"}, Case{'e', 76, "E 5"}, Case{'#', 77, "F 5"}, Case{'-', 76, "E 5"},
                          Case{'x', 76, "E 5"}}) {
      tk::TypeText(p->Ed_NoteNO, std::string(1, c.key));
      EXPECT_EQ(p->Sc_NoteNO->Position(), c.note) << c.key;
      EXPECT_EQ(p->Ed_NoteNO->Text(), c.name) << c.key;
    }
    // Waits up to 2000 ms for the last note to end. Four new notes (72, 76, 77, 76) give a note-on
    // and a note-off each, eight messages in all. The first is the note-on of 0x48 (72) and the
    // last the note-off of 0x4C (76).
    EXPECT_TRUE(tk::RunUntil([p] { return p->SoundingNote == 0; }, 2000));
    const std::vector<uint32_t> sent = Sent();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[0], 0x644890u);
    EXPECT_EQ(sent[7], 0x644C80u);

    // The note played in last is taken without sounding.
    AppStatus->LastNoteIn = 64;
    EXPECT_TRUE(tk::RunUntil([p] { return p->Sc_NoteNO->Position() == 64; }, 2000));
    EXPECT_EQ(AppStatus->LastNoteIn, -1);
    tk::ProcessEvents();
    EXPECT_TRUE(Sent().empty());
  });
}

}  // namespace
}  // namespace tw
