/*
 * Tests the song model's event list, tracks, counters and side tables through its public calls,
 * most of them on a fresh `Song` whose defaults are checked in the first case. The bulk cases
 * build two songs from the same seeded inputs, one with single calls and one with the bulk call,
 * and compare them with the two list helpers. `RecordingHooks` stands in as the song's owner: the
 * calls the song makes on it are kept as strings, so a test can check which notes were released
 * and when an undo step was stored. Each case builds its own songs, and a process-wide setting a
 * case changes is put back within that case.
 */
#include "core/song/song_model.h"

#include <gtest/gtest.h>

#include <random>

#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"
#include "tests/core/song_test_support.h"

namespace tw {
namespace {

using test::kControl;
using test::kNoteOn;
using test::RecordingHooks;

// The ticks and gates of the song's events in list order.
std::vector<std::pair<int, int>> TicksAndGates(const Song& song) {
  // Collects pairs in list order, so an expectation on the result checks where each event was
  // sorted, not only which events exist.
  std::vector<std::pair<int, int>> v;
  for (const EventPack& e : song.SongEvents()) v.emplace_back(e.Tick, e.Gate);
  return v;
}

// Equal only when both lists hold the same events in the same order; the size check comes first so
// the loop below never indexes past the shorter list.
bool SameEvents(const TEventList& a, const TEventList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const EventPack& x = a[i];
    const EventPack& y = b[i];
    // All six stored fields are compared, so a bulk path that drops the selection flag or a second
    // gate fails here.
    if (x.Tick != y.Tick || x.Gate != y.Gate || x.Gate2 != y.Gate2 || x.Message != y.Message ||
        x.Track != y.Track || x.Selected != y.Selected) {
      return false;
    }
  }
  return true;
}

TEST(SongModel, NewSongHoldsTheConductorTracksAndDefaults) {
  Song song;
  ASSERT_EQ(CheckSongInvariants(song), "");
  // Slots 0..2 are the conductor tracks and exist in a new song; the first music slot, 3, does
  // not.
  for (int t : {0, 1, 2}) EXPECT_TRUE(song.TrackExists(t)) << t;
  EXPECT_FALSE(song.TrackExists(3));
  EXPECT_TRUE(song.GetTrackMute(kTempoTrack)) << "the manual tempo is in force";
  EXPECT_TRUE(song.GetTrackMute(kMeterTrack));
  EXPECT_FALSE(song.GetTrackMute(kKeyTrack));
  // The conductor tracks sit on channels 13, 14 and 15.
  EXPECT_EQ(song.GetTrackChannel(0), 13);
  EXPECT_EQ(song.GetTrackChannel(1), 14);
  EXPECT_EQ(song.GetTrackChannel(2), 15);
  EXPECT_EQ(song.GetTempo(), 120);
  EXPECT_EQ(song.GetMeterNumerator(), 4);
  EXPECT_EQ(song.GetMeterDenominator(), 4);
  EXPECT_EQ(song.GetKey(), 0x0700);
  EXPECT_EQ(song.GetEndMeasure(), 4);
  // Four measures of 4/4 at 3840 ticks each (960 per quarter) give the end tick 15360.
  EXPECT_EQ(song.GetSongEnd(), 15360);
  EXPECT_EQ(song.GetSongTitle(), "New Song");
  EXPECT_EQ(song.GetClipKind(), -1);
  EXPECT_TRUE(song.HasSelection(2)) << "the events target starts selectable";
  EXPECT_FALSE(song.HasSelection(0));
  EXPECT_FALSE(song.IsSequencerBusy());
  EXPECT_FALSE(song.IsModified());
}

TEST(SongModel, CreateTrackTakesTheDefaultPortAndAChannelBySlot) {
  Song song;
  ASSERT_TRUE(SetDefaultMidiPort(70));
  EDIT(song, song.CreateTrack(20));
  // Put back straight after the one create that needs port 70, so later tests see the default of
  // 0.
  SetDefaultMidiPort(0);
  EXPECT_EQ(song.GetTrackPort(20), 70);
  // The channel is taken from the slot minus the three conductor slots, modulo 16: slot 20 gives
  // 17 % 16 = 1.
  EXPECT_EQ(song.GetTrackChannel(20), (20 - 3) % 16);
  EXPECT_FALSE(song.GetTrackMute(20));
  // Slot 259 and -1 lie outside the track slots: the creates are refused, and the getters answer
  // port -1 and an empty name.
  EDIT(song, song.CreateTrack(259));
  EDIT(song, song.CreateTrack(-1));
  EXPECT_FALSE(song.TrackExists(259));
  EXPECT_EQ(song.GetTrackPort(259), -1);
  EXPECT_EQ(song.GetTrackName(-1), "");
}

TEST(SongModel, EventsOfOneTickKeepOrReverseTheirInsertionOrder) {
  struct Case {
    bool beforeEqual;
    std::vector<int> gatesInListOrder;
  };
  // With `beforeEqual` false each new event at tick 100 goes after the ones already there, giving
  // gates 1,2,3,4 then 5 at tick 200; with true each goes first, giving 4,3,2,1 then 5.
  for (const Case& c : {Case{false, {1, 2, 3, 4, 5}}, Case{true, {4, 3, 2, 1, 5}}}) {
    Song song;
    EDIT(song, song.InsertEvent(3, 100, 1, 0, kControl, 0, c.beforeEqual));
    EDIT(song, song.InsertEvent(3, 200, 5, 0, kControl, 0, c.beforeEqual));
    for (int g = 2; g <= 4; ++g) EDIT(song, song.InsertEvent(3, 100, g, 0, kControl, 0, c.beforeEqual));
    std::vector<int> gates;
    for (const EventPack& e : song.SongEvents()) gates.push_back(e.Gate);
    EXPECT_EQ(gates, c.gatesInListOrder) << "beforeEqual " << c.beforeEqual;
    EXPECT_EQ(song.GetTrackEventCount(3), 5);
  }
}

TEST(SongModel, InsertEventCleansItsInput) {
  Song song;
  const int before = song.GetChangeCount();
  // A track outside the slots makes the insert return -1 and leaves the change counter untouched.
  EDIT(song, EXPECT_EQ(song.InsertEvent(259, 0, 0, 0, kControl, 0, false), -1));
  EDIT(song, EXPECT_EQ(song.InsertEvent(-1, 0, 0, 0, kControl, 0, false), -1));
  EXPECT_EQ(song.GetEventCount(), 0);
  EXPECT_EQ(song.GetChangeCount(), before) << "a refused insert changes nothing";

  // Inserting on a missing track creates it, and the tick is clamped to 0.
  EDIT(song, song.InsertEvent(7, -50, 0, 0, kControl, 0, false));
  EXPECT_TRUE(song.TrackExists(7)) << "the track is created";
  EXPECT_EQ(song.GetEvent(0)->Tick, 0) << "a negative tick becomes 0";

  EDIT(song, song.InsertEvent(0, 0, 0, 0, kTempoMessage, 0, false));
  // The tempo gate is clamped to 5..500. The tempo events sit at indexes 1 and 2 because the
  // controller at tick 0 came first and later equal ticks go after it.
  EDIT(song, song.InsertEvent(0, 0, 9999, 0, kTempoMessage, 0, false));
  EXPECT_EQ(song.GetEvent(1)->Gate, 5) << "a tempo enters as 5..500";
  EXPECT_EQ(song.GetEvent(2)->Gate, 500);
}

TEST(SongModel, InsertingPastTheEndExtendsTheSongToTheEndOfTheMeasure) {
  struct Case {
    int tick, gate;
    uint32_t message;
    int measures, end;
  };
  // Measures are 3840 ticks. A note ending at 15000+1000 = 16000 passes 15360, so the song grows
  // to 5 measures (19200). A controller counts only its own tick. Tick 20000 needs
  // ceil(20000/3840) = 6 measures (23040).
  const Case cases[] = {
      {15000, 100, kNoteOn, 4, 15360},    // ends inside the song
      {15000, 1000, kNoteOn, 5, 19200},   // a note's end decides
      {15000, 1000, kControl, 4, 15360},  // other events: their own tick
      {20000, 0, kControl, 6, 23040},
      {15360, 0, kControl, 4, 15360},     // at the end tick itself: not beyond it
      {15361, 0, kControl, 5, 19200},
  };
  for (const Case& c : cases) {
    Song song;
    EDIT(song, song.InsertEvent(3, c.tick, c.gate, 0, c.message, 0, false));
    EXPECT_EQ(song.GetEndMeasure(), c.measures) << c.tick << "+" << c.gate;
    EXPECT_EQ(song.GetSongEnd(), c.end) << c.tick << "+" << c.gate;
  }
}

TEST(SongModel, ThePlayCursorFollowsInsertsAndDeletes) {
  Song song;
  for (int t : {0, 100, 200, 300}) EDIT(song, song.InsertEvent(3, t, 0, 0, kControl, 0, false));
  // The cursor holds the index of the next event to play.
  song.SetPlayEventIndex(2);  // next to play: the event at tick 200
  // With the list at 0,100,200,300 and the cursor at 2, deleting index 0 leaves 100,200,300, and
  // the cursor drops to 1 so it still points at 200.
  EDIT(song, song.DeleteEvent(0));
  EXPECT_EQ(song.GetPlayEventIndex(), 1) << "deleting before the cursor moves it back";
  EDIT(song, song.DeleteEvent(2));
  EXPECT_EQ(song.GetPlayEventIndex(), 1) << "deleting after it does not";
  // Tick 50 goes before the cursor's event, giving 50,100,200; the cursor moves to 2 and still
  // points at 200.
  EDIT(song, song.InsertEvent(3, 50, 0, 0, kControl, 0, false));
  EXPECT_EQ(song.GetPlayEventIndex(), 2);
  EXPECT_EQ(song.GetEvent(2)->Tick, 200);
  // Tick 150 lands at index 2, between 100 and 200, so the cursor now points at the new event.
  EDIT(song, song.InsertEvent(3, 150, 0, 0, kControl, 0, false));
  EXPECT_EQ(song.GetPlayEventIndex(), 2) << "an insert at the cursor is the next to play";
  EXPECT_EQ(song.GetEvent(2)->Tick, 150);
  // An index past the list is clamped to the event count, here 4.
  song.SetPlayEventIndex(99);
  EXPECT_EQ(song.GetPlayEventIndex(), song.GetEventCount()) << "the cursor stays inside the list";
}

TEST(SongModel, OutOfRangeIndexesAreRefused) {
  Song song;
  EDIT(song, song.InsertEvent(3, 10, 0, 0, kControl, 1, false));
  const int count = song.GetEventCount();
  EDIT(song, EXPECT_FALSE(song.DeleteEvent(-1)));
  EDIT(song, EXPECT_FALSE(song.DeleteEvent(count)));
  EXPECT_EQ(song.GetEventCount(), count);

  int track = 5, tick = 6, gate = 7, gate2 = 8, selected = 9;
  uint32_t message = 10;
  // For an index out of range only the track is written (as -1); the other out-parameters keep the
  // values the caller put in.
  song.GetEventData(count, track, tick, gate, gate2, message, selected);
  EXPECT_EQ(track, -1);
  EXPECT_EQ(tick, 6) << "the rest is left as it was";
  song.GetEventData(0, track, tick, gate, gate2, message, selected);
  EXPECT_EQ(track, 3);
  EXPECT_EQ(tick, 10);

  EXPECT_EQ(song.IsEventSelected(count), 0);
  EXPECT_EQ(song.IsEventSelected(-1), 0);
  EXPECT_EQ(song.GetEventTrack(-1), -1);
  EXPECT_EQ(song.GetEventTrack(count), -1);
  EXPECT_EQ(song.GetEvent(count), nullptr);

  // Counts commits, so the refused selections below can be checked to commit nothing.
  const int commits = song.GetSongChangeCount();
  EDIT(song, song.SetEventSelected(-1, 1));
  EDIT(song, song.SetEventSelected(count, 1));
  EXPECT_EQ(song.GetSongChangeCount(), commits) << "a refused selection does not commit";
  EDIT(song, song.SetEventSelected(0, 0));
  EXPECT_EQ(song.IsEventSelected(0), 0);
  EXPECT_EQ(song.GetSongChangeCount(), commits + 1);
}

// Bulk inserts must leave exactly what one insert per event leaves.
TEST(SongModel, BulkInsertEqualsOneInsertPerEvent) {
  // A fixed seed makes every round reproducible.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const bool beforeEqual = round % 2;
    Song single;
    Song bulk;
    std::uniform_int_distribution<int> tick(0, 6000), track(-1, 12), gate(0, 4000);
    for (int i = 0; i < 30; ++i) {
      // `std::max` maps the draws -1..2 to track 3, so the starting events lie on music tracks
      // only.
      const int tr = std::max(3, track(rng));
      // Rounding to a multiple of 100 makes equal ticks common, so the insertion order of ties is
      // exercised.
      const int t = tick(rng) / 100 * 100;
      single.InsertEvent(tr, t, i, 0, kControl, 0, false);
      bulk.InsertEvent(tr, t, i, 0, kControl, 0, false);
    }
    // The cursor may land anywhere from the first event to the end of the 30-event list.
    const int cursor = std::uniform_int_distribution<int>(0, 30)(rng);
    single.SetPlayEventIndex(cursor);
    bulk.SetPlayEventIndex(cursor);

    std::vector<EventPack> batch;
    for (int i = 0; i < 50; ++i) {
      EventPack e;
      // Draws cover the conductor tracks 0..2 and -1; an event on track -1 is refused by both
      // paths.
      e.Track = static_cast<int16_t>(track(rng));  // -1 is left out
      // Ticks run from -100 to 5900 in steps of 100, so some negative ticks are clamped to 0 by
      // both paths.
      e.Tick = tick(rng) / 100 * 100 - 100;         // -100 becomes 0
      e.Gate = gate(rng);
      e.Gate2 = 1000 + i;
      e.Message = i % 3 ? kNoteOn : kControl;
      e.Selected = i % 2;
      batch.push_back(e);
    }
    // Only accepted inserts are counted, so the bulk call's return must exclude the refused
    // events.
    int inserted = 0;
    for (const EventPack& e : batch) {
      if (single.InsertEvent(e.Track, e.Tick, e.Gate, e.Gate2, e.Message, e.Selected, beforeEqual) >= 0) {
        ++inserted;
      }
    }
    EDIT(bulk, EXPECT_EQ(bulk.InsertEvents(batch, beforeEqual), inserted));
    ASSERT_EQ(CheckSongInvariants(single), "");
    EXPECT_TRUE(SameEvents(single.SongEvents(), bulk.SongEvents())) << "round " << round;
    EXPECT_EQ(single.GetPlayEventIndex(), bulk.GetPlayEventIndex()) << "round " << round;
    EXPECT_EQ(single.GetSongEnd(), bulk.GetSongEnd());
    // Track existence is compared as well as event counts, since an insert may create a track.
    for (int t = 0; t < kTrackSlots; ++t) {
      ASSERT_EQ(single.TrackExists(t), bulk.TrackExists(t)) << t;
      ASSERT_EQ(single.GetTrackEventCount(t), bulk.GetTrackEventCount(t)) << t;
    }
  }
}

