// The piano roll's lane: its views and read-outs, the bars it draws,
// selection by value and by value and time, freehand strokes that replace a
// controller's events, lines and curves on one or every shown track, and
// velocity strokes over notes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/app_setting.h"
#include "core/song/undo.h"
#include "tests/midiedit/piano_roll/piano_roll_case.h"

namespace tw {
namespace {

using test::PianoRollCase;

class PianoRollLane : public PianoRollCase {
 protected:
  // Opens the roll for a track set through OpenFine, then presses Bu_Vel and calls its click
  // handler so the lane shows, and picks the view and calls its change handler; each handler runs
  // right after its control is set, so the roll has taken up both changes before the test draws or
  // clicks.
  TFo_PRoll* OpenLane(int set, int view) {
    TFo_PRoll* roll = OpenFine(set);
    roll->Bu_Vel->SetDown(true);
    roll->Bu_VelClick(roll);
    roll->Co_View->SetItemIndex(view);
    roll->Co_ViewChange(roll);
    return roll;
  }
  // The window y of a lane value.
  static int LaneY(TFo_PRoll* r, int value) { return r->ToolbarHeight() + r->GridBottom + 135 - value; }
  // The controller events of a track as (tick, channel, value).
  std::vector<std::tuple<int, int, int>> Controls(int track, int cc) {
    std::vector<std::tuple<int, int, int>> out;
    for (int i = 0; i < song().GetEventCount(); ++i) {
      const EventPack* e = song().GetEvent(i);
      // Message holds the status byte lowest, the controller number in the next byte and the value
      // in the third; 0xB0 in the high nibble is a MIDI control change and the low nibble the
      // 0-based channel, so 0xB1 reads back as channel 1.
      if (e->Track == track && (e->Message & 0xF0) == 0xB0 && static_cast<int>((e->Message >> 8) & 0x7F) == cc) {
        out.emplace_back(e->Tick, e->Message & 0x0F, static_cast<int>((e->Message >> 16) & 0x7F));
      }
    }
    return out;
  }
  // The view of controller 7, MIDI volume, which Controls(track, 7) reads back in the tests below.
  static constexpr int kVolumeView = lvFirstController + 7;
};

TEST_F(PianoRollLane, ReadOutsOfTheViews) {
  TFo_PRoll* roll = OpenLane(3, lvPitchBend);
  EXPECT_EQ(roll->Co_View->Items()->Count(), kRollLaneViewCount);
  // Pitch bend spreads the lane's 0..127 over -8192..8191, so 64 at the centre reads 0.
  EXPECT_EQ(roll->GetCVString(127), "8191");
  EXPECT_EQ(roll->GetCVString(0), "-8192");
  EXPECT_EQ(roll->GetCVString(64), "0");
  // Tempo reads as the lane value plus 56: 0 shows 56 and 127 shows 183. A controller view shows
  // the value unchanged.
  roll->Co_View->SetItemIndex(lvTempo);
  EXPECT_EQ(roll->GetCVString(0), "56");
  EXPECT_EQ(roll->GetCVString(127), "183");
  roll->Co_View->SetItemIndex(kVolumeView);
  EXPECT_EQ(roll->GetCVString(99), "99");
  // Tempo events outside 56..183 sit at the lane's edges.
  EventPack tempo;
  tempo.Message = kTempoMessage;
  int v = -1;
  // LaneValue takes a tempo from Gate; 200 is past 183 and ends at 127, and 40 gives 40 - 56 =
  // -16, which ends at 0.
  tempo.Gate = 200;
  ASSERT_TRUE(roll->LaneValue(tempo, lvTempo, v, false));
  EXPECT_EQ(v, 127);
  tempo.Gate = 40;
  ASSERT_TRUE(roll->LaneValue(tempo, lvTempo, v, false));
  EXPECT_EQ(v, 0);
  // A tempo event has no value in the volume view, so LaneValue answers false.
  EXPECT_FALSE(roll->LaneValue(tempo, kVolumeView, v, false)) << "not of the view";
}

TEST_F(PianoRollLane, VelocityBarsRiseToTheirValue) {
  // One note at tick 480 with velocity 100 on track 3.
  Note(3, 480, 60, 240, 100);
  TFo_PRoll* roll = OpenLane(3, lvNoteOn);
  vcl::TCanvas* c = roll->BackBuffer->Canvas();
  const int H = roll->BackBuffer->Height();
  const int x = roll->TickX(480);
  const vcl::TColor bar = vcl::ColorToRGB(TrackColor(3));
  // The top of a bar for velocity v is at H - v - 9 in the back buffer, here H - 109; five pixels
  // higher is past it, and ten pixels right of the note's start the lane is white.
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x, H - 100 - 9)), bar) << "the bar's top";
  EXPECT_NE(vcl::ColorToRGB(c->Pixels(x, H - 100 - 14)), bar) << "above it";
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(x + 10, H - 100 - 9)), vcl::ColorToRGB(vcl::clWhite));
}

