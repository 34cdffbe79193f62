#include "core/song/timebase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/playback/engine_state.h"
#include "core/song/song_model.h"
#include "tests/core/song_test_support.h"

namespace tw {
namespace {

using test::kNoteOn;

// A song whose tempo and meter tracks play their events (unmuted).
void UseConductorEvents(Song& song) {
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
}

void AddTempo(Song& song, int tick, int bpm) { song.InsertEvent(kTempoTrack, tick, bpm, bpm, kTempoMessage, 0, false); }
void AddMeter(Song& song, int tick, int num, int den) {
  song.InsertEvent(kMeterTrack, tick, MakeMeter(num, den), 0, kMeterMessage, 0, false);
}

// The conductor the chase tests play: tempo 100, 150 from tick 1920, then 3/4
// and key 0x0901 from tick 3840.
void AddChaseConductor(Song& song) {
  UseConductorEvents(song);
  AddTempo(song, 0, 100);
  AddTempo(song, 1920, 150);
  AddMeter(song, 3840, 3, 4);
  song.InsertEvent(kKeyTrack, 3840, 0x0901, 0, kKeyMessage, 0, false);
}

// The tick-to-time walk over the tempo map, one whole-tick step at a time
// up to each change, carrying the division's remainder on.
int64_t WalkTickToTime(const std::vector<std::pair<int, int>>& map, int64_t tick) {
  int64_t d = 120, sum = 0, rem = 0, total = 0;
  size_t i = 0;
  for (;;) {
    int64_t e = std::min<int64_t>(tick - sum, 0x100000);
    bool atChange = false;
    if (i < map.size() && tick >= map[i].first) {
      e = map[i].first - sum;
      atChange = true;
    }
    rem += e * 625;
    total += rem / d;
    rem %= d;
    sum += e;
    if (atChange && sum < tick) d = map[i++].second;
    if (sum >= tick) return total;
  }
}

// The time-to-tick walk in steps of one second, the overshoot of the last step
// taken back in ticks (time units × tempo plus the carried remainder, / 625).
int64_t WalkTimeToTick(const std::vector<std::pair<int, int>>& map, double time) {
  int64_t b = 120, rem = 0, sum = 0, total = 0;
  size_t i = 0;
  for (;;) {
    int64_t step = 16 * b;
    int64_t next = b;
    if (i < map.size() && map[i].first - sum < step) {
      step = map[i].first - sum;
      next = map[i++].second;
    }
    const int64_t x = rem + step * 625;
    rem = x % b;
    total += x / b;
    sum += step;
    if (total >= time) return sum - static_cast<int64_t>(std::nearbyint((b * (total - time) + rem) / 625.0));
    b = next;
  }
}

std::vector<std::pair<int, int>> RandomTempoMap(std::mt19937& rng, int changes) {
  std::vector<std::pair<int, int>> map;
  int tick = 0;
  for (int i = 0; i < changes; ++i) {
    tick += std::uniform_int_distribution<int>(0, 20000)(rng);
    map.emplace_back(tick, std::uniform_int_distribution<int>(5, 500)(rng));
  }
  return map;
}

TEST(Timebase, TicksAndTimesAtOneTempo) {
  struct Case {
    int tempo;
    int64_t tick, time;
  };
  const Case cases[] = {
      {120, 480, 2500}, {120, 960, 5000}, {120, 1200, 6250}, {120, 0, 0}, {60, 960, 10000},
      {500, 1, 1},      {5, 1, 125},      {7, 1, 89},        {120, -1, -5},
  };
  for (const Case& c : cases) {
    Song song;
    song.SetTempo(c.tempo);
    EXPECT_EQ(song.TickToTime(c.tick), c.time) << c.tick << " at " << c.tempo;
    EXPECT_EQ(song.TimeToTick(static_cast<double>(c.time)), c.tick) << c.time << " at " << c.tempo;
  }
}

TEST(Timebase, TheManualTempoIsHeldToItsRange) {
  Song song;
  song.SetTempo(0);
  EXPECT_EQ(song.GetTempo(), 5);
  song.SetTempo(1000);
  EXPECT_EQ(song.GetTempo(), 500);
  UseConductorEvents(song);
  song.SetTempo(90);
  EXPECT_EQ(song.GetTempo(), 120) << "only while the tempo track is muted";
}

TEST(Timebase, TheTempoMapDecidesUnlessTheTempoTrackIsMuted) {
  Song song;
  AddTempo(song, 0, 60);
  AddTempo(song, 960, 240);
  song.SetTempo(100);
  EXPECT_EQ(song.GetTempoMap().Count(), 0) << "muted: the map is empty";
  EXPECT_EQ(song.TickToTime(960), 6000) << "the manual tempo for the whole song";
  UseConductorEvents(song);
  EXPECT_EQ(song.GetTempoMap().Count(), 2);
  EXPECT_EQ(song.TickToTime(960), 10000) << "a tempo event at tick 0 applies from tick 0";
  EXPECT_EQ(song.TickToTime(1920), 12500);
  EXPECT_EQ(song.TimeToTick(12500), 1920);
  EXPECT_EQ(song.TimeToTick(10000), 960);
}

TEST(Timebase, TheConversionsFollowTheWalkOverTheMap) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const auto map = RandomTempoMap(rng, 1 + round % 12);
    TempoMap tempo;
    for (const auto& [tick, bpm] : map) ASSERT_TRUE(tempo.Add(tick, bpm));
    for (int q = 0; q < 200; ++q) {
      const int64_t tick = std::uniform_int_distribution<int64_t>(-3000, map.back().first + 50000)(rng);
      const int64_t time = WalkTickToTime(map, tick);
      ASSERT_EQ(tempo.TickToTime(tick), time) << "tick " << tick << " round " << round;
      ASSERT_EQ(tempo.TimeToTick(static_cast<double>(time)), WalkTimeToTick(map, static_cast<double>(time)))
          << "time " << time << " round " << round;
      const double between = time + std::uniform_real_distribution<double>(0, 1)(rng);
      ASSERT_EQ(tempo.TimeToTick(between), WalkTimeToTick(map, between)) << "time " << between;
    }
  }
}

