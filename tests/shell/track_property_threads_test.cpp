// TrackPropertyThreads: the property window's channel fader, dragged on the
// user-interface thread, rewrites a track's events while the program's clock
// thread plays them. Run under ThreadSanitizer; the song's invariants hold
// after every step of the drag.

#include <gtest/gtest.h>

#include <cstdint>

#include "audio/audio_project.h"
#include "core/edit/recorder.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/property/track_property.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(TrackPropertyThreads, DraggingTheChannelWhileTheClockPlaysKeepsTheSongWhole) {
  vcl::testkit::EnsureApplication();
  test::TempHome home;
  test::MainHarness h;
  // Off the screen: no painting on the window system's own threads.
  h.StartOffScreen();
  Song& song = LiveSong();
  Sequencer& seq = LiveSequencer();
  song.CreateTrack(3);
  song.SetTrackPort(3, 0);
  song.SetTrackChannel(3, 0);
  for (int i = 0; i < 200; ++i) {
    song.InsertEvent(3, i * 24, 20, 20, 0x403C90u | static_cast<uint32_t>(i % 40) << 8, 0, false);
    song.InsertEvent(3, i * 24 + 12, 0, 0, 0x4007B0u, 0, false);
  }
  song.SetEditTarget(0);
  seq.recorder.SetCurrentTrack(song, 3);
  seq.transport.SetLocator(kLoopEndLocator, 4800);
  seq.transport.SetLoopEndIndex(kLoopEndLocator);
  // MIDI only: the clock thread alone moves the song on.
  h.main()->Project().SetPlayMode(0);
  seq.transport.SetPlaying(true);
  ASSERT_TRUE(seq.transport.GetPlaying());
  ASSERT_TRUE(AppStatus->ClockRunning);

  auto* win = new TFo_Property(vcl::Application);
  win->BuildFace();
  int row = -1;
  for (int r = 0; r < win->RowCount; ++r) {
    if (win->Rows[static_cast<size_t>(r)].Id == 3) row = r;
  }
  ASSERT_GE(row, 0);
  const int32_t startTick = song.GetSongPosition();
  for (int step = 0; step < 64; ++step) {
    // Back and forth over the lane: channels 1..16 and back.
    const int x = 36 + (step % 32 < 16 ? step % 16 : 15 - step % 16) * 128 / 15;
    win->SetRowFromX(row, x);
    ASSERT_EQ(CheckSongInvariants(song), "") << "step " << step;
    const int channel = song.GetTrackChannel(3);
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack* e = song.GetEvent(i);
      if (e->Track == 3) {
        ASSERT_EQ(static_cast<int>(e->Message & 0x0F), channel) << "step " << step;
      }
    }
    vcl::testkit::RunUntil([] { return false; }, 2);
  }
  EXPECT_NE(song.GetSongPosition(), startTick) << "the clock played meanwhile";
  seq.transport.SetPlaying(false);
  win->Free();
  h.Finish();
}

}  // namespace
}  // namespace tw
