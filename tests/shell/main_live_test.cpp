// The main window's live state on the real window and song model: the recent
// lists, the check timer's captions, states and labels, the bars' layout.

#include <gtest/gtest.h>

#include <string>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/midi_clock.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/held_clock.h"
#include "tests/shell/main_window_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MainHarness;

class MainLive : public test::MainWindowCase {
 protected:
  void SetUp() override {
    StartMain();
    LiveSong().SetEditTarget(0);
    m->Tick();
  }
  void TearDown() override {
    LiveSong().SetEditTarget(0);
    h.reset();  // before the held clock goes
  }

  // The program's time stands from before the sequencer's threads start: a
  // playing transport stays where the test put it.
  test::HeldClock clock;
};

// ---------------------------------------------------------------- recent lists

using MainLiveRecent = MainLive;

TEST_F(MainLiveRecent, FilesMoveToTheFrontAndTheOldestDrops) {
  for (int i = 9; i >= 0; --i) m->UpdateRO("/songs/f" + std::to_string(i) + ".twf");
  ASSERT_EQ(m->RecentFiles[5], "/songs/f5.twf");
  // Entry 5 moves to the front; 0..4 move one place back; 6..9 stay.
  m->UpdateRO("/songs/f5.twf");
  const std::array<std::string, 10> moved = {"/songs/f5.twf", "/songs/f0.twf", "/songs/f1.twf", "/songs/f2.twf",
                                             "/songs/f3.twf", "/songs/f4.twf", "/songs/f6.twf", "/songs/f7.twf",
                                             "/songs/f8.twf", "/songs/f9.twf"};
  EXPECT_EQ(m->RecentFiles, moved);
  // An eleventh file drops the oldest; another letter case is another file.
  m->UpdateRO("/songs/F5.twf");
  EXPECT_EQ(m->RecentFiles[0], "/songs/F5.twf");
  EXPECT_EQ(m->RecentFiles[1], "/songs/f5.twf");
  EXPECT_EQ(m->RecentFiles[9], "/songs/f8.twf");
  // Every file lies in one folder: it is listed once.
  EXPECT_EQ(m->RecentFolders[0], "/songs");
  EXPECT_EQ(m->RecentFolders[1], "");
  m->UpdateRO("/other/x.mid");
  EXPECT_EQ(m->RecentFolders[0], "/other");
  EXPECT_EQ(m->RecentFolders[1], "/songs");
  // The items show the lists with the digit as access key.
  EXPECT_EQ(m->RecentFileItems[0]->Caption(), "&0 /other/x.mid");
  EXPECT_TRUE(m->RecentFileItems[9]->Visible());
  EXPECT_TRUE(m->RecentFolderItems[1]->Visible());
  EXPECT_FALSE(m->RecentFolderItems[2]->Visible());
  // An empty path changes nothing.
  m->UpdateRO("");
  EXPECT_EQ(m->RecentFiles[0], "/other/x.mid");
}

TEST(MainLiveRecentSettings, TheListsComeFromTheSettingsAndGoBackAtClose) {
  vcl::testkit::EnsureApplication();
  vcl::testkit::TakeMessageBoxes();
  test::TempHome home;
  // An older release kept folders in the file entries 4 to 7.
  std::string ini = "[Tonwerk]\r\n";
  for (int i = 0; i < 10; ++i) ini += "History" + std::to_string(i) + "=/s/h" + std::to_string(i) + ".twf\r\n";
  ASSERT_TRUE(test::WriteFile(home.File("tonwerk.ini"), ini));
  {
    MainHarness h;
    h.StartOffScreen();
    test::RecordingMain* m = h.main();
    EXPECT_EQ(m->RecentFolders[0], "/s/h4.twf");
    EXPECT_EQ(m->RecentFolders[3], "/s/h7.twf");
    EXPECT_EQ(m->RecentFiles[4], "");
    EXPECT_EQ(m->RecentFiles[8], "/s/h8.twf");
    EXPECT_FALSE(m->RecentFileItems[4]->Visible());
    EXPECT_EQ(m->RecentFileItems[8]->Caption(), "&8 /s/h8.twf");
    m->UpdateRO("/new/song.twf");
    h.Finish();
  }
  MainHarness again;
  again.StartOffScreen();
  EXPECT_EQ(again.main()->RecentFiles[0], "/new/song.twf");
  EXPECT_EQ(again.main()->RecentFolders[0], "/new");
  EXPECT_EQ(again.main()->RecentFolders[1], "/s/h4.twf");
}

// ---------------------------------------------------------------- check timer

using MainLiveCheck = MainLive;

