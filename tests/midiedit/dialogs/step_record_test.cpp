// The step recording window on the running main window: chords, ties, rests,
// steps back, the bend lever and the pedal, the merge on OK into armed tracks
// only, and the song position after closing.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/settings/app_setting.h"
#include "core/song/undo.h"
#include "midiedit/dialogs/step_record.h"
#include "shell/main/main_window.h"
#include "midiedit/event_list/event_list_window.h"
#include "midiedit/track_sheet/track_sheet.h"
#include "tests/midiedit/dialogs/edit_dialog_fixture.h"
#include "tests/midiedit/event_list/event_list_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

struct Entered {
  int tick, key, gate, velocity;
  bool operator==(const Entered&) const = default;
};

class StepRecord : public test::EditDialogTest {
 protected:
  void SetUp() override {
    EditDialogTest::SetUp();
    LiveSequencer().recorder.SetCurrentTrack(song(), 3);
    song().SetTrackRecArm(3, true);
    LiveSequencer().transport.Locate(0, false);
  }
  void TearDown() override { song().SetTrackRecArm(3, false); }

  // Shows the window with the steps and answers its modal result.
  vcl::TModalResult Run(std::function<void(TFo_StepRec*)> steps) {
    WhenUp<TFo_StepRec>(std::move(steps));
    auto* w = vcl::CreateForm<TFo_StepRec>(harness.main());
    const vcl::TModalResult r = w->ShowModal();
    w->Free();
    return r;
  }
  static void Key(TFo_StepRec* w, int note, bool down, int velocity = 90) {
    w->MessageIn(static_cast<uint32_t>(down ? 0x90 : 0x80) | static_cast<uint32_t>(note) << 8 |
                 static_cast<uint32_t>(down ? velocity : 0x40) << 16);
  }
  static void Bend(TFo_StepRec* w, int value) {
    w->MessageIn(0xE0u | static_cast<uint32_t>(value & 0x7F) << 8 | static_cast<uint32_t>(value >> 7) << 16);
  }
  static std::vector<Entered> Notes(int track) {
    std::vector<Entered> out;
    for (const EventPack& e : Events(track)) {
      if ((e.Message & 0xF0) == 0x90) {
        out.push_back({e.Tick, static_cast<int>((e.Message >> 8) & 0x7F), e.Gate, static_cast<int>((e.Message >> 16) & 0x7F)});
      }
    }
    return out;
  }
  static int Pos() { return song().GetSongPosition(); }
};

TEST_F(StepRecord, ChordAdvancesOnceAndOkMergesOneTakeAndReturnsToTheStart) {
  LiveSequencer().transport.Locate(1000, false);  // RecHead: the start of its bar
  const int undo = GetUndoCount(song());
  EXPECT_EQ(Run([](TFo_StepRec* w) {
              EXPECT_TRUE(LiveSequencer().recorder.GetBendInBlocked());
              EXPECT_EQ(w->StartTick, 0);
              EXPECT_EQ(w->Sc_STick->Position(), 960);  // quarter note, plain
              Key(w, 60, true);
              Key(w, 64, true);
              Key(w, 60, false);
              EXPECT_EQ(Pos(), 0);  // a key is still down
              Key(w, 64, false);
              EXPECT_EQ(Pos(), 960);
              tk::PressKey(w->Bu_Tie, '8');  // eighth notes
              EXPECT_EQ(w->Sc_STick->Position(), 480);
              tk::PressKey(w->Bu_Tie, '3');  // triplet
              EXPECT_EQ(w->Sc_STick->Position(), 320);
              tk::PressKey(w->Bu_Tie, '3');
              Key(w, 67, true);
              Key(w, 67, false);
              EXPECT_EQ(Pos(), 1440);
              tk::Click(w->Bu_OK);
            }),
            vcl::mrOk);
  EXPECT_EQ(Notes(3), (std::vector<Entered>{{0, 60, 960, 90}, {0, 64, 960, 90}, {960, 67, 480, 90}}));
  EXPECT_EQ(GetUndoCount(song()), undo + 1);
  EXPECT_EQ(Pos(), 0);
  EXPECT_FALSE(LiveSequencer().recorder.GetBendInBlocked());
}