// The form that takes the caller's list (an empty song adopts it) leaves
// what the copying form leaves, sorted batches or not, into an empty song or
// one with events and a cursor.
TEST(SongModel, BulkInsertTakingItsListEqualsTheCopyingOne) {
  // Rounds vary `beforeEqual` (round % 2), sorted batches (% 4 < 2) and an empty starting song (%
  // 8 < 4), so 24 rounds cover all eight combinations three times.
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    const bool beforeEqual = round % 2;
    const bool sorted = round % 4 < 2;
    const bool empty = round % 8 < 4;
    Song copying;
    Song taking;
    if (!empty) {
      for (int i = 0; i < 20; ++i) {
        copying.InsertEvent(3 + i % 4, i * 100, i, 0, kControl, 0, false);
        taking.InsertEvent(3 + i % 4, i * 100, i, 0, kControl, 0, false);
      }
      copying.SetPlayEventIndex(7);
      taking.SetPlayEventIndex(7);
    }
    std::vector<EventPack> batch;
    for (int i = 0; i < 400; ++i) {
      EventPack e;
      e.Track = static_cast<int16_t>(std::uniform_int_distribution<int>(-1, 9)(rng));  // -1 is left out
      // Sorted ticks run -50, -40, ... upward; the first five are below zero and clamp to 0, so
      // they tie at tick 0.
      e.Tick = sorted ? i * 10 - 50 : std::uniform_int_distribution<int>(-50, 3000)(rng);
      e.Gate = std::uniform_int_distribution<int>(0, 900)(rng);
      e.Gate2 = i;
      // Every fifth event is a tempo event, so the gate clamp must happen in both paths.
      e.Message = i % 5 == 0 ? kTempoMessage : (i % 3 ? kNoteOn : kControl);  // tempo gates are clamped
      batch.push_back(e);
    }
    // Copied first, because the taking call consumes `list`, while `batch` must stay whole for the
    // copying call.
    std::vector<EventPack> list = batch;
    const int copied = copying.InsertEvents(batch, beforeEqual);
    EDIT(taking, EXPECT_EQ(taking.InsertEvents(std::move(list), beforeEqual), copied));
    // The taking form leaves the caller's vector empty.
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(SameEvents(copying.SongEvents(), taking.SongEvents())) << "round " << round;
    EXPECT_EQ(copying.GetPlayEventIndex(), taking.GetPlayEventIndex()) << "round " << round;
    EXPECT_EQ(copying.GetSongEnd(), taking.GetSongEnd());
    for (int t = 0; t < kTrackSlots; ++t) ASSERT_EQ(copying.GetTrackEventCount(t), taking.GetTrackEventCount(t)) << t;
  }
}