// Generated tempo and meter maps: converting a tick to time and back returns
// it within one tick.
TEST(Timebase, TimeToTickOfTickToTimeStaysWithinOneTick) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    Song song;
    UseConductorEvents(song);
    for (const auto& [tick, bpm] : RandomTempoMap(rng, 1 + round % 20)) AddTempo(song, tick, bpm);
    for (int m = 1; m <= 5; ++m) {
      AddMeter(song, song.MBTToTick(m * 3, 1, 0), 1 + m % 7, 1 << (m % 7));
      song.CommitSongChanges();
    }
    song.CommitSongChanges();
    const int last = song.SongEvents().back().Tick + 20000;
    for (int q = 0; q < 300; ++q) {
      const int tick = std::uniform_int_distribution<int>(0, last)(rng);
      const int back = song.TimeToTick(static_cast<double>(song.TickToTime(tick)));
      ASSERT_LE(std::abs(back - tick), 1) << "tick " << tick << " round " << round;
    }
  }
}

// The overshoot of a step is its time units × tempo plus the remainder the
// step carried: taking the remainder off instead lands two ticks late here.
TEST(Timebase, TheOvershootCountsTheCarriedRemainder) {
  TempoMap tempo;
  tempo.Add(4, 500);
  tempo.Add(7, 499);
  EXPECT_EQ(tempo.TickToTime(27), 49);
  EXPECT_EQ(tempo.TimeToTick(49), 27);
}

// The overshoot is rounded back from the end of the step the walk stops in,
// not from the stretch's start: at an exact half tick on a step of odd length
// the two differ. Steps of one second are 16 x tempo ticks, an even count, so
// the manual tempo (one stretch) rounds as from the start.
TEST(Timebase, TheOvershootIsRoundedBackFromTheEndOfTheStep) {
  struct Case {
    std::vector<std::pair<int, int>> map;  // empty: the manual tempo 5
    double time;
    int tick;
  };
  const Case cases[] = {
      {{{0, 5}, {3, 100}}, 62.5, 1},   // 2.5 ticks back from tick 3
      {{{0, 5}, {3, 100}}, 187.5, 1},  // 1.5 back from 3
      {{{0, 5}, {3, 100}}, 62.4, 0},
      {{{0, 5}, {3, 100}}, 62.6, 1},
      {{{0, 5}, {4, 100}}, 62.5, 0},   // 3.5 back from 4
      {{{0, 5}, {3, 100}}, 375, 3},
      {{{0, 5}, {3, 100}}, 381.25, 4},  // 0.5 ticks into the 100 BPM stretch, whose step is even
      {{}, 62.5, 0},
      {{}, 187.5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time << " over " << c.map.size() << " changes");
    Song song;
    song.SetTempo(5);
    if (!c.map.empty()) {
      song.SetTrackMute(kTempoTrack, false);
      for (const auto& [tick, bpm] : c.map) AddTempo(song, tick, bpm);
      song.CommitSongChanges();
      EXPECT_EQ(WalkTimeToTick(c.map, c.time), c.tick) << "the walk";
    }
    EXPECT_EQ(song.TimeToTick(c.time), c.tick);
  }
}

