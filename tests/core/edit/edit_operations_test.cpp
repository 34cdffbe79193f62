/*
 * Exercises the edit operations on songs owned by the EditTest fixture. The operations covered are
 * clipboard cut, copy and paste through the editor's track mask; grid, groove, note and chord
 * quantizing; note changes and event conversion; creation of controller curves and LFOs; and
 * enabling of the sequencer. Each operation runs wrapped in the EDIT macro. The tests then read
 * back ticks, messages, gates and selection flags, the undo count and the code of the last undo
 * step. Random modes draw from the fixture's randomScript queue, which each case fills first, so
 * their results are fixed.
 */
#include "core/edit/edit_operations.h"

#include <gtest/gtest.h>

#include "core/playback/engine_state.h"
#include "core/sequencer.h"
#include "core/song/song_invariants.h"
#include "core/edit/track_operations.h"
#include "core/song/undo.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::Control;
using test::EditTest;
using test::NoteOn;
using test::Ticks;

class EditOperations : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    test::AddTracks(song, 3, 5);
  }
  // Adds one event and answers its place by tick.
  void Add(int track, int tick, int gate, uint32_t message, int selected = 0) {
    // The one gate value fills both duration fields, which is why later checks expect Gate and
    // Gate2 to be equal.
    EDIT(song, song.InsertEvent(track, tick, gate, gate, message, selected, false));
  }
  // Flags a count other than one, but still answers event 0, so a caller must not rely on it when
  // the song is empty.
  const EventPack& Only() {
    EXPECT_EQ(song.GetEventCount(), 1);
    return *song.GetEvent(0);
  }
  Song song{this};
};

// ---------------------------------------------------------------- clipboard

TEST_F(EditOperations, CutAndPasteOfEventsGoThroughTheEditorsTracks) {
  Add(3, 960, 100, NoteOn(60, 100), 1);
  Add(3, 1200, 100, NoteOn(62, 100), 0);
  Add(3, 1440, 100, NoteOn(64, 100), 1);
  Add(5, 1000, 100, NoteOn(40, 100), 1);  // selected, but not in the editor
  Add(4, 4000, 100, NoteOn(50, 100), 0);
  std::array<uint8_t, kTrackSlots> mask{};
  mask[3] = 1;
  SetEditorTrackMask(song, mask);
  // All three selected events are cut, including track 5's event outside the mask, which leaves
  // the events at 1200 and 4000. The clip spans 960 to 1440, which gives origin 960 and length
  // 480.
  EDIT(song, CutSelectedEvents(song));
  EXPECT_EQ(GetLastUndoCode(song), 48) << "the delete-events step relabelled";
  EXPECT_EQ(song.GetEventCount(), 2);
  EXPECT_EQ(song.GetClipKind(), kClipEvents);
  EXPECT_EQ(song.Edits.ClipOrigin, 960);
  EXPECT_EQ(song.Edits.ClipLength, 480);
  EXPECT_TRUE(song.CanPaste(2));
  EXPECT_EQ(song.Slot(kClipboardSlot)->Events.size(), 3u) << "every selected event is copied";
  EXPECT_EQ(song.GetClipTrackCount(), 1) << "the headers of the editor's tracks only";
  EXPECT_EQ(CheckSongInvariants(song, kClipboardSlot), "");

  mask[3] = 0;
  mask[4] = 1;
  SetEditorTrackMask(song, mask);
  // Track 3's copied events at 960 and 1440 land at 3840 and 4320 on track 4. Track 4's own event
  // at 4000 lies in the pasted range and is removed.
  SetInsertPosition(song, 3840);
  EDIT(song, PasteEvents(song, false));
  EXPECT_EQ(GetLastUndoCode(song), 50);
  EXPECT_EQ(GetInsertPosition(song), 3840 + 480) << "the insert position moves behind the pasted block";
  EXPECT_EQ(Ticks(song, 4), (std::vector<int>{3840, 4320})) << "the target's events in the pasted range go";
  EXPECT_TRUE(Ticks(song, 5).empty()) << "a track without a header in the clipboard gets nothing";
  // With true, the events already there stay. The block lands at the moved insert position, 4320
  // and 4800, beside the earlier ones.
  EDIT(song, PasteEvents(song, true));
  EXPECT_EQ(GetLastUndoCode(song), 52);
  EXPECT_EQ(Ticks(song, 4), (std::vector<int>{3840, 4320, 4320, 4800}));

  // The track copy replaces the event clipboard with a clipboard of another kind, so the paste
  // that follows must do nothing.
  EDIT(song, CopySelectedTracks(song));
  const int steps = GetUndoCount(song);
  EDIT(song, PasteEvents(song, false));
  EXPECT_EQ(GetUndoCount(song), steps) << "only a clipboard of events pastes";
}

