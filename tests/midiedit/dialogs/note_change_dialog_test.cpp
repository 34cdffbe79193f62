// The event change dialog on the running main window: the neutral first
// application, Cancel and Escape, each change replacing the last, the modes
// with their percentages and limits, and the control page's conversion.

#include <gtest/gtest.h>

#include <vector>

#include "core/edit/edit_operations.h"
#include "midiedit/dialogs/note_change_dialog.h"
#include "shell/main/ui_captions.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using Ints = std::vector<int>;

class NoteChangeDialog : public test::EditDialogTest {
 protected:
  void SetUp() override {
    EditDialogTest::SetUp();
    AddNote(3, 0, 60, 120, 40);
    AddNote(3, 480, 64, 240, 100);
    AddNote(3, 960, 67, 480, 120);
    song().InsertEvent(3, 1200, 0, 0, 0x64'07'B0u, 0, false);  // controller 7, value 100
  }
  vcl::TModalResult Run(int scope, std::function<void(TFo_NoteC*)> steps) {
    return Open<TFo_NoteC>(WindowKind::NoteChangeDialog, scope, std::move(steps));
  }
  static Ints Field(int shift, int mask, bool notesOnly = true) {
    Ints out;
    for (const EventPack& e : Events(3)) {
      if (!notesOnly || (e.Message & 0xF0) == 0x90) out.push_back(static_cast<int>(e.Message >> shift) & mask);
    }
    return out;
  }
  static Ints Keys() { return Field(8, 0x7F); }
  static Ints Velocities() { return Field(16, 0x7F); }
  static Ints Channels() { return Field(0, 0x0F, false); }
  static Ints Gates() {
    Ints out;
    for (const EventPack& e : Events(3)) {
      if ((e.Message & 0xF0) == 0x90) out.push_back(e.Gate);
    }
    return out;
  }
  static void Choose(TFo_NoteC* d, int row, int mode) { tk::Click(d->RowMode[static_cast<size_t>(row)][static_cast<size_t>(mode)]); }
};

