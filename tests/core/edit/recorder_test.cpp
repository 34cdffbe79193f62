/*
 * Checks MidiRecorder and the free recording functions against a Song built by the Recorder
 * fixture. Short messages fed through RecordShortMessage or AddRecordedEvent collect as pending
 * events. MergeRecordedEvents, MergeSealedEvents, MergeStepEvents and ReplaceControlEvents then
 * write them into the song as undoable steps. Fresh() replaces both objects, so tests that loop
 * over cases call it once per case and bind new song and rec references each time. Outward calls
 * are checked through the calls list, and merged results through Ticks, undo codes and undo
 * counts.
 */
#include "core/edit/recorder.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rt/status_messages.h"
#include "core/song/undo.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::Control;
using test::EditTest;
using test::NoteOn;
using test::Ticks;

// Packs a note-off as a short message: status 0x80 ORed with the channel in the low byte, then the
// key, then the velocity; for example NoteOff(60, 33, 3) gives 0x213C83.
constexpr uint32_t NoteOff(int key, int velocity, int channel = 0) {
  return 0x80u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(key) << 8 |
         static_cast<uint32_t>(velocity) << 16;
}

// Holds the Song and the MidiRecorder through unique_ptr so that Fresh() can replace both in the
// middle of a test.
class Recorder : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    Fresh();
  }
  // A new song with tracks 3 and 4 armed, 5 not; each with a note at the
  // start of measures 1..4 (0, 3840, 7680, 11520), key = track. A new
  // recorder recording on track 3 from 3840 to 7680, thru off.
  void Fresh() {
    // Both objects are rebuilt here, so a reference taken before a later Fresh() call refers to
    // destroyed objects; that is why the looping tests bind new ones.
    song_ = std::make_unique<Song>(this);
    rec_ = std::make_unique<MidiRecorder>();
    Song& song = *song_;
    MidiRecorder& rec = *rec_;
    test::AddTracks(song, 3, 5);
    std::vector<EventPack> events;
    for (int t = 3; t <= 5; ++t) {
      // Track t gets notes on key t, one per 3840-tick measure, so Ticks() on an untouched track
      // reads {0, 3840, 7680, 11520}.
      for (int m = 0; m < 4; ++m) events.push_back({m * 3840, 100, 100, NoteOn(t, 100), static_cast<int16_t>(t), 0});
    }
    EDIT(song, song.InsertEvents(events, false));
    song.SetTrackRecArm(3, true);
    song.SetTrackRecArm(4, true);
    rec.SetCurrentTrack(song, 3);
    rec.SetMidiThru(song, false);
    rec.SetRecording(true);
    rec.RecFromTick.store(3840);
    rec.RecToTick.store(7680);
    // The list is cleared after the setup calls, so calls that setup itself makes (such as
    // SetMidiThru) are not part of what tests compare.
    calls.clear();
  }
  // A note played on the current track from `from` to `to`.
  void Play(int key, int from, int to, int velocity = 100) {
    Song& song = *song_;
    MidiRecorder& rec = *rec_;
    // The position is stored before the on and again before the off, so the pair becomes one note
    // whose gate is to minus from; Play(60, 4000, 4100) gives gate 100.
    rec.RecordPosition.store(from);
    EDIT(song, RecordShortMessage(rec, song, NoteOn(key, velocity)));
    rec.RecordPosition.store(to);
    EDIT(song, RecordShortMessage(rec, song, NoteOff(key, 0)));
  }
  std::unique_ptr<Song> song_;
  std::unique_ptr<MidiRecorder> rec_;
};

// Binds references to the fixture's current objects; the void casts keep tests that use only one
// of them free of unused-variable warnings.
#define FIXTURE_REFS              \
  Song& song = *song_;            \
  MidiRecorder& rec = *rec_;      \
  (void)song;                     \
  (void)rec