// One selected event on track 3, in the editor's mask, and maybe one on
// track 4, outside it: both are copied and both widen the range.
TEST_F(EditOperations, TheCopyRangeWidensToTheCopiedEvents) {
  struct Case {
    int from, to;
    int inside, outside;  // ticks of the selected events; outside -1: none
    int origin, length;
    size_t copied;
  };
  // A from of -1 means no range is set. With no range and events at 500 and 1000, the clip runs
  // from 500 with length 500, and a single event gives length 1. The range 1000 to 1200 with an
  // event at 960 pulls the origin to 960 and keeps the end at 1200, so the length is 240. An event
  // at 5000 stretches 0 to 3840 to length 5000.
  const Case cases[] = {
      {-1, 0, 960, -1, 960, 1, 1},
      {0, 3840, 960, -1, 0, 3840, 1},
      {1000, 1200, 960, -1, 960, 240, 1},
      {-1, 0, 1000, 500, 500, 500, 2},
      {0, 3840, 960, 5000, 0, 5000, 2},
      {1000, 1200, 960, 1100, 960, 240, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ", " << c.outside);
    Song s{this};
    s.CreateTrack(3);
    s.CreateTrack(4);
    EDIT(s, s.InsertEvent(3, c.inside, 10, 10, NoteOn(60, 100), 1, false));
    if (c.outside >= 0) EDIT(s, s.InsertEvent(4, c.outside, 10, 10, NoteOn(62, 100), 1, false));
    std::array<uint8_t, kTrackSlots> mask{};
    mask[3] = 1;
    SetEditorTrackMask(s, mask);
    SetEventCopyRange(s, c.from, c.to);
    CopySelectedEvents(s);
    EXPECT_EQ(s.Edits.ClipOrigin, c.origin);
    EXPECT_EQ(s.Edits.ClipLength, c.length);
    EXPECT_EQ(s.Slot(kClipboardSlot)->Events.size(), c.copied);
    EXPECT_EQ(s.GetClipTrackCount(), 1);
  }
}

// ---------------------------------------------------------------- quantize

TEST_F(EditOperations, GridQuantizeTable) {
  struct Case {
    int position, strength, shift, sense, random;
    std::deque<int> draws;
    int expected;
  };
  // The step is 240, so the midpoint between grid points is 120. Strength 50 moves 130 half of the
  // 110 ticks to 240, which gives 185. Sense scales that 120 window, so 50 gives 60. Shift is
  // added after the move. Random 20 adds a scripted draw less half of 20.
  const Case cases[] = {
      {130, 100, 0, 100, 0, {}, 240},  // r 130 > 120: up
      {120, 100, 0, 100, 0, {}, 0},    // a tie goes down
      {130, 50, 0, 100, 0, {}, 185},
      {200, 100, 0, 50, 0, {}, 240},   // within 60 of a point
      {150, 100, 0, 50, 0, {}, 150},   // 90 away: left
      {200, 100, 0, -50, 0, {}, 200},  // negative: only those farther than 60
      {150, 100, 0, -50, 0, {}, 240},
      {150, 100, 0, 0, 0, {}, 150},    // sensitivity 0 never moves
      {130, 100, 15, 100, 0, {}, 255},
      {130, 100, 0, 100, 20, {3}, 233},  // 240 + 3 - 10
      {130, 0, 0, 100, 0, {}, 130},
  };
  for (const Case& c : cases) {
    Song s{this};
    s.CreateTrack(3);
    s.SelectTrack(3, true);
    // Each event sits in measure 2, so its position is counted from the measure start at 3840.
    EDIT(s, s.InsertEvent(3, 3840 + c.position, 0, 0, Control(1, 1), 0, false));
    randomScript = c.draws;
    EDIT(s, QuantizeNormal(s, kScopeTracks, 240, c.strength, c.shift, c.sense, c.random, false, 0, 0, 0, 0, 0));
    EXPECT_EQ(s.GetEvent(0)->Tick - 3840, c.expected) << "position " << c.position << " sense " << c.sense;
    // A track-scope quantize leaves the event selected even though it was inserted unselected.
    EXPECT_EQ(s.GetEvent(0)->Selected, 1);
  }
}

TEST_F(EditOperations, GridQuantizeCountsPositionsInTheMeasureAndSortsTheList) {
  EDIT(song, song.InsertEvent(kMeterTrack, 0, 0x0304, 0x0304, kMeterMessage, 0, false));
  song.SetTrackMute(kMeterTrack, false);  // 3/4: measure 2 starts at 2880
  Add(3, 2880 + 130, 0, Control(1, 1));
  Add(3, 3000, 0, Control(2, 2));
  Add(4, 2880 + 100, 0, Control(3, 3), 1);
  song.SelectTrack(3, true);
  // Only the selected track 3 is in scope. Its events end selected, while track 4's event,
  // inserted selected, stays at 2980 and ends unselected. The list is sorted again after the
  // moves.
  EDIT(song, QuantizeNormal(song, kScopeTracks + kScopePreview, 240, 100, 0, 100, 0, false, 0, 0, 0, 0, 0));
  EXPECT_EQ(GetUndoCount(song), 0) << "a preview stores no step";
  std::vector<std::tuple<int, int, int>> rows;
  for (const EventPack& e : song.SongEvents()) rows.emplace_back(e.Track, e.Tick, e.Selected);
  // Position 130 of measure 2 goes to 240, position 120 (3000) ties down to
  // the measure's start and passes the unselected track's event.
  EXPECT_EQ(rows, (std::vector<std::tuple<int, int, int>>{
                      {kMeterTrack, 0, 0}, {3, 2880, 1}, {4, 2980, 0}, {3, 3120, 1}}));
}

