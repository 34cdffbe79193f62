// The sound-card mixer window on the virtual mixer card: its rows, switches
// and slider drags written to the card, the card's own changes shown at the
// next tick, and named mixes stored, recalled and deleted.

#include "audioedit/mixers/sound_card_mixer.h"

#include <gtest/gtest.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/scmixer/sc_mixers.h"
#include "platform/mm/mixer_devices.h"
#include "platform/mm/virtual_mixer.h"
#include "shell/main/main_window.h"
#include "tests/audioedit/mixers/mixer_fixture.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// The virtual card's strips: 1 "Master" (Mute, Pan, Bass Boost), 2 "Wave".
constexpr int kMaster = 1;

// Reads a control straight from the card through a handle of its own, so the value seen is the
// card's and not the window's copy; v starts at -1, so a read that leaves it unset comes back as
// -1.
int64_t CardValue(uint32_t id) {
  MixerHandle* h = nullptr;
  EXPECT_EQ(mixerOpen(&h, 0, 0), MIXER_NOERROR);
  int64_t v = -1;
  mixerGetControlDetails(h, id, v);
  mixerClose(h);
  return v;
}

// Writes a control on the card behind the window's back, as any other program could; the window
// only learns of it when its check timer next runs.
void CardSets(uint32_t id, int64_t value) {
  MixerHandle* h = nullptr;
  ASSERT_EQ(mixerOpen(&h, 0, 0), MIXER_NOERROR);
  mixerSetControlDetails(h, id, value);
  mixerClose(h);
}

// Tracks 3, 4 and 5 get channels 0, 1 and 2 here.
class SoundCardMixer : public test::MixerWorld {
 protected:
  void SetUp() override { StartMixerWorld(0); }
  // Closing and processing events lets the window finish its close before the card-mixer switch is
  // turned back off, so each test starts with the flag false.
  void TearDown() override {
    if (vcl::TForm* f = harness.windows.Find(WindowKind::SoundCardMixer)) f->Close();
    tk::ProcessEvents();
    LiveAudioEngine().SetUseAudioCardMixer(false);
  }
  // The engine's flag and mixers are set before the window opens, so the window finds them when it
  // is created; with cards false it gets an empty mix.
  TFo_SCMix* Open(bool cards) {
    LiveAudioEngine().SetUseAudioCardMixer(cards);
    LiveAudioEngine().CreateSoundCardMixers(0);
    auto* w = dynamic_cast<TFo_SCMix*>(harness.main()->OpenWindow(WindowKind::SoundCardMixer));
    EXPECT_NE(w, nullptr);
    tk::ProcessEvents();
    return w;
  }
  // Cell 0 of each row is the strip's name, so control c sits in cell c + 1: control 1 with offset
  // 20 lies at kSCMixCellWidth * 2 + 20.
  static int CellX(int control, int offset) { return kSCMixCellWidth * (control + 1) + offset; }
  // Rows begin below the Pa_Mixer panel, one kSCMixRowHeight each, and the extra 10 pixels put the
  // point inside strip's row rather than on its top edge.
  int RowY(TFo_SCMix* w, int strip) const { return w->Pa_Mixer->Height() + kSCMixRowHeight * strip + 10; }
};

TEST_F(SoundCardMixer, WithoutAMixerDeviceTheRowsAreEmptyAndTheBarHasNoRange) {
  TFo_SCMix* win = Open(false);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(harness.main()->SCMixOpen);
  EXPECT_EQ(win->Caption(), "Sound Card Mixer");
  ASSERT_NE(win->Mix(), nullptr);
  EXPECT_EQ(win->Mix()->StripCount(), 0);
  EXPECT_EQ(win->Sc_Mixer->Max(), 0);
  EXPECT_EQ(win->Sc_Mixer->PageSize(), 0);
  // With no strips a click there must find no control to change.
  tk::Click(win, CellX(0, 10), RowY(win, 0));  // nothing to hit
  // Mixers made anew (the audio devices changed) are taken up at the next tick.
  LiveAudioEngine().SetUseAudioCardMixer(true);
  LiveAudioEngine().CreateSoundCardMixers(0);
  // The timer handler is called directly so the test need not wait for the timer to fire.
  win->Ti_CheckTimer(win->Ti_Check);
  ASSERT_NE(win->Mix(), nullptr);
  // The scroll bar's Max is one less than the strip count: its position indexes strips from 0.
  EXPECT_GE(win->Mix()->StripCount(), 6);
  EXPECT_EQ(win->Sc_Mixer->Max(), win->Mix()->StripCount() - 1);
  win->Close();
  tk::ProcessEvents();
  EXPECT_FALSE(harness.main()->SCMixOpen);
}

