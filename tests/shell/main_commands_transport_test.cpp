// The main window's transport controls on the real sequencer: the wind and
// step arithmetic on several meters, the held wind buttons on their timer,
// play and stop around recording, the return on stop and its bound, the
// locator buttons, the seek bar, the play-mode pop-up and the offline
// mix-down's wait window and check timer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/edit/recorder.h"
#include "core/playback/engine_state.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/dialogs/show_info_dialog.h"
#include "shell/main/do_choices.h"
#include "tests/shell/main_window_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MainHarness;

class MainTransport : public test::MainWindowCase {
 protected:
  void SetUp() override {
    StartMain();
    m->realCommands = true;
    Song& song = LiveSong();
    song.SetEndMeasure(64);
    LiveAudioProject().SetPlayMode(0);
  }
  void TearDown() override {
    Tp().SetPlaying(false);
    h.reset();
  }
  static Transport& Tp() { return LiveSequencer().transport; }
  static int Pos() { return LiveSong().GetSongPosition(); }
  // A manual meter: the meter track muted, the meter set.
  static void Meter(int num, int den) {
    LiveSong().SetTrackMute(kMeterTrack, true);
    LiveSong().SetMeter(num, den);
    Tp().Locate(0, false);
  }

};

TEST_F(MainTransport, FastForwardAndRewindStepWholeMeasuresOnEveryMeter) {
  struct Meterx {
    int num, den;
  };
  for (Meterx mt : {Meterx{4, 4}, Meterx{3, 4}, Meterx{6, 8}}) {
    SCOPED_TRACE(std::to_string(mt.num) + "/" + std::to_string(mt.den));
    Meter(mt.num, mt.den);
    const int beat = 3840 / mt.den;
    const int measure = mt.num * beat;
    struct Case {
      const char* what;
      int from;
      bool ff;
      int to;
    };
    const Case cases[] = {
        {"FF at tick 0", 0, true, measure},
        {"FF inside a measure", measure + beat + 7, true, 2 * measure},
        {"FF on a measure start", 2 * measure, true, 3 * measure},
        {"Rew at tick 0", 0, false, 0},
        {"Rew inside a measure", measure + beat + 7, false, measure},
        {"Rew inside the first beat", 2 * measure + 5, false, 2 * measure},
        {"Rew on a measure start", 2 * measure, false, measure},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Tp().Locate(c.from, false);
      ASSERT_EQ(Pos(), c.from);
      if (c.ff) {
        m->Bu_FFClick(m->Bu_FF);
      } else {
        m->Bu_RewClick(m->Bu_Rew);
      }
      EXPECT_EQ(Pos(), c.to);
    }
  }
}

TEST_F(MainTransport, WindingWhilePlayingGoesToTheNextOrPreviousMeasureStart) {
  Meter(3, 4);
  Tp().Locate(5 * 2880 + 100, false);
  Tp().SetPlaying(true);
  ASSERT_TRUE(Tp().GetPlaying());
  m->Bu_RewClick(m->Bu_Rew);
  // Inside the measure while playing: one measure further back.
  EXPECT_EQ(Pos() % 2880, 0);
  EXPECT_LE(Pos(), 4 * 2880);
  EXPECT_GE(Pos(), 3 * 2880);
  const int at = Pos();
  m->Bu_FFClick(m->Bu_FF);
  EXPECT_EQ(Pos() % 2880, 0);
  EXPECT_GT(Pos(), at);
}

TEST_F(MainTransport, StepsGoToTheLocatorsTheSongEndAndThePreviewEnd) {
  Meter(4, 4);
  Tp().SetLocator(0, 3840 * 2);
  Tp().SetLocator(1, 3840 * 2 + 960);
  Tp().SetLocator(2, 3840 * 6);
  Tp().Locate(3840 * 4, false);
  // Stopped: the nearest locator behind, then the next ahead.
  m->Bu_BackStepClick(m->Bu_BackStep);
  EXPECT_EQ(Pos(), 3840 * 2 + 960);
  m->Bu_NextStepClick(m->Bu_NextStep);
  EXPECT_EQ(Pos(), 3840 * 6);
  m->Bu_NextStepClick(m->Bu_NextStep);
  EXPECT_EQ(Pos(), LiveSong().GetSongEnd());
  // No locator behind: tick 0.
  Tp().Locate(3840, false);
  m->Bu_BackStepClick(m->Bu_BackStep);
  EXPECT_EQ(Pos(), 0);
  // A preview's loop end limits the next step.
  Tp().SetLocator(15, 3840 * 5);
  Tp().SetLoopEndIndex(15);
  Tp().Locate(3840 * 4, false);
  m->Bu_NextStepClick(m->Bu_NextStep);
  EXPECT_EQ(Pos(), 3840 * 5);
  Tp().SetLoopEndIndex(-1);
}

