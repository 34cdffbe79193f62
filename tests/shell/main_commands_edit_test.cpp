// The main window's Edit commands by edit target: the real core for the MIDI
// targets, the audio project's undo for the audio ones, recording stand-ins
// for the windows that take commands, the Tag commands of the event windows
// and the wave editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/edit_commands.h"
#include "shell/main/main_live_state.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MainHarness;

// A window that takes Edit commands and writes them down; as the entry
// window it has one entry selected.
class CommandWindow : public vcl::TForm, public EditCommandWindow, public EntrySelection {
 public:
  CommandWindow(vcl::TComponent* owner, std::vector<std::string>& log, std::string name)
      : vcl::TForm(owner), log_(log), name_(std::move(name)) {}
  // Logs each command as "name command@target", with the command as its integer value, so one
  // string shows which window got which command for which target.
  void RunEditCommand(EditCommand command, int target) override {
    log_.push_back(name_ + " " + std::to_string(static_cast<int>(command)) + "@" + std::to_string(target));
  }
  int SelectedCount() const override { return name_ == "entries" ? 1 : 0; }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class MainEdit : public ::testing::Test {
 protected:
  // Shows the main window and registers a CommandWindow factory for the track sheet, the audio
  // tracks and the audio entries, each logging under its own name into log.
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    h = std::make_unique<MainHarness>();
    h->Show();
    m = h->main();
    // MDI children go into the application's main form.
    vcl::Application->SetMainForm(m);
    m->realCommands = true;
    for (auto [kind, name] : {std::pair{WindowKind::TrackSheet, "sheet"}, std::pair{WindowKind::AudioTracks, "atrack"},
                              std::pair{WindowKind::AudioEntries, "entries"}}) {
      const std::string n = name;
      h->windows.Register(kind, [this, n](const WindowRequest& r) -> vcl::TForm* {
        auto* f = new CommandWindow(r.owner, log, n);
        f->SetTag(255);
        return f;
      });
    }
    // The open flags start false, so windows opened at start-up count as closed until a test sets
    // the flags.
    AppStatus->TrackWindowOpen = AppStatus->ATrackWindowOpen = AppStatus->WaveWindowOpen = false;
  }
  void TearDown() override {
    AppStatus->TrackWindowOpen = AppStatus->ATrackWindowOpen = AppStatus->WaveWindowOpen = false;
    h.reset();
    vcl::Application->SetMainForm(nullptr);
  }
  // Tracks 3 and 4 with a note in each of measures 1..4; track 3 selected.
  static void Fill() {
    Song& song = LiveSong();
    for (int t : {3, 4}) {
      song.CreateTrack(t);
      // One note every 3840 ticks, so a track's last note sits at 3 × 3840 = 11520 until time is
      // inserted or deleted.
      for (int i = 0; i < 4; ++i) song.InsertEvent(t, i * 3840, 100, 100, 0x00643C90, 0, false);
    }
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t == 3);
  }
  // Returns the largest tick on the track, or -1 when the track has no events.
  static int LastTick(int track) {
    int last = -1;
    for (const EventPack& e : LiveSong().SongEvents()) {
      if (e.Track == track) last = std::max(last, static_cast<int>(e.Tick));
    }
    return last;
  }
  // Makes a plain MDI child of the main window. DoCreate and ProcessEvents let it become the
  // active child before commands are sent.
  vcl::TForm* Child(const std::string& caption, const std::string& name = "") {
    auto* f = new vcl::TForm(m);
    f->SetFormStyle(vcl::fsMDIChild);
    if (!name.empty()) f->SetName(name);
    f->SetCaption(caption);
    f->DoCreate();
    vcl::testkit::ProcessEvents();
    return f;
  }

  test::TempHome home;
  std::unique_ptr<MainHarness> h;
  test::RecordingMain* m = nullptr;
  std::vector<std::string> log;
};