TEST_F(StepRecord, TieRestBackAndTheLever) {
  Run([](TFo_StepRec* w) {
    tk::Click(w->Bu_Tie);  // nothing entered yet: nothing to tie
    EXPECT_EQ(Pos(), 0);
    Key(w, 60, true);
    Key(w, 60, false);  // 0..960
    tk::Click(w->Bu_Tie);  // 960 more
    EXPECT_EQ(Pos(), 1920);
    w->MessageIn(0x7F40B0);  // pedal down: one tie
    w->MessageIn(0x7F40B0);
    EXPECT_EQ(Pos(), 2880);
    w->MessageIn(0x0040B0);
    Key(w, 62, true);
    tk::Click(w->Bu_Adva);  // no rest while a key is down
    EXPECT_EQ(Pos(), 2880);
    tk::Click(w->Bu_Tie);  // the held key grows
    Key(w, 62, false);
    EXPECT_EQ(Pos(), 4800);
    Bend(w, 0x3000);  // up: one step
    Bend(w, 0x3800);
    EXPECT_EQ(Pos(), 5760);
    Bend(w, 0x2000);  // back in the middle, then down: one step back
    Bend(w, 0x0000);
    Bend(w, 0x0100);
    EXPECT_EQ(Pos(), 4800);
    tk::Click(w->Bu_Back);  // removes the note at 2880
    EXPECT_EQ(Pos(), 3840);
    tk::Click(w->Bu_Back);
    EXPECT_EQ(w->Pending.size(), 1u);
    EXPECT_EQ(Pos(), 2880);
    tk::Click(w->Bu_OK);
  });
  EXPECT_EQ(Notes(3), (std::vector<Entered>{{0, 60, 2880, 90}}));
}

TEST_F(StepRecord, DurationVelocityAddAndBackLimits) {
  Run([](TFo_StepRec* w) {
    tk::Click(w->Bu_Back);  // at the start: nothing
    tk::Click(w->Bu_BackMeas);
    EXPECT_EQ(Pos(), 0);
    Type(w->Ed_Duration, "1");
    EXPECT_EQ(w->Sc_Duration->Position(), 1);
    tk::PressKey(w->Bu_Tie, '9');  // 64th: 60 ticks, 1 % of it is 0
    Key(w, 60, true);
    Key(w, 60, false);
    EXPECT_TRUE(w->Pending.empty());
    EXPECT_EQ(Pos(), 0);
    Type(w->Ed_Duration, "50");
    tk::PressKey(w->Bu_Tie, '4');
    Type(w->Ed_STick, "99999");  // a typed step length, held to 32767
    EXPECT_EQ(w->Sc_STick->Position(), 32767);
    tk::PressKey(w->Bu_Tie, '4');
    w->Ch_SetVel->SetChecked(true);
    w->Sc_NoteOnVel->SetPosition(120);
    w->Sc_Add->SetPosition(5);
    Key(w, 60, true, 10);
    Key(w, 60, false);
    EXPECT_EQ(w->Sc_NoteOnVel->Position(), 125);
    tk::Click(w->Bu_Adva);
    EXPECT_EQ(w->Sc_NoteOnVel->Position(), 127);  // never above 127
    w->Sc_Add->SetPosition(-127);
    tk::Click(w->Bu_Adva);
    EXPECT_EQ(w->Sc_NoteOnVel->Position(), 1);  // never below 1
    tk::PressKey(w->Bu_Tie, 'W');  // next bar
    EXPECT_EQ(Pos(), 3840);
    tk::PressKey(w->Bu_Tie, 'W');
    EXPECT_EQ(Pos(), 7680);
    tk::PressKey(w->Bu_Tie, 'Q');  // back at a bar start: the bar before
    EXPECT_EQ(Pos(), 3840);
    tk::PressKey(w->Bu_Tie, 'Q');
    EXPECT_EQ(Pos(), 0);
    EXPECT_TRUE(w->Pending.empty());
    tk::Click(w->Bu_Cancel);
  });
  EXPECT_TRUE(Notes(3).empty());
}

TEST_F(StepRecord, OwnKeyboardAndUnarmedTracks) {
  song().CreateTrack(4);
  Run([](TFo_StepRec* w) {
    // Computer keys: C is the C above the keyboard's octave (4): note 60.
    tk::KeyDown(w->Bu_Tie, 'C');
    tk::KeyDown(w->Bu_Tie, 'V', vcl::ssShift);
    tk::KeyUp(w->Bu_Tie, 'V');
    EXPECT_EQ(Pos(), 960);
    // The mouse: the lower half of white key 2 (E of octave 4 = 52), the
    // upper half at x 15 (C sharp, 49) and 27 (D sharp).
    EXPECT_EQ(w->KeyAt(2 * 17 + 5, 70), 52);
    EXPECT_EQ(w->KeyAt(15, 10), 49);
    EXPECT_EQ(w->KeyAt(27, 10), 51);
    EXPECT_EQ(w->KeyAt(3 * 17 + 5, 10), 53);  // F: no black key left of it
    tk::MouseDown(w->Im_Key, 5, 70);
    tk::MouseUp(w->Im_Key, 5, 70);
    EXPECT_EQ(Pos(), 1920);
    LiveSequencer().recorder.SetCurrentTrack(song(), 4);  // not armed
    Key(w, 70, true);
    Key(w, 70, false);
    tk::Click(w->Bu_OK);
  });
  EXPECT_EQ(Notes(3), (std::vector<Entered>{{0, 60, 960, 100}, {0, 62, 960, 100}, {960, 48, 960, 100}}));
  EXPECT_TRUE(Notes(4).empty());
  EXPECT_EQ(Pos(), 0);
}