TEST(SongModel, LargeBulkInsertsKeepTheOrderOfEqualTicks) {
  std::mt19937 rng(9);
  for (const bool beforeEqual : {false, true}) {
    Song single;
    Song bulk;
    std::vector<EventPack> batch(5000);
    for (size_t i = 0; i < batch.size(); ++i) {
      EventPack& e = batch[i];
      // Each `Gate2` is the batch index, so a change in the order of equal ticks shows up as a
      // different list.
      e.Track = static_cast<int16_t>(3 + i % 7);
      // Far-apart ticks (every digit of the tick matters) and many equal ones.
      e.Tick = i % 3 ? std::uniform_int_distribution<int>(0, INT32_MAX)(rng)
                     : std::uniform_int_distribution<int>(0, 20)(rng) * 480;
      e.Gate2 = static_cast<int>(i);
      e.Message = kControl;
    }
    // The single inserts pass gate 0, so the bulk call must ignore the batch's default gate the
    // same way.
    for (const EventPack& e : batch) single.InsertEvent(e.Track, e.Tick, 0, e.Gate2, e.Message, 0, beforeEqual);
    EDIT(bulk, bulk.InsertEvents(batch, beforeEqual));
    EXPECT_TRUE(SameEvents(single.SongEvents(), bulk.SongEvents())) << "beforeEqual " << beforeEqual;
    EXPECT_EQ(single.GetSongEnd(), bulk.GetSongEnd());
  }
}

