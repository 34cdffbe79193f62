// MIDI input arrives on its own thread while the user edits the song and the
// clock reads it and seals loop passes: every note played must reach the song
// exactly once, and no thread may see (or leave) a broken song.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/edit/recorder.h"
#include "core/song/song_invariants.h"
#include "core/song/undo.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::NoteOn;

class RecorderThreads : public test::EditTest {};

TEST_F(RecorderThreads, InputEditsAndTheClockRunTogether) {
  Song song{this};
  test::AddTracks(song, 3, 5);
  song.SetTrackRecArm(3, true);
  MidiRecorder rec;
  rec.SetCurrentTrack(song, 3);
  rec.SetMidiThru(song, false);
  ASSERT_TRUE(rec.SetRecMode(kRecOverdub));
  QuantizePack q;
  q.Grid = 1;  // reads the meter map on the input thread, moves nothing
  rec.SetInputQuantize(true, q);
  rec.RecFromTick.store(0);
  rec.SetRecording(true);

  constexpr int kNotes = 400;
  std::atomic<bool> inputDone{false};
  std::atomic<bool> stop{false};
  std::atomic<int> recorded{0};
  std::string clockBroken;

  std::thread input([&] {
    for (int i = 0; i < kNotes; ++i) {
      rec.RecordPosition.store(i * 10);
      if (RecordInputShortMessage(rec, song, NoteOn(60 + i % 12, 100))) {
        rec.RecordPosition.store(i * 10 + 5);
        if (RecordInputShortMessage(rec, song, NoteOn(60 + i % 12, 0))) recorded.fetch_add(1);
      }
      if (i % 50 == 0) std::this_thread::yield();
    }
    inputDone.store(true);
  });
  std::thread clock([&] {
    int passes = 0;
    while (!stop.load()) {
      {
        ReadPass pass(song.SequencerBusy);
        if (pass && clockBroken.empty()) clockBroken = CheckSongInvariants(song);
      }
      if (++passes % 20 == 0) SealRecordedEvents(rec);
      std::this_thread::yield();
    }
  });

  int edits = 0;
  while (!inputDone.load() || edits < 50) {
    ++edits;
    SaveUndo(song, 41);
    song.InsertEvent(5, edits * 7, 10, 10, NoteOn(40, 90), 0, false);
    if (edits % 3 == 0) UndoRedo(song, false);
    MergeSealedEvents(rec, song, undo_code::kRecording);
    if (edits % 5 == 0) MergeRecordedEvents(rec, song, undo_code::kRecording);
    ASSERT_EQ(CheckSongInvariants(song), "") << "after edit " << edits;
    std::this_thread::yield();
  }
  input.join();
  stop.store(true);
  clock.join();
  MergeRecordedEvents(rec, song, undo_code::kRecording);

  EXPECT_EQ(clockBroken, "");
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(recorded.load(), kNotes) << "no message waited out its bound";
  EXPECT_EQ(song.GetTrackEventCount(3), kNotes) << "every note reached the song exactly once";
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
}

// Releasing held notes from other threads (a track change, a panic) while
// input holds and ends them: every note ends exactly once, by its note-off
// (then it is recorded) or by a release.
TEST_F(RecorderThreads, HeldNotesEndExactlyOnce) {
  Song song{this};
  test::AddTracks(song, 3, 3);
  song.SetTrackRecArm(3, true);
  MidiRecorder rec;
  rec.SetCurrentTrack(song, 3);
  rec.SetMidiThru(song, false);
  rec.RecFromTick.store(0);
  rec.SetRecording(true);
  constexpr int kNotes = 3000;
  std::atomic<bool> done{false};
  std::atomic<int> released{0};
  std::thread input([&] {
    for (int i = 0; i < kNotes; ++i) {
      RecordInputShortMessage(rec, song, NoteOn(i % 128, 100));
      RecordInputShortMessage(rec, song, NoteOn(i % 128, 0));
    }
    done.store(true);
  });
  std::thread releaser([&] {
    HeldNotePack note;
    while (!done.load()) {
      for (int slot = 0; slot < kHeldNoteSlots; ++slot) {
        if (rec.TakeHeldNote(slot, note)) released.fetch_add(1);
      }
      rec.TrimHeldNotes();
    }
  });
  input.join();
  releaser.join();
  EXPECT_EQ(rec.PendingEventCount() + released.load(), kNotes);
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
}

}  // namespace
}  // namespace tw
