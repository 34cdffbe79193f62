// The main window's Do menu on the real song and audio project, with
// stand-in dialogs: the set-up events and their spacing, the instrument's
// unset bank bytes, the device change, the effect assignment on linked pairs
// and full slots.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/app_status.h"
#include "platform/os/program_folder.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/do_choices.h"
#include "shell/pickers/device_change_dialog.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

using test::MainHarness;

// Stands in for the set-up dialog. The command reads SetupOptions once to preset the dialog and
// once after the dialog closes, and prepared_ tells the two calls apart.
class SetupDialog : public vcl::TForm, public InsertSetupChoice {
 public:
  SetupDialog(vcl::TComponent* owner, const InsertSetupOptions& answer, int& presetSeen)
      : vcl::TForm(owner), answer_(answer), presetSeen_(presetSeen) {}
  InsertSetupOptions& SetupOptions() override {
    // The first call hands out the default options for the command to fill with its preset. Every
    // later call copies the preset's position into presetSeen_ and swaps in the test's answer, so
    // a command that reads only once leaves presetSeen at -1.
    if (!prepared_) {
      prepared_ = true;
      return options_;
    }
    presetSeen_ = options_.position;
    options_ = answer_;
    return options_;
  }

 private:
  InsertSetupOptions options_;
  InsertSetupOptions answer_;
  int& presetSeen_;
  bool prepared_ = false;
};

// Stands in for the effect dialog and gives the command the test's answer unchanged.
class EffectDialog : public vcl::TForm, public AssignEffectChoice {
 public:
  EffectDialog(vcl::TComponent* owner, const AssignEffectOptions& answer) : vcl::TForm(owner), options_(answer) {}
  AssignEffectOptions& EffectOptions() override { return options_; }

 private:
  AssignEffectOptions options_;
};

// One MIDI event as the tests compare it: its track, its tick and its packed message. Member-wise
// equality lets whole vectors be compared.
struct Ev {
  int track, tick;
  uint32_t message;
  bool operator==(const Ev&) const = default;
};

class MainDo : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    h = std::make_unique<MainHarness>();
    h->StartOffScreen();
    m = h->main();
    m->realCommands = true;
    h->windows.Register(WindowKind::InsertSetupDialog, [this](const WindowRequest& r) -> vcl::TForm* {
      return new SetupDialog(r.owner, setup, presetSeen);
    });
    h->windows.Register(WindowKind::AssignEffectDialog, [this](const WindowRequest& r) -> vcl::TForm* {
      return new EffectDialog(r.owner, effect);
    });
  }
  void TearDown() override { h.reset(); }
  // Queues an OK answer for the next modal form. Each command that shows a dialog needs its own
  // call, which is why the tests call Ok before every run.
  static void Ok() {
    vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrOk); });
  }
  // Collects the events on music tracks in song order and leaves out the tracks below
  // kFirstMusicTrack, so only what the commands insert is compared.
  static std::vector<Ev> Events() {
    std::vector<Ev> out;
    for (const EventPack& e : LiveSong().SongEvents()) {
      if (e.Track >= kFirstMusicTrack) out.push_back({e.Track, e.Tick, e.Message});
    }
    return out;
  }

  test::TempHome home;
  std::unique_ptr<MainHarness> h;
  test::RecordingMain* m = nullptr;
  InsertSetupOptions setup;
  AssignEffectOptions effect;
  int presetSeen = -1;
};