TEST_F(Recorder, RecordModesMergeTheTakeIntoTheArmedTracks) {
  FIXTURE_REFS;
  struct Case {
    int mode;
    std::vector<int> track3, track4;
  };
  // The take is a note at 4000, inside the 3840..7680 window, and one at 8000, after it. Replace
  // clears every armed track. Standard keeps only what lies before 3840. Overwrite removes just
  // the window's events. Overdub and new-track remove nothing.
  const Case cases[] = {
      {kRecReplace, {4000, 8000}, {}},
      {kRecStandard, {0, 4000, 8000}, {0}},
      {kRecOverwrite, {0, 4000, 7680, 8000, 11520}, {0, 7680, 11520}},  // only inside 3840..7679
      {kRecOverdub, {0, 3840, 4000, 7680, 8000, 11520}, {0, 3840, 7680, 11520}},
      {kRecNewTrack, {0, 3840, 4000, 7680, 8000, 11520}, {0, 3840, 7680, 11520}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Fresh();
    Song& song = *song_;
    MidiRecorder& rec = *rec_;
    // SetRecMode is refused while recording, so recording is switched off around the change.
    rec.SetRecording(false);
    ASSERT_TRUE(rec.SetRecMode(c.mode));
    rec.SetRecording(true);
    Play(60, 4000, 4100);
    Play(62, 8000, 8050);
    rec.SetCurrentTrack(song, 5);  // not armed: recorded nothing
    Play(64, 4000, 4100);
    // Each Play pairs its on and off into one note, and track 5 added none, so two are pending.
    EXPECT_EQ(rec.PendingEventCount(), 2);
    EDIT(song, MergeRecordedEvents(rec, song, undo_code::kRecording));
    EXPECT_EQ(Ticks(song, 3), c.track3);
    EXPECT_EQ(Ticks(song, 4), c.track4);
    EXPECT_EQ(Ticks(song, 5), (std::vector<int>{0, 3840, 7680, 11520})) << "unarmed tracks keep everything";
    for (const EventPack& e : song.SongEvents()) {
      EXPECT_EQ(e.Selected, (e.Tick == 4000 || e.Tick == 8000) ? 1 : 0) << "the take is selected";
    }
    EXPECT_EQ(GetLastUndoCode(song), undo_code::kRecording);
    EXPECT_EQ(rec.PendingEventCount(), 0);
    // Undoing the one recording step restores track 3's four notes in every mode.
    EDIT(song, UndoRedo(song, false));
    EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 3840, 7680, 11520}));
  }
}

TEST_F(Recorder, NotesPairTheirOffsWithTheirOns) {
  FIXTURE_REFS;
  // With thru on, every incoming message is echoed and shows up in calls.
  rec.SetMidiThru(song, true);
  rec.RecordPosition.store(4000);
  EDIT(song, RecordShortMessage(rec, song, NoteOn(60, 90, 2)));
  EDIT(song, RecordShortMessage(rec, song, NoteOn(60, 70, 3)));  // same key, another channel
  rec.RecordPosition.store(4480);
  EDIT(song, RecordShortMessage(rec, song, NoteOn(60, 0, 2)));  // velocity 0: a note-off
  EDIT(song, RecordShortMessage(rec, song, NoteOff(60, 33, 3)));
  // The same key on two channels stays apart: each off closes only the on from its own channel.
  const TEventList taken = rec.RecordedEvents();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].Message, NoteOn(60, 90, 2, 90)) << "a zero release velocity takes the attack velocity";
  // The note spans 4000 to 4480, so both gates are 480.
  EXPECT_EQ(taken[0].Gate, 480);
  EXPECT_EQ(taken[0].Gate2, 480);
  EXPECT_EQ(taken[1].Message, NoteOn(60, 70, 3, 33));
  // Both offs found their ons, so no held slot remains.
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
  // The channel 2 echo carries release byte 0x5A (90), the attack velocity, and the channel 3 echo
  // carries 0x21 (33), as stored in the notes.
  EXPECT_EQ(calls, (std::vector<std::string>{"SendTrackMessage 3 0x5a3c92", "SendTrackMessage 3 0x463c93",
                                             "SendTrackMessage 3 0x5a3c82", "SendTrackMessage 3 0x213c83"}))
      << "thru echoes the note-off with the velocity it took";
  calls.clear();
  rec.SetMidiThru(song, false);
  // Turning thru off releases sounding notes with one call.
  EXPECT_EQ(calls, std::vector<std::string>{"ReleaseAllNotes"});
}