TEST_F(PianoRollLane, SelectingByValueAndByValueAndTime) {
  // Velocities 30, 110 and 110. The last note starts at 2000, outside the time range the select
  // tool uses below.
  const int soft = Note(3, 0, 60, 240, 30);
  const int loud = Note(3, 480, 62, 240, 110);
  const int late = Note(3, 2000, 64, 240, 110);
  TFo_PRoll* roll = OpenLane(3, lvNoteOn);
  // Beside the lane in the keyboard column: velocities 100..127.
  const int x = roll->NoteLeft - 5;
  // LaneY(127) is 8 pixels below ToolbarHeight + GridBottom and LaneY(100) is 35; a drag between
  // them in the keyboard column selects by velocity alone, at any tick.
  Press(roll, x, LaneY(roll, 127));
  Move(roll, x, LaneY(roll, 100));
  Release(roll, x, LaneY(roll, 100));
  EXPECT_FALSE(song().IsEventSelected(soft));
  EXPECT_TRUE(song().IsEventSelected(loud));
  EXPECT_TRUE(song().IsEventSelected(late));
  // The select tool: values 100..127 from tick 0 to 960 only.
  roll->Bu_Sel->SetDown(true);
  Press(roll, X(roll, 10), LaneY(roll, 127));
  Move(roll, X(roll, 1000), LaneY(roll, 100));
  Release(roll, X(roll, 1000), LaneY(roll, 100));
  // One selected event also shows that this selection replaced the earlier one, which held late.
  EXPECT_EQ(SelectedCount(), 1);
  EXPECT_TRUE(song().IsEventSelected(loud));
}

TEST_F(PianoRollLane, AFreeStrokeReplacesTheControllerBetweenItsEnds) {
  Event(3, 1050, 0xB5 | 7 << 8 | 90 << 16);  // another channel: replaced too
  Event(3, 2000, 0xB1 | 7 << 8 | 90 << 16);  // outside the stroke: kept
  Event(3, 1050, 0xB1 | 10 << 8 | 90 << 16);  // another controller: kept
  TFo_PRoll* roll = OpenLane(3, kVolumeView);
  // Tag 0 of Bu_Write is the free shape, which this stroke needs.
  ASSERT_EQ(roll->Bu_Write->Tag(), 0);
  // Right to left, with a vertical move at one tick in between.
  Press(roll, X(roll, 1100), LaneY(roll, 40));
  // This point shares tick 1100 with the press, so it adds no event; the value kept at 1100 is the
  // press's 40, as the final list shows.
  Move(roll, X(roll, 1100), LaneY(roll, 60));
  Move(roll, X(roll, 1000), LaneY(roll, 20));
  ASSERT_NE(roll->DrawnEvents, nullptr);
  ASSERT_EQ(roll->DrawnEvents->size(), 2u) << "no second event at one tick";
  EXPECT_EQ((*roll->DrawnEvents)[0].Tick, 1000) << "collected in tick order";
  Release(roll, X(roll, 1000), LaneY(roll, 20));
  // Release writes the stroke into the song and drops DrawnEvents.
  EXPECT_EQ(roll->DrawnEvents, nullptr);
  // Every volume event from 1000 to 1100 goes, whatever its channel, so the channel 5 one at 1050
  // is removed. The new events take channel 1, and 2000 is past the stroke's end.
  EXPECT_EQ(Controls(3, 7), (std::vector<std::tuple<int, int, int>>{{1000, 1, 20}, {1100, 1, 40}, {2000, 1, 90}}));
  EXPECT_EQ(Controls(3, 10).size(), 1u);
  // The stroke is one undo step of kind kCreateControl, and the events it wrote are left selected.
  EXPECT_EQ(GetLastUndoCode(song()), undo_code::kCreateControl);
  for (int i = 0; i < song().GetEventCount(); ++i) {
    const EventPack* e = song().GetEvent(i);
    if (e->Tick == 1000 || e->Tick == 1100) {
      EXPECT_EQ(e->Selected, 1);
    }
  }
  // Undo removes the two written events and brings back the one at 1050, which leaves two volume
  // events.
  UndoRedo(song(), false);
  EXPECT_EQ(Controls(3, 7).size(), 2u);
}

