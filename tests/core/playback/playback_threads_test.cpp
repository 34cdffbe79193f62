// Edits on the user-interface thread against a running clock thread, the
// mixing thread's soft-synth scheduler and MIDI input echoed to a track:
// inserts, deletes, pastes, undo, mute and port changes, locates and play
// switches.
// Run under ThreadSanitizer; the song's invariants hold after every edit.

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "core/edit/recorder.h"
#include "core/song/song_invariants.h"
#include "core/song/undo.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

// Atomic because CountMessage can run on the mixing thread and on the edit thread at the same
// time; it counts deliveries and keeps nothing else.
std::atomic<int> gSynthMessages{0};
void TW_STDCALL CountMessage(uint32_t) { gSynthMessages.fetch_add(1); }

// A soft synth whose PostMIDIMessage only bumps the shared counter, so concurrent posts from
// several threads need no lock.
class OneSynth : public OneSynthSeam {
 public:
  OneSynth() { plug.PostMIDIMessage = &CountMessage; }
};

// Note-on on channel 0 with velocity 0x64; the key is masked to 0..127, so NoteOn(40) gives
// 0x642890 and NoteOn(200) wraps to key 72.
uint32_t NoteOn(int key) { return 0x640090u | static_cast<uint32_t>(key & 0x7F) << 8; }

