#pragma once
// The event list on the running main window with the MIDI editors
// registered: two music tracks on the first virtual MIDI output (channels 1
// and 2), windows opened as the main window opens them and ticked by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "midiedit/event_list/event_list_window.h"
#include "midiedit/midiedit_windows.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/virtual_midi_sent.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class EventListCase : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    RegisterMidiEditWindows(harness.windows);
    harness.Show();
    Song& song = LiveSong();
    for (int t : {3, 4}) {
      song.CreateTrack(t);
      song.SetTrackPort(t, 0);
      song.SetTrackChannel(t, t - 3);
    }
    TakeShortMessages(0);
  }
  // A window on the track set (-1 the selected tracks, -2 all, a slot),
  // sized to show rows rows, ticked once so that it lists.
  TFo_Event* Open(int set, int rows = 12) {
    AppStatus->EditorTrackSet = set;
    TFo_Event* w = TFo_Event::NewEventList();
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(AppStatus->EditorTrackSet, -1);
    if (w == nullptr) return nullptr;
    w->SetClientSize(520, w->Pa_Event->Height() + rows * kEventRowHeight + kEventRowHeight + 1);
    vcl::testkit::ProcessEvents();
    Tick(w);
    return w;
  }
  static void Tick(TFo_Event* w) { w->Ti_CheckTimer(w); }
  static int Add(int track, int tick, int gate, uint32_t msg, int selected = 0) {
    return LiveSong().InsertEvent(track, tick, gate, gate, msg, selected, false);
  }
  // count notes on track 3, one every 120 ticks.
  static void AddNotes(int count) {
    for (int i = 0; i < count; ++i) Add(3, i * 120, 60, 0x403C90 | static_cast<uint32_t>(i % 100) << 8);
    LiveSong().CommitSongChanges();
  }
  static std::vector<uint32_t> ListedMessages(const TFo_Event* w) {
    std::vector<uint32_t> m;
    for (int r = 0; r < w->EventCount; ++r) m.push_back(LiveSong().GetEvent(w->RowIndex(r))->Message);
    return m;
  }
  static std::vector<int> SelectedRows(const TFo_Event* w) {
    std::vector<int> rows;
    for (int r = 0; r < w->EventCount; ++r) {
      if (LiveSong().IsEventSelected(w->RowIndex(r)) != 0) rows.push_back(r);
    }
    return rows;
  }
  // The list point in the middle of row slot (1-based, 0 the header) at x.
  static vcl::TPoint Cell(int x, int slot) { return vcl::Point(x, slot * kEventRowHeight + kEventRowHeight / 2); }

  TempHome home;
  MainHarness harness;
};

}  // namespace tw::test