TEST_F(MainTransport, BackStepWhilePlayingSkipsLocatorsWithinAMeasure) {
  Meter(4, 4);
  Tp().SetLocator(0, 3840 * 2);
  Tp().SetLocator(1, 3840 * 4 - 100);
  Tp().Locate(3840 * 4 + 100, false);
  Tp().SetPlaying(true);
  ASSERT_TRUE(Tp().GetPlaying());
  m->Bu_BackStepClick(m->Bu_BackStep);
  // Locator 1 lies less than a measure behind: skipped to locator 0.
  EXPECT_GE(Pos(), 3840 * 2);
  EXPECT_LT(Pos(), 3840 * 2 + 960);
}

TEST_F(MainTransport, HeldWindButtonsStepOnTheTimerAndAClickStepsOnce) {
  Meter(4, 4);
  // A short click: exactly one measure.
  vcl::testkit::Click(m->Bu_FF);
  EXPECT_EQ(Pos(), 3840);
  vcl::testkit::Click(m->Bu_Rew);
  EXPECT_EQ(Pos(), 0);
  // Held: the timer's first tick after 150 ms, then every 50 ms.
  Tp().Locate(0, false);
  vcl::testkit::MouseDown(m->Bu_FF, 3, 3);
  EXPECT_TRUE(m->FFHeld);
  EXPECT_TRUE(m->Ti_FFREW->Enabled());
  EXPECT_EQ(m->Ti_FFREW->Interval(), 150u);
  m->Ti_FFREWTimer(m->Ti_FFREW);
  EXPECT_EQ(m->Ti_FFREW->Interval(), 50u);
  m->Ti_FFREWTimer(m->Ti_FFREW);
  m->Ti_FFREWTimer(m->Ti_FFREW);
  EXPECT_EQ(Pos(), 3 * 3840);
  vcl::testkit::MouseUp(m->Bu_FF, 3, 3);
  // The timer fired: the release adds no step.
  EXPECT_EQ(Pos(), 3 * 3840);
  EXPECT_FALSE(m->FFHeld);
  EXPECT_FALSE(m->Ti_FFREW->Enabled());
}

TEST_F(MainTransport, HoldingPausesPlaybackWithAudioAndMidiOnlyPlaysOn) {
  Meter(4, 4);
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    LiveAudioProject().SetPlayMode(mode);
    Tp().SetPlaying(false);
    Tp().Locate(0, false);
    Tp().SetPlaying(true);
    if (!Tp().GetPlaying()) GTEST_SKIP() << "no transport start without audio devices";
    m->Bu_RewMouseDown(m->Bu_Rew, vcl::mbLeft, 0, 0, 0);
    EXPECT_EQ(Tp().GetPlaying(), mode == 0);
    EXPECT_TRUE(m->ResumeAfterWind);
    m->Ti_FFREWTimer(m->Ti_FFREW);
    m->Bu_RewMouseUp(m->Bu_Rew, vcl::mbLeft, 0, 0, 0);
    // Resumed (or still playing).
    EXPECT_TRUE(m->Bu_Play->Down() || mode == 0);
  }
  LiveAudioProject().SetPlayMode(0);
}

TEST_F(MainTransport, PlayWhileRecordingPunchesOutAndStopEndsTheRecording) {
  Meter(4, 4);
  Transport& t = Tp();
  MidiRecorder& rec = LiveSequencer().recorder;
  // Punched in while playing: Play (pressed up) punches out, play goes on.
  t.SetPlaying(true);
  ASSERT_TRUE(t.GetPlaying());
  t.StartMidiRecording();
  ASSERT_TRUE(rec.IsRecording());
  m->Bu_Play->SetDown(false);
  m->Bu_PlayClick(m->Bu_Play);
  EXPECT_FALSE(rec.IsRecording());
  EXPECT_TRUE(t.GetPlaying());
  // Again, then Stop: the recording ends and play stops.
  t.StartMidiRecording();
  ASSERT_TRUE(rec.IsRecording());
  m->Bu_StopClick(m->Bu_Stop);
  EXPECT_FALSE(rec.IsRecording());
  EXPECT_FALSE(t.GetPlaying());
  // A count-in: Play ends it.
  t.SetCountInBars(1);
  t.StartMidiRecording();
  ASSERT_TRUE(t.IsCountingIn());
  m->Bu_Play->SetDown(true);
  m->Bu_PlayClick(m->Bu_Play);
  EXPECT_FALSE(t.IsCountingIn());
  EXPECT_FALSE(rec.IsRecording());
  t.SetCountInBars(0);
}

