// Conductor events (tempo, meter and key) are told by their message alone,
// on whatever track they lie: the
// maps are built from them, the chase and the player apply them, and the
// song's commit brings the maps and the values in force up to date whenever
// one of them changes, on a conductor track or on a music track, through any
// public edit and through undo and redo. After every case below the maps and
// the tempo, meter and key in force at the cursor are those a song built from
// scratch out of the same events gives.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

#include "core/edit/edit_operations.h"
#include "core/edit/track_operations.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/undo.h"
#include "tests/core/edit_test_support.h"

namespace tw {
namespace {

using test::ConductorImage;
using test::Control;
using test::EditTest;
using test::NoteOn;

TEST(ConductorEvents, TheRuleTellsThemByTheMetaMessageAlone) {
  EXPECT_EQ(ConductorKindOf(kTempoMessage), ConductorKind::Tempo);
  EXPECT_EQ(ConductorKindOf(kMeterMessage), ConductorKind::Meter);
  EXPECT_EQ(ConductorKindOf(kKeyMessage), ConductorKind::Key);
  // The top byte is no part of a meta message: the player reads a meta event
  // by its type and length bytes, and so do the maps.
  EXPECT_EQ(ConductorKindOf(kTempoMessage | 0x01000000u), ConductorKind::Tempo);
  EXPECT_EQ(ConductorKindOf(0x0251FF), ConductorKind::None) << "a tempo type of another length";
  EXPECT_EQ(ConductorKindOf(0x0351FE), ConductorKind::None);
  EXPECT_EQ(ConductorKindOf(0x0007B0), ConductorKind::None);
  EXPECT_EQ(ConductorKindOf(kSysExMessage), ConductorKind::None);
  EXPECT_EQ(ConductorKindOf(NoteOn(0x51, 3)), ConductorKind::None);
}

// The song of the cases: music tracks 3..5, tempo and meter tracks playing
// their events. Tempo 100, 150 from 1920; 3/4 from 3840 with key 0x0901; on
// music track 3 a tempo event (80 at 7680), on track 4 a meter event (6/8 at
// the start of measure 5) and a key event (0x0A00 at measure 3), besides notes
// and controllers. The cursor stands at tick 14000, every event before it
// played.
class ConductorEventEdits : public EditTest {
 protected:
  static constexpr int kCursor = 14000;
  static constexpr int kMusicTempoTick = 7680;

  void SetUp() override {
    EditTest::SetUp();
    test::AddTracks(song, 3, 5);
    song.SetTrackMute(kTempoTrack, false);
    song.SetTrackMute(kMeterTrack, false);
    Add(kTempoTrack, 0, 100, kTempoMessage);
    Add(kTempoTrack, 1920, 150, kTempoMessage);
    Add(kMeterTrack, 3840, MakeMeter(3, 4), kMeterMessage);
    Add(kKeyTrack, 3840, 0x0901, kKeyMessage);
    song.CommitSongChanges();  // the measures below in 3/4
    for (int tick = 0; tick < 20000; tick += 960) Add(3, tick, 480, NoteOn(60 + tick / 960 % 12, 100));
    Add(3, 5760, 0, Control(7, 100));
    Add(3, kMusicTempoTick, 80, kTempoMessage);
    Add(4, song.MBTToTick(3, 1, 0), 0x0A00, kKeyMessage);
    Add(4, song.MBTToTick(5, 1, 0), MakeMeter(6, 8), kMeterMessage);
    Add(5, 2000, 0, Control(10, 64));
    song.CommitSongChanges();
    Locate(kCursor);
    ASSERT_NO_FATAL_FAILURE(ExpectCurrent("the song as built"));
  }

  void Add(int track, int tick, int gate, uint32_t message, int selected = 0) {
    EDIT(song, song.InsertEvent(track, tick, gate, gate, message, selected, false));
  }
  // The index of the first event of track with this message at tick.
  int Find(int track, int tick, uint32_t message) const {
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack& e = *song.GetEvent(i);
      if (e.Track == track && e.Tick == tick && e.Message == message) return i;
    }
    ADD_FAILURE() << "no event " << message << " of track " << track << " at " << tick;
    return -1;
  }
  // The event list's edit of one field (SetEventData on the event's index).
  void Change(int track, int tick, uint32_t message, int newTrack, int newTick, int newGate, uint32_t newMessage) {
    const int i = Find(track, tick, message);
    ASSERT_GE(i, 0);
    EDIT(song, song.SetEventData(i, newTrack, newTick, newGate, newGate, newMessage, 0, false));
  }
  // Only the event found is selected (and the edit's scope is the selection).
  void SelectOnly(int track, int tick, uint32_t message) {
    song.ClearEventSelection();
    song.SetEventSelected(Find(track, tick, message), 1);
  }
  void SelectTracksOnly(std::initializer_list<int> tracks) {
    for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
    for (int t : tracks) song.SelectTrack(t, true);
  }
  // The transport's locate: the player's cursor to the first event at or
  // after tick, then the chase.
  void Locate(int tick) {
    const TEventList& list = song.SongEvents();
    int i = 0;
    while (i < static_cast<int>(list.size()) && list[static_cast<size_t>(i)].Tick < tick) ++i;
    song.SetPlayEventIndex(i);
    song.ChasePosition(tick);
  }