TEST_F(MainDo, SetUpEventsGoOnEachSelectedTracksChannelSpacedBySlot) {
  Song& song = LiveSong();
  for (int t : {3, 4, 5}) song.CreateTrack(t);
  // Tracks 3 and 5 are selected and 4 is not. Track 5 moves to channel 2, so its channel shows in
  // the status byte of each message (B2 against B0).
  song.SetTrackChannel(5, 2);
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t == 3 || t == 5);
  // The offset marker at 1920 is what the dialog gets as its preset, while the answer's position
  // 960 is where the events go.
  LiveSequencer().transport.SetLocator(kOffsetLocator, 1920);
  setup.position = 960;
  setup.interval = 10;
  setup.resetControllers = true;
  setup.pitchBend = true;
  Ok();
  const int undo = GetUndoCount(song);
  m->InsertSetupEvents();
  EXPECT_EQ(presetSeen, 1920) << "the dialog starts at the offset marker";
  // Each selected track gets both messages at one tick. Track 5 lies two slots after track 3, so
  // with an interval of 10 it starts at 960 + 2 × 10 = 980, and the unselected track 4 gets
  // nothing.
  EXPECT_EQ(Events(), (std::vector<Ev>{{3, 960, 0x0079B0}, {3, 960, 0x4000E0}, {5, 980, 0x0079B2}, {5, 980, 0x4000E2}}));
  EXPECT_EQ(GetUndoCount(song), undo + 1) << "one undo step for the whole insertion";
  // The new events are the selection: inserted again at tick 0, the events
  // of the first run are no longer selected.
  for (const EventPack& e : song.SongEvents()) {
    if (e.Track >= kFirstMusicTrack) {
      EXPECT_EQ(e.Selected, 1) << e.Track << " " << e.Message;
    }
  }
  // The second run at tick 0 puts the new events at 0 and 20, both below 960. The tick alone then
  // tells new from old: four new events, two on each selected track.
  setup.position = 0;
  Ok();
  m->InsertSetupEvents();
  int fresh = 0;
  for (const EventPack& e : song.SongEvents()) {
    if (e.Track < kFirstMusicTrack) continue;
    EXPECT_EQ(e.Selected, e.Tick < 960 ? 1 : 0) << e.Track << " " << e.Tick;
    fresh += e.Tick < 960;
  }
  EXPECT_EQ(fresh, 4);
}

// 0xFF marks a scene byte as unset, and each unset bank byte drops its controller message. With
// all three bytes unset, as in the second case, nothing is inserted.
TEST_F(MainDo, TheInstrumentTakesOnlyTheBankBytesThatAreSet) {
  Song& song = LiveSong();
  setup.instrument = true;
  struct Case {
    int msb, lsb, program;
    std::vector<uint32_t> messages;
  };
  const Case cases[] = {
      {0xFF, 0xFF, 5, {0x05C0}},
      {0xFF, 0xFF, 0xFF, {}},
      {1, 2, 3, {0x0100B0, 0x0220B0, 0x03C0}},
      {1, 0xFF, 3, {0x0100B0, 0x03C0}},
  };
  int track = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Each case on a track of its own, on a channel of its own.
    song.CreateTrack(track);
    song.SetTrackChannel(track, track);
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t == track);
    SetTrackSceneByte(song, track, kSceneBankMsb, static_cast<uint8_t>(c.msb));
    SetTrackSceneByte(song, track, kSceneBankLsb, static_cast<uint8_t>(c.lsb));
    SetTrackSceneByte(song, track, kSceneProgram, static_cast<uint8_t>(c.program));
    Ok();
    m->InsertSetupEvents();
    std::vector<uint32_t> got;
    // Events() also returns the earlier cases' events, so the messages are filtered by this case's
    // track. Masking the low four bits removes the channel, which differs from case to case.
    for (const Ev& e : Events()) {
      if (e.track == track) got.push_back(e.message & ~0x0Fu);
    }
    EXPECT_EQ(got, c.messages);
    ++track;
  }
}

TEST_F(MainDo, TheDeviceChangeMovesEverySelectedTrack) {
  Song& song = LiveSong();
  for (int t : {3, 4, 5}) song.CreateTrack(t);
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t == 3 || t == 5);
  // The handler picks item 5 in the device combo, which the test expects to become port 5 on every
  // selected track while track 4 keeps its own port.
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = static_cast<TFo_DevChang*>(f);
    vcl::testkit::ChooseComboItem(d->Co_Dev, 5);
    vcl::testkit::Click(d->Bu_OK);
  });
  m->ChangeDevice();
  EXPECT_EQ(song.GetTrackPort(3), 5);
  EXPECT_NE(song.GetTrackPort(4), 5);
  EXPECT_EQ(song.GetTrackPort(5), 5);
  // Cancelled: nothing.
  song.SetTrackPort(3, 0);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrCancel); });
  m->ChangeDevice();
  EXPECT_EQ(song.GetTrackPort(3), 0);
}