// A note whose off arrives at the tick of its on is kept with length 0, and
// stays so through the operations that do not set a new length.
TEST_F(Recorder, ANoteEndingWhereItStartsIsKeptWithLengthZero) {
  FIXTURE_REFS;
  // Equal from and to give a gate of 0.
  Play(60, 4000, 4000);
  ASSERT_EQ(rec.PendingEventCount(), 1);
  EXPECT_EQ(rec.RecordedEvents()[0].Gate, 0);
  rec.SetRecording(false);
  // Overdub removes nothing, so the recorded note is the only event at tick 4000.
  rec.SetRecMode(kRecOverdub);
  EDIT(song, MergeRecordedEvents(rec, song, undo_code::kRecording));
  // Returns the gate at tick 4000, or -1 when no event is there, so a lost note fails differently
  // from a changed length.
  const auto zero = [&] {
    for (const EventPack& e : song.SongEvents()) {
      if (e.Tick == 4000) return e.Gate;
    }
    return -1;
  };
  EXPECT_EQ(zero(), 0);
  // Undo then redo must bring the zero-length note back unchanged.
  EDIT(song, UndoRedo(song, false));
  EDIT(song, UndoRedo(song, true));
  EXPECT_EQ(zero(), 0);
}

TEST_F(Recorder, WhatIsRecordedAndWhere) {
  FIXTURE_REFS;
  // Not recording, or the current track not armed: nothing, thru goes on.
  rec.SetMidiThru(song, true);
  rec.SetRecording(false);
  rec.RecordPosition.store(4000);
  EDIT(song, RecordShortMessage(rec, song, Control(7, 100)));
  rec.SetRecording(true);
  rec.SetCurrentTrack(song, 5);
  EDIT(song, RecordShortMessage(rec, song, Control(7, 100)));
  EXPECT_EQ(rec.PendingEventCount(), 0);
  // Both messages were refused for recording, yet both were echoed.
  EXPECT_EQ(calls.size(), 2u);
  rec.SetCurrentTrack(song, 3);

  // During a count-in controllers go to the recording's start.
  rec.CountingIn.store(true);
  rec.RecordPosition.store(1000);
  // Stamped at 1000 during the count-in but expected at 3840, the value of RecFromTick.
  EDIT(song, RecordShortMessage(rec, song, 0x000005C0));
  rec.CountingIn.store(false);
  // Never before RecFromTick.
  EDIT(song, RecordShortMessage(rec, song, 0x00007FD0));
  // Status 0xFn: a tempo on track 0 (with RecConductor for the call only).
  rec.RecordPosition.store(5000);
  calls.clear();
  EDIT(song, RecordShortMessage(rec, song, 0x00960000 | 0xF0));
  EXPECT_TRUE(calls.empty()) << "a tempo is never echoed";
  // RecConductor is false again after the call.
  EXPECT_FALSE(rec.RecConductor.load());
  EDIT(song, AddRecordedEvent(rec, song, kTempoTrack, 6000, 90, 90, kTempoMessage));  // no RecConductor: dropped
  EDIT(song, AddRecordedEvent(rec, song, 9, 6000, 0, 0, Control(1, 1)));               // no such track: dropped
  std::vector<std::tuple<int, int, int, uint32_t>> got;
  for (const EventPack& e : rec.RecordedEvents()) got.emplace_back(e.Track, e.Tick, e.Gate, e.Message);
  // The third byte of the tempo message (0x96, 150) becomes the tempo event's gate, at the stored
  // position 5000.
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, int, uint32_t>>{
                     {3, 3840, 0, 0x000005C0}, {3, 3840, 0, 0x00007FD0}, {0, 5000, 150, kTempoMessage}}));
}