  void ExpectCurrent(const std::string& what) {
    ASSERT_EQ(CheckSongInvariants(song), "") << what;
    ASSERT_EQ(ConductorImage(song), test::ConductorImageFromScratch(song))
        << what << ": the maps or the values in force are stale";
  }

  Song song{this};
};

// The edits of the table.
enum class ConductorEdit {
  TypeIn,          // the event list types a new one (SetEventData without index)
  ChangeValue,     // its value changed
  MoveTick,        // moved to another tick (the event list's position field)
  MoveTrack,       // moved to another track
  ToController,    // turned into a controller
  FromController,  // a controller on the same track turned into one
  Delete,          // DeleteSelectedEvents
  CutPaste,        // cut, and pasted (merged) elsewhere
  Quantize,        // moved by the grid quantize
  DeleteTrack,     // its track deleted
  DeleteMeasure,   // its measure deleted
  InsertTime,      // moved by blank time inserted before it
};
constexpr const char* kConductorEditNames[] = {"TypeIn", "ChangeValue", "MoveTick", "MoveTrack",
                                               "ToController", "FromController", "Delete", "CutPaste",
                                               "Quantize", "DeleteTrack", "DeleteMeasure", "InsertTime"};

// One conductor event of the fixture's song, and where the edits take it.
// Ticks below 0 name a measure start: -m is measure m.
struct ConductorEventCase {
  const char* name;
  int track, tick;
  uint32_t message;
  int gate, otherGate, newTick, otherTrack;
  int moveTick;  // where a move takes it: past the cursor for a key event, which else stays in force
};
const ConductorEventCase kConductorEventCases[] = {
    {"TempoOnAMusicTrack", 3, 7680, kTempoMessage, 80, 200, 9600, 4, 9600},
    {"MeterOnAMusicTrack", 4, -5, kMeterMessage, MakeMeter(6, 8), MakeMeter(5, 4), -4, 3, -4},
    {"KeyOnAMusicTrack", 4, -3, kKeyMessage, 0x0A00, 0x0301, -4, 3, -6},
    {"TempoOnTheTempoTrack", kTempoTrack, 1920, kTempoMessage, 150, 60, 9600, 3, 9600},
    {"MeterOnTheMeterTrack", kMeterTrack, 3840, kMeterMessage, MakeMeter(3, 4), MakeMeter(7, 8), -4, 3, -4},
    {"KeyOnTheKeyTrack", kKeyTrack, 3840, kKeyMessage, 0x0901, 0x0501, -4, 3, -6},
};

void PrintTo(const ConductorEventCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(ConductorEdit e, std::ostream* os) { *os << kConductorEditNames[static_cast<int>(e)]; }

class ConductorEventEditTable
    : public ConductorEventEdits,
      public ::testing::WithParamInterface<std::tuple<ConductorEventCase, ConductorEdit>> {
 protected:
  int TickOf(int t) const { return t < 0 ? song.MBTToTick(-t, 1, 0) : t; }

  void RunEdit(const ConductorEventCase& k, ConductorEdit edit) {
    const int tick = TickOf(k.tick);
    const int newTick = TickOf(k.newTick);
    const int moveTick = TickOf(k.moveTick);
    switch (edit) {
      case ConductorEdit::TypeIn:
        EDIT(song, song.SetEventData(-1, k.track, newTick, k.otherGate, k.otherGate, k.message, 0, false));
        break;
      case ConductorEdit::ChangeValue:
        Change(k.track, tick, k.message, k.track, tick, k.otherGate, k.message);
        break;
      case ConductorEdit::MoveTick:
        Change(k.track, tick, k.message, k.track, moveTick, k.gate, k.message);
        break;
      case ConductorEdit::MoveTrack:
        Change(k.track, tick, k.message, k.otherTrack, tick, k.gate, k.message);
        break;
      case ConductorEdit::ToController:
        Change(k.track, tick, k.message, k.track, tick, 0, Control(11, 90));
        break;
      case ConductorEdit::FromController:
        Add(k.track, newTick, 0, Control(11, 90));
        Change(k.track, newTick, Control(11, 90), k.track, newTick, k.otherGate, k.message);
        break;
      case ConductorEdit::Delete:
        SelectOnly(k.track, tick, k.message);
        EDIT(song, DeleteSelectedEvents(song));
        break;
      case ConductorEdit::CutPaste: {
        SelectOnly(k.track, tick, k.message);
        std::array<uint8_t, kTrackSlots> mask{};
        mask[static_cast<size_t>(k.track)] = 1;
        SetEditorTrackMask(song, mask);
        SetEventCopyRange(song, -1, 0);
        EDIT(song, CutSelectedEvents(song));
        SetInsertPosition(song, moveTick);
        EDIT(song, PasteEvents(song, true));
        break;
      }
      case ConductorEdit::Quantize:
        SelectOnly(k.track, tick, k.message);
        EDIT(song, QuantizeNormal(song, 2, 960, 100, moveTick - tick, 100, 0, false, 0, 0, 0, 0, 0));
        break;
      case ConductorEdit::DeleteTrack:
        SelectTracksOnly({k.track});
        EDIT(song, DeleteSelectedTracks(song));
        break;
      case ConductorEdit::DeleteMeasure: {
        SelectTracksOnly({k.track});
        int measure = 0, beat = 0, inBeat = 0;
        song.TickToMBT(tick, measure, beat, inBeat);
        song.SetMeasureRange(measure, measure);
        EDIT(song, DeleteMeasureRange(song));
        break;
      }
      case ConductorEdit::InsertTime:
        SelectTracksOnly({k.track});
        song.SetMeasureRange(2, 2);
        EDIT(song, InsertDeleteTime(song, 1));
        break;
    }
  }
};

// After the edit, its undo and its redo the maps and the values in force
// are those of a song built from scratch.
TEST_P(ConductorEventEditTable, KeepsTheMapsAndTheValuesInForceCurrent) {
  const auto& [k, edit] = GetParam();
  const std::string before = ConductorImage(song);
  const int steps = GetUndoCount(song);
  RunEdit(k, edit);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(ExpectCurrent("after the edit"));
  ASSERT_GT(GetUndoCount(song), steps) << "the edit stored an undo step";
  const std::string after = ConductorImage(song);
  UndoRedo(song, false);
  ASSERT_NO_FATAL_FAILURE(ExpectCurrent("after its undo"));
  if (GetUndoCount(song) == steps) {
    EXPECT_EQ(ConductorImage(song), before) << "undo gives back the conductor";
  }
  UndoRedo(song, true);
  ASSERT_NO_FATAL_FAILURE(ExpectCurrent("after its redo"));
  EXPECT_EQ(ConductorImage(song), after) << "redo gives back the conductor of the edit";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ConductorEventEditTable,
    ::testing::Combine(::testing::ValuesIn(kConductorEventCases),
                       ::testing::Values(ConductorEdit::TypeIn, ConductorEdit::ChangeValue, ConductorEdit::MoveTick,
                                         ConductorEdit::MoveTrack, ConductorEdit::ToController,
                                         ConductorEdit::FromController, ConductorEdit::Delete,
                                         ConductorEdit::CutPaste, ConductorEdit::Quantize,
                                         ConductorEdit::DeleteTrack, ConductorEdit::DeleteMeasure,
                                         ConductorEdit::InsertTime)),
    [](const ::testing::TestParamInfo<std::tuple<ConductorEventCase, ConductorEdit>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             kConductorEditNames[static_cast<int>(std::get<1>(info.param))];
    });

// A change of the meter events moves the measures of every track: all
// windows redraw (the time map's counter moves), wherever the meter event
// lies. A tempo event moves no measure.
TEST_F(ConductorEventEdits, AMeterEventOnAMusicTrackRedrawsEveryTrackAsOneOnTheMeterTrack) {
  const int maps = song.GetTimeMapChangeCount();
  const int view = song.GetTrackViewCount(5);
  EDIT(song, song.SetEventData(-1, 3, song.MBTToTick(7, 1, 0), MakeMeter(2, 4), 0, kMeterMessage, 0, false));
  EXPECT_EQ(song.GetTimeMapChangeCount(), maps + 1);
  EXPECT_GE(song.GetTrackViewCount(5), view + 256) << "a track the edit did not touch redraws";
  EDIT(song, song.SetEventData(-1, 3, 9600, 60, 0, kTempoMessage, 0, false));
  EXPECT_EQ(song.GetTimeMapChangeCount(), maps + 1);
  EDIT(song, song.SetEventData(-1, 3, 9601, 60, 0, NoteOn(64, 90), 0, false));
  EXPECT_EQ(song.GetTimeMapChangeCount(), maps + 1) << "a note changes no map";
}

}  // namespace
}  // namespace tw
