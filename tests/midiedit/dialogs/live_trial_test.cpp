// The live trial of the quantize, event change and controller data dialogs on
// the running main window, with a recording going on and other edits around
// it: a recording lands in the song after the dialog closes, never between a
// trial and its take-back (the main window's merge of a loop pass, the
// Preview button ending a recording); Cancel takes back only the trial's own
// undo step; undo and redo after Cancel and after OK.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit/recorder.h"
#include "core/sequencer.h"
#include "core/song/undo.h"
#include "midiedit/dialogs/create_control_dialog.h"
#include "midiedit/dialogs/live_trial.h"
#include "midiedit/dialogs/note_change_dialog.h"
#include "midiedit/dialogs/quantize_dialog.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;
using Ints = std::vector<int>;
using Image = std::vector<std::tuple<int, int, int, uint32_t>>;

// One dialog: how the registry opens it on track 3 and how its parts are reached.
struct DialogCase {
  const char* name;
  WindowKind kind;
  std::function<LiveTrial&(vcl::TForm*)> trial;
  std::function<vcl::TButton*(vcl::TForm*, bool ok)> button;
  // A setting changed: the next trial.
  std::function<void(vcl::TForm*)> change;
};

template <class Dialog>
DialogCase Case(const char* name, WindowKind kind, std::function<vcl::TEdit*(Dialog*)> field, const char* value) {
  return {name, kind, [](vcl::TForm* f) -> LiveTrial& { return dynamic_cast<Dialog*>(f)->Trial; },
          [](vcl::TForm* f, bool ok) { return ok ? dynamic_cast<Dialog*>(f)->Bu_OK : dynamic_cast<Dialog*>(f)->Bu_Cancel; },
          [field, value](vcl::TForm* f) {
            vcl::TEdit* edit = field(dynamic_cast<Dialog*>(f));
            edit->SetFocus();
            edit->SelectAll();
            tk::TypeText(edit, value);
          }};
}

std::vector<DialogCase> Dialogs() {
  return {
      Case<TFo_Quantize>("quantize", WindowKind::QuantizeDialog, [](TFo_Quantize* d) { return d->Shift.Ed; }, "10"),
      Case<TFo_NoteC>("event change", WindowKind::NoteChangeDialog, [](TFo_NoteC* d) { return d->NoteNO2.Ed; }, "3"),
      Case<TFo_CreateC>("controller data", WindowKind::CreateControlDialog,
                        [](TFo_CreateC* d) { return d->ValueR.Ed; }, "100"),
  };
}

class LiveTrialTest : public test::EditDialogTest {
 protected:
  void SetUp() override {
    EditDialogTest::SetUp();
    for (int tick : {100, 1060, 1500}) AddNote(3, tick, 60);
    // Track 4 records (standard mode from tick 0); track 3 does not.
    song().CreateTrack(4);
    song().SetTrackChannel(4, 1);
    song().SetTrackRecArm(3, false);
    song().SetTrackRecArm(4, true);
    rec().RecFromTick.store(0);
    rec().RecUndoSaved.store(false);
  }
  void TearDown() override { rec().SetRecording(false); }

  static MidiRecorder& rec() { return LiveSequencer().recorder; }
  // A note recorded on track 4, as MIDI input records it.
  static void Record(int tick, int key) { AddRecordedEvent(rec(), song(), 4, tick, 240, 240, Note(key)); }
  // Every event of track 3 (the one the dialogs edit).
  static Image Track3() {
    Image image;
    for (const EventPack& e : Events(3)) image.emplace_back(e.Tick, e.Gate, e.Gate2, e.Message);
    return image;
  }
  // Opens the dialog on track 3 (scope: selected tracks) and runs steps while it is up.
  void Open(const DialogCase& c, std::function<void(vcl::TForm*)> steps) {
    WhenUp<vcl::TForm>(std::move(steps));
    WindowRequest request;
    request.owner = harness.main();
    request.target = 0;
    request.track = 3;
    request.position = 1920;
    harness.windows.ShowModal(c.kind, request);
  }
};

TEST_F(LiveTrialTest, ARecordingLandsAfterTheDialogNotBetweenATrialAndItsTakeBack) {
  for (const DialogCase& c : Dialogs()) {
    SCOPED_TRACE(c.name);
    const Image before = Track3();
    const int undo = GetUndoCount(song());
    Open(c, [&](vcl::TForm* d) {
      ASSERT_TRUE(c.trial(d).Applied);
      EXPECT_TRUE(LiveSequencer().transport.RecordingMergeHeld());
      rec().SetRecording(true);
      // A loop pass set aside by the clock, and the main window's check timer.
      Record(500, 64);
      SealRecordedEvents(rec());
      harness.main()->Tick();
      EXPECT_TRUE(Events(4).empty()) << "the merge waits for the dialog";
      c.change(d);
      EXPECT_TRUE(c.trial(d).Applied);
      // The Preview button ends the recording (a punch-out).
      Record(700, 65);
      tk::Click(c.trial(d).Bu_Preview);
      EXPECT_FALSE(rec().IsRecording());
      EXPECT_TRUE(Events(4).empty());
      tk::Click(c.button(d, false));
    });
    EXPECT_FALSE(LiveSequencer().transport.RecordingMergeHeld());
    EXPECT_EQ(Track3(), before) << "Cancel took the trial back";
    harness.main()->Tick();
    EXPECT_EQ(Ticks(4), (Ints{500, 700})) << "merged once the dialog closed";
    EXPECT_EQ(GetUndoCount(song()), undo + 1);
    EXPECT_EQ(GetLastUndoCode(song()), undo_code::kRecording);
    UndoRedo(song(), false);
    EXPECT_TRUE(Events(4).empty());
    EXPECT_EQ(Track3(), before);
    rec().RecUndoSaved.store(false);
  }
}