TEST_F(MainTransport, StopWithStopModeReturnsToWherePlayBeganOrGivesUpAtTheBound) {
  Meter(4, 4);
  for (bool stopMode : {false, true}) {
    SCOPED_TRACE(stopMode);
    AppSetting->SetStopMode(stopMode);
    Tp().Locate(3840, false);
    m->Bu_Play->SetDown(true);
    m->Bu_PlayClick(m->Bu_Play);
    EXPECT_EQ(m->PlayStartPosition, 3840);
    Tp().Locate(3840 * 3, false);
    m->Bu_StopClick(m->Bu_Stop);
    EXPECT_FALSE(Tp().GetPlaying());
    EXPECT_EQ(Pos(), stopMode ? 3840 : 3840 * 3);
  }
  // Takes being written: the transport refuses every locate; the loop ends
  // after its bound with the position left where it is.
  Tp().Locate(3840 * 3, false);
  EngineShared& e = LiveAudioEngine().Shared();
  e.ARecState.store(2);
  const auto t0 = std::chrono::steady_clock::now();
  m->Bu_StopClick(m->Bu_Stop);
  const auto took = std::chrono::steady_clock::now() - t0;
  e.ARecState.store(0);
  EXPECT_EQ(Pos(), 3840 * 3);
  EXPECT_GE(took, std::chrono::milliseconds(TMain::kReturnOnStopBoundMs));
  AppSetting->SetStopMode(false);
}

TEST_F(MainTransport, LocatorButtonsShowSetLocatorsAndLocateToThem) {
  Tp().SetLocator(0, 0);
  Tp().SetLocator(3, 7680);
  m->Ch_SetPosition->SetChecked(false);
  m->Ch_SetPositionClick(m->Ch_SetPosition);
  EXPECT_EQ(m->LocatorButtons[0]->Caption(), "");
  EXPECT_EQ(m->LocatorButtons[3]->Caption(), "4");
  Tp().Locate(960, false);
  vcl::testkit::Click(m->LocatorButtons[0]);
  EXPECT_EQ(Pos(), 960);
  vcl::testkit::Click(m->LocatorButtons[3]);
  EXPECT_EQ(Pos(), 7680);
  m->Ch_SetPosition->SetChecked(true);
  m->Ch_SetPositionClick(m->Ch_SetPosition);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->LocatorButtons[static_cast<size_t>(i)]->Caption(), std::to_string(i + 1));
  m->Ch_SetPosition->SetChecked(false);
}

TEST_F(MainTransport, TheSeekBarLocatesAcrossTheSongAndMarkersSwitch) {
  AppSetting->SetUseShuttle(false);
  LiveSong().SetEndMeasure(16);
  Tp().Locate(0, false);
  struct Case {
    int bar, measure;
  };
  for (Case c : {Case{-80, 1}, Case{0, 9}, Case{80, 17}}) {
    SCOPED_TRACE(c.bar);
    m->Sc_Shattle->SetPosition(c.bar);
    m->Sc_ShattleChange(m->Sc_Shattle);
    EXPECT_TRUE(m->ShuttleDragging);
    EXPECT_EQ(Pos(), LiveSong().MBTToTick(c.measure, 1, 0));
  }
  int pos = 0;
  m->Sc_ShattleScroll(m->Sc_Shattle, vcl::scEndScroll, pos);
  EXPECT_FALSE(m->ShuttleDragging);
  // The check timer's own moves are ignored.
  Tp().Locate(0, false);
  m->Sc_Shattle->SetTag(1);
  m->Sc_Shattle->SetPosition(40);
  m->Sc_ShattleChange(m->Sc_Shattle);
  EXPECT_EQ(Pos(), 0);
  m->Sc_Shattle->SetTag(0);

  m->Ch_Offset->SetChecked(true);
  m->Ch_MarkerClick(m->Ch_Offset);
  EXPECT_EQ(Tp().GetOffsetIndex(), 10);
  m->Ch_LoopEnd->SetChecked(true);
  m->Ch_MarkerClick(m->Ch_LoopEnd);
  EXPECT_EQ(Tp().GetLoopEndIndex(), 12);
  m->Ch_Offset->SetChecked(false);
  m->Ch_MarkerClick(m->Ch_Offset);
  EXPECT_EQ(Tp().GetOffsetIndex(), -1);
  // Play from the start goes to the offset marker when it is on.
  Tp().SetLocator(10, 1920);
  m->Ch_Offset->SetChecked(true);
  m->Ch_MarkerClick(m->Ch_Offset);
  Tp().Locate(7680, false);
  m->Bu_Play0Click(m->Bu_Play0);
  EXPECT_TRUE(m->Bu_Play->Down());
  Tp().SetPlaying(false);
  m->Ch_LoopEnd->SetChecked(false);
  m->Ch_MarkerClick(m->Ch_LoopEnd);
}