TEST_F(EditOperations, DurationQuantizeAndDamagedGridsOfZero) {
  Add(3, 100, 500, NoteOn(60, 100), 1);
  Add(3, 200, 0, NoteOn(62, 100), 1);
  Add(3, 300, 7, Control(1, 1), 1);
  // Grid step 0 with a duration step of 480: the 500-tick note rounds to 480, the 0-tick note
  // rises to 1, and the controller keeps its 7.
  EDIT(song, QuantizeNormal(song, kScopeEvents, 0, 100, 0, 100, 0, true, 480, 100, 0, 100, 0));
  EXPECT_EQ(Ticks(song), (std::vector<int>{100, 200, 300})) << "a step of 0 moves nothing";
  EXPECT_EQ(song.GetEvent(0)->Gate, 480);
  EXPECT_EQ(song.GetEvent(0)->Gate2, 480);
  EXPECT_EQ(song.GetEvent(1)->Gate, 1) << "a quantized duration is at least 1";
  EXPECT_EQ(song.GetEvent(2)->Gate, 7) << "only notes have a duration";
  // This pass has grid 240: 100 goes to 0, 200 goes to 240 (40 away), and 300 goes to 240 (60
  // away). Its duration step of 0 keeps the gates at 480.
  EDIT(song, QuantizeNormal(song, kScopeEvents, 240, 100, 0, 100, 0, true, 0, 100, 0, 100, 0));
  EXPECT_EQ(song.GetEvent(0)->Gate, 480) << "a duration step of 0 changes nothing";
  std::array<uint8_t, kGrooveTableSize> table{};
  table.fill(150);
  // Each of these three layouts is expected to be refused, so the ticks and gates stay as they
  // were even though every table entry asks for 150 %.
  for (auto [points, measures, step] : {std::tuple{4, 0, 240}, std::tuple{2, 4, 240}, std::tuple{4, 1, 0}}) {
    EDIT(song, QuantizeGroove(song, kScopeEvents, points, measures, step, 100, 100, 100, table));
  }
  EXPECT_EQ(Ticks(song), (std::vector<int>{0, 240, 240})) << "as the grid quantize left them";
  EXPECT_EQ(song.GetEvent(0)->Gate, 480) << "a groove that cannot be laid out changes nothing";
}

TEST_F(EditOperations, GrooveQuantizeInterpolatesItsCurves) {
  // Four points 240 apart in one measure: timing +0 %, +50 %, +0 %, -50 %;
  // velocity -20 % at point 1; duration +100 % at point 1.
  std::array<uint8_t, kGrooveTableSize> table{};
  // A value of 100 means no change. The timing curve starts at entry 0, velocity at 256 and
  // duration at 512, with one entry per point.
  table.fill(100);
  table[1] = 150;
  table[3] = 50;
  table[256 + 1] = 80;
  table[512 + 1] = 200;
  struct Case {
    int position;
    int tick;      // position after
    int velocity;  // of the note-on
    int gate;
  };
  // Halfway between two points takes half of each change. At 120, +25 % of 240 gives +60, velocity
  // is 100 × 90 % and the gate is 100 × 150 %. At 840, half of point 3's -50 % gives -60.
  const Case cases[] = {
      {240, 240 + 120, 80, 200},     // on point 1: +50 % of the step
      {120, 120 + 60, 90, 150},      // half way from point 0 to point 1
      {720 + 120, 840 - 60, 100, 100},  // from point 3 back to point 0
      {960, 960, 100, 100},          // beyond the pattern's last point of the measure
  };
  for (const Case& c : cases) {
    Song s{this};
    s.CreateTrack(3);
    EDIT(s, s.InsertEvent(3, 3840 + c.position, 100, 100, NoteOn(60, 100, 0, 100), 1, false));
    EDIT(s, QuantizeGroove(s, kScopeEvents, 4, 1, 240, 100, 100, 100, table));
    const EventPack& e = *s.GetEvent(0);
    EXPECT_EQ(e.Tick - 3840, c.tick) << c.position;
    EXPECT_EQ((e.Message >> 16) & 0xFF, static_cast<uint32_t>(c.velocity)) << c.position;
    EXPECT_EQ(e.Message >> 24, static_cast<uint32_t>(c.velocity)) << "the release velocity follows the same curve";
    EXPECT_EQ(e.Gate, c.gate) << c.position;
    EXPECT_EQ(e.Gate2, c.gate);
  }
}