TEST_F(MainEdit, TheMidiTargetsRunTheCoresOperations) {
  Fill();
  Song& song = LiveSong();
  // Tracks: delete, undo, redo.
  song.SetMidiEditTarget(etMidiTracks);
  m->RunEditCommand(EditCommand::Delete);
  EXPECT_FALSE(song.TrackExists(3));
  m->RunEditCommand(EditCommand::Undo);
  EXPECT_TRUE(song.TrackExists(3));
  m->RunEditCommand(EditCommand::Redo);
  EXPECT_FALSE(song.TrackExists(3));
  // The final undo brings track 3 back so the time edits below have notes to move.
  m->RunEditCommand(EditCommand::Undo);
  ASSERT_TRUE(song.TrackExists(3));

  // Time insert acts on the measures only.
  song.SetMeasureRange(1, 1);
  song.SetMidiEditFlag(MidiEditFlag::TimeEdit, etMidiMeasures, true);
  // Measures comes last in the list, so the passes for tracks and events still see the unmoved 3 ×
  // 3840.
  for (int target : {etMidiTracks, etMidiEvents, etMidiMeasures}) {
    SCOPED_TRACE(target);
    song.SetMidiEditTarget(target);
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t == 3);
    m->RunEditCommand(EditCommand::TimeInsert);
    EXPECT_EQ(LastTick(3), target == etMidiMeasures ? 4 * 3840 : 3 * 3840);
  }
  // Time delete takes it out again.
  song.SetMeasureRange(1, 1);
  // Time delete runs on the measures target the loop left behind and takes the inserted measure
  // out again.
  m->RunEditCommand(EditCommand::TimeDelete);
  EXPECT_EQ(LastTick(3), 3 * 3840);
  EXPECT_EQ(LastTick(4), 3 * 3840) << "unselected tracks stay";
}

TEST_F(MainEdit, ADisabledItemDoesNothingEvenByItsKey) {
  Fill();
  LiveSong().SetMidiEditTarget(etMidiTracks);
  // The check timer that the command runs first enables Delete from the
  // selection flag of the target.
  LiveSong().SetMidiEditFlag(MidiEditFlag::Selection, etMidiTracks, false);
  // With the selection flag off, the check leaves Delete disabled and track 3 survives. Turning
  // the flag on is all the same call needs to delete it.
  m->RunEditCommand(EditCommand::Delete);
  EXPECT_FALSE(m->ME_Del->Enabled());
  EXPECT_TRUE(LiveSong().TrackExists(3));
  LiveSong().SetMidiEditFlag(MidiEditFlag::Selection, etMidiTracks, true);
  m->RunEditCommand(EditCommand::Delete);
  EXPECT_FALSE(LiveSong().TrackExists(3));
}

TEST_F(MainEdit, WindowRowsGoToTheOpenWindowOfTheTarget) {
  for (WindowKind kind : {WindowKind::TrackSheet, WindowKind::AudioTracks, WindowKind::AudioEntries}) {
    // A window start-up opened through the harness's own factory goes first.
    if (vcl::TForm* f = h->windows.Find(kind)) f->Free();
    m->OpenWindow(kind);
  }
  Song& song = LiveSong();
  // Closed by their flags: nothing.
  song.SetMidiEditTarget(etMidiTracks);
  // The windows are open, but with the open flags false the command treats them as closed and logs
  // nothing.
  m->RunEditCommand(EditCommand::SelectAll);
  EXPECT_TRUE(log.empty());
  AppStatus->TrackWindowOpen = AppStatus->ATrackWindowOpen = AppStatus->WaveWindowOpen = true;

  struct Case {
    int target;
    EditCommand command;
    const char* expected;  // "" nothing
  };
  // Each expected string is the window's name, the command's integer value and, after @, the edit
  // target as GetEditTarget reports it. Audio targets are written as 10 plus the audio engine's
  // target.
  const Case cases[] = {
      {etMidiTracks, EditCommand::SelectAll, "sheet 10@0"},
      {etMidiTracks, EditCommand::ToggleSelection, "sheet 12@0"},
      {etMidiMeasures, EditCommand::SelectAll, "sheet 10@1"},
      {etMidiMeasures, EditCommand::ClearSelection, ""},
      {etMidiTracks, EditCommand::SelectByFilter, ""},
      {etAudioTracks, EditCommand::ClearSelection, "atrack 11@10"},
      {etAudioTime, EditCommand::SelectAll, "atrack 10@11"},
      {etAudioTime, EditCommand::ToggleSelection, ""},
      {etAudioEntries, EditCommand::Copy, "entries 3@12"},
      {etAudioEntries, EditCommand::Delete, "entries 5@12"},
      {etAudioEntries, EditCommand::Cut, ""},
      {etAudioEntries, EditCommand::ToggleSelection, "entries 12@12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(static_cast<int>(c.command)));
    log.clear();
    // Audio targets are set through the audio engine with 10 taken off. The assert checks that the
    // song's edit target then reads back as the case's value.
    if (c.target >= 10) {
      LiveAudioEngine().SetAudioEditTarget(c.target - 10);
    } else {
      song.SetMidiEditTarget(c.target);
    }
    ASSERT_EQ(song.GetEditTarget(), c.target);
    m->RunEditCommand(c.command);
    EXPECT_EQ(log, std::string(c.expected).empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.expected});
  }
}