TEST_F(StepRecord, TheMainWindowForwardsMidiInputWhileOpen) {
  Run([this](TFo_StepRec* w) {
    vcl::SendMessage(harness.main()->Handle(), kMsgMidiIn, 0, 0x403C90);
    vcl::SendMessage(harness.main()->Handle(), kMsgMidiIn, 0, 0x003C80);
    EXPECT_EQ(Pos(), 960);
    EXPECT_EQ(w->Pending.size(), 1u);
    tk::Click(w->Bu_Cancel);
  });
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(StepRecord, TheNoteLengthIsKeptInTheSettingsAndADamagedOneGivesTheQuarter) {
  ASSERT_NE(IniFile, nullptr);
  Run([](TFo_StepRec* w) {
    vcl::testkit::PressKey(w->Bu_Tie, '6');  // 16th
    vcl::testkit::Click(w->Bu_Cancel);
  });
  EXPECT_EQ(IniFile->ReadInteger("Tonwerk", "StepNote", -1), 2);
  Run([](TFo_StepRec* w) {
    EXPECT_EQ(w->Onpu, 2);
    EXPECT_EQ(w->Sc_STick->Position(), 240);
    vcl::testkit::Click(w->Bu_Cancel);
  });
  IniFile->WriteInteger("Tonwerk", "StepNote", 99);
  Run([](TFo_StepRec* w) {
    EXPECT_EQ(w->Sc_STick->Position(), 960);
    vcl::testkit::Click(w->Bu_Cancel);
  });
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The event list and the track sheet arm the current track and show the
// window modally, owned by themselves, when step input in the editors is off.
class StepRecordOpeners : public test::EventListCase {
 protected:
  void SetUp() override {
    EventListCase::SetUp();
    AppSetting->SetNewStepRec(false);
    LiveSequencer().recorder.SetCurrentTrack(LiveSong(), 3);
    LiveSong().SetTrackRecArm(3, true);  // the event list offers step recording on an armed track
  }
  void TearDown() override { LiveSong().SetTrackRecArm(3, false); }
  // Expects the window up, owned by owner, with the track armed, and
  // cancels it.
  static void ExpectShownBy(vcl::TComponent* owner, bool& shown) {
    vcl::testkit::WhenModal([owner, &shown](vcl::TForm* f) {
      auto* w = dynamic_cast<TFo_StepRec*>(f);
      ASSERT_NE(w, nullptr);
      shown = true;
      EXPECT_EQ(w->Owner(), owner);
      EXPECT_TRUE(LiveSong().GetTrackRecArm(3));
      vcl::testkit::Click(w->Bu_Cancel);
    });
  }
};

TEST_F(StepRecordOpeners, TheEventListsCtrlF9) {
  TFo_Event* list = Open(3);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->Bu_StepRec->Enabled());
  bool shown = false;
  ExpectShownBy(list, shown);
  vcl::testkit::PressKey(list, vcl::VK_F9, vcl::ssCtrl);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(LiveSequencer().recorder.GetBendInBlocked());
}

TEST_F(StepRecordOpeners, TheTrackSheetsButton) {
  harness.main()->OpenWindow(WindowKind::TrackSheet);
  vcl::testkit::ProcessEvents();
  ASSERT_NE(Fo_Track, nullptr);
  Fo_Track->Ti_CheckTimer(Fo_Track->Ti_Check);
  ASSERT_TRUE(Fo_Track->Bu_StepRec->Enabled());
  bool shown = false;
  ExpectShownBy(Fo_Track, shown);
  vcl::testkit::Click(Fo_Track->Bu_StepRec);
  EXPECT_TRUE(shown);
  Fo_Track->Close();
  vcl::testkit::ProcessEvents();
}

}  // namespace
}  // namespace tw