TEST_F(EditOperations, NoteQuantizeMapsAParameterOntoAShift) {
  struct Case {
    int key, velocity, gate;
    NoteAxis note, duration, onVelocity;
    int shift;
  };
  const NoteAxis off{};
  // Each axis maps a note's key, duration or velocity linearly from its two ends onto two shifts.
  // Key 66 between 60 and 72, mapped onto 0 to 120, gives 60. Key 84 runs past the end to 240.
  // Velocity 64 between 1 and 127, mapped onto 0 to 126, gives 63.
  const Case cases[] = {
      {66, 100, 10, {60, 72, 0, 120, true}, off, off, 60},
      {84, 100, 10, {60, 72, 0, 120, true}, off, off, 240},  // extrapolated
      {84, 100, 10, {60, 72, 0, 120, false}, off, off, 0},
      {84, 100, 10, {60, 60, 0, 120, true}, off, off, 0},  // equal ends: off
      {60, 100, 480, off, {0, 960, 0, -100, true}, off, -50},
      {60, 100, 10, off, off, {0, 1, 10, 20, true}, 0},  // both ends clamp to 1: off
      {60, 64, 10, off, off, {1, 127, 0, 126, true}, 63},
  };
  for (const Case& c : cases) {
    Song s{this};
    s.CreateTrack(3);
    EDIT(s, s.InsertEvent(3, 1000, c.gate, c.gate, NoteOn(c.key, c.velocity), 1, false));
    // A controller at the same tick shows that non-notes neither move nor stay selected.
    EDIT(s, s.InsertEvent(3, 1000, 0, 0, Control(1, 1), 1, false));
    EDIT(s, QuantizeNote(s, kScopeEvents, c.note, c.duration, c.onVelocity, off));
    for (const EventPack& e : s.SongEvents()) {
      if (IsNoteOnMessage(e.Message)) {
        EXPECT_EQ(e.Tick, 1000 + c.shift) << "key " << c.key;
        EXPECT_EQ(e.Selected, 1);
      } else {
        EXPECT_EQ(e.Tick, 1000) << "only notes move";
        EXPECT_EQ(e.Selected, 0) << "only notes end selected";
      }
    }
  }
}

TEST_F(EditOperations, ChordQuantizeStrumsFromTheLowestNote) {
  Add(3, 960, 100, NoteOn(67, 100), 1);
  Add(3, 960, 0, Control(0, 1), 1);           // bank select
  Add(3, 960, 100, NoteOn(60, 100), 1);
  Add(3, 960, 0, 0x000005C0, 1);              // program change 5
  Add(3, 960, 100, NoteOn(64, 100), 1);
  Add(3, 1920, 100, NoteOn(50, 100), 1);
  Add(3, 1920, 100, NoteOn(55, 100), 0);      // out of scope: not part of a chord
  // The selected notes at 960 are strummed in key order from the lowest. 60 stays at 960, 64 moves
  // by 10 and 67 by 25, so the gaps are 10 and 15. The bank select and program change end up ahead
  // of the notes. The lone selected note at 1920 has nothing to strum.
  EDIT(song, QuantizeChord(song, kScopeEvents, 10, 5, 0));
  std::vector<std::pair<int, uint32_t>> got;
  for (const EventPack& e : song.SongEvents()) got.emplace_back(e.Tick, e.Message);
  EXPECT_EQ(got, (std::vector<std::pair<int, uint32_t>>{{960, Control(0, 1)},
                                                        {960, 0x000005C0},
                                                        {960, NoteOn(60, 100)},
                                                        {970, NoteOn(64, 100)},
                                                        {985, NoteOn(67, 100)},
                                                        {1920, NoteOn(50, 100)},
                                                        {1920, NoteOn(55, 100)}}))
      << "the bank select stays before its program change";
  // A shift of -2000 would put the first note below zero, so it stops at tick 0.
  EDIT(song, QuantizeChord(song, kScopeEvents + kScopePreview, 0, 0, -2000));
  EXPECT_EQ(Ticks(song).front(), 0) << "shifted ticks stop at 0";
}

// ---------------------------------------------------------------- change