TEST_F(Recorder, InputQuantizeTable) {
  FIXTURE_REFS;
  struct Case {
    int grid, strength, shift, sense, random;
    std::deque<int> draws;
    int position, expected;
  };
  // With grid 240, position 130 is past the half at 120 and goes up to 240. Strength 50 moves 200
  // only halfway toward 240, to 220. Sense 10 on grid 480 admits only events within 48 ticks of a
  // grid line, so 100 stays. Sense -10 moves only those farther away, so 100 goes to 0 and 40
  // stays.
  const Case cases[] = {
      {240, 100, 0, 100, 0, {}, 130, 240},
      {240, 100, 0, 100, 0, {}, 120, 0},  // an exact half goes down
      {240, 50, 0, 100, 0, {}, 200, 220},
      {240, 100, 0, 0, 0, {}, 130, 130},    // sensitivity 0 never moves
      {480, 100, 0, 10, 0, {}, 100, 100},   // 100 away, only 48 let in
      {480, 100, 0, -10, 0, {}, 100, 0},    // negative: only those farther than 48
      {480, 100, 0, -10, 0, {}, 40, 40},
      {240, 100, 7, 100, 10, {2}, 130, 244},  // 240 + 7 + 2 - 5
      {0, 100, 0, 100, 0, {}, 130, 130},      // a grid of 0 moves nothing
  };
  for (const Case& c : cases) {
    // A new recorder per case, so earlier cases leave no pending events; the event is taken
    // although this recorder's recording flag is never set.
    MidiRecorder r;
    QuantizePack q;
    q.Grid = c.grid;
    q.Strength = c.strength;
    q.Shift = c.shift;
    q.Sense = c.sense;
    q.Random = c.random;
    r.SetInputQuantize(true, q);
    // Scripts the values the random source returns for this case.
    randomScript = c.draws;
    AddRecordedEvent(r, song, 3, 3840 + c.position, 0, 0, Control(1, 1));
    ASSERT_EQ(r.PendingEventCount(), 1);
    EXPECT_EQ(r.RecordedEvents()[0].Tick - 3840, c.expected) << "grid " << c.grid << " position " << c.position;
  }
}

TEST_F(Recorder, InputQuantizeOfDurationsTouchesNotesOnly) {
  FIXTURE_REFS;
  QuantizePack q;
  // Only the duration grid and its switch are set; the start grid keeps its default, 960 as read
  // back below.
  q.DurGrid = 240;
  q.DurOn = 1;
  rec.SetInputQuantize(true, q);
  // Gate 200 on a 240 grid rounds up to 240. Gate 100 rounds down toward 0 and is raised to 1.
  EDIT(song, AddRecordedEvent(rec, song, 3, 3840, 200, 200, NoteOn(60, 100)));
  EDIT(song, AddRecordedEvent(rec, song, 3, 3840, 100, 100, NoteOn(62, 100)));
  // A SysEx event's gate of 7 is left as is.
  EDIT(song, AddRecordedEvent(rec, song, 3, 3840, 7, 7, kSysExMessage));
  const TEventList got = rec.RecordedEvents();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Gate, 240);
  EXPECT_EQ(got[0].Gate2, 240);
  EXPECT_EQ(got[1].Gate, 1) << "a quantized duration is at least 1";
  EXPECT_EQ(got[2].Gate, 7) << "a SysEx event keeps its bank entry";
  bool on = false;
  QuantizePack back;
  rec.GetInputQuantize(on, back);
  EXPECT_TRUE(on);
  EXPECT_EQ(back.DurGrid, 240);
  EXPECT_EQ(back.Grid, 960);
}