TEST_F(MainLiveCheck, TheEditMenuFollowsTheTarget) {
  struct Case {
    int target;
    const char* cut;  // nullptr: not checked
    bool toggle;
    bool filter;
  };
  const Case cases[] = {
      {2, "Cu&t - Event", true, true},
      {1, "Cu&t - Measure", false, false},
      {0, "Cu&t - Track", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    LiveSong().SetEditTarget(c.target);
    m->Tick();
    EXPECT_EQ(m->ME_Cut->Caption(), c.cut);
    EXPECT_EQ(m->ME_SelCha->Enabled(), c.toggle);
    EXPECT_EQ(m->Bu_SelCha->Enabled(), c.toggle);
    EXPECT_EQ(m->ME_SelFil->Enabled(), c.filter);
    EXPECT_EQ(m->Bu_SelFil->Enabled(), c.filter);
  }
  // The MIDI edit flags enable their items and buttons.
  LiveSong().SetEditTarget(2);
  LiveSong().SetMidiEditFlag(MidiEditFlag::Selection, 2, true);
  LiveSong().SetMidiEditFlag(MidiEditFlag::Paste, 2, false);
  m->Tick();
  EXPECT_TRUE(m->ME_Cut->Enabled());
  EXPECT_TRUE(m->Bu_Del->Enabled());
  EXPECT_TRUE(m->MD_Quantize->Enabled());
  EXPECT_FALSE(m->ME_Paste->Enabled());
  EXPECT_FALSE(m->Bu_Merge->Enabled());
}

TEST_F(MainLiveCheck, AudioTimeRangeDisablesToggleSelectionAndMerge) {
  LiveSong().SetEditTarget(11);
  LiveAudioEngine().SetAudioEditTarget(1);
  LiveAudioProject().SetAudioCanPaste(1, true);
  m->Tick();
  EXPECT_EQ(m->ME_Cut->Caption(), GetUITextArg(0x110, GetUIText(0x134)));
  EXPECT_FALSE(m->ME_SelCha->Enabled());
  EXPECT_FALSE(m->ME_Merge->Enabled());
  EXPECT_FALSE(m->Bu_Merge->Enabled());
  EXPECT_TRUE(m->ME_Paste->Enabled());
  EXPECT_FALSE(m->MD_Quantize->Enabled());
  LiveAudioProject().SetAudioCanPaste(1, false);
  LiveAudioEngine().SetAudioEditTarget(2);
}

TEST_F(MainLiveCheck, ARedoStepShowsUndoInTheStatusBar) {
  Song& song = LiveSong();
  SaveUndo(song, 1);
  m->Tick();
  EXPECT_TRUE(m->ME_Undo->Enabled());
  EXPECT_EQ(m->Pa_Status->Panels(1)->Text(), "");
  UndoRedo(song, false);
  m->Tick();
  EXPECT_TRUE(m->ME_Redo->Enabled());
  EXPECT_TRUE(m->Bu_Redo->Enabled());
  EXPECT_EQ(m->ME_Redo->Caption(), UndoMenuCaption(GetRedoKind(song), true));
  EXPECT_EQ(m->Pa_Status->Panels(1)->Text(), "Undo");
  ResetUndoRing(song);
}

TEST_F(MainLiveCheck, TheShuttleBarFollowsTheSongPosition) {
  Song& song = LiveSong();
  Transport& transport = LiveSequencer().transport;
  AppSetting->SetUseShuttle(false);
  song.SetEndMeasure(100);
  struct Case {
    int measure;
    int shuttle;
  };
  for (const Case& c : {Case{51, 0}, Case{1, -80}, Case{100, 78}}) {
    transport.Locate(song.MBTToTick(c.measure, 1, 0), false);
    m->Tick();
    EXPECT_EQ(m->Sc_Shattle->Position(), c.shuttle) << c.measure;
    EXPECT_EQ(m->Sc_Shattle->Tag(), 0);
  }
  EXPECT_EQ(m->La_MaxMeas->Caption(), "100");
}

TEST_F(MainLiveCheck, PositionLabelsAndKey) {
  Song& song = LiveSong();
  Transport& transport = LiveSequencer().transport;
  transport.Locate(song.MBTToTick(3, 2, 17), false);
  m->Tick();
  EXPECT_EQ(m->La_Measure->Caption(), "0003");
  EXPECT_EQ(m->La_Beat->Caption(), "02");
  EXPECT_EQ(m->La_Tick->Caption(), "017");
  EXPECT_EQ(m->La_Key->Caption(), KeyName(song.GetKey()));
  struct KeyCase {
    int key;
    const char* name;
  };
  for (const KeyCase& k : {KeyCase{0x000, "C-"}, KeyCase{0x700, "C"}, KeyCase{0x701, "Am"}, KeyCase{0xE01, "A#m"},
                           KeyCase{0x601, "Dm"}, KeyCase{0xD00, "F#"}}) {
    EXPECT_EQ(KeyName(k.key), k.name) << k.key;
  }
}

TEST_F(MainLiveCheck, PrintLastOffHidesTheRunningTickWhilePlaying) {
  Song& song = LiveSong();
  Transport& transport = LiveSequencer().transport;
  LiveAudioEngine().SetPrintLast(false);
  transport.Locate(song.MBTToTick(2, 1, 123) , false);
  transport.SetPlaying(true);
  ASSERT_TRUE(transport.GetPlaying());
  m->Tick();
  EXPECT_EQ(m->La_Tick->Caption(), "000");
  EXPECT_EQ(m->La_Clo->Caption(), "00");
  transport.SetPlaying(false);
  transport.Locate(song.MBTToTick(2, 1, 123), false);
  m->Tick();
  EXPECT_EQ(m->La_Tick->Caption(), "123");
  const int64_t t = song.GetSongTime();
  const int frames = static_cast<int>(transport.GetMtcFps() * (t % 10000) / 10000);
  EXPECT_EQ(m->La_Clo->Caption(), (frames < 10 ? "0" : "") + std::to_string(frames));
  LiveAudioEngine().SetPrintLast(true);
}

TEST_F(MainLiveCheck, ASecondTickWithNothingChangedWritesNothing) {
  LiveSong().SetEditTarget(2);
  m->Tick();
  const int64_t before = m->Live.Writes();
  const std::string caption = m->ME_Cut->Caption();
  m->Tick();
  m->Tick();
  EXPECT_EQ(m->Live.Writes(), before);
  EXPECT_EQ(m->ME_Cut->Caption(), caption);
}

TEST_F(MainLiveCheck, TheWaveEditorsItemsAreMirrored) {
  vcl::TForm* const previous = vcl::Application->MainForm();
  vcl::Application->SetMainForm(m);
  m->Show();
  auto* editor = new vcl::TForm(vcl::Application);
  editor->SetName("Fo_WEdit");
  editor->SetFormStyle(vcl::fsMDIChild);
  struct Item {
    const char* name;
    const char* caption;
    bool enabled;
  };
  const Item items[] = {{"ME_Undo", "&Undo", true},   {"ME_Redo", "&Redo", false},
                        {"ME_Cut", "Cu&t - Wave", true},  {"ME_Paste", "&Paste - Wave", false},
                        {"ME_SelFil", "&Filter", false}, {"ME_SelCha", "C&hange", true}};
  for (const Item& it : items) {
    auto* item = new vcl::TMenuItem(editor);
    item->SetName(it.name);
    item->SetCaption(it.caption);
    item->SetEnabled(it.enabled);
  }
  editor->DoCreate();
  vcl::testkit::ProcessEvents();
  ASSERT_EQ(m->ActiveMDIChild(), editor);
  LiveSong().SetEditTarget(13);
  m->Tick();
  vcl::TMenuItem* const mine[] = {m->ME_Undo, m->ME_Redo, m->ME_Cut, m->ME_Paste, m->ME_SelFil, m->ME_SelCha};
  for (size_t i = 0; i < std::size(items); ++i) {
    EXPECT_EQ(mine[i]->Caption(), items[i].caption);
    EXPECT_EQ(mine[i]->Enabled(), items[i].enabled) << items[i].name;
  }
  EXPECT_FALSE(m->Bu_PlayMode->Enabled());
  EXPECT_EQ(m->Checks.LastEditTarget, 13);
  // Back to a MIDI target: captioned again.
  LiveSong().SetEditTarget(2);
  m->Tick();
  EXPECT_TRUE(m->Bu_PlayMode->Enabled());
  EXPECT_EQ(m->ME_Cut->Caption(), "Cu&t - Event");
  editor->Free();
  vcl::Application->SetMainForm(previous);
}

// The lamp lights at each beat in red (beat 1) or green and fades to the
// panel's colour over 150 ms.
TEST_F(MainLiveCheck, TheMetronomeLampFades) {
  Song& song = LiveSong();
  Transport& transport = LiveSequencer().transport;
  // The periodic MIDI timer steps a playing song by its period on the real
  // clock, whatever the program's time says: it is held off while the test
  // locates and reads the song, and started again at the end.
  MidiClock& clock = LiveSequencer().clock;
  struct TimerHeld {
    MidiClock& clock;
    bool running = clock.IsTimerRunning();
    explicit TimerHeld(MidiClock& c) : clock(c) { clock.StopMidiClock(); }
    ~TimerHeld() {
      if (running) clock.StartMidiClock(1);
    }
  } held{clock};
  m->Tick();
  EXPECT_EQ(m->Sh_Metronome->Brush()->Style(), vcl::bsClear);  // standing
  // Not started by the tick: the lamp reads the song time of a playing
  // transport. The program's time stands, so the song stays where the test
  // locates it and each colour is exact.
  const vcl::TColor panel = vcl::ColorToRGB(m->Pa_Ctrl->Color());
  struct Case {
    int beat;
    int64_t after;  // 0.1 ms after the beat's start
    vcl::TColor color;
    bool visible;
  };
  const vcl::TColor red = 0x0000FF;
  const vcl::TColor green = 0x00FF00;
  auto half = [](vcl::TColor a, vcl::TColor b) {
    vcl::TColor r = 0;
    for (int s = 0; s < 24; s += 8) r |= (((a >> s & 0xFF) + (b >> s & 0xFF)) / 2) << s;
    return r;
  };
  const Case cases[] = {{1, 0, red, true}, {1, 750, half(red, panel), true}, {1, 1500, 0, false},
                        {2, 0, green, true}, {3, 750, half(green, panel), true}};
  song.SetEndMeasure(100);
  LiveAudioProject().SetPlayMode(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beat * 10000 + c.after);
    transport.SetPlaying(false);
    transport.Locate(song.MBTToTick(5, c.beat, 0), false);
    const int64_t start = song.GetSongTime();
    transport.Locate(song.TimeToTick(static_cast<double>(start + c.after)), false);
    transport.SetPlaying(true);
    ASSERT_TRUE(transport.GetPlaying());
    ASSERT_EQ(song.GetSongTime(), start + c.after);
    m->Tick();
    EXPECT_EQ(song.GetSongTime(), start + c.after);
    if (!c.visible) {
      EXPECT_EQ(m->Sh_Metronome->Brush()->Style(), vcl::bsClear);
      continue;
    }
    ASSERT_EQ(m->Sh_Metronome->Brush()->Style(), vcl::bsSolid);
    const vcl::TColor got = m->Sh_Metronome->Brush()->Color();
    EXPECT_EQ(got, c.color);
  }
  transport.SetPlaying(false);
  m->Tick();
  EXPECT_EQ(m->Sh_Metronome->Brush()->Style(), vcl::bsClear);
  LiveAudioProject().SetPlayMode(1);
}