TEST(SongModel, BulkDeleteEqualsOneDeletePerEvent) {
  Song single;
  Song bulk;
  for (int i = 0; i < 40; ++i) {
    // Every third event, i = 0, 3, ..., 39, is selected: 14 of the 40.
    for (Song* s : {&single, &bulk}) s->InsertEvent(3 + i % 4, i * 10, i, 0, kControl, i % 3 == 0, false);
  }
  single.SetPlayEventIndex(25);
  bulk.SetPlayEventIndex(25);
  // Deleting from the back keeps the indexes of events not yet visited unchanged.
  for (int i = single.GetEventCount() - 1; i >= 0; --i) {
    if (single.IsEventSelected(i)) single.DeleteEvent(i);
  }
  int deleted = 0;
  EDIT(bulk, deleted = bulk.DeleteEventsIf([](const EventPack& e) { return e.Selected != 0; }));
  EXPECT_EQ(deleted, 14);
  EXPECT_TRUE(SameEvents(single.SongEvents(), bulk.SongEvents()));
  EXPECT_EQ(single.GetPlayEventIndex(), bulk.GetPlayEventIndex());
  for (int t = 3; t < 7; ++t) EXPECT_EQ(single.GetTrackEventCount(t), bulk.GetTrackEventCount(t));
}