TEST_F(Recorder, SwitchesAndHeldNotes) {
  FIXTURE_REFS;
  EXPECT_FALSE(rec.SetRecMode(kRecOverdub)) << "not while recording";
  rec.SetRecording(false);
  // 5 is not accepted as a mode even while stopped.
  EXPECT_FALSE(rec.SetRecMode(5));
  EXPECT_TRUE(rec.SetRecMode(kRecOverdub));
  EXPECT_EQ(rec.GetRecMode(), kRecOverdub);
  // Controller entries sit at kFilterFirstController plus the controller number; 101 passes by
  // default and 102 does not.
  EXPECT_TRUE(rec.GetInputFilter(kFilterFirstController + 101));
  EXPECT_FALSE(rec.GetInputFilter(kFilterFirstController + 102)) << "controllers 102..127 are filtered by default";
  EXPECT_FALSE(rec.GetInputFilter(kInputFilterSwitches));
  rec.SetInputFilter(0, false);
  EXPECT_FALSE(rec.GetInputFilter(0));

  // Leaving a music track releases its held notes.
  rec.RecordPosition.store(100);
  // The note is held in slot 0 with the current track and its tick.
  EDIT(song, RecordShortMessage(rec, song, NoteOn(60, 100)));
  HeldNotePack held;
  ASSERT_TRUE(rec.GetHeldNote(0, held));
  EXPECT_EQ(held.Track, 3);
  EXPECT_EQ(held.Tick, 100);
  rec.SetCurrentTrack(song, 4);
  EXPECT_FALSE(rec.GetHeldNote(0, held));
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);

  // 256 keys held at most; the 257th is not held.
  for (int i = 0; i < kHeldNoteSlots + 1; ++i) RecordShortMessage(rec, song, NoteOn(i % 128, 100, i / 128));
  EXPECT_EQ(rec.GetHeldNoteTop(), kHeldNoteSlots);
  // Taking slot 255, the last one, empties it, so a second take of the same slot fails.
  EXPECT_TRUE(rec.TakeHeldNote(255, held));
  EXPECT_FALSE(rec.TakeHeldNote(255, held)) << "one release per slot";
  // With the top slot empty the top drops to 255; the next trim fails because slot 254 is still
  // held.
  EXPECT_TRUE(rec.TrimHeldNotes());
  EXPECT_EQ(rec.GetHeldNoteTop(), 255);
  EXPECT_FALSE(rec.TrimHeldNotes()) << "the top slot is in use";
  // Clears the held notes and restores thru on and standard mode, as checked next.
  rec.ResetForStartUp();
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
  EXPECT_TRUE(rec.GetMidiThru());
  EXPECT_EQ(rec.GetRecMode(), kRecStandard);
}

TEST_F(Recorder, TakeTracksTakeTheRecording) {
  FIXTURE_REFS;
  for (bool recOne : {false, true}) {
    SCOPED_TRACE(recOne);
    Fresh();
    Song& song = *song_;
    MidiRecorder& rec = *rec_;
    // Both settings give the same expectations; the setting is turned off after the loop so other
    // tests see it off.
    LiveRecorder().SetRecOne(recOne);  // the program's "arm one track" setting
    song.SetTrackMute(3, true);
    // The take copies RecTrack 3: it gets track 3's channel and takes over its arm and mute.
    rec.RecTrack.store(3);
    rec.RecordPosition.store(4000);
    EDIT(song, RecordShortMessage(rec, song, NoteOn(60, 100)));
    // The take lands in slot 6 and becomes the current track.
    EDIT(song, CreateTakeTrack(rec, song));
    ASSERT_TRUE(song.TrackExists(6));
    EXPECT_EQ(song.GetTrackName(6), "Track1,Take-1");
    EXPECT_EQ(song.GetTrackChannel(6), song.GetTrackChannel(3));
    EXPECT_TRUE(song.GetTrackRecArm(6)) << "the take records";
    EXPECT_TRUE(song.GetTrackMute(6));
    EXPECT_FALSE(song.GetTrackRecArm(3));
    EXPECT_FALSE(song.GetTrackMute(3));
    EXPECT_EQ(rec.GetCurrentTrack(), 6);
    EXPECT_EQ(GetLastUndoCode(song), undo_code::kRecording);
    // Creating the take saved the recording's undo step, which the merge below reuses, so one step
    // remains.
    EXPECT_TRUE(rec.RecUndoSaved.load());
    rec.RecordPosition.store(4200);
    EDIT(song, RecordShortMessage(rec, song, NoteOff(60, 0)));  // the held note moved along
    // The next pass (a loop's wrap) records on a take of its own; what the
    // first take recorded stays with it although it is disarmed now.
    EDIT(song, CreateTakeTrack(rec, song));
    ASSERT_TRUE(song.TrackExists(7));
    EXPECT_EQ(song.GetTrackName(7), "Track1,Take-2");
    EXPECT_FALSE(song.GetTrackRecArm(6));
    EXPECT_TRUE(song.GetTrackRecArm(7));
    EXPECT_EQ(rec.GetCurrentTrack(), 7);
    rec.SetRecording(false);
    rec.SetRecMode(kRecNewTrack);
    // In new-track mode the note goes to take 6, current when it started; take 7 gets nothing and
    // track 3 keeps its notes.
    EDIT(song, MergeRecordedEvents(rec, song, undo_code::kRecording));
    EXPECT_EQ(GetUndoCount(song), 1) << "the take's step covers the recording";
    EXPECT_EQ(Ticks(song, 6), std::vector<int>{4000});
    EXPECT_TRUE(Ticks(song, 7).empty());
    EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 3840, 7680, 11520}));
  }
  LiveRecorder().SetRecOne(false);
}