TEST_F(MainDo, AnEffectGoesToFreeSlotsAndAPluginOnAPairToItsFirstTrack) {
  AudioProject& p = LiveAudioProject();
  for (int t : {1, 2, 3}) {
    p.CreateATrack(t);
    p.SetATrackSelected(t, true);
  }
  // With track 2 linked, the plugin goes only to track 1 of the pair and track 2's slot 0 stays
  // EFX_NONE, while the unpaired track 3 gets its own copy.
  p.SetATrackLinked(2, true);  // 1 and 2 a stereo pair
  effect.effect.EffectType = EFX_PLUGIN;
  effect.slot = 0;
  Ok();
  m->AssignEffect();
  TEffectSlot s;
  for (int t : {1, 2, 3}) {
    p.GetATrackEffect(t, 0, s);
    EXPECT_EQ(s.EffectType, t == 2 ? EFX_NONE : EFX_PLUGIN) << t;
  }

  // Track 3's slots from 3 on full; overwrite off, assign to empty on: unchanged.
  TEffectSlot full;
  full.EffectType = 7;
  for (int slot = 3; slot < 5; ++slot) p.SetATrackEffect(3, slot, full);
  // From here on only track 3 is selected, so the checks below see no other track's effects.
  for (int t = 0; t < 256; ++t) p.SetATrackSelected(t, t == 3);
  effect.effect.EffectType = 9;
  effect.slot = 3;
  // Overwrite is off, so the full slots 3 and 4 keep their type 7 when the search starts at slot
  // 3.
  effect.assignToEmpty = true;
  Ok();
  m->AssignEffect();
  for (int slot = 3; slot < 5; ++slot) {
    p.GetATrackEffect(3, slot, s);
    EXPECT_EQ(s.EffectType, 7);
  }
  // From slot 1 it finds slot 1 empty; overwrite puts it on the chosen slot.
  effect.slot = 1;
  Ok();
  m->AssignEffect();
  p.GetATrackEffect(3, 1, s);
  EXPECT_EQ(s.EffectType, 9);
  // Overwrite replaces the 7 in slot 4 even though assignToEmpty is still on.
  effect.overwrite = true;
  effect.slot = 4;
  Ok();
  m->AssignEffect();
  p.GetATrackEffect(3, 4, s);
  EXPECT_EQ(s.EffectType, 9);
  // Nothing chosen: nothing.
  effect.effect.EffectType = -2;
  // Overwrite is still on and slot 3 is full, so any assignment would have replaced the 7 there.
  effect.slot = 3;
  Ok();
  m->AssignEffect();
  p.GetATrackEffect(3, 3, s);
  EXPECT_EQ(s.EffectType, 7);
}

TEST_F(MainDo, QuantizeAndEventChangeOpenOnTheEditTargetOnlyWithASelection) {
  std::vector<int> targets;
  for (WindowKind kind : {WindowKind::QuantizeDialog, WindowKind::NoteChangeDialog}) {
    // Both dialogs are replaced by plain forms that record the target they were opened for.
    h->windows.Register(kind, [&targets](const WindowRequest& r) -> vcl::TForm* {
      targets.push_back(r.target);
      return new vcl::TForm(r.owner);
    });
  }
  Song& song = LiveSong();
  song.CreateTrack(3);
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
  song.SetMidiEditTarget(0);
  // No track is selected, so the dialog does not open and no target is recorded.
  m->EditTargetDialog(WindowKind::QuantizeDialog);
  EXPECT_TRUE(targets.empty()) << "no selected track";
  song.SelectTrack(3, true);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrOk); });
  m->EditTargetDialog(WindowKind::NoteChangeDialog);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrOk); });
  m->MS_Quantize->Click();
  // The dialog opened through EditTargetDialog gets the edit target 0, while the Quantize menu
  // item's click passes -1.
  EXPECT_EQ(targets, (std::vector<int>{0, -1}));
}