TEST_F(EditOperations, ChangeNotesTable) {
  struct Case {
    const char* what;
    std::array<int, 5> modes, targets, strengths;
    std::deque<int> draws;
    uint32_t message;
    int gate;
  };
  const std::array<int, 5> none{4, 5, 5, 5, 5};  // add 0 to the channel, leave the rest
  const std::array<int, 5> zero{0, 0, 0, 0, 0};
  const std::array<int, 5> full{0, 100, 100, 100, 100};
  // By these cases, mode 0 sets, 1 caps at a maximum, 2 raises to a minimum, 3 scales by the
  // strength, 4 adds, 5 leaves the value, and 10 moves a drawn amount toward the target. Channels
  // are given one-based, so set 3 stores index 2. Adding 20 to channel 0 stops at 15. Strength 50
  // takes note 60 half way to 72, which is 66.
  const Case cases[] = {
      {"set channel 3", {0, 5, 5, 5, 5}, {3, 0, 0, 0, 0}, full, {}, NoteOn(60, 100, 2), 100},
      {"add 20 to the channel", none, {20, 0, 0, 0, 0}, full, {}, NoteOn(60, 100, 15), 100},
      {"velocity scaled by 50 %", {4, 5, 3, 5, 5}, zero, {0, 0, 50, 0, 0}, {}, NoteOn(60, 50), 100},
      {"note half way to 72", {4, 0, 5, 5, 5}, {0, 72, 0, 0, 0}, {0, 50, 0, 0, 0}, {}, NoteOn(66, 100), 100},
      {"maximum 90 caps", {4, 5, 1, 5, 5}, {0, 0, 90, 0, 0}, full, {}, NoteOn(60, 90), 100},
      {"minimum 90 leaves 100", {4, 5, 2, 5, 5}, {0, 0, 90, 0, 0}, full, {}, NoteOn(60, 100), 100},
      {"duration add", {4, 5, 5, 4, 5}, {0, 0, 0, -300, 0}, full, {}, NoteOn(60, 100), 0},
      {"random toward 80", {4, 5, 10, 5, 5}, {0, 0, 80, 0, 0}, full, {7}, NoteOn(60, 93), 100},
      {"off velocity set", {4, 5, 5, 5, 0}, {0, 0, 0, 0, 64}, full, {}, NoteOn(60, 100, 0, 64), 100},
  };
  for (const Case& c : cases) {
    Song s{this};
    s.CreateTrack(3);
    EDIT(s, s.InsertEvent(3, 0, 100, 100, NoteOn(60, 100), 1, false));
    randomScript = c.draws;
    // Adding -300 to a 100-tick duration stops at 0, not at 1 as a quantized duration does. A draw
    // of 7 moves velocity 100 toward 80, which gives 93.
    EDIT(s, ChangeNotes(s, kScopeEvents, c.modes, c.targets, c.strengths));
    EXPECT_EQ(s.GetEvent(0)->Message, c.message) << c.what;
    EXPECT_EQ(s.GetEvent(0)->Gate, c.gate) << c.what;
    EXPECT_EQ(s.GetEvent(0)->Gate2, c.gate) << c.what;
    EXPECT_EQ(GetLastUndoCode(s), 58) << c.what << ": scope 2 note change";
  }
  // Scaling by 50 % keeps velocity 1 at 1.
  Add(3, 0, 10, NoteOn(60, 1), 1);
  EDIT(song, ChangeNotes(song, kScopeEvents, {4, 5, 3, 5, 5}, zero, {0, 0, 50, 0, 0}));
  EXPECT_EQ(Only().Message, NoteOn(60, 1));
}

TEST_F(EditOperations, EventConversionTable) {
  struct Case {
    const char* what;
    uint32_t before;
    int fromKind, fromNote, toKind, toNote, mode, value, strength;
    uint32_t after;
  };
  // Values carry across kinds. Modulation 64 becomes pitch-bend bytes 64 and 64, and full bend
  // 127/127 becomes expression 127. Channel pressure 80 scaled by 50 % gives 40 (0x28). A
  // key-pressure source matches only its own note, here 60 (0x3C) becoming 62 (0x3E). Program
  // changes and notes are never a source.
  const Case cases[] = {
      {"modulation to pitch bend", Control(1, 64), 1, 0, kKindPitchBend, 0, 0, 0, 0, 0x004040E0},
      {"modulation set to 100 %", Control(1, 64), 1, 0, 7, 0, 0, 100, 100, Control(7, 100)},
      {"pitch bend to expression", 0x007F7FE0, kKindPitchBend, 0, 11, 0, 0, 0, 0, Control(11, 127)},
      {"channel pressure scaled", 0x000050D0, kKindChannelPressure, 0, kKindChannelPressure, 0, 3, 0, 50, 0x000028D0},
      {"key pressure on 60 to 62", 0x00303CA0, kKindKeyPressure, 60, kKindKeyPressure, 62, 0, 0, 0, 0x00303EA0},
      {"key pressure on another note", 0x00303DA0, kKindKeyPressure, 60, 7, 0, 0, 0, 0, 0x00303DA0},
      {"a program change is no controller", 0x000001C0, 1, 0, kKindPitchBend, 0, 0, 0, 0, 0x000001C0},
      {"a note is never converted", NoteOn(1, 1), 1, 0, 7, 0, 0, 0, 0, NoteOn(1, 1)},
      {"another controller stays", Control(2, 64), 1, 0, 7, 0, 0, 0, 0, Control(2, 64)},
  };
  for (const Case& c : cases) {
    Song s{this};
    s.CreateTrack(3);
    EDIT(s, s.InsertEvent(3, 0, 0, 0, c.before, 1, false));
    EDIT(s, ChangeEvents(s, kScopeEvents, c.fromKind, c.fromNote, c.toKind, c.toNote, true, 0, c.mode, c.value,
                         c.strength));
    EXPECT_EQ(s.GetEvent(0)->Message, c.after) << c.what;
    EXPECT_EQ(GetLastUndoCode(s), 59) << c.what << ": scope 2 conversion";
  }
  // The channel changes for every in-scope channel message.
  Add(3, 0, 0, 0x000001C3, 1);
  EDIT(song, ChangeEvents(song, kScopeEvents, 1, 0, 7, 0, false, 10, 0, 0, 0));
  EXPECT_EQ(Only().Message, 0x000001C9u);
}