// With tracks 3 and 4 selected, Open(-1) shows both and leaves no edit track, so a stroke goes to
// each shown track.
TEST_F(PianoRollLane, StrokesOnAllTracksGiveEachItsChannelUnderOneUndo) {
  song().SelectTrack(3, true);
  song().SelectTrack(4, true);
  TFo_PRoll* roll = OpenLane(-1, kVolumeView);
  ASSERT_EQ(roll->EditTrack, -1);
  // A free stroke.
  Press(roll, X(roll, 100), LaneY(roll, 10));
  Move(roll, X(roll, 200), LaneY(roll, 50));
  Release(roll, X(roll, 200), LaneY(roll, 50));
  // Each track's events take the channel two below its slot: track 3 gets 1 and track 4 gets 2.
  EXPECT_EQ(Controls(3, 7), (std::vector<std::tuple<int, int, int>>{{100, 1, 10}, {200, 1, 50}}));
  EXPECT_EQ(Controls(4, 7), (std::vector<std::tuple<int, int, int>>{{100, 2, 10}, {200, 2, 50}}));
  UndoRedo(song(), false);
  EXPECT_TRUE(Controls(3, 7).empty());
  EXPECT_TRUE(Controls(4, 7).empty());
  // A line.
  roll->Bu_Write->SetTag(1);
  Press(roll, X(roll, 0), LaneY(roll, 0));
  Move(roll, X(roll, 960), LaneY(roll, 100));
  Release(roll, X(roll, 960), LaneY(roll, 100));
  for (int track : {3, 4}) {
    const auto events = Controls(track, 7);
    // A line writes at least its two ends: value 0 at tick 0, and 100 at the end on the track's
    // own channel.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::get<0>(events.front()), 0);
    EXPECT_EQ(std::get<2>(events.front()), 0);
    EXPECT_EQ(std::get<2>(events.back()), 100);
    EXPECT_EQ(std::get<1>(events.back()), track - 2);
  }
  UndoRedo(song(), false);
  EXPECT_TRUE(Controls(3, 7).empty());
  EXPECT_TRUE(Controls(4, 7).empty()) << "one undo takes every track's curve back";
}