TEST_F(MainDo, RenamingAfterTheInstrumentKeepsTheLastMatch) {
  // A definition "GM" (every port and channel's default) with two banks.
  const std::string folder = ProgramFolder() + "imd/";
  // The definition file is written into the imd folder under the program folder, then found
  // through the settings and loaded before the command runs.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(test::WriteFile(folder + "gm.imd",
                              "[IMD]\r\nName=Test\r\n0=Bank A\r\n1=Bank B\r\n\r\n"
                              "[Bank A]\r\nName=A\r\n0=N,-,-,5,First Five\r\n1=N,-,-,6,Six\r\n\r\n"
                              "[Bank B]\r\nName=B\r\n0=N,0,0,5,Second Five\r\n"));
  ASSERT_GT(AppStatus->FindDefinitions(*IniFile), 0);
  AppStatus->LoadUsedDefinitions();
  Song& song = LiveSong();
  struct Case {
    int track, program;
    const char* name;
  };
  // Program 5 is in both banks. Bank A's dashes still match bank 0/0, as track 4's "Six" shows, so
  // track 3 takes Bank B's name as the last match. Program 9 is in neither bank, so track 5 keeps
  // its old name.
  const Case cases[] = {{3, 5, "Second Five"}, {4, 6, "Six"}, {5, 9, "Kept"}};
  for (const Case& c : cases) {
    song.CreateTrack(c.track);
    song.SetTrackPort(c.track, 0);
    song.SetTrackChannel(c.track, c.track);
    song.SetTrackName(c.track, "Kept");
    SetTrackSceneByte(song, c.track, kSceneBankMsb, 0);
    SetTrackSceneByte(song, c.track, kSceneBankLsb, 0);
    SetTrackSceneByte(song, c.track, kSceneProgram, static_cast<uint8_t>(c.program));
  }
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t >= 3 && t <= 5);
  m->RenameTracksAfterInstruments();
  for (const Case& c : cases) EXPECT_EQ(song.GetTrackName(c.track), c.name) << c.track;
}

// The audio-track window's stand-in: new tracks in the real project.
class TrackWindow : public vcl::TForm, public AudioTrackSlots {
 public:
  using vcl::TForm::TForm;
  // Finds the lowest run of count adjacent free slots below 256, creates a track in each slot of
  // the run and returns the run's first slot, or -1 when no run fits.
  int CreateTrackInFreeSlots(int count) override {
    AudioProject& p = LiveAudioProject();
    for (int first = 0; first + count <= 256; ++first) {
      bool free = true;
      // free stays true only while no slot of the run already holds a track.
      for (int k = 0; k < count; ++k) free = free && !p.ATrackExists(first + k);
      if (!free) continue;
      for (int k = 0; k < count; ++k) p.CreateATrack(first + k);
      return first;
    }
    return -1;
  }
};

TEST_F(MainDo, AudioTracksForMidiInstrumentsTakeNameInputAndPan) {
  h->windows.Register(WindowKind::AudioTracks, [](const WindowRequest& r) -> vcl::TForm* {
    auto* f = new TrackWindow(r.owner);
    f->SetTag(255);
    return f;
  });
  // An audio-track window opened before this factory was registered is freed, so the command opens
  // a TrackWindow.
  if (vcl::TForm* f = h->windows.Find(WindowKind::AudioTracks)) f->Free();
  AudioProject& p = LiveAudioProject();
  // Slot 0 is taken, so the mono track for MIDI track 3 lands on slot 1 and the stereo pair for
  // track 4 on slots 2 and 3.
  p.CreateATrack(0);
  Song& song = LiveSong();
  for (int t : {3, 4, 5}) {
    song.CreateTrack(t);
    song.SetTrackPort(t, 0);
    song.SetTrackChannel(t, t);
  }
  song.SetTrackName(3, "Bass");
  song.SetTrackName(4, "Pad");
  AppSetting->SetMtaMode(3, 0);  // mono from input 4
  AppSetting->SetMtaInput(3, 4);
  AppSetting->SetMtaMode(4, 1);  // stereo from inputs 6 and 7
  AppSetting->SetMtaInput(4, 6);
  AppSetting->SetMtaMode(5, -1);  // none
  SetTrackSceneByte(song, 3, 16, 96);
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, t >= 3 && t <= 5);
  m->MakeAudioTracksForMidi();
  EXPECT_EQ(p.GetATrackName(1), "Bass");
  EXPECT_EQ(p.GetATrackInput(1), 4);
  EXPECT_EQ(p.GetATrackPan(1), 128);
  EXPECT_EQ(p.GetATrackName(2), "Pad");
  EXPECT_EQ(p.GetATrackName(3), "Pad");
  // A stereo pair takes the chosen input and the next one, 6 and 7, and both of its tracks take
  // the MIDI track's name.
  EXPECT_EQ(p.GetATrackInput(2), 6);
  EXPECT_EQ(p.GetATrackInput(3), 7);
  EXPECT_FALSE(p.ATrackExists(4)) << "a mode below 0 makes none";
}

}  // namespace
}  // namespace tw