TEST_F(EditOperations, ChangeOperationsNeedEventsAndKeepTheMeasureScope) {
  EDIT(song, ChangeNotes(song, kScopeTracks, {0, 5, 5, 5, 5}, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0}));
  EXPECT_EQ(GetUndoCount(song), 0) << "an empty song takes no step";
  Add(3, 3839, 10, NoteOn(60, 100));
  Add(3, 3840, 10, NoteOn(60, 100));
  Add(3, 7680, 10, NoteOn(60, 100));
  Add(4, 3840, 10, NoteOn(60, 100));
  song.SelectTrack(3, true);
  // Measure 2 spans ticks 3840 to 7679, so only track 3's note at 3840 is in range. Track 4 is not
  // selected. Setting channel 5 stores index 4, and only the changed note ends selected.
  song.SetMeasureRange(2, 2);
  EDIT(song, ChangeNotes(song, kScopeRange, {0, 5, 5, 5, 5}, {5, 0, 0, 0, 0}, {0, 0, 0, 0, 0}));
  std::vector<std::pair<int, int>> channels;
  for (const EventPack& e : song.SongEvents()) channels.emplace_back(e.Message & 0x0F, e.Selected);
  EXPECT_EQ(channels, (std::vector<std::pair<int, int>>{{0, 0}, {4, 1}, {0, 0}, {0, 0}}));
  EXPECT_EQ(GetLastUndoCode(song), 42);
}

// ---------------------------------------------------------------- creation

TEST_F(EditOperations, LinesAndCurvesOfControllerEvents) {
  struct Case {
    const char* what;
    int kind, startTick, endTick, startValue, endValue, curve, interval;
    size_t count;
    std::vector<std::pair<int, int>> some;  // (index, tick); index -1 the last
  };
  // A line writes one event per value. Tick = floor(value × span / range): value 1 of 127 over
  // 3840 ticks is at 30, and value 126 at 3809. With curve 1 the value grows with the square of
  // time, so over 1000 ticks value 5 of 10 falls at 1000 × (5/10)² = 250 and value 9 at 810.
  const Case cases[] = {
      {"line", 7, 0, 3840, 0, 127, 0, 0, 128, {{0, 0}, {1, 30}, {2, 60}, {126, 3809}, {-1, 3840}}},
      {"line every 100 ticks", 7, 0, 3840, 0, 127, 0, 100, 33, {{1, 120}, {2, 241}, {-2, 3749}, {-1, 3840}}},
      {"pitch bend", kKindPitchBend, 0, 3840, 0, 16383, 0, 0, 129, {{1, 30}, {-1, 3840}}},
      {"falling line", 7, 0, 1270, 127, 0, 0, 0, 128, {{1, 10}, {-1, 1270}}},
      {"backward line", 7, 1270, 0, 0, 127, 0, 0, 128, {{0, 0}, {1, 10}, {-1, 1270}}},
      {"slow then fast", 7, 0, 1000, 0, 10, 1, 0, 11, {{1, 10}, {5, 250}, {9, 810}}},
      {"fast then slow", 7, 0, 1000, 0, 100, 2, 0, 101, {{1, 100}, {25, 500}}},
  };
  for (const Case& c : cases) {
    Song s{this};
    EDIT(s, CreateControlCurve(s, c.kind, 3, 2, c.startTick, c.endTick, c.startValue, c.endValue, 0, 0, c.curve,
                               c.interval));
    ASSERT_EQ(static_cast<size_t>(s.GetEventCount()), c.count) << c.what;
    for (auto [index, tick] : c.some) {
      const int i = index < 0 ? s.GetEventCount() + index : index;
      EXPECT_EQ(s.GetEvent(i)->Tick, tick) << c.what << " event " << index;
    }
    for (const EventPack& e : s.SongEvents()) {
      // Every made event carries the given channel 2 and ends selected.
      EXPECT_EQ(e.Message & 0x0F, 2u);
      EXPECT_EQ(e.Selected, 1);
    }
    EXPECT_EQ(GetLastUndoCode(s), 4) << c.what;
  }
}