TEST_F(MainEdit, EventWindowsTakeTagCommandsAndFilterOnlyThere) {
  Song& song = LiveSong();
  song.SetMidiEditTarget(etMidiEvents);
  // A child whose caption is not an event window's gets no Tag from these commands, not even from
  // SelectByFilter.
  vcl::TForm* other = Child("Mixer");
  m->RunEditCommand(EditCommand::SelectByFilter);
  m->RunEditCommand(EditCommand::SelectAll);
  EXPECT_EQ(other->Tag(), 0);
  for (int32_t id : {0x40150F00, 0x40220F00, 0x40220F01}) {
    SCOPED_TRACE(id);
    // The caption starts with one of three UI texts, which makes the main window treat the child
    // as an event window. Each command then shows up as its Tag, 1 to 4.
    vcl::TForm* events = Child(GetUIText(id) + "Track 1");
    ASSERT_EQ(m->ActiveMDIChild(), events);
    struct Case {
      EditCommand command;
      int tag;
    };
    for (Case c : {Case{EditCommand::SelectAll, 1}, Case{EditCommand::ToggleSelection, 2},
                   Case{EditCommand::SelectByFilter, 3}, Case{EditCommand::ClearSelection, 4}}) {
      events->SetTag(0);
      m->RunEditCommand(c.command);
      EXPECT_EQ(events->Tag(), c.tag);
    }
    events->Free();
  }
  other->Free();
}

TEST_F(MainEdit, TheWaveEditorTakesItsOwnCommandsAndRedoIsAnAudioRedo) {
  AudioProject& project = LiveAudioProject();
  // Audio edit target 3 reads back as etWaveEditor, the target the editor's commands carry as 13.
  LiveAudioEngine().SetAudioEditTarget(3);
  ASSERT_EQ(LiveSong().GetEditTarget(), etWaveEditor);
  auto* wedit = new CommandWindow(m, log, "wedit");
  wedit->SetFormStyle(vcl::fsMDIChild);
  wedit->SetName("Fo_WEdit");
  wedit->SetCaption(GetUIText(0x40350F14) + "take.wav");
  // The editor's own Edit items, which the main menu mirrors: all enabled.
  for (const char* item : {"ME_Undo", "ME_Redo", "ME_Cut", "ME_Copy", "ME_Paste", "ME_Del", "ME_Merge", "ME_Insert",
                           "Me_TimeDel", "Me_TimeIns", "ME_SelAll", "ME_ClearSel", "ME_SelCha", "ME_SelFil"}) {
    auto* mine = new vcl::TMenuItem(wedit);
    mine->SetName(item);
  }
  wedit->DoCreate();
  vcl::testkit::ProcessEvents();
  ASSERT_EQ(m->ActiveMDIChild(), wedit);

  m->RunEditCommand(EditCommand::Undo);
  m->RunEditCommand(EditCommand::Cut);
  m->RunEditCommand(EditCommand::TimeInsert);
  m->RunEditCommand(EditCommand::ClearSelection);
  m->RunEditCommand(EditCommand::ToggleSelection);
  // Undo, Cut, TimeInsert and ClearSelection reach the editor's RunEditCommand, while
  // ToggleSelection leaves no entry.
  EXPECT_EQ(log, (std::vector<std::string>{"wedit 0@13", "wedit 2@13", "wedit 9@13", "wedit 11@13"}));
  m->RunEditCommand(EditCommand::SelectAll);
  // SelectAll reaches the editor through its Tag rather than through the log.
  EXPECT_EQ(wedit->Tag(), cmdSelectAll);

  // Redo: the audio project's redo, not the editor's.
  log.clear();
  // Saving an undo step and undoing it leaves a redo step whose op code is recorded. A changed op
  // code after Redo, with an empty log, shows that the project's redo ran and the editor's did
  // not.
  project.SaveAudioUndo(100);
  project.AudioUndoRedo(false);
  const int redoBefore = project.GetAudioRedoOpCode();
  m->RunEditCommand(EditCommand::Redo);
  EXPECT_TRUE(log.empty());
  EXPECT_NE(project.GetAudioRedoOpCode(), redoBefore);
  wedit->Free();
}

}  // namespace
}  // namespace tw