TEST_F(LiveTrialTest, CancelTakesBackOnlyTheTrialsOwnStep) {
  for (const DialogCase& c : Dialogs()) {
    SCOPED_TRACE(c.name);
    Image trial;
    tk::TakeMessageBoxes();
    Open(c, [&](vcl::TForm* d) {
      ASSERT_TRUE(c.trial(d).Applied);
      trial = Track3();
      // An edit with a step of its own while the dialog is up (a note put in
      // by step insert).
      song().SetEventData(-1, 4, 0, 480, 480, Note(64), 1, false);
      tk::Click(c.button(d, false));
    });
    EXPECT_EQ(Ticks(4), Ints{0}) << "the other edit stays";
    EXPECT_EQ(Track3(), trial) << "the trial could not be taken back";
    EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u) << "and a message says so";
    UndoRedo(song(), false);
    UndoRedo(song(), false);
  }
}

TEST_F(LiveTrialTest, ATakeTrackMadeAtALoopsTurnKeepsItsRecordingOverCancel) {
  // Record mode 4: the clock makes a take track at each turn of the loop; the
  // recording's undo step is stored already, so the take stores none.
  const int mode = rec().GetRecMode();
  ASSERT_TRUE(rec().SetRecMode(kRecNewTrack));
  for (const DialogCase& c : Dialogs()) {
    SCOPED_TRACE(c.name);
    rec().RecTrack.store(4);
    rec().SetCurrentTrack(song(), 4);
    rec().RecUndoSaved.store(true);
    const int undo = GetUndoCount(song());
    Image trial;
    int take = -1;
    tk::TakeMessageBoxes();
    Open(c, [&](vcl::TForm* d) {
      ASSERT_TRUE(c.trial(d).Applied);
      trial = Track3();
      rec().SetRecording(true);
      CreateTakeTrack(rec(), song());
      take = rec().GetCurrentTrack();
      AddRecordedEvent(rec(), song(), take, 500, 240, 240, Note(64));
      SealRecordedEvents(rec());
      tk::Click(c.button(d, false));
    });
    ASSERT_GT(take, 4);
    EXPECT_TRUE(song().TrackExists(take)) << "Cancel left the take track";
    EXPECT_EQ(Track3(), trial) << "the trial stays";
    EXPECT_EQ(tk::TakeMessageBoxes().size(), 1u) << "and a message says so";
    harness.main()->Tick();
    EXPECT_EQ(Ticks(take), Ints{500}) << "the take's recording merged";
    rec().SetRecording(false);
    EXPECT_EQ(GetUndoCount(song()), undo + 1) << "the trial's step stays in the ring";
    UndoRedo(song(), false);
  }
  rec().SetRecMode(mode);
}

TEST_F(LiveTrialTest, UndoAndRedoAfterCancelAndAfterOk) {
  for (const DialogCase& c : Dialogs()) {
    SCOPED_TRACE(c.name);
    // An edit before the dialog, with its own step.
    song().SetEventData(-1, 3, 3000, 120, 120, Note(67), 0, false);
    const Image edited = Track3();
    UndoRedo(song(), false);
    const Image original = Track3();
    UndoRedo(song(), true);
    const int undo = GetUndoCount(song());

    Open(c, [&](vcl::TForm* d) { tk::Click(c.button(d, false)); });
    EXPECT_EQ(Track3(), edited);
    EXPECT_EQ(GetUndoCount(song()), undo);
    UndoRedo(song(), false);
    EXPECT_EQ(Track3(), original) << "undo after Cancel takes back the edit before the dialog";
    UndoRedo(song(), true);
    EXPECT_EQ(Track3(), edited);

    Image kept;
    Open(c, [&](vcl::TForm* d) {
      c.change(d);
      kept = Track3();
      tk::Click(c.button(d, true));
    });
    EXPECT_NE(kept, edited);
    EXPECT_EQ(Track3(), kept);
    EXPECT_EQ(GetUndoCount(song()), undo + 1);
    UndoRedo(song(), false);
    EXPECT_EQ(Track3(), edited) << "undo after OK takes back the trial";
    UndoRedo(song(), true);
    EXPECT_EQ(Track3(), kept);
    UndoRedo(song(), false);
    UndoRedo(song(), false);
    EXPECT_EQ(Track3(), original);
  }
}

}  // namespace
}  // namespace tw