TEST_F(EditOperations, CreatedValuesAndWhatTheyReplace) {
  Add(3, 0, 0, Control(7, 1));
  Add(3, 500, 0, Control(7, 2, 5));  // volume on another channel: replaced too
  Add(3, 500, 0, Control(10, 3));
  Add(3, 2000, 0, Control(7, 4));
  // The volume events inside 0 to 1000 are replaced on every channel. Controller 10 at 500 and the
  // volume at 2000 stay. Values 100 to 102 over 1000 ticks put 101 at 500.
  EDIT(song, CreateControlCurve(song, 7, 3, 0, 0, 1000, 100, 102, 0, 3, 0, 0));
  EXPECT_EQ(GetUndoCount(song), 0) << "undo switch 3 stores no step";
  std::vector<std::pair<int, uint32_t>> got;
  for (const EventPack& e : song.SongEvents()) got.emplace_back(e.Tick, e.Message);
  EXPECT_EQ(got, (std::vector<std::pair<int, uint32_t>>{
                     {0, Control(7, 100)}, {500, Control(10, 3)}, {500, Control(7, 101)}, {1000, Control(7, 102)},
                     {2000, Control(7, 4)}}));

  Song bend{this};
  // Two values give two events, and the last is 16383, which is both data bytes at 0x7F.
  EDIT(bend, CreateControlCurve(bend, kKindPitchBend, 3, 0, 0, 100, 16256, 16383, 0, 0, 0, 0));
  EXPECT_EQ(bend.GetEvent(1)->Message, 0x007F7FE0u) << "the last bend value 16383";
  Song tempo{this};
  // Tempo events carry their value in Gate, with kTempoMessage as the message, so 120 to 122 makes
  // three of them.
  EDIT(tempo, CreateControlCurve(tempo, kKindTempo, kTempoTrack, 0, 0, 3840, 120, 122, 0, 0, 0, 0));
  ASSERT_EQ(tempo.GetEventCount(), 3);
  EXPECT_EQ(tempo.GetEvent(2)->Gate, 122);
  EXPECT_EQ(tempo.GetEvent(2)->Message, kTempoMessage);
  Song pressure{this};
  // Here the note argument is 61. It goes in the first data byte (0x3D), channel 1 in the low
  // nibble, and value 1 in the second data byte.
  EDIT(pressure, CreateControlCurve(pressure, kKindKeyPressure, 3, 1, 0, 10, 0, 1, 61, 0, 0, 0));
  EXPECT_EQ(pressure.GetEvent(1)->Message, 0x00013DA1u);

  // The meter and key tracks refuse both curves and LFOs, and a curve whose two values are equal
  // makes nothing, so the undo count stays 0.
  for (int track : {kMeterTrack, kKeyTrack}) {
    EDIT(song, CreateControlCurve(song, 7, track, 0, 0, 100, 0, 10, 0, 0, 0, 0));
    EDIT(song, CreateControlLfo(song, 7, track, 0, 0, 100, 0, 0, 64, 64, 960, 0, 10, 0));
  }
  EDIT(song, CreateControlCurve(song, 7, 3, 0, 0, 100, 5, 5, 0, 0, 0, 0));
  EXPECT_EQ(GetUndoCount(song), 0) << "the meter and key tracks and equal values make nothing";
}