// Free strokes and lines of an all-tracks roll: every shown slot that holds a
// track, and none else; a roll whose shown slots hold no track writes nothing.
TEST_F(PianoRollLane, AllTracksStrokesWriteOnlyToShownSlotsThatHoldATrack) {
  // Each case names its track set and the slots a stroke should write to.
  struct Case {
    const char* what;
    int set;
    std::vector<int> written;
  };
  // Slots 20 and 21 are selected but hold no track, so set -1 shows only empty slots. Set -2 shows
  // every slot and reaches tracks 3 and 4.
  song().SelectTrack(20, true);
  song().SelectTrack(21, true);
  // The song's tracks before any stroke; no stroke may add one.
  const std::vector<int> tracks = Tracks();
  for (const Case& c : {Case{"all tracks", -2, {3, 4}}, Case{"slots without tracks", -1, {}}}) {
    SCOPED_TRACE(c.what);
    TFo_PRoll* roll = OpenLane(c.set, kVolumeView);
    ASSERT_EQ(roll->EditTrack, -1);
    for (int shape : {0, 1}) {  // free, line
      SCOPED_TRACE(shape);
      roll->Bu_Write->SetTag(shape);
      const int undo = GetUndoCount(song());
      Press(roll, X(roll, 100), LaneY(roll, 10));
      Move(roll, X(roll, 200), LaneY(roll, 50));
      Release(roll, X(roll, 200), LaneY(roll, 50));
      std::vector<int> written;
      // Every slot is scanned, so a write to a slot that should stay empty shows up in written.
      for (int t = 0; t < kTrackSlots; ++t) {
        if (!Controls(t, 7).empty()) written.push_back(t);
      }
      EXPECT_EQ(written, c.written);
      EXPECT_EQ(Tracks(), tracks) << "no track made";
      // A stroke that writes nothing adds no undo step, and one that writes adds exactly one. The
      // next line takes that step back, so each shape starts from empty tracks.
      EXPECT_EQ(GetUndoCount(song()), undo + (c.written.empty() ? 0 : 1));
      if (!c.written.empty()) UndoRedo(song(), false);
    }
    // Tempo goes to the tempo track when it is shown.
    roll->Co_View->SetItemIndex(lvTempo);
    roll->Bu_Write->SetTag(0);
    const int events = song().GetEventCount();
    Press(roll, X(roll, 100), LaneY(roll, 64));
    Move(roll, X(roll, 200), LaneY(roll, 74));
    Release(roll, X(roll, 200), LaneY(roll, 74));
    // A tempo stroke writes one event at each end, two in all, and only when the tempo track is
    // shown, as it is with set -2.
    EXPECT_EQ(song().GetEventCount() - events, c.set == -2 ? 2 : 0);
    EXPECT_EQ(Tracks(), tracks);
    if (c.set == -2) UndoRedo(song(), false);
    // The roll is closed and the close is processed before the next case opens its own roll.
    roll->Close();
    vcl::testkit::ProcessEvents();
  }
}

TEST_F(PianoRollLane, LinesSetVelocitiesAtNoteStartsAndEnds) {
  // A 480-tick note from tick 0 with velocity 100, in lvBoth, where a line sets both its note-on
  // and its note-off velocity.
  const int a = Note(3, 0, 60, 480, 100);
  TFo_PRoll* roll = OpenLane(3, lvBoth);
  roll->Bu_Write->SetTag(1);
  Press(roll, X(roll, 0), LaneY(roll, 20));
  Move(roll, X(roll, 960), LaneY(roll, 120));
  Release(roll, X(roll, 960), LaneY(roll, 120));
  // The note-on velocity is the third byte and the note-off velocity the top byte. A line from 20
  // at tick 0 to 120 at tick 960 gives 20 at the start and 20 + 480 x 100 / 960 = 70 at the note's
  // end, tick 480.
  const uint32_t msg = song().GetEvent(a)->Message;
  EXPECT_EQ((msg >> 16) & 0x7F, 20u) << "note-on velocity at the start";
  EXPECT_EQ(msg >> 24, 70u) << "note-off velocity halfway";
  UndoRedo(song(), false);
  EXPECT_EQ((song().GetEvent(a)->Message >> 16) & 0x7F, 100u);
  // A line released where it started does nothing.
  Press(roll, X(roll, 0), LaneY(roll, 20));
  Release(roll, X(roll, 0), LaneY(roll, 20));
  EXPECT_EQ((song().GetEvent(a)->Message >> 16) & 0x7F, 100u);
}