TEST_F(Recorder, WithoutAFreeSlotATakeEndsTheRecording) {
  FIXTURE_REFS;
  // Fills every slot from 6 up, so no take fits; the recorder punches out and saves no undo step.
  for (int t = 6; t < kTrackSlots; ++t) song.CreateTrack(t);
  rec.RecTrack.store(3);
  EDIT(song, CreateTakeTrack(rec, song));
  EXPECT_EQ(calls, std::vector<std::string>{"EndRecording punch-out"});
  EXPECT_EQ(GetUndoCount(song), 0);
}

// The clock seals a pass at the loop's wrap; the user-interface thread merges
// it, then what was recorded after the wrap. In standard mode the second pass
// replaces the first.
TEST_F(Recorder, SealedPassesMergeOneAfterTheOther) {
  FIXTURE_REFS;
  // First pass: a note at 4000, sealed next. Second pass: a note at 4500, left pending.
  Play(60, 4000, 4100);
  EXPECT_TRUE(SealRecordedEvents(rec));
  EXPECT_FALSE(SealRecordedEvents(rec)) << "nothing new to seal";
  Play(62, 4500, 4600);
  EXPECT_TRUE(rec.HasSealedEvents());
  EXPECT_EQ(rec.PendingEventCount(), 1);
  // The sealed pass merges in standard mode, removing track 3's events from 3840 on and adding
  // 4000.
  EDIT(song, EXPECT_TRUE(MergeSealedEvents(rec, song, undo_code::kRecording)));
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 4000}));
  EDIT(song, EXPECT_FALSE(MergeSealedEvents(rec, song, undo_code::kRecording)));
  // The pending pass then replaces the first, so 4000 goes and 4500 comes in; each merge makes its
  // own undo step.
  EDIT(song, MergeRecordedEvents(rec, song, undo_code::kRecording));
  EXPECT_EQ(Ticks(song, 3), (std::vector<int>{0, 4500}));
  EXPECT_EQ(GetUndoCount(song), 2);

  Play(64, 5000, 5100);
  SealRecordedEvents(rec);
  Play(65, 5200, 5300);
  // Clearing drops both the sealed pass and the pending one.
  EDIT(song, ClearRecordedEvents(rec, song));
  EXPECT_FALSE(rec.HasSealedEvents());
  EXPECT_EQ(rec.PendingEventCount(), 0);
}