// ---------------------------------------------------------------- layout

using MainLiveLayout = MainLive;

TEST_F(MainLiveLayout, ThePanelsKeepTheirOrderAndTheBarItsPlace) {
  // Hiding the locator panel puts tempo, meter and key behind the transport.
  vcl::testkit::ChooseMenuItem(m->MVC_Location);
  EXPECT_FALSE(m->Pa_Loc->Visible());
  EXPECT_FALSE(m->MVC_Location->Checked());
  EXPECT_EQ(m->Pa_TMK->Left(), m->Pa_Ctrl->Left() + m->Pa_Ctrl->Width());
  vcl::testkit::ChooseMenuItem(m->MVC_Location);
  EXPECT_EQ(m->Pa_Loc->Left(), m->Pa_Ctrl->Left() + m->Pa_Ctrl->Width());
  EXPECT_EQ(m->Pa_TMK->Left(), m->Pa_Loc->Left() + m->Pa_Loc->Width());
  // The signal panel alone keeps the control bar.
  for (vcl::TPanel* p : {m->Pa_Ctrl, m->Pa_Loc, m->Pa_TMK, m->Pa_Mode, m->Pa_Metro, m->Pa_Loop, m->Pa_WButton,
                         m->Pa_NoteNum, m->Pa_Spectrum, m->Pa_CPU, m->Pa_Screen}) {
    p->SetVisible(false);
  }
  m->Pa_Sig->SetVisible(false);
  vcl::testkit::ChooseMenuItem(m->MVC_Sig);
  EXPECT_TRUE(m->Pa_Sig->Visible());
  EXPECT_TRUE(m->Pa_Control->Visible());
  EXPECT_EQ(m->Pa_Sig->Left(), 0);
  vcl::testkit::ChooseMenuItem(m->MVC_Sig);
  EXPECT_FALSE(m->Pa_Control->Visible());
  // The tool bar and the status bar.
  vcl::testkit::ChooseMenuItem(m->MVT_File);
  EXPECT_EQ(m->Pa_ME->Left(), 0);
  vcl::testkit::ChooseMenuItem(m->MVT_Edit);
  EXPECT_FALSE(m->Pa_TB->Visible());
  vcl::testkit::ChooseMenuItem(m->MV_SB);
  EXPECT_FALSE(m->Pa_Status->Visible());
  EXPECT_FALSE(m->MV_SB->Checked());
}

}  // namespace
}  // namespace tw
