// The MIDI clock reads the song on its own thread while the user edits it: a
// reader that works as the clock step does (inside a pass, skipping while the
// sequencer is busy) must only ever see a whole song.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "tests/core/song_test_support.h"

namespace tw {
namespace {

using test::kControl;
using test::kNoteOn;

struct ClockResult {
  int passes = 0;
  int skipped = 0;
  std::string broken;
};

// One clock step: play the events the cursor passes, at the current tempo.
void ClockStep(Song& song, ClockResult& r) {
  // When the pass is refused, the step returns before reading anything from the song, as the clock
  // step does.
  ReadPass pass(song.SequencerBusy);
  if (!pass) {
    ++r.skipped;
    return;
  }
  ++r.passes;
  if (r.broken.empty()) r.broken = CheckSongInvariants(song);
  const TEventList& events = song.SongEvents();
  // Each step plays a window of 97 ticks past the cursor. For example, with the position at 0 and
  // the play index at 0, it plays the notes at ticks 0 and 100 only up to tick 96, which is just
  // the note at 0.
  const int target = song.GetSongPosition() + 97;
  int index = song.GetPlayEventIndex();
  int played = 0;
  while (index < static_cast<int>(events.size()) && events[index].Tick < target) {
    const EventPack& e = events[index];
    // played only feeds the time sum below, so the mute and port reads happen inside the pass.
    if (song.GetTrackMute(e.Track) || song.GetTrackPort(e.Track) < 0) ++played;
    if (e.Message == kTempoMessage) song.ApplyTempoEvent(e.Gate);
    ++index;
  }
  song.SetPlayEventIndex(index);
  song.AdvancePosition(target - song.GetSongPosition());
  // volatile keeps the tempo and meter conversions from being dropped, so they also read the maps
  // under the pass.
  volatile int64_t due = song.TickToTime(target) + song.MBTToTick(3, 1, 0) + played;
  (void)due;
  // Past tick 40000, the top of the edit tick range, the cursor and play index go back to the
  // start, so the clock keeps sweeping over the song.
  if (song.GetSongPosition() > 40000) {
    song.ClearCursorBlock(true);
    song.SetPlayEventIndex(0);
  }
}

TEST(SongModelThreads, TheClockSeesOnlyWholeSongsWhileEditsGoOn) {
  Song song;
  song.SetTrackMute(kTempoTrack, false);
  // 400 notes on tracks 3 to 10 at every 100 ticks, from 0 to 39900.
  for (int i = 0; i < 400; ++i) song.InsertEvent(3 + i % 8, i * 100, 50, 0, kNoteOn, 0, false);

  std::atomic<bool> stop{false};
  ClockResult clock;
  std::thread clockThread([&] {
    while (!stop) {
      ClockStep(song, clock);
      std::this_thread::yield();
    }
  });

  // A fixed seed repeats the same edits, though how they interleave with the clock thread still
  // varies from run to run.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> tick(0, 40000), track(3, 20), pick(0, 9);
  for (int step = 0; step < 800; ++step) {
    switch (pick(rng)) {
      case 0:
        EDIT(song, song.InsertEvent(track(rng), tick(rng), 100, 0, kNoteOn, 0, step % 2));
        break;
      case 1:
        EDIT(song, song.DeleteEvent(std::uniform_int_distribution<int>(0, song.GetEventCount())(rng)));
        break;
      case 2: {
        std::vector<EventPack> batch(20);
        for (EventPack& e : batch) {
          e.Track = static_cast<int16_t>(track(rng));
          e.Tick = tick(rng);
          e.Message = kControl;
        }
        EDIT(song, song.InsertEvents(batch, false));
        break;
      }
      case 3: {
        const int t = track(rng);
        EDIT(song, song.DeleteEventsIf([t](const EventPack& e) { return e.Track == t && e.Tick % 3 == 0; }));
        break;
      }
      case 4:
        // The tempo event is committed inside the same edit, so the tempo map is rebuilt before
        // the reader can run again.
        EDIT(song, song.InsertEvent(kTempoTrack, tick(rng), 60 + step % 200, 0, kTempoMessage, 0, false);
             song.CommitSongChanges());
        break;
      case 5:
        EDIT(song, song.SetTrackMute(track(rng), step % 3 == 0));
        break;
      case 6:
        EDIT(song, song.SetTrackPort(track(rng), step % 320));
        break;
      case 7:
        EDIT(song, song.SetEventData(std::uniform_int_distribution<int>(0, song.GetEventCount() - 1)(rng),
                                     track(rng), tick(rng), 10, 10, kNoteOn, 1, false));
        break;
      case 8:
        EDIT(song, song.ClearEventSelection());
        break;
      default:
        EDIT(song, song.SetMeter(3 + step % 4, 4); song.SetTrackMute(kMeterTrack, step % 2));
        break;
    }
  }
  // The clock thread is joined before clock is read, so its counters are no longer being written.
  stop = true;
  clockThread.join();
  EXPECT_EQ(clock.broken, "");
  // With no passes, an empty broken string would prove nothing.
  EXPECT_GT(clock.passes, 0);
  EXPECT_EQ(CheckSongInvariants(song), "");
}

}  // namespace
}  // namespace tw