TEST_F(MainTransport, ThePlayModePopUpSetsTheModeAndCaption) {
  vcl::testkit::ChooseInNextPopup(m->PM_Audio);
  vcl::testkit::Click(m->Bu_PlayMode);
  EXPECT_EQ(m->Bu_PlayMode->Tag(), 2);
  EXPECT_EQ(m->Bu_PlayMode->Caption(), "Audio");
  EXPECT_EQ(LiveAudioProject().GetPlayMode(), 2);
  // A disabled button's pop-up choice changes nothing.
  m->Bu_PlayMode->SetEnabled(false);
  m->PlayModeItemClick(m->PM_MIDI);
  EXPECT_EQ(m->Bu_PlayMode->Tag(), 2);
  m->Bu_PlayMode->SetEnabled(true);
  m->PlayModeItemClick(m->PM_MIDI);
  EXPECT_EQ(m->Bu_PlayMode->Caption(), "MIDI");
  EXPECT_EQ(LiveAudioProject().GetPlayMode(), 0);
}

TEST_F(MainTransport, AMixdownWithNothingToRenderLeavesTheCheckTimerRunning) {
  Tp().Locate(3840, false);
  LiveAudioEngine().SetAudioPunchOutPos(0);
  m->Ti_Check->SetEnabled(true);
  m->OfflineMixdown();
  EXPECT_TRUE(m->Ti_Check->Enabled());
}