TEST(SongModel, SetEventDataChangesInPlaceOrMovesTheEvent) {
  RecordingHooks hooks;
  Song song{&hooks};
  EDIT(song, song.InsertEvent(3, 100, 10, 10, kNoteOn, 0, false));
  EDIT(song, song.InsertEvent(3, 200, 20, 20, kNoteOn, 0, false));

  // Same tick: the event keeps its place, only its track changes, and the per-track counts follow
  // it. The first edit stores the one undo step.
  EDIT(song, EXPECT_TRUE(song.SetEventData(0, 4, 100, 11, 12, kControl, 1, false)));
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"SaveUndo 8192"});
  EXPECT_EQ(song.GetEvent(0)->Track, 4) << "same tick: changed in place";
  EXPECT_EQ(song.GetTrackEventCount(3), 1);
  EXPECT_EQ(song.GetTrackEventCount(4), 1);

  // The new tick 300 re-sorts the event after tick 200, and no second undo step is stored.
  EDIT(song, EXPECT_TRUE(song.SetEventData(0, 4, 300, 11, 12, kControl, 1, false)));
  EXPECT_EQ(hooks.calls.size(), 1u) << "consecutive edits share one undo step";
  EXPECT_EQ(TicksAndGates(song), (std::vector<std::pair<int, int>>{{200, 20}, {300, 11}}));

  EDIT(song, EXPECT_TRUE(song.SetEventData(-1, 5, 50, 1, 1, kControl, 0, false)));
  EXPECT_EQ(song.GetEventCount(), 3) << "index -1 adds an event";

  hooks.lastUndoCode = 19;
  // Index 3 equals the event count here, so it is out of range; the next call names track 259,
  // outside the slots.
  EDIT(song, EXPECT_FALSE(song.SetEventData(3, 3, 0, 0, 0, kControl, 0, false)));
  EDIT(song, EXPECT_FALSE(song.SetEventData(0, 259, 999, 0, 0, kControl, 0, false)));
  EXPECT_EQ(song.GetEventCount(), 3) << "a refused move loses no event";
  EXPECT_EQ(hooks.calls.size(), 1u) << "and stores no undo step";
}

TEST(SongModel, PortsAndChannelsOutsideTheirRangesAreRefused) {
  RecordingHooks hooks;
  Song song{&hooks};
  struct Case {
    int port;
    bool ok;
  };
  // Ports 0..319 are accepted. The last accepted value, 319, is the one kept.
  for (const Case& c : {Case{-1, false}, Case{320, false}, Case{0, true}, Case{319, true}}) {
    EDIT(song, EXPECT_EQ(song.SetTrackPort(5, c.port), c.ok) << c.port);
  }
  EXPECT_EQ(song.GetTrackPort(5), 319);
  // The channel range is 0..15; the `port` field of `Case` carries the channel here.
  for (const Case& c : {Case{-1, false}, Case{16, false}, Case{15, true}, Case{0, true}}) {
    EDIT(song, EXPECT_EQ(song.SetTrackChannel(5, c.port), c.ok) << c.port);
  }
  EXPECT_EQ(song.GetTrackChannel(5), 0);
  EXPECT_FALSE(song.SetTrackPort(259, 0));
  EXPECT_FALSE(song.SetTrackChannel(-1, 0));
}

