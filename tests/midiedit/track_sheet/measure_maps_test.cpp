// The measure maps of the track sheet's grid: which measures of a track hold
// events, following the meter changes that lie on measure starts.

#include "midiedit/track_sheet/measure_maps.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/song/song_model.h"

namespace tw {
namespace {

// Message words for the inserted events: the meter word goes on the meter track with the numerator
// packed into both values as num << 8 | 4, and the note word goes on track 3.
constexpr uint32_t kMapMeter = 0x0458FF;
constexpr uint32_t kMapNote = 0x403C90;

// Collects, in ascending order, every measure index below upTo (40 by default) whose bit is set
// for the track, so measures from 40 on never show up in the list.
std::vector<int> Measures(const TMeasureMaps& maps, int track, int upTo = 40) {
  std::vector<int> set;
  for (int m = 0; m < upTo; ++m) {
    if (maps.Has(track, m)) set.push_back(m);
  }
  return set;
}

// One scenario: the meter track's mute state, the numerator given to SetMeter, meter events as
// (tick, numerator), note ticks on track 3, and the measures expected to hold events.
struct MapCase {
  const char* name;
  bool meterMuted;
  int manualNumerator;
  // Meter events (tick, numerator) on the meter track; notes of track 3.
  std::vector<std::pair<int, int>> meters;
  std::vector<int> notes;
  std::vector<int> expected;
};

TEST(MeasureMaps, BitsFollowTheBarLengthInForce) {
  // Traced with 3840 ticks to a 4/4 bar and 2880 to a 3/4 bar: 3*3840+100 = 11620 lies in measure
  // 3. With the meter track muted its {0,4} event is ignored, so 2880 and 5760 fall in measures 1
  // and 2. A change at 3840 gives measure 0 3840 ticks and 2880 ticks after it, so 6720 is measure
  // 2 and 9600 is measure 3. A change at 1920 lies inside a bar, so bars stay 3840 ticks and 3840
  // and 11520 are measures 1 and 3.
  const MapCase cases[] = {
      {"four-four", true, 4, {}, {0, 3 * 3840 + 100}, {0, 3}},
      {"several events in one measure count once", true, 4, {}, {10, 20, 3839, 3840}, {0, 1}},
      {"manual three-four while the meter track is muted", true, 3, {{0, 4}}, {2880, 5760}, {1, 2}},
      {"a meter change on a measure start", false, 4, {{3840, 3}}, {3840 + 2880, 3840 + 5760}, {2, 3}},
      {"a meter change inside a measure keeps the bar length", false, 4, {{1920, 3}}, {3840, 3 * 3840}, {1, 3}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    song.SetTrackMute(kMeterTrack, c.meterMuted);
    song.SetMeter(c.manualNumerator, 4);
    song.CreateTrack(3);
    // num << 8 | 4 puts the numerator in the high byte and 4 in the low byte, e.g. 3 gives 0x304.
    for (auto [tick, num] : c.meters) song.InsertEvent(kMeterTrack, tick, num << 8 | 4, num << 8 | 4, kMapMeter, 0, false);
    for (int tick : c.notes) song.InsertEvent(3, tick, 100, 100, kMapNote, 0, false);
    TMeasureMaps maps;
    // Only track 3 is rebuilt; each track's map needs its own refresh.
    maps.RefreshEvent(song, 3);
    EXPECT_EQ(Measures(maps, 3), c.expected);
    // expected is ascending, so its last entry is the highest measure with an event, which
    // LastEventMeasure must report.
    EXPECT_EQ(maps.LastEventMeasure(3), c.expected.back());
  }
}

TEST(MeasureMaps, ARebuildClearsWhatIsGoneAndIgnoresOtherTracksAndBadInput) {
  Song song;
  song.CreateTrack(3);
  song.CreateTrack(4);
  song.InsertEvent(3, 5 * 3840, 10, 10, kMapNote, 0, false);
  song.InsertEvent(4, 0, 10, 10, kMapNote, 0, false);
  // A damaged meter value (denominator 0) changes nothing.
  song.SetTrackMute(kMeterTrack, false);
  // 3 << 8 leaves the low byte at zero, the denominator-0 case named above, so bars stay 3840
  // ticks and the note at 5*3840 stays in measure 5.
  song.InsertEvent(kMeterTrack, 0, 3 << 8, 3 << 8, kMapMeter, 0, false);
  TMeasureMaps maps;
  maps.RefreshEvent(song, 3);
  EXPECT_EQ(Measures(maps, 3), std::vector<int>{5});
  // Track 4 holds an event at tick 0, but its map was never refreshed, so it reports no measures
  // and a last measure of -1.
  EXPECT_EQ(Measures(maps, 4), std::vector<int>{}) << "track 4's map is not built yet";
  EXPECT_EQ(maps.LastEventMeasure(4), -1);

  // Every track-3 event is removed before one is added in measure 1, so the rebuild must drop the
  // old bit at measure 5 rather than add to it.
  song.DeleteEventsIf([](const EventPack& e) { return e.Track == 3; });
  song.InsertEvent(3, 3840, 10, 10, kMapNote, 0, false);
  maps.RefreshEvent(song, 3);
  EXPECT_EQ(Measures(maps, 3), std::vector<int>{1});
  EXPECT_EQ(maps.LastEventMeasure(3), 1);

  // Out-of-range track numbers, -1 and kTrackSlots, must be accepted without effect.
  maps.RefreshEvent(song, -1);
  maps.RefreshEvent(song, kTrackSlots);
  EXPECT_FALSE(maps.Has(kTrackSlots, 0));
  // kMeasureMapBits is one past the last measure index the map can hold, so it is never reported.
  EXPECT_FALSE(maps.Has(3, kMeasureMapBits));
  EXPECT_EQ(maps.LastEventMeasure(-1), -1);
}

// Measure indices count from 0, so 9999 is the ten-thousandth measure: 9998 is entered, 9999 and
// 20000 are not, and neither raises LastEventMeasure above 9998.
TEST(MeasureMaps, MeasuresFromTheTenThousandthOnAreNotEntered) {
  Song song;
  song.CreateTrack(3);
  song.InsertEvent(3, 9998 * 3840, 10, 10, kMapNote, 0, false);
  song.InsertEvent(3, 9999 * 3840, 10, 10, kMapNote, 0, false);
  song.InsertEvent(3, 20000 * 3840, 10, 10, kMapNote, 0, false);
  TMeasureMaps maps;
  maps.RefreshEvent(song, 3);
  EXPECT_TRUE(maps.Has(3, 9998));
  EXPECT_FALSE(maps.Has(3, 9999));
  EXPECT_EQ(maps.LastEventMeasure(3), 9998);
}

}  // namespace
}  // namespace tw