TEST_F(MainTransport, ASpeedChosenWhileAudioPlaysTooSaysOnceThatAudioKeepsItsSpeed) {
  std::vector<std::string> shown;
  // Chooses a speed with an answer ready for a box; a plain form shown after
  // it takes the answer when no box came.
  const auto choose = [this, &shown](int speed, bool again) {
    vcl::testkit::WhenModal([&shown, again](vcl::TForm* f) {
      auto* box = dynamic_cast<TFo_ShowInfo*>(f);
      if (box == nullptr) {
        f->SetModalResult(vcl::mrCancel);
        return;
      }
      shown.push_back(box->Me_Info->Text());
      if (!again) vcl::testkit::Click(box->Ch_Show);
      vcl::testkit::Click(box->Bu_OK);
    });
    const size_t before = shown.size();
    vcl::testkit::ChooseComboItem(m->Co_PlayX, speed);
    EXPECT_EQ(Tp().GetTempoScale(), speed);
    if (shown.size() == before) {
      auto* plain = vcl::CreateForm<vcl::TForm>(vcl::Application);
      plain->ShowModal();
      plain->Free();
    }
  };
  const std::string notice = "The play speed cannot be changed while the play mode is MIDI+Audio or Audio.";
  // MIDI only: no notice.
  choose(2, true);
  EXPECT_TRUE(shown.empty());
  LiveAudioProject().SetPlayMode(1);
  choose(3, true);
  EXPECT_EQ(shown, std::vector<std::string>{notice});
  // Unticked: never again, and the settings file keeps it.
  choose(1, false);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_FALSE(TIniFileB(SettingsFileName()).ReadBool("ShowInfo", "PlayX", true));
  LiveAudioProject().SetPlayMode(2);
  choose(0, true);
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(MainTransport, TheRangeDialogSetsLocatorsAndMarkersAndLocates) {
  Meter(4, 4);
  // Checked "Set Pos.": the dialog sets the locator, the box unchecks.
  Tp().SetLocator(2, 0);
  m->Ch_SetPosition->SetChecked(true);
  m->Ch_SetPositionClick(m->Ch_SetPosition);
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = static_cast<TFo_Sel*>(f);
    vcl::testkit::RunUntil([d] { return d->Active(); }, 2000);
    d->MBT[0][0].edit->SetText("5");
    vcl::testkit::Click(d->Bu_OK);
  });
  vcl::testkit::Click(m->LocatorButtons[2]);
  EXPECT_EQ(Tp().GetLocator(2), LiveSong().MBTToTick(5, 1, 0));
  EXPECT_FALSE(m->Ch_SetPosition->Checked());
  EXPECT_EQ(m->LocatorButtons[2]->Caption(), "3");

  // The offset button stores the marker and switches it on; a cancelled
  // dialog changes nothing.
  Tp().SetOffsetIndex(-1);
  m->Ch_Offset->SetChecked(false);
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = static_cast<TFo_Sel*>(f);
    vcl::testkit::RunUntil([d] { return d->Active(); }, 2000);
    d->SetModalResult(vcl::mrCancel);
  });
  m->Bu_MarkerClick(m->Bu_Offset);
  EXPECT_EQ(Tp().GetOffsetIndex(), -1);
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = static_cast<TFo_Sel*>(f);
    vcl::testkit::RunUntil([d] { return d->Active(); }, 2000);
    d->MBT[0][0].edit->SetText("3");
    vcl::testkit::Click(d->Bu_OK);
  });
  m->Bu_MarkerClick(m->Bu_Offset);
  EXPECT_EQ(Tp().GetLocator(kOffsetLocator), 2 * 3840);
  EXPECT_TRUE(m->Ch_Offset->Checked());
  EXPECT_EQ(Tp().GetOffsetIndex(), kOffsetLocator);
  Tp().SetOffsetIndex(-1);

  // F10 locates to a typed position.
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = static_cast<TFo_Sel*>(f);
    vcl::testkit::RunUntil([d] { return d->Active(); }, 2000);
    d->MBT[0][0].edit->SetText("7");
    vcl::testkit::Click(d->Bu_OK);
  });
  m->MD_Locate->Click();
  EXPECT_EQ(Pos(), 6 * 3840);
}

// The recording dialog's stand-in: OK with or without the offline box.
class RecordDialog : public vcl::TForm, public AudioRecordChoice {
 public:
  RecordDialog(vcl::TComponent* owner, bool offline, int& accepted)
      : vcl::TForm(owner), offline_(offline), accepted_(accepted) {}
  bool AcceptWithoutShowing() override {
    ++accepted_;
    return true;
  }
  bool OfflineMix() const override { return offline_; }

 private:
  bool offline_;
  int& accepted_;
};

TEST_F(MainTransport, AudioRecordAsksForAFolderThenRunsTheDialogsChoice) {
  int accepted = 0;
  int made = 0;
  h->windows.Register(WindowKind::AudioRecordDialog, [&](const WindowRequest& r) -> vcl::TForm* {
    ++made;
    return new RecordDialog(r.owner, true, accepted);
  });
  AudioProject& project = LiveAudioProject();
  project.SetAudioFolder("");
  // No folder chosen: no dialog.
  vcl::testkit::AnswerNextSelectDirectory("");
  m->Bu_ARecClick(m->Bu_Rec);
  EXPECT_EQ(made, 0);
  // A folder, QuickARec: the dialog's OK without showing it; the offline box
  // runs the mix-down (nothing to render here), the check timer runs again.
  vcl::testkit::AnswerNextSelectDirectory(home.File(""));
  AppSetting->SetQuickARec(true);
  LiveAudioEngine().SetAudioPunchOutPos(0);
  m->Ti_Check->SetEnabled(true);
  m->Bu_ARecClick(m->Bu_Rec);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(accepted, 1);
  EXPECT_FALSE(project.GetAudioFolder().empty());
  EXPECT_TRUE(m->Ti_Check->Enabled());
  // Shown and cancelled: nothing.
  AppSetting->SetQuickARec(false);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrCancel); });
  m->Bu_ARecClick(m->Bu_Rec);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(LiveAudioEngine().GetARecState(), 0);
}

}  // namespace
}  // namespace tw