TEST(SongModel, TrackSettersReleaseNotesWhereTheyMustAndCountSolos) {
  RecordingHooks hooks;
  Song song{&hooks};
  // The first setter creates track 5, so nothing is playing on it and no hook is called.
  EDIT(song, song.SetTrackPort(5, 2));  // created: nothing sounds yet
  EXPECT_TRUE(hooks.calls.empty());
  EDIT(song, song.SetTrackPort(5, 3));
  EDIT(song, song.SetTrackChannel(5, 4));
  EDIT(song, song.SetTrackTranspose(5, 12));
  EDIT(song, song.SetTrackVelocityOffset(5, -10));
  EDIT(song, song.SetTrackMute(5, true));
  EDIT(song, song.SetTrackSolo(5, true));
  EDIT(song, song.SetTrackSolo(6, true));
  EDIT(song, song.SetTrackSolo(5, false));
  // Port and channel changes release notes and reset the track's channels; transpose only releases
  // notes; the velocity offset calls nothing. Each mute or solo change asks for the silenced notes
  // to be released, four times in all.
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{
                             "ReleaseTrackNotes 5", "ResetTrackChannels 5",  // port
                             "ReleaseTrackNotes 5", "ResetTrackChannels 5",  // channel
                             "ReleaseTrackNotes 5",                          // transpose
                             "ReleaseSilencedNotes", "ReleaseSilencedNotes", "ReleaseSilencedNotes",
                             "ReleaseSilencedNotes"}));
  EXPECT_EQ(song.GetTrackTranspose(5), 12);
  EXPECT_EQ(song.GetTrackVelocityOffset(5), -10);
  EXPECT_TRUE(song.GetTrackMute(5));
  // After unsoloing 5 only track 6 is soloed, so the count is 1.
  EXPECT_EQ(song.GetSoloCount(), 1);
  EXPECT_TRUE(song.GetTrackSolo(6));
  EDIT(song, song.SetTrackSolo(6, true));
  EXPECT_EQ(song.GetSoloCount(), 1) << "soloing a soloed track counts it once";
}

TEST(SongModel, ArmingWithRecOneDisarmsTheOthers) {
  RecordingHooks hooks;
  Song song{&hooks};
  EDIT(song, song.SetTrackRecArm(9, false));
  EXPECT_FALSE(song.TrackExists(9)) << "disarming a missing track does nothing";
  EDIT(song, song.SetTrackRecArm(3, true));
  EDIT(song, song.SetTrackRecArm(4, true));
  EXPECT_TRUE(song.GetTrackRecArm(3));
  // With `recOne` set in the hooks, arming a track disarms every other armed track.
  hooks.recOne = true;
  EDIT(song, song.SetTrackRecArm(5, true));
  EXPECT_FALSE(song.GetTrackRecArm(3));
  EXPECT_FALSE(song.GetTrackRecArm(4));
  EXPECT_TRUE(song.GetTrackRecArm(5));
}

TEST(SongModel, TrackNamesAreCutToEighteenBytesWithoutSplittingACharacter) {
  Song song;
  EDIT(song, song.SetTrackName(3, "0123456789abcdefghij"));
  EXPECT_EQ(song.GetTrackName(3), "0123456789abcdefgh");
  const std::string kana = "\x82\xa0";  // one two-byte character
  // 17 bytes plus a two-byte character come to 19. The cut to 18 drops the whole character rather
  // than half of it, leaving 17 bytes.
  EDIT(song, song.SetTrackName(4, "01234567890123456" + kana));
  EXPECT_EQ(song.GetTrackName(4), "01234567890123456");
}