TEST(PlaybackThreads, EditsAgainstTheClockThreadAndTheScheduler) {
  ManualClock clock;
  Song song;
  EngineShared engine;
  // 256 engine samples are 128 frames here, which is why the mixing thread below ends buffer n at
  // sample (n + 1) x 128.
  engine.PlayModeValue.store(0);
  engine.ASampleRate.store(44100);
  engine.EngineBufSamples.store(256);
  engine.EngineBufCount.store(2);
  MidiOutPorts ports;
  ports.MapPortsToDevices();
  ports.Open();
  OneSynth synth;
  {
    // Scoped so the sequencer is destroyed before the ports it uses are closed at the end of the
    // test.
    Sequencer player(song, engine, ports);
    song.SetOwner(&player);  // the song's releases reach this sequencer
    player.ResetForStartUp();
    player.SetServices({.engine = &synth});
    player.synths.ResetSoftSynthQueues();
    player.output.SetClockOutPort(0, true);

    song.SetTrackPort(3, 0);
    song.SetTrackPort(4, 64);
    // Notes alternate between track 3 (port 0) and track 4 (soft synth), with a volume controller
    // between them on track 3 whose value is 0x40 | i, so i = 5 sends 0x4507B0.
    for (int i = 0; i < 64; ++i) {
      song.InsertEvent(3 + i % 2, i * 60, 90, 90, NoteOn(40 + i), 0, false);
      song.InsertEvent(3, i * 60 + 30, 0, 0, 0x4007B0u | static_cast<uint32_t>(i) << 16, 0, false);
    }

    // A loop end at 3840 keeps the clock thread wrapping inside the edited range instead of
    // running past the song.
    player.transport.SetLocator(kLoopEndLocator, 3840);
    player.transport.SetLoopEndIndex(kLoopEndLocator);
    player.transport.SetPlaying(true);

    std::atomic<bool> stop{false};
    TTimerThread clockThread(player);
    std::thread clocking([&] {
      while (!stop.load()) {
        clock.Advance(1);
        clockThread.Step();
      }
    });
    // Stands in for the engine: a pass is entered, the buffer count and play position are
    // published, events are scheduled a little ahead, and the ones due in this buffer go to slot
    // 0.
    std::thread mixing([&] {
      TakenSSEvent taken[256];
      const int group[] = {0};
      for (int64_t buffer = 0; !stop.load(); ++buffer) {
        // LeavePass is reached only when EnterPass succeeded, so the busy count checked at the end
        // must return to zero.
        if (engine.Busy(kBusySlot).EnterPass()) {
          engine.AClockBuffers.store(buffer);
          const double at = song.SongTimeExact();
          engine.APlayPos.store(at);
          player.synths.ScheduleSoftSynthEvents(at + 60);
          const int n = player.synths.TakeDueEvents(group, static_cast<double>(buffer + 1) * 128, taken);
          for (int i = 0; i < n; ++i) player.synths.SendSoftSynthMessage(0, taken[i].Entry, 0, 0);
          engine.Busy(kBusySlot).LeavePass();
        }
        std::this_thread::yield();
      }
    });

    // MIDI input played on track 3 and echoed (thru) while all this runs.
    player.recorder.SetCurrentTrack(song, 3);
    std::thread input([&] {
      for (int i = 0; !stop.load(); ++i) {
        const uint32_t key = static_cast<uint32_t>(48 + i % 24) << 8;
        RecordInputShortMessage(player.recorder, song, 0x500090 | key);
        RecordInputShortMessage(player.recorder, song, 0x000080 | key);
        std::this_thread::yield();
      }
    });

    // A fixed seed repeats the same edit sequence on every run; only the thread interleaving
    // varies.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 400; ++step) {
      const int op = pick(8);
      // Inserts, deletes and pastes store an undo point first, which gives op 3's undo and redo
      // something to act on.
      if (op <= 2) SaveUndo(song, undo_code::kRecording);
      switch (op) {
        case 0:
          song.InsertEvent(3 + pick(2), pick(3840), pick(200), 0, NoteOn(pick(128)), 0, false);
          break;
        case 1:
          if (song.GetEventCount() > 0) song.DeleteEvent(pick(song.GetEventCount()));
          break;
        case 2: {  // paste
          std::vector<EventPack> batch;
          const int at = pick(3000);
          for (int i = 0; i < 20; ++i) {
            // Twenty notes 7 ticks apart, alternating between tracks 3 and 4, inserted as one
            // batch.
            batch.push_back({at + i * 7, 40, 40, NoteOn(30 + i), static_cast<int16_t>(3 + i % 2), 0});
          }
          song.InsertEvents(batch, false);
          break;
        }
        case 3:
          UndoRedo(song, pick(3) == 0);
          break;
        case 4:
          song.SetTrackMute(3 + pick(2), pick(2) == 0);
          break;
        case 5:
          song.SetTrackPort(4, pick(2) == 0 ? 64 : 1);
          break;
        case 6:
          player.transport.Locate(pick(3840), pick(2) == 0);
          break;
        default:
          player.transport.SetPlaying(!player.transport.GetPlaying());
          break;
      }
      // Cursors are resynced and changes committed before the invariants are checked, as after a
      // real edit.
      player.synths.ResyncCursors();
      song.CommitSongChanges();
      ASSERT_EQ(CheckSongInvariants(song), "") << "after step " << step;
      if (step % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Every thread is joined before the checks so that none of them touches the song or the output
    // afterwards.
    stop.store(true);
    clocking.join();
    mixing.join();
    input.join();
    // The clock output enabled on port 0 must have sent something while playing.
    EXPECT_FALSE(PeekVirtualMidiOut(0).empty()) << "the clock ran";
    player.transport.SetPlaying(false);
    player.output.ReleaseAllNotes();
    EXPECT_EQ(CheckSongInvariants(song), "");
    EXPECT_EQ(player.output.GetSoundingNoteTop(), 0);
    EXPECT_GE(player.output.GetSoundingNoteCount(), 0);
    // Zero counts on both busy brackets mean that no edit lock or mix pass was left held.
    EXPECT_EQ(song.SequencerBusy.Count(), 0);
    EXPECT_EQ(engine.AEngineBusy[kBusySlot].Count(), 0);
  }
  ports.Close();
}

// The clock thread of the program, on the real monotonic clock: it starts,
// steps the song and stops.
TEST(PlaybackThreads, TimerThreadAndPeriodicTimerDriveTheClock) {
  Song song;
  EngineShared engine;
  engine.PlayModeValue.store(0);
  MidiOutPorts ports;
  Sequencer player(song, engine, ports);
  player.ResetForStartUp();
  player.transport.SetPlaying(true);

  // Waits (at most 10 s, a safety net, not a timing check) until the song
  // reaches tick.
  auto waitFor = [&](int tick) {
    // Polls every millisecond; the 10000 limit only keeps a hung clock from stalling the test.
    for (int i = 0; i < 10000 && song.GetSongPosition() < tick; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return song.GetSongPosition() >= tick;
  };
  player.clock.StartTimerThread();
  ASSERT_TRUE(waitFor(20));
  player.clock.StopTimerThread();
  const int reached = song.GetSongPosition();
  // If the position still matches after 5 ms, the timer thread has really stopped stepping the
  // song.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(song.GetSongPosition(), reached) << "stopped";

  // The second driver: the periodic timer must report running and move the song another 20 ticks.
  ASSERT_TRUE(player.clock.StartMidiClock(1));
  EXPECT_TRUE(player.clock.IsTimerRunning());
  EXPECT_TRUE(waitFor(reached + 20));
  player.clock.StopMidiClock();
  EXPECT_FALSE(player.clock.IsTimerRunning());
}

}  // namespace
}  // namespace tw::test