// Half-unit times swept over 625 time units at random places of random maps
// with odd tempos hit every overshoot of a half tick; each converts as the
// walk does.
TEST(Timebase, HalfTicksOfOvershootFollowTheWalk) {
  std::mt19937 rng(5);
  for (int round = 0; round < 12; ++round) {
    std::vector<std::pair<int, int>> map;
    int tick = 0;
    for (int i = 0; i < 1 + round % 6; ++i) {
      tick += std::uniform_int_distribution<int>(0, 3000)(rng);
      map.emplace_back(tick, 2 * std::uniform_int_distribution<int>(2, 249)(rng) + 1);
    }
    TempoMap tempo;
    for (const auto& [t, bpm] : map) ASSERT_TRUE(tempo.Add(t, bpm));
    for (int place = 0; place < 3; ++place) {
      const int64_t from = WalkTickToTime(map, std::uniform_int_distribution<int>(0, map.back().first + 4000)(rng));
      for (int h = 0; h < 1250; ++h) {
        const double time = static_cast<double>(from) + h * 0.5;
        ASSERT_EQ(tempo.TimeToTick(time), WalkTimeToTick(map, time)) << "time " << time << " round " << round;
      }
    }
  }
}

TEST(Timebase, LargeTicksAndTimesDoNotOverflow) {
  Song song;
  song.SetTempo(5);
  EXPECT_EQ(song.TickToTime(INT32_MAX), int64_t{INT32_MAX} * 125);
  EXPECT_EQ(song.TimeToTick(static_cast<double>(int64_t{INT32_MAX} * 125)), INT32_MAX);
  EXPECT_EQ(song.TimeToTick(1e18), INT32_MAX) << "saturates";
  EXPECT_EQ(song.TimeToTick(std::nan("")), 0);
  EXPECT_EQ(TimeToSamples(1e15, 192000), 19200000000000000);
}