TEST(SongModel, CountersTellWindowsWhatChanged) {
  Song song;
  song.SetSongModified(false);
  // A display-only mark does not modify the song, and the view counter only moves at
  // `PublishTrackChanges`.
  song.MarkTrackChanged(5 | 0x800);
  EXPECT_FALSE(song.IsModified()) << "display-only changes leave the song unmodified";
  EXPECT_EQ(song.GetTrackViewCount(5), 0) << "not published yet";
  song.PublishTrackChanges();
  EXPECT_EQ(song.GetTrackViewCount(5), 1);
  // Values outside the slots, negative ones included, are ignored by all three markers.
  song.MarkTrackChanged(0x7FF);  // beyond the slots: ignored, not an index
  song.MarkTrackChanged(-3);
  song.MarkTrackDataChanged(259);
  EXPECT_FALSE(song.IsModified());
  EXPECT_EQ(song.GetTrackViewCount(259), 0);

  song.MarkTrackDataChanged(5);
  EXPECT_TRUE(song.IsModified());
  // Data counters move only at the commit, though the modified flag is set at once.
  EXPECT_EQ(song.GetTrackDataCount(5), 0) << "data counts show at the commit";
  song.CommitSongChanges();
  EXPECT_EQ(song.GetTrackDataCount(5), 1);

  RecordingHooks hooks;
  song.SetOwner(&hooks);
  song.SetSongModified(false);
  hooks.audioModified = true;
  // The owner's audio flag makes the song read as modified even after it was cleared.
  EXPECT_TRUE(song.IsModified()) << "the audio project's flag counts too";
}

TEST(SongModel, AMeterChangeRedrawsEveryTrack) {
  Song song;
  song.CreateTrack(10);
  song.PublishTrackChanges();
  const int view = song.GetTrackViewCount(10);
  const int maps = song.GetTimeMapChangeCount();
  EDIT(song, song.SetMeter(3, 4));
  // A meter change adds 256 to the view counter of a track it did not touch and moves the time-map
  // counter by one.
  EXPECT_EQ(song.GetTrackViewCount(10), view + 256);
  EXPECT_EQ(song.GetTimeMapChangeCount(), maps + 1);
  EDIT(song, song.SetTempo(90));
  EXPECT_EQ(song.GetTimeMapChangeCount(), maps + 1) << "a tempo change leaves the measures alone";
}

TEST(SongModel, TheBankRefusesIndexesOutsideItsEntries) {
  Song song;
  // The bank holds entries 0..1023.
  EXPECT_FALSE(song.SetSysExEntry(-1, 0, "x", "y"));
  EXPECT_FALSE(song.SetSysExEntry(1024, 0, "x", "y"));
  // The name is cut to 18 characters, "a name longer than". The data is built with an explicit
  // length of 3 bytes and comes back whole.
  EXPECT_TRUE(song.SetSysExEntry(1023, 0, "a name longer than eighteen", std::string("\xF0\x41\x10", 3)));
  int kind = 0;
  std::string name, data;
  EXPECT_TRUE(song.GetSysExEntry(1023, kind, name, data));
  EXPECT_EQ(name, "a name longer than");
  EXPECT_EQ(data, std::string("\xF0\x41\x10", 3));
  // Entry 0 is not used yet, so its read fails like the out-of-range ones, filling in kind -1,
  // name "----" and empty data. Deleting any of these indexes does nothing.
  for (int index : {-1, 0, 1024}) {
    EXPECT_FALSE(song.GetSysExEntry(index, kind, name, data));
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(name, "----");
    EXPECT_EQ(data, "");
    EXPECT_EQ(song.GetSysExName(index), "----");
    EXPECT_FALSE(song.IsSysExEntryUsed(index));
    song.DeleteSysExEntry(index);
  }
  EXPECT_TRUE(song.SetSysExEntry(0, 8, "wave", "take.wav"));
  song.DeleteSysExEntry(1023);
  EXPECT_FALSE(song.IsSysExEntryUsed(1023));
  EXPECT_TRUE(song.IsSysExEntryUsed(0));
  song.ClearSysExBank();
  EXPECT_FALSE(song.IsSysExEntryUsed(0));
  EXPECT_EQ(song.SysExEntry(0), nullptr);
}

TEST(SongModel, SelectionAndEditFlagsGateTheEditCommands) {
  RecordingHooks hooks;
  Song song{&hooks};
  song.SelectTrack(4, true);
  song.SelectTrack(4, true);
  song.SelectTrack(6, true);
  // Selecting track 4 twice counts once, and slot 300 is ignored, so two tracks are selected.
  song.SelectTrack(300, true);
  EXPECT_EQ(song.GetSelectedTrackCount(), 2);
  EXPECT_TRUE(song.HasSelection(0));
  EXPECT_TRUE(song.HasSelection(1));
  song.SetMidiEditFlag(MidiEditFlag::Paste, 0, true);
  EXPECT_TRUE(song.CanPaste(0));
  EXPECT_FALSE(song.CanInsert(0));
  song.SelectTrack(4, false);
  song.SelectTrack(6, false);
  EXPECT_FALSE(song.HasSelection(0));
  EXPECT_FALSE(song.CanPaste(0)) << "paste needs a selection";
  // Targets -1 and 8 report no selection, and setting a flag on them must not fail.
  for (int target : {-1, 8}) {
    EXPECT_FALSE(song.HasSelection(target));
    song.SetMidiEditFlag(MidiEditFlag::Insert, target, true);
  }

  song.SelectTrack(3, true);
  song.SetMeasureRange(2, 3);
  int first = 0, last = 0;
  song.GetMeasureRange(first, last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  // At 120 BPM a 4/4 measure lasts 2 s, so measure 2 starts at 2 s and measure 4 at 6 s.
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"SetAudioSelection 20000 60000"})
      << "measures 2..3 at 120 BPM: from 2 s to the start of measure 4 at 6 s";
  EXPECT_TRUE(song.CanEditTime(1));

  song.SetMidiEditTarget(1);
  EXPECT_EQ(song.GetMidiEditTarget(), 1);
  EXPECT_EQ(song.GetEditTarget(), 1);
}

