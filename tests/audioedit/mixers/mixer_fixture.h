#pragma once
// The running main window with the mixers registered, three music tracks
// (3, 4, 5) on MIDI port 0 whose channels start at a test's own first
// channel and whose mixer slots start unset in the live scene, and both
// mixers' fader groupings empty.

#include <gtest/gtest.h>

#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "audioedit/audioedit_windows.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/app_setting.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class MixerWorld : public ::testing::Test {
 protected:
  void StartMixerWorld(int firstChannel) {
    vcl::testkit::EnsureApplication();
    RegisterAudioEditWindows(harness.windows);
    harness.Show();
    for (int t : {3, 4, 5}) {
      song().CreateTrack(t);
      song().SetTrackPort(t, 0);
      song().SetTrackChannel(t, firstChannel + t - 3);
      for (int j = 0; j < kMixerSlots; ++j) SetTrackSceneByte(song(), t, AppSetting->MixerSlotMap[j], kSceneUnset);
    }
    GetFaderGroups(false).Current().Clear();
    GetFaderGroups(true).Current().Clear();
  }
  static Song& song() { return LiveSong(); }
  static int Scene(int track, int column) { return GetTrackSceneByte(song(), track, AppSetting->MixerSlotMap[column]); }

  TempHome home;
  MainHarness harness;
};

}  // namespace tw::test