TEST_F(Recorder, StepEventsMergeWithTheirOwnStep) {
  FIXTURE_REFS;
  rec.SetRecording(false);
  rec.SetRecMode(kRecOverwrite);
  // RecUndoSaved is already set, yet the step merge adds its own step with the step-recording
  // code.
  rec.RecUndoSaved.store(true);
  const std::vector<EventPack> steps = {{2000, 240, 240, NoteOn(72, 100), 4, 0}, {1000, 240, 240, NoteOn(71, 100), 4, 0}};
  // The steps arrive out of order but land sorted. Overwrite over 0..3840 removes track 4's note
  // at 0, and the window becomes 0..3840.
  EDIT(song, MergeStepEvents(rec, song, steps, 0, 3840));
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kStepRecording);
  EXPECT_EQ(Ticks(song, 4), (std::vector<int>{1000, 2000, 3840, 7680, 11520}));
  EXPECT_EQ(rec.RecFromTick.load(), 0);
  EXPECT_EQ(rec.RecToTick.load(), 3840);
}

TEST_F(Recorder, ControlCurvesReplaceOnOneTrackAndLeaveNoTrace) {
  FIXTURE_REFS;
  Play(60, 4000, 4100);  // a pending take of the live recording
  EDIT(song, song.InsertEvent(5, 500, 0, 0, Control(7, 1), 0, false));
  EDIT(song, song.InsertEvent(5, 1500, 0, 0, Control(7, 2), 0, false));
  EDIT(song, song.InsertEvent(5, 500, 0, 0, Control(10, 3), 0, false));
  // Three points for controller 7 on track 5, at 600, 700 and 800.
  const std::vector<EventPack> curve = {{600, 0, 0, Control(7, 50), 5, 1}, {700, 0, 0, Control(7, 60), 5, 1},
                                        {800, 0, 0, Control(7, 70), 5, 1}};
  // Controller 7 at 500 is replaced, while controller 10 at 500 and controller 7 at 1500, outside
  // 0..1000, stay. The point at 800 does not appear in the result.
  EDIT(song, ReplaceControlEvents(song, curve, 5, 2, 0, 1000, 0, 0xFFF0, 0x07B0));
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kCreateControl);
  std::vector<std::pair<int, uint32_t>> got;
  for (const EventPack& e : song.SongEvents()) {
    if (e.Track == 5 && (e.Message & 0xF0) == 0xB0) got.emplace_back(e.Tick, e.Message);
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, uint32_t>>{
                     {500, Control(10, 3)}, {600, Control(7, 50)}, {700, Control(7, 60)}, {1500, Control(7, 2)}}));
  EXPECT_FALSE(song.GetTrackRecArm(5)) << "the track was armed for the merge only";
  EXPECT_EQ(rec.PendingEventCount(), 1) << "the live recording's take waits untouched";
  EXPECT_EQ(rec.RecFromTick.load(), 3840);

  std::vector<EventPack> curve20 = curve;
  for (EventPack& e : curve20) e.Track = 20;
  // Undo switch 3 adds no undo step, so the count stays at the earlier one.
  EDIT(song, ReplaceControlEvents(song, curve20, 20, 3, 0, 1000, 3, 0xFFF0, 0x07B0));
  EXPECT_EQ(song.GetTrackEventCount(20), 3) << "a missing track is created";
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kCreateControl);
  EXPECT_EQ(GetUndoCount(song), 1) << "undo switch 3: no step";
}

TEST_F(Recorder, InputOnTheCallbackThreadWaitsForEditsAndSkipsAnInertSong) {
  FIXTURE_REFS;
  ClearStatusMessages();
  rec.RecordPosition.store(4000);
  // A normal song accepts input on the callback path and records it.
  EXPECT_TRUE(RecordInputShortMessage(rec, song, Control(7, 1)));
  EXPECT_EQ(rec.PendingEventCount(), 1);
  Song inert{this};
  // With this busy bit set the song counts as inert: input is refused, nothing is held, and no
  // status message is posted.
  inert.SequencerBusy.Set(0x40000000);
  MidiRecorder other;
  other.SetRecording(true);
  EXPECT_FALSE(RecordInputShortMessage(other, inert, NoteOn(60, 100)));
  EXPECT_EQ(other.GetHeldNoteTop(), 0) << "nothing held or echoed while the song is inert";
  EXPECT_EQ(LastStatusMessage(), "");
}

}  // namespace
}  // namespace tw
