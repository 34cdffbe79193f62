// The audio mixer on the running main window: opened by its menu command
// through the window registry, and opening the effect editors through theirs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audioedit/amixer/audio_mixer.h"
#include "audioedit/amixer/audio_record_dialog.h"
#include "audioedit/audioedit_windows.h"
#include "core/settings/app_status.h"
#include "audio/project_file/song_project.h"
#include "core/sequencer.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/chain/chain_player.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Registers the audio-edit windows on a main harness, then replaces both effect-editor kinds with
// recording factories, so the test sees which editor each slot menu command asks for without
// opening one.
TEST(AudioMixerWindows, TheMainWindowOpensTheMixerAndTheMixerTheEffectEditors) {
  test::TempHome home;
  vcl::testkit::EnsureApplication();
  test::MainHarness harness;
  RegisterAudioEditWindows(harness.windows);
  std::vector<std::string> editors;
  for (WindowKind kind : {WindowKind::InsertEffectEditor, WindowKind::SystemEffectEditor}) {
    // Each factory appends "IE" or "SE" with the request's track and slot, and returns nullptr so
    // no editor form is made.
    harness.windows.Register(kind, [&editors, kind](const WindowRequest& r) -> vcl::TForm* {
      editors.push_back((kind == WindowKind::InsertEffectEditor ? "IE " : "SE ") + std::to_string(r.track) + " " +
                        std::to_string(r.slot));
      return nullptr;
    });
  }
  harness.Show();
  // Track 4 is created before the mixer opens, so its row is read when the strips are polled and
  // its slots take presses.
  LiveAudioProject().CreateATrack(4);
  harness.main()->MW_AMixer->Click();
  auto* mixer = dynamic_cast<TFo_AMixer*>(harness.windows.Find(WindowKind::AudioMixer));
  ASSERT_NE(mixer, nullptr);
  EXPECT_TRUE(AppStatus->AMixerOpen);
  // A second click on the menu command must leave exactly one registered mixer.
  harness.main()->MW_AMixer->Click();
  EXPECT_EQ(harness.windows.OpenWindows(WindowKind::AudioMixer).size(), 1u) << "one mixer at a time";

  // The timer is stopped and run by hand, so the strips are read only when the test calls
  // Ti_CheckTimer.
  mixer->Ti_Check->SetEnabled(false);
  mixer->SetClientSize(900, 300);
  mixer->Bu_IE->SetDown(true);
  mixer->ViewButtonClick(mixer->Bu_IE);
  mixer->Sc_Mixer->SetPosition(0);
  // This poll reads track 4's slots after the insert-effect view was switched on and the rows
  // scrolled to track 0.
  mixer->Ti_CheckTimer(nullptr);
  // The menu the next click opens picks this entry; the click lands on track 4's third slot, hence
  // "IE 4 2".
  vcl::testkit::ChooseInNextPopup(mixer->PP_TWXEffect);
  vcl::testkit::Click(mixer, mixer->SectionX(kSectionFirstSlot + 2) + 10, mixer->RowTop(4) + 9);
  // A plain slot's edit command is the built-in editor too; a bus's slot
  // opens the system-effect editor of the bus's engine index.
  mixer->Sc_Mixer->SetPosition(-16);
  vcl::testkit::ChooseInNextPopup(mixer->PP_Edit);
  // With the rows scrolled to -16, row -14 is the second bus; its first slot's edit command is
  // expected to give "SE 1 0".
  vcl::testkit::Click(mixer, mixer->SectionX(kSectionFirstSlot) + 10, mixer->RowTop(-14) + 9);
  EXPECT_EQ(editors, (std::vector<std::string>{"IE 4 2", "SE 1 0"}));

  mixer->Close();
  vcl::testkit::ProcessEvents();
  EXPECT_FALSE(AppStatus->AMixerOpen);
  EXPECT_EQ(harness.windows.Find(WindowKind::AudioMixer), nullptr);
  // Frees the live layer and creates the buses again, so the live project is not left holding
  // track 4.
  LiveAudioProject().FreeAudioLayer(kLiveLayer);
  LiveAudioProject().CreateABuses();
  harness.Finish();
}

// The main window's recording setup and the chain player's Rec switch show
// the recording dialog through the registry.
TEST(AudioMixerWindows, TheRecordingDialogForTheMainWindowAndTheChainPlayer) {
  test::TempHome home;
  vcl::testkit::EnsureApplication();
  test::MainHarness harness;
  RegisterAudioEditWindows(harness.windows);
  harness.Show();
  Sequencer& seq = LiveSequencer();
  seq.transport.SetCountInBars(2);
  // Runs while the dialog is shown modally: from the main window it must be in mode 1, and OK
  // applies count-in 5.
  vcl::testkit::WhenModal([](vcl::TForm* form) {
    auto* d = dynamic_cast<TFo_ARec*>(form);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Mode, 1);
    EXPECT_EQ(d->Bu_OK->Caption(), "OK");
    d->Sc_CountOff->SetPosition(5);
    vcl::testkit::Click(d->Bu_OK);
  });
  harness.main()->MS_SetARecClick(nullptr);
  EXPECT_EQ(seq.transport.GetCountInBars(), 5);

  auto* player = new TFo_CPlay(vcl::Application, LiveSongProject());
  player->Show();
  // The first pass cancels and the second accepts; the chain player's dialog is expected in mode
  // 0.
  for (bool ok : {false, true}) {
    vcl::testkit::WhenModal([ok](vcl::TForm* form) {
      auto* d = dynamic_cast<TFo_ARec*>(form);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->Mode, 0);
      vcl::testkit::Click(ok ? d->Bu_OK : d->Bu_Cancel);
    });
    player->Bu_Rec->SetDown(true);
    player->Bu_RecClick(nullptr);
    EXPECT_EQ(player->Bu_Rec->Down(), ok) << "cancelled, the switch goes up";
  }
  player->Bu_Rec->SetDown(false);
  player->Close();
  vcl::testkit::ProcessEvents();
  // Count-in goes back to 2 so the live sequencer is left as this test found it.
  seq.transport.SetCountInBars(2);
  harness.Finish();
}

}  // namespace
}  // namespace tw
