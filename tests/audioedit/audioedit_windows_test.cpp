// The audio editors and mixers' windows join the program's window registry;
// each tool window's open flag belongs to the window that set it.

#include <gtest/gtest.h>

#include <functional>

#include "audio/engine/audio_engine.h"
#include "audio/engine/level_meters.h"
#include "audio/engine/live_engine.h"
#include "audio/project_file/song_project.h"
#include "audioedit/amixer/audio_mixer.h"
#include "audioedit/audioedit_windows.h"
#include "audioedit/entries/audio_entry_window.h"
#include "audioedit/mixers/midi_mixer.h"
#include "audioedit/mixers/sound_card_mixer.h"
#include "audioedit/mixers/spectrum_window.h"
#include "audioedit/mixers/xy_mixer.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "shell/chain/chain_player.h"
#include "shell/keyboard/soft_keyboard.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/audioedit/audio_edit_case.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// The running main window with the editors registered, as the program has it.
TEST(AudioEditWindows, RegisterOnTheRunningMainWindow) {
  // The temporary home is made first, so it exists before the application and the harness start.
  test::TempHome home;
  vcl::testkit::EnsureApplication();
  test::MainHarness harness;
  // The windows are registered before Show, in the same order as the shared fixture's SetUp.
  RegisterAudioEditWindows(harness.windows);
  harness.Show();
  EXPECT_NE(harness.main(), nullptr);
  // This plain test has no fixture TearDown, so it finishes the harness itself.
  harness.Finish();
}

using AudioEditOpenFlags = test::AudioEditWindowTest;

// Each case supplies four things to the shared check. It says how to create one more window of a
// kind and how to read that kind's open flag. It names the main menu item whose check mark shows
// the flag. Where the window holds something while open, it also says how to read that.
TEST_F(AudioEditOpenFlags, AnOlderWindowDestroyedWithoutACloseLeavesTheNewerOnesFlagAndCheckMark) {
  struct Case {
    const char* name;
    std::function<vcl::TForm*()> make;
    std::function<bool()> flag;
    // Pointer to the TMain member holding the menu item, applied to the main window by the shared
    // check.
    vcl::TMenuItem* TMain::*checkItem;
    // Left empty for windows that hold nothing beyond their flag.
    std::function<bool()> held;
  };
  // Builds a reader for one bool member of the global AppStatus. The member pointer is captured by
  // value, so the reader outlives this call.
  const auto status = [](bool TAppStatus::*flag) { return std::function<bool()>([flag] { return AppStatus->*flag; }); };
  const auto metersInUse = [] { return LiveAudioEngine().Meters().LevelMetersInUse(); };
  // The sound-card and XY mixers keep their open flags on Main rather than AppStatus, so their
  // readers look there. The two XY mixer cases differ only in the bool given to the constructor.
  // Only the audio one holds the level meters.
  const Case cases[] = {
      {"spectrum", [] { return vcl::CreateForm<TFo_ASpe>(vcl::Application); }, status(&TAppStatus::SpectrumOpen),
       &TMain::MV_ASpe, [] { return LiveAudioEngine().Meters().SpectrumActive(); }},
      {"MIDI mixer", [] { return vcl::CreateForm<TFo_Mixer>(vcl::Application); }, status(&TAppStatus::MixerOpen),
       &TMain::MW_Mixer, {}},
      {"audio mixer", [] { return vcl::CreateForm<TFo_AMixer>(vcl::Application, LiveSongProject()); },
       status(&TAppStatus::AMixerOpen), &TMain::MW_AMixer, {}},
      {"audio entries", [] { return vcl::CreateForm<TFo_Wave>(vcl::Application, LiveAudioEngine()); },
       status(&TAppStatus::WaveWindowOpen), &TMain::MW_Wave, {}},
      {"audio tracks", [] { return vcl::CreateForm<TFo_ATrack>(vcl::Application, LiveAudioEngine()); },
       status(&TAppStatus::ATrackWindowOpen), &TMain::MW_ATrack, {}},
      {"audio mixer showing levels",
       [] {
         // The level view setting is written before the mixer is built, so this mixer starts out
         // showing levels and the meter check applies to it.
         IniFile->WriteBool("Tonwerk", "AMixer_LevelView", true);
         return vcl::CreateForm<TFo_AMixer>(vcl::Application, LiveSongProject());
       },
       status(&TAppStatus::AMixerOpen), &TMain::MW_AMixer, metersInUse},
      {"chain player with a play list",
       [] {
         auto* player = vcl::CreateForm<TFo_CPlay>(vcl::Application, LiveSongProject());
         // The play list name is set after the player exists, so the held check sees a non-empty
         // name that belongs to this player.
         AppStatus->PlayListFileName = "songs.PLF";
         return player;
       },
       status(&TAppStatus::ChainPlayerOpen), &TMain::MW_CPlay, [] { return !AppStatus->PlayListFileName.empty(); }},
      {"on-screen keyboard", [] { return vcl::CreateForm<TFo_SoftKey>(vcl::Application); },
       status(&TAppStatus::SoftKeyOpen), &TMain::MV_SoftKey, {}},
      {"sound-card mixer", [] { return vcl::CreateForm<TFo_SCMix>(vcl::Application); },
       [] { return Main->SCMixOpen; }, &TMain::MW_SCMix, {}},
      {"XY mixer (MIDI)", [] { return vcl::CreateForm<TFo_XYMixer>(vcl::Application, false); },
       [] { return Main->XYMixerMIDIOpen; }, &TMain::MW_XYMixerMIDI, {}},
      {"XY mixer (audio)", [] { return vcl::CreateForm<TFo_XYMixer>(vcl::Application, true); },
       [] { return Main->XYMixerAudioOpen; }, &TMain::MW_XYMixerAudio, metersInUse},
  };
  for (const Case& c : cases) {
    // Every failure inside the shared check is labelled with the case's name.
    SCOPED_TRACE(c.name);
    test::ExpectOpenFlagStaysWithTheNewerWindow(harness, c.make, c.flag, c.checkItem, c.held);
  }
}

}  // namespace
}  // namespace tw