TEST_F(PianoRollLane, CurvesBendAwayFromTheLine) {
  // This note starts at tick 480, halfway along the curves below, which run from 0 at tick 0 to
  // 100 at tick 960.
  const int mid = Note(3, 480, 60, 100, 64);
  TFo_PRoll* roll = OpenLane(3, lvNoteOn);
  roll->Bu_Write->SetTag(2);  // fast first
  // Worked: sqrt(480 / 960) is 0.707, so the note gets 70.7, which rounds to 71.
  Press(roll, X(roll, 0), LaneY(roll, 0));
  Move(roll, X(roll, 960), LaneY(roll, 100));
  Release(roll, X(roll, 960), LaneY(roll, 100));
  EXPECT_EQ((song().GetEvent(mid)->Message >> 16) & 0x7F, 71u) << "0 + round(sqrt(480) x 100 / sqrt(960))";
  roll->Bu_Write->SetTag(3);  // slow first
  // Worked: (480 / 960) squared is 0.25, so the note gets 25.
  Press(roll, X(roll, 0), LaneY(roll, 0));
  Move(roll, X(roll, 960), LaneY(roll, 100));
  Release(roll, X(roll, 960), LaneY(roll, 100));
  EXPECT_EQ((song().GetEvent(mid)->Message >> 16) & 0x7F, 25u) << "round(480^2 x 100 / 960^2)";
}

TEST_F(PianoRollLane, ConductorAndMusicTracksTakeOnlyTheirKinds) {
  // Set 0 opens the tempo track, which takes tempo events but no controllers.
  TFo_PRoll* roll = OpenLane(0, kVolumeView);
  Press(roll, X(roll, 100), LaneY(roll, 10));
  Move(roll, X(roll, 200), LaneY(roll, 50));
  Release(roll, X(roll, 200), LaneY(roll, 50));
  EXPECT_TRUE(Controls(0, 7).empty()) << "no controllers on the tempo track";
  roll->Co_View->SetItemIndex(lvTempo);
  // Lane values 64 and 74 read as tempi 120 and 130, each lane value plus 56.
  Press(roll, X(roll, 100), LaneY(roll, 64));
  Move(roll, X(roll, 200), LaneY(roll, 74));
  Release(roll, X(roll, 200), LaneY(roll, 74));
  std::vector<int> tempi;
  for (int i = 0; i < song().GetEventCount(); ++i) {
    const EventPack* e = song().GetEvent(i);
    // The low three bytes of Message mark a tempo event and its value sits in Gate. Ticks before
    // 100 are left out, so only the stroke's events count.
    if (e->Track == 0 && (e->Message & 0xFFFFFF) == kTempoMessage && e->Tick >= 100) tempi.push_back(e->Gate);
  }
  EXPECT_EQ(tempi, (std::vector<int>{120, 130}));
}

TEST_F(PianoRollLane, PaintedLevelsHatchWhereNoValueIsKnown) {
  // Painted levels are on for this test only and are set off at its end, so later tests start with
  // them off.
  AppSetting->SetPaintControl(true);
  Event(3, 1000, 0xB1 | 7 << 8 | 100 << 16);
  TFo_PRoll* roll = OpenLane(3, kVolumeView);
  vcl::TCanvas* c = roll->BackBuffer->Canvas();
  const int H = roll->BackBuffer->Height();
  const vcl::TColor light = vcl::ColorToRGB(TrackColorLight(3));
  int hatched = 0;
  // Counts light pixels 60 below GridBottom, from the keyboard's edge up to the event at 1000,
  // where no volume is known yet.
  for (int x = roll->NoteLeft + 1; x < roll->TickX(1000) - 1; ++x) {
    hatched += vcl::ColorToRGB(c->Pixels(x, roll->GridBottom + 60)) == light ? 1 : 0;
  }
  EXPECT_GT(hatched, 0) << "hatching before the first event";
  // After the event its level of 100 is painted, so a point 50 above the buffer's bottom, below
  // the level's top, has the light colour.
  EXPECT_EQ(vcl::ColorToRGB(c->Pixels(roll->TickX(1000) + 20, H - 50)), light) << "the held level after it";
  AppSetting->SetPaintControl(false);
}

}  // namespace
}  // namespace tw