TEST(SongModel, ClearingSlotsFreesHeadersAndEvents) {
  Song song;
  EDIT(song, song.InsertEvent(5, 0, 0, 0, kControl, 0, false));
  song.SetPlayEventIndex(1);
  song.SetClipKind(1);
  song.SetClipTrackCount(3);
  // Clearing slot 2 resets the clip kind to -1 and the clip track count to 0.
  EDIT(song, song.ClearSongSlot(2));
  EXPECT_EQ(song.GetClipKind(), -1);
  EXPECT_EQ(song.GetClipTrackCount(), 0);
  // Slots 13 and -1 are out of range; clearing them must change nothing.
  EDIT(song, song.ClearSongSlot(13));
  EDIT(song, song.ClearSongSlot(-1));
  // Clearing slot 0 takes the events and track 0 with it, and sets the cursor back to 0.
  EDIT(song, song.ClearSongSlot(0));
  EXPECT_EQ(song.GetEventCount(), 0);
  EXPECT_FALSE(song.TrackExists(0));
  EXPECT_EQ(song.GetPlayEventIndex(), 0);
  EXPECT_EQ(song.Slot(13), nullptr);
}

TEST(SongModel, AReaderSwapsTheLoadedSongIn) {
  Song live;
  live.InsertEvent(3, 0, 0, 0, kControl, 0, false);
  live.SetPlayEventIndex(1);
  Song loaded;
  loaded.SetSongTitle("Loaded");
  for (int t = 0; t < 5; ++t) loaded.InsertEvent(8, t * 960, 0, 0, kControl, 0, false);
  loaded.SetSysExEntry(5, 0, "SysEx", "x");
  // Tick 40000 needs ceil(40000/3840) = 11 measures, ending at 42240.
  loaded.InsertEvent(8, 40000, 0, 0, kControl, 0, false);
  const int change = live.GetTrackViewCount(8);
  EDIT(live, live.AdoptSongContent(loaded));
  live.PublishTrackChanges();
  EXPECT_EQ(live.GetSongTitle(), "Loaded");
  EXPECT_EQ(live.GetEventCount(), 6);
  EXPECT_EQ(live.GetSongEnd(), 42240);
  // The loaded song is left with the live song's former content: its one event and an end of
  // 15360.
  EXPECT_EQ(loaded.GetSongEnd(), 15360);
  EXPECT_TRUE(live.IsSysExEntryUsed(5));
  EXPECT_FALSE(live.TrackExists(3));
  // After adoption the cursor starts again at the first event.
  EXPECT_EQ(live.GetPlayEventIndex(), 0);
  EXPECT_GT(live.GetTrackViewCount(8), change);
  EXPECT_EQ(CheckSongInvariants(loaded), "") << "the old content stays whole";
  EXPECT_EQ(loaded.GetEventCount(), 1);
}

TEST(SongModel, NoteNamesFollowTheCentreOctave) {
  struct Case {
    int key;
    const char* name;
  };
  // With the centre octave at 4, key 60 is "C 4"; a sharp name fills the space instead. Key 0 is
  // "C -1", and -1 falls to "B -2".
  for (const Case& c : {Case{60, "C 4"}, Case{61, "C#4"}, Case{71, "B 4"}, Case{0, "C -1"},
                        Case{127, "G 9"}, Case{-1, "B -2"}}) {
    EXPECT_EQ(NoteName(c.key), c.name) << c.key;
  }
  SetCenterCOctave(3);
  EXPECT_EQ(NoteName(60), "C 3");
  // Set back to 4 so later tests see the default naming.
  SetCenterCOctave(4);
  // `StatusKind` returns the high nibble of the status byte (0x93 gives 9), and `MessageData2`
  // returns the third byte of the packed message.
  EXPECT_EQ(StatusKind(0x93), 9);
  EXPECT_EQ(MessageData2(0x7F3C90), 0x7F);
}

}  // namespace
}  // namespace tw