// Tempo events are made on the tempo track only (the conductor maps follow
// that track); other kinds go on any track but the meter and key tracks.
TEST_F(EditOperations, CreationTakesTempoOnlyOnTheTempoTrack) {
  struct Case {
    const char* what;
    int kind, track, start, end;
    int made;  // events made by the curve and by the LFO
  };
  const Case cases[] = {
      {"tempo on the tempo track", kKindTempo, kTempoTrack, 100, 102, 3},
      {"tempo on a music track", kKindTempo, 3, 100, 102, 0},
      {"tempo on the last track", kKindTempo, kTrackSlots - 1, 100, 102, 0},
      {"controller on a music track", 7, 3, 0, 2, 3},
      {"controller on the tempo track", 7, kTempoTrack, 0, 2, 3},
      {"tempo on the meter track", kKindTempo, kMeterTrack, 100, 102, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song curve{this};
    EDIT(curve, CreateControlCurve(curve, c.kind, c.track, 0, 0, 1000, c.start, c.end, 0, 0, 0, 0));
    EXPECT_EQ(curve.GetEventCount(), c.made);
    EXPECT_EQ(GetUndoCount(curve), c.made > 0 ? 1 : 0);
    const int64_t tempoAt2000 = curve.TickToTime(2000);
    Song lfo{this};
    EDIT(lfo, CreateControlLfo(lfo, c.kind, c.track, 0, 0, 959, 4, 0, c.start, 4, 960, 0, 480, 0));
    EXPECT_EQ(lfo.GetEventCount() > 0, c.made > 0);
    if (c.kind == kKindTempo && c.made > 0) {
      // The tempo track is unmuted before the second read. The new time at tick 2000 must differ
      // from the one read before the unmute.
      curve.SetTrackMute(kTempoTrack, false);
      EXPECT_NE(curve.TickToTime(2000), tempoAt2000) << "the tempo map follows the made events";
    }
  }
}

TEST_F(EditOperations, LfoWaves) {
  struct Case {
    const char* what;
    int kind, wave, phase, centre, depth, period, step, end;
    std::deque<int> draws;
    std::vector<int> values;
  };
  // Depth is the full swing, so values span centre ± depth/2. At 45° the sine gives 64 + 32 ×
  // 0.707 = 86.6, kept as 86. Repeated values are not written, so the square's four steps make two
  // events. A random draw d gives 64 - 20 + d. A centre of 120 caps at 127.
  const Case cases[] = {
      {"sine", 7, 0, 0, 64, 64, 960, 120, 1919, {}, {64, 86, 96, 86, 64, 42, 32, 42, 64, 86, 96, 86, 64, 42, 32, 42}},
      {"sine a quarter on", 7, 0, 90, 64, 64, 960, 240, 959, {}, {96, 64, 32, 64}},
      {"triangle", 7, 1, 0, 64, 64, 960, 240, 959, {}, {64, 96, 64, 32}},
      {"rising saw", 7, 2, 0, 64, 64, 960, 240, 959, {}, {64, 80, 32, 48}},
      {"falling saw", 7, 3, 0, 64, 64, 960, 240, 959, {}, {64, 48, 32, 80}},
      {"square", 7, 4, 0, 64, 64, 960, 240, 959, {}, {95, 32}},
      {"random", 7, 5, 0, 64, 40, 480, 240, 959, {10, 30}, {54, 74}},
      // A new value wherever (tick - start) div period changes, also when
      // the interval does not divide the period: ticks 0, 1080, 2040, 3000 ...
      {"random, period 1000 and interval 120", 7, 5, 0, 64, 40, 1000, 120, 11999,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55}},
      {"random, period shorter than the interval", 7, 5, 0, 64, 40, 100, 240, 959, {0, 5, 10, 15},
       {44, 49, 54, 59}},
      {"clamped", 7, 0, 0, 120, 64, 960, 240, 959, {}, {120, 127, 120, 88}},
      {"pitch bend", kKindPitchBend, 4, 0, 0, 16384, 960, 480, 959, {}, {8192 + 8174, 0}},
      {"tempo", kKindTempo, 4, 0, 100, 200, 960, 480, 959, {}, {199, 5}},
  };
  for (const Case& c : cases) {
    Song s{this};
    randomScript = c.draws;
    const int track = c.kind == kKindTempo ? kTempoTrack : 3;
    EDIT(s, CreateControlLfo(s, c.kind, track, 0, 0, c.end, c.wave, c.phase, c.centre, c.depth, c.period, 0, c.step,
                             0));
    std::vector<int> values;
    for (const EventPack& e : s.SongEvents()) {
      // The pitch bend is rebuilt from its two seven-bit data bytes, low byte first. A tempo value
      // is read from Gate.
      if (c.kind == kKindPitchBend) {
        values.push_back(static_cast<int>(((e.Message >> 8) & 0x7F) | ((e.Message >> 16) & 0x7F) << 7));
      } else if (c.kind == kKindTempo) {
        values.push_back(e.Gate);
      } else {
        values.push_back(static_cast<int>((e.Message >> 16) & 0x7F));
      }
    }
    EXPECT_EQ(values, c.values) << c.what;
  }
}

TEST_F(EditOperations, LfoGuardsItsPeriodAndItsRange) {
  EDIT(song, CreateControlLfo(song, 7, 3, 0, 480, 0, 0, 0, 64, 64, 0, 0, 0, 0));
  EXPECT_EQ(Ticks(song), std::vector<int>{0})
      << "start and end swap; a period of 0 is 1, so every tick reads the table's start and repeats the value";
}

TEST_F(EditOperations, EnablingReleasesTheSequencerAfterStartUp) {
  InitSequencer();
  LiveSong().SetOwner(this);
  EXPECT_TRUE(LiveSong().IsSequencerBusy()) << "busy until the main window enables it";
  LiveEngineShared().ProjectBusy.Set(3);
  calls.clear();
  // Enabling clears a raised project counter to 0 however high it stood. The fixture's call record
  // shows that only the pending clock time is cleared.
  EnableSequencer();
  EXPECT_FALSE(LiveSong().IsSequencerBusy());
  EXPECT_EQ(LiveEngineShared().ProjectBusy.Count(), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"ClearPendingClockTime"});
  DoneSequencer();
  EXPECT_TRUE(LiveSong().IsSequencerBusy());
  // Clock type 7 is refused and 1 stays. The last call sets type 0 again.
  SetClockType(1);
  SetClockType(7);
  EXPECT_EQ(GetClockType(), 1);
  SetClockType(0);
}

}  // namespace
}  // namespace tw