TEST(Timebase, MeasuresBeatsAndTicks) {
  Song song;
  UseConductorEvents(song);
  AddMeter(song, 7680, 3, 4);  // 3/4 from measure 3
  song.CommitSongChanges();
  struct Case {
    int measure, beat, tick, absolute;
  };
  const Case cases[] = {
      {1, 1, 0, 0},       {2, 1, 0, 3840}, {2, 4, 959, 7679}, {3, 1, 0, 7680},
      {3, 3, 5, 9605},    {4, 1, 0, 10560}, {5, 2, 0, 14400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(song.MBTToTick(c.measure, c.beat, c.tick), c.absolute) << c.measure << ":" << c.beat;
    int m = 0, b = 0, t = 0;
    song.TickToMBT(c.absolute, m, b, t);
    EXPECT_EQ(std::tie(m, b, t), std::tie(c.measure, c.beat, c.tick)) << c.absolute;
  }
  int m = 0, b = 0, t = 0;
  song.TickToMBT(-1, m, b, t);
  EXPECT_EQ(std::tie(m, b, t), std::make_tuple(1, 1, -1)) << "negative ticks truncate toward zero";
  EXPECT_EQ(song.MBTToTick(0, 1, 0), -3840);
}

TEST(Timebase, MeterEventsInsideAMeasureAreIgnored) {
  Song song;
  UseConductorEvents(song);
  AddMeter(song, 3840 + 960, 3, 4);  // beat 2 of measure 2
  AddMeter(song, 7680, 6, 8);
  song.CommitSongChanges();
  ASSERT_EQ(song.GetMeterMap().Count(), 1);
  EXPECT_EQ(song.GetMeterMap().Tick(0), 7680);
  EXPECT_EQ(song.MBTToTick(4, 1, 0), 7680 + 6 * 480);
}

TEST(Timebase, ABadMeterIsUsedAsFourButKeepsItsBytes) {
  Song song;
  UseConductorEvents(song);
  AddMeter(song, 0, 3, 3);  // a denominator that is no power of two
  AddMeter(song, 3 * 960, 0, 128);
  song.CommitSongChanges();
  EXPECT_EQ(song.GetEvent(0)->Gate, MakeMeter(3, 3)) << "the stored event keeps its bytes";
  EXPECT_EQ(song.GetMeterMap().Value(0), MakeMeter(3, 3));
  EXPECT_EQ(song.MBTToTick(2, 1, 0), 3 * 960) << "3/3 counts as 3/4";
  EXPECT_EQ(song.MBTToTick(3, 1, 0), 3 * 960 + 960) << "0/128 counts as 1/4";
  song.SetPlayEventIndex(song.GetEventCount());
  song.ChasePosition(3 * 960 + 10);
  EXPECT_EQ(song.GetMeterNumerator(), 1);
  EXPECT_EQ(song.GetMeterDenominator(), 4);

  Song manual;
  manual.SetMeter(0, 3);
  EXPECT_EQ(manual.GetMeterNumerator(), 1);
  EXPECT_EQ(manual.GetMeterDenominator(), 4);
  manual.SetMeter(100, 64);
  EXPECT_EQ(manual.GetMeterNumerator(), 99);
  EXPECT_EQ(manual.GetMeterDenominator(), 64);
  EXPECT_EQ(manual.MBTToTick(2, 1, 0), 99 * 60) << "the manual meter while the meter track is muted";
}

TEST(Timebase, AdvancingMovesTheCursorThroughBeatsAndMeasures) {
  Song song;
  song.AdvancePosition(3840 + 960 + 5);
  EXPECT_EQ(song.GetSongPosition(), 4805);
  EXPECT_EQ(song.GetCurrentMeasure(), 2);
  EXPECT_EQ(song.GetCurrentBeat(), 2);
  EXPECT_EQ(song.GetCurrentBeatTick(), 5);
  EXPECT_DOUBLE_EQ(song.SongTimeExact(), 4805 * 625.0 / 120);
  EXPECT_EQ(song.GetSongTime(), 25026);
  song.AdvancePosition(-10);
  EXPECT_EQ(song.GetCurrentBeat(), 1);
  EXPECT_EQ(song.GetCurrentBeatTick(), 955);
  song.AdvancePosition(-4795);
  EXPECT_EQ(song.GetSongPosition(), 0);
  EXPECT_EQ(song.GetCurrentMeasure(), 1);
  EXPECT_EQ(song.GetCurrentBeat(), 1);
  song.AdvancePosition(3 * 0x100000 + 7);
  EXPECT_EQ(song.GetSongPosition(), 3 * 0x100000 + 7);
  EXPECT_EQ(song.MeasureCounter(), (3 * 0x100000 + 7) / 3840);
  EXPECT_EQ(song.GetCurrentBeatTick(), (3 * 0x100000 + 7) % 960);
}

TEST(Timebase, ChasingReplaysTheConductorEventsBeforeTheCursor) {
  Song song;
  AddChaseConductor(song);
  song.InsertEvent(kKeyTrack, 4000, 0x0500, 0, kKeyMessage, 0, false);  // not at a measure start
  song.CommitSongChanges();
  song.SetPlayEventIndex(song.GetEventCount());
  song.ChasePosition(5000);
  EXPECT_EQ(song.GetTempo(), 150);
  EXPECT_EQ(song.GetMeterNumerator(), 3);
  EXPECT_EQ(song.GetKey(), 0x0901);
  EXPECT_EQ(song.GetSongPosition(), 5000);
  EXPECT_EQ(song.GetCurrentMeasure(), 2);
  EXPECT_EQ(song.GetCurrentBeat(), 2);
  EXPECT_EQ(song.GetCurrentBeatTick(), 200);
  EXPECT_EQ(song.GetSongTime(), song.TickToTime(5000));

  song.SetPlayEventIndex(1);  // only the first tempo event has been played
  song.ChasePosition(5000);
  EXPECT_EQ(song.GetTempo(), 100);
  EXPECT_EQ(song.GetMeterNumerator(), 4);
}

// The chase tells conductor events by their message, as playback and the
// maps do: other events on the conductor tracks set nothing, and a tempo
// event elsewhere sets the tempo as it plays.
TEST(Timebase, ChasingTakesConductorEventsByTheirMessage) {
  struct Case {
    const char* what;
    int track;
    int tick;
    int gate;
    uint32_t message;
    int tempo, numerator, key;  // in force at tick 5000
  };
  const Case cases[] = {
      {"controller on the tempo track", kTempoTrack, 2000, 0, 0x000007B0, 150, 3, 0x0901},
      {"pitch bend on the meter track", kMeterTrack, 3840, 0, 0x004000E0, 150, 3, 0x0901},
      {"program change on the key track", kKeyTrack, 3840, 0, 0x000005C0, 150, 3, 0x0901},
      {"tempo event on a music track", 3, 2000, 90, kTempoMessage, 90, 3, 0x0901},
      {"nothing more", -1, 0, 0, 0, 150, 3, 0x0901},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Song song;
    AddChaseConductor(song);
    if (c.track >= 0) song.InsertEvent(c.track, c.tick, c.gate, c.gate, c.message, 0, false);
    song.CommitSongChanges();
    song.SetPlayEventIndex(song.GetEventCount());
    song.ChasePosition(5000);
    EXPECT_EQ(song.GetTempo(), c.tempo);
    EXPECT_EQ(song.GetMeterNumerator(), c.numerator);
    EXPECT_EQ(song.GetKey(), c.key);
    EXPECT_EQ(song.GetCurrentMeasure(), 2);
    EXPECT_EQ(song.GetCurrentBeat(), 2);
    EXPECT_EQ(song.GetCurrentBeatTick(), 200);
  }
}

TEST(Timebase, ChasingHoldsTheSongLengthToFourThroughNineThousandNineHundredNinetyNine) {
  Song song;
  song.SetEndMeasure(2);
  song.ChasePosition(0);
  EXPECT_EQ(song.GetEndMeasure(), 4);
  EXPECT_EQ(song.GetSongEnd(), 15360);
  song.InsertEvent(3, 10005 * 3840, 0, 0, kNoteOn, 0, false);
  EXPECT_EQ(song.GetEndMeasure(), 10006);
  song.ChasePosition(0);
  EXPECT_EQ(song.GetEndMeasure(), 9999);
  EXPECT_EQ(song.GetSongEnd(), 9999 * 3840);
}

TEST(Timebase, MeasureLabelsAndTimeParts) {
  Song song;
  EXPECT_EQ(song.GetMeasureLabel(0), "0001");
  song.AdvancePosition(int64_t{12344} * 3840);
  EXPECT_EQ(song.GetMeasureLabel(0), "2345");
  EXPECT_EQ(song.GetMeasureLabel(1), "-1");
  EXPECT_EQ(song.GetMeasureLabel(3840 + 5), "-2");
  // A song file may carry any meter bytes: a bar of 0x7FFFFF quarter notes.
  song.ApplyMeterEvent(MakeMeter(0x7FFFFF, 4));
  EXPECT_EQ(song.GetMeasureLabel(INT32_MAX), "-1");

  const int64_t t = 2 * 36000000 + 3 * 600000 + 4 * 10000 + 5000;
  EXPECT_EQ(TimeHours(t), 2);
  EXPECT_EQ(TimeMinutes(t), 3);
  EXPECT_EQ(TimeSeconds(t), 4);
  struct Case {
    int type;
    int64_t frames;
  };
  for (const Case& c : {Case{0, 12}, Case{1, 12}, Case{2, 15}, Case{3, 15}, Case{7, 15}}) {
    EXPECT_EQ(TimeFrames(t, c.type), c.frames) << c.type;
  }
}

TEST(Timebase, SamplesRoundHalfToEven) {
  EXPECT_EQ(TimeToSamples(5000, 44100), 22050);
  EXPECT_EQ(TimeToSamples(4999, 44100), 22046) << "rint(22045.59)";
  EXPECT_EQ(TimeToSamples(5000, 1), 0) << "0.5 goes to the even 0";
  EXPECT_EQ(TimeToSamples(15000, 1), 2) << "1.5 goes to the even 2";
  const int rate = LiveEngineShared().ASampleRate.exchange(48000);
  Song song;
  EXPECT_EQ(song.TimeToSamples(10000), 48000) << "the engine's rate";
  LiveEngineShared().ASampleRate.store(rate);
}

TEST(Timebase, ShuttingDownConvertsNothing) {
  Song song;
  song.SetShuttingDown(true);
  EXPECT_EQ(song.TickToTime(960), 0);
  EXPECT_EQ(song.TimeToTick(5000), 0);
}

TEST(Timebase, FullMapsLeaveFurtherChangesOut) {
  TempoMap tempo;
  for (int i = 0; i < TempoMap::kCapacity; ++i) ASSERT_TRUE(tempo.Add(i, 120));
  EXPECT_FALSE(tempo.Add(TempoMap::kCapacity, 60));
  EXPECT_EQ(tempo.Count(), TempoMap::kCapacity);
  MeterMap meter;
  for (int i = 0; i < MeterMap::kCapacity; ++i) ASSERT_TRUE(meter.Add(i * 3840, kNewSongMeter));
  EXPECT_FALSE(meter.Add(MeterMap::kCapacity * 3840, MakeMeter(3, 4)));
}

}  // namespace
}  // namespace tw