TEST_F(NoteChangeDialog, CancelLeavesTheSongOkWithNeutralSettingsOnlySelects) {
  const int undoBefore = GetUndoCount(song());
  Run(0, [](TFo_NoteC* d) {
    EXPECT_TRUE(d->Trial.Applied);
    EXPECT_TRUE(d->Ra_AddCh->Checked());
    EXPECT_EQ(d->RowMode[TFo_NoteC::kNoteRow][TFo_NoteC::kScale]->Caption(), UITextOr(0x401D000F, "Scale"));
    EXPECT_EQ(d->Caption(), UITextOr(0x401D0F00, "Change Event") + UITextOr(0x130, " - Track"));
    EXPECT_EQ(d->RowValue[TFo_NoteC::kNoteRow].Ed->Text(), NoteName(60));
    Type(d->NoteNO2.Ed, "3");
    EXPECT_EQ(Keys(), (Ints{63, 67, 70}));
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Keys(), (Ints{60, 64, 67}));
  EXPECT_EQ(GetUndoCount(song()), undoBefore);
  EXPECT_EQ(Run(0, [](TFo_NoteC* d) { tk::Click(d->Bu_OK); }), vcl::mrOk);
  EXPECT_EQ(Keys(), (Ints{60, 64, 67}));
  EXPECT_EQ(Velocities(), (Ints{40, 100, 120}));
  for (const EventPack& e : Events(3)) EXPECT_EQ(e.Selected, 1);
  EXPECT_EQ(GetLastUndoCode(song()), 26);  // event change of tracks
}

TEST_F(NoteChangeDialog, EachChangeReplacesTheLastAndModesUseTheirPercentages) {
  Run(0, [](TFo_NoteC* d) {
    Type(d->NoteNO2.Ed, "3");
    Type(d->NoteNO2.Ed, "5");
    EXPECT_EQ(Keys(), (Ints{65, 69, 72}));  // not 68, 72, 75
    Type(d->NoteNO2.Ed, "0");
    // Add 10 at 50 % adds 5.
    Type(d->RowValue[TFo_NoteC::kOnVelocityRow].Ed, "10");
    Type(d->RowPercent[TFo_NoteC::kOnVelocityRow].Ed, "50");
    EXPECT_EQ(Velocities(), (Ints{45, 105, 125}));
    // Set 80 at 50 % moves half way.
    Choose(d, TFo_NoteC::kOnVelocityRow, TFo_NoteC::kSet);
    Type(d->RowValue[TFo_NoteC::kOnVelocityRow].Ed, "80");
    EXPECT_EQ(Velocities(), (Ints{60, 90, 100}));
    // Maximum 100 at 100 % leaves the velocities up to 100.
    Choose(d, TFo_NoteC::kOnVelocityRow, TFo_NoteC::kMax);
    Type(d->RowValue[TFo_NoteC::kOnVelocityRow].Ed, "100");
    Type(d->RowPercent[TFo_NoteC::kOnVelocityRow].Ed, "100");
    EXPECT_EQ(Velocities(), (Ints{40, 100, 100}));
    // Velocities never reach 0, durations never go below 0.
    Choose(d, TFo_NoteC::kOnVelocityRow, TFo_NoteC::kAdd);
    d->RowValue[TFo_NoteC::kOnVelocityRow].Ed->SetText("-127");
    EXPECT_EQ(Velocities(), (Ints{1, 1, 1}));
    d->RowValue[TFo_NoteC::kDurationRow].Ed->SetText("-300");
    EXPECT_EQ(Gates(), (Ints{0, 0, 180}));
    // Random with an unchanged result leaves the value as it was.
    d->RowValue[TFo_NoteC::kOnVelocityRow].Ed->SetText("0");
    d->RowValue[TFo_NoteC::kDurationRow].Ed->SetText("0");
    tk::Click(d->RowRandom[TFo_NoteC::kOnVelocityRow]);
    EXPECT_EQ(Velocities(), (Ints{40, 100, 120}));
    // The note row in mode set takes the note field.
    Choose(d, TFo_NoteC::kNoteRow, TFo_NoteC::kSet);
    EXPECT_FALSE(d->NoteNO2.Ed->Visible());
    EXPECT_EQ(Keys(), (Ints{60, 60, 60}));
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Keys(), (Ints{60, 64, 67}));
  EXPECT_EQ(Velocities(), (Ints{40, 100, 120}));
}

TEST_F(NoteChangeDialog, ControlPageConvertsAndClampsAndTheChannelFollowsEverywhere) {
  Run(0, [](TFo_NoteC* d) {
    tk::ClickTab(d->PC_EC, 1);
    tk::ChooseComboItem(d->Co_EFrom, 7);
    EXPECT_EQ(d->Co_ETo->ItemIndex(), 7);
    Type(d->Val.Ed, "50");
    EXPECT_EQ(Field(16, 0x7F, false).back(), 127);  // 100 + 50, held to 127
    // A value or percentage beyond int's range is held at its end, not
    // read as no number.
    d->Val.Ed->SetText("-99999999999");
    EXPECT_EQ(Field(16, 0x7F, false).back(), 0);
    d->Val.Ed->SetText("-10");
    d->Scale.Ed->SetText("99999999999");
    EXPECT_EQ(Field(16, 0x7F, false).back(), 0);
    d->Scale.Ed->SetText("100");
    // To pitch bend: the value is held to -8192..8191 around the centre.
    tk::ChooseComboItem(d->Co_ETo, 130);
    const EventPack bend = Events(3).back();
    EXPECT_EQ(bend.Message & 0xF0, 0xE0u);
    // The channel changes on every channel event, the notes' values do not.
    tk::Click(d->Ra_SetCh);
    Type(d->Ch.Ed, "3");
    EXPECT_EQ(Channels(), (Ints{2, 2, 2, 2}));
    EXPECT_EQ(Velocities(), (Ints{40, 100, 120}));
    // Escape keeps the change.
    tk::PressKey(d->Bu_OK, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(Channels(), (Ints{2, 2, 2, 2}));
  EXPECT_EQ(GetLastUndoCode(song()), 27);  // conversion of tracks
}

// On a song without events the changes store no undo step: neither a change
// in the dialog nor Cancel may then take back the edit made before it opened
// (here the deletion that emptied the song), on either page.
TEST_F(NoteChangeDialog, OnASongWithoutEventsTheEditBeforeItStaysDone) {
  for (int i = 0; i < song().GetEventCount(); ++i) song().SetEventSelected(i, 1);
  DeleteSelectedEvents(song());
  ASSERT_EQ(song().GetEventCount(), 0);
  const int undoBefore = GetUndoCount(song());
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    Run(0, [page](TFo_NoteC* d) {
      tk::ClickTab(d->PC_EC, page);
      Type(page == 0 ? d->NoteNO2.Ed : d->Val.Ed, "3");
      Type(page == 0 ? d->NoteNO2.Ed : d->Val.Ed, "5");
      EXPECT_EQ(song().GetEventCount(), 0);
      tk::Click(d->Bu_Cancel);
    });
    EXPECT_EQ(song().GetEventCount(), 0);
    EXPECT_EQ(GetUndoCount(song()), undoBefore);
    EXPECT_EQ(GetLastUndoCode(song()), undo_code::kEvents + undo_code::kDelete);
  }
  // OK keeps the song as it is as well.
  EXPECT_EQ(Run(0, [](TFo_NoteC* d) { tk::Click(d->Bu_OK); }), vcl::mrOk);
  EXPECT_EQ(song().GetEventCount(), 0);
  // With events again, Cancel takes the trial back as before.
  UndoRedo(song(), false);
  ASSERT_EQ(Keys(), (Ints{60, 64, 67}));
  Run(0, [](TFo_NoteC* d) {
    Type(d->NoteNO2.Ed, "3");
    EXPECT_EQ(Keys(), (Ints{63, 67, 70}));
    tk::Click(d->Bu_Cancel);
  });
  EXPECT_EQ(Keys(), (Ints{60, 64, 67}));
}

TEST_F(NoteChangeDialog, TheDoMenuOpensItOnTheEditTarget) {
  WhenUp<TFo_NoteC>([](TFo_NoteC* d) {
    EXPECT_EQ(d->Tag(), 0);
    Type(d->NoteNO2.Ed, "12");
    tk::Click(d->Bu_OK);
  });
  tk::ChooseMenuItem(harness.main()->MD_NoteC);
  EXPECT_EQ(Keys(), (Ints{72, 76, 79}));
}

}  // namespace
}  // namespace tw