TEST_F(SoundCardMixer, SwitchesFlipAndPressesOutsideTheControlsDoNothing) {
  TFo_SCMix* win = Open(true);
  ASSERT_NE(win, nullptr);
  ASSERT_GE(win->Mix()->StripCount(), 6);
  EXPECT_EQ(win->Sc_Mixer->Max(), win->Mix()->StripCount() - 1);
  // The mute is set to 0 and a tick is run first, so the window's copy matches the card before the
  // click flips it.
  CardSets(kVmMasterMute, 0);
  win->Ti_CheckTimer(win->Ti_Check);
  tk::Click(win, CellX(0, 20), RowY(win, kMaster));
  EXPECT_EQ(CardValue(kVmMasterMute), 1);
  tk::Click(win, CellX(0, 20), RowY(win, kMaster));
  EXPECT_EQ(CardValue(kVmMasterMute), 0);
  // The name cell and the space right of the last control.
  tk::Click(win, 20, RowY(win, kMaster));
  tk::Click(win, CellX(3, 20), RowY(win, kMaster));
  EXPECT_EQ(CardValue(kVmMasterMute), 0);
}

TEST_F(SoundCardMixer, ASliderDragSpansTheRangeIn128PixelsWhereverItStarts) {
  TFo_SCMix* win = Open(true);
  ASSERT_NE(win, nullptr);
  TMixControl* pan = win->Mix()->Control(kMaster, 1);
  ASSERT_EQ(pan->type, MixerControlType::kPan);
  // The drag is started from 0.3 of the range to show it is relative: 64 pixels are half of the
  // 128-pixel span, so 0.3 + 0.5 = 0.8.
  TSCMix::SetPosition(*pan, false, 0.3f);
  const int y = RowY(win, kMaster);
  tk::MouseDown(win, CellX(1, 20), y);
  tk::MouseMove(win, CellX(1, 20 + 64), y);
  EXPECT_NEAR(TSCMix::GetPosition(*pan, false), 0.8f, 1e-4f);
  // Each move during the drag is written to the card at once, not on release.
  EXPECT_EQ(CardValue(kVmMasterPan), pan->value);
  // 400 pixels would reach far past the end; the position stops at 1.0.
  tk::MouseMove(win, CellX(1, 20 + 400), y);
  EXPECT_FLOAT_EQ(TSCMix::GetPosition(*pan, false), 1.0f);
  tk::MouseUp(win, CellX(1, 20 + 400), y);
  tk::MouseMove(win, CellX(1, 20), y);
  EXPECT_FLOAT_EQ(TSCMix::GetPosition(*pan, false), 1.0f) << "the drag ended";
}

TEST_F(SoundCardMixer, TheCardsOwnChangesAndRecalledMixesShowFromTheNextTick) {
  TFo_SCMix* win = Open(true);
  ASSERT_NE(win, nullptr);
  TMixControl* pan = win->Mix()->Control(kMaster, 1);
  // The card's own change reaches the control's value only at the tick.
  CardSets(kVmMasterPan, 1000);
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_EQ(pan->value, 1000);

  win->Co_Group->SetText("Quiet");
  tk::Click(win->Bu_Store);
  // The store is checked after a tick because the name list is shown from the tick.
  win->Ti_CheckTimer(win->Ti_Check);
  EXPECT_EQ(win->Co_Group->Items()->Count(), 1);
  // The card is moved away from the stored 1000 so the recall below has something to change.
  CardSets(kVmMasterPan, -5000);
  win->Ti_CheckTimer(win->Ti_Check);
  win->Co_Group->SetText("Quiet");
  win->Co_GroupClick(win->Co_Group);
  EXPECT_EQ(CardValue(kVmMasterPan), 1000) << "recalled to the card";
  win->Ti_CheckTimer(win->Ti_Check);
  // The recall copied the stored mix's controls into the live one.
  EXPECT_EQ(win->Mix()->Control(kMaster, 1)->value, 1000);
  win->Co_Group->SetText("");
  tk::Click(win->Bu_Store);
  // The store with an empty name leaves the preset count at the one "Quiet" mix.
  EXPECT_EQ(LiveAudioEngine().GetSCMixers()->PresetCount(), 1) << "an empty name stores nothing";
  win->Co_Group->SetText("Quiet");
  tk::Click(win->Bu_Delete);
  EXPECT_EQ(LiveAudioEngine().GetSCMixers()->PresetCount(), 0);
}

}  // namespace
}  // namespace tw
