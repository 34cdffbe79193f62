// Automation capture: runs turned into points (the 190, 150, 100 run, the
// hold point), lines of the three curves (the ten-point line, a seven-minute
// pan line), the merge over a range, the commit after playback, and an open
// run that keeps playback off its parameter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "audio/engine/automation_capture.h"
#include "audio/regions/audio_regions.h"
#include "core/playback/level_table.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;  // (time, value + 256)

class Automation : public EngineTest {
 protected:
  void SetUp() override { project.CreateATrack(0); }
  // The points of track 0 on a lane, as (time, value + 256).
  Points Lane(int param, int track = 0) const {
    Points out;
    const TAEventList& events = project.Layer(kLiveLayer).Events;
    for (int i = 0; i < events.Count(); ++i) {
      const TAEvent& e = *events.GetItem(i);
      if (e.Track == track && IsAutomationEvent(e) && AutomationParamOf(e) == param)
        out.emplace_back(e.Start, e.Word & 0xFFFF);
    }
    return out;
  }
};

TEST_F(Automation, ARunBecomesPointsThatGlideTowardsEachValue) {
  TAutos run(0, 192, kAutoVolume, 0);
  run.AddData(0, 190);
  run.AddData(200, 150);
  run.AddData(400, 100);
  run.Finish(400);
  AutosToEvents(project, run);
  EXPECT_EQ(Lane(kAutoVolume), (Points{{0, 448}, {200, 448}, {400, 440}, {1400, 356}}));
}

TEST_F(Automation, TwoValuesTwoSecondsApartGetAHoldPointBetween) {
  TAutos run(0, 192, kAutoVolume, 0);
  run.AddData(0, 190);
  run.AddData(20000, 150);
  run.Finish(20000);
  AutosToEvents(project, run);
  EXPECT_EQ(Lane(kAutoVolume), (Points{{0, 448}, {1000, 446}, {20000, 446}, {21000, 406}}));
}

TEST_F(Automation, ARunReplacesItsLaneOverItsSpanAndMeetsTheNextPoint) {
  // Older points: one inside the run's span, one after it, one of another lane.
  project.InsertAudioEvent(0, 500, 0, 0, AutomationPointWord(kAutoVolume, 10));
  project.InsertAudioEvent(0, 5000, 0, 0, AutomationPointWord(kAutoVolume, 20));
  project.InsertAudioEvent(0, 600, 0, 0, AutomationPointWord(kAutoPan, 30));
  TAutos run(0, 192, kAutoVolume, 0);
  run.AddData(100, 100);
  run.Finish(300);
  AutosToEvents(project, run);
  // (100, 448) and the closing point at 1100; up to the next point of the
  // lane, at 5000, the held value stays: a point of it there replaces it.
  EXPECT_EQ(Lane(kAutoVolume), (Points{{100, 448}, {1100, 356}, {5000, 356}}));
  EXPECT_EQ(Lane(kAutoPan), (Points{{600, 286}})) << "another lane stays";
}

TEST_F(Automation, ALinearLineMakesAPointPerValueButTheLast) {
  project.InsertAudioEvent(0, 300, 0, 0, AutomationPointWord(kAutoVolume, 99));   // replaced
  project.InsertAudioEvent(0, 1000, 0, 0, AutomationPointWord(kAutoVolume, 77));  // stays
  DrawAutomationLine(project, 0, 0, 1000, 0, AutomationLane(kAutoVolume), 10, 0);
  Points want;
  for (int k = 0; k < 10; ++k) want.emplace_back(100 * k, 256 + k);
  want.emplace_back(1000, 256 + 77);
  EXPECT_EQ(Lane(kAutoVolume), want);
}

TEST_F(Automation, TheCurvesCrowdTheirPointsAtOppositeEnds) {
  struct Case {
    int curve;
    int32_t first;  // time of the second point
    int32_t last;   // time of the point before the end
  };
  // From 0 to 8 over 6400: linear every 800; quadratic 100, then 4900;
  // square root 2263, then 5987.
  const Case cases[] = {{0, 800, 5600}, {1, 100, 4900}, {2, 2263, 5987}};
  for (const Case& c : cases) {
    const auto points = AutomationLinePoints(0, 0, 6400, c.curve, AutomationLane(kAutoPan), 8, 0);
    ASSERT_EQ(points.size(), 9u) << c.curve;
    EXPECT_EQ(points[1].Start, c.first) << c.curve;
    EXPECT_EQ(points[7].Start, c.last) << c.curve;
    EXPECT_EQ(points.back().Start, 6400);
  }
  // Backwards: the same times, ascending, the far end first.
  const auto back = AutomationLinePoints(0, 6400, 0, 0, AutomationLane(kAutoPan), 8, 0);
  ASSERT_EQ(back.size(), 9u);
  EXPECT_EQ(back.front().Start, 0);
  EXPECT_EQ(back.front().Word & 0xFFFF, 256 + 8);
  EXPECT_EQ(back.back().Start, 6400);
}

TEST_F(Automation, AStraightLineGivesTheSamePointsInBothDirections) {
  struct Case {
    int32_t left, right;     // times of the two ends
    int32_t atLeft, atRight; // values there
  };
  const Case cases[] = {
      {0, 1000, 0, 3},          // every inner point falls between two time units
      {10000, 30000, 0, 64},    // the editor's line
      {500, 1207, 40, -17},     // falling values over an odd span
      {0, 5, 0, 10},            // more values than time units: points share times
      {3, 4, -256, 256},        // the whole range over one unit
      {0, 6400, 0, 8},          // divides evenly
  };
  for (const Case& c : cases) {
    // From the left end: the k-th value at left + k * span / n, rounded down;
    // of points at one time the first stays.
    const int64_t n = std::abs(c.atRight - c.atLeft);
    const int32_t step = c.atRight > c.atLeft ? 1 : -1;
    Points want;
    for (int64_t k = 0; k <= n; ++k) {
      const int32_t t = static_cast<int32_t>(c.left + k * (c.right - c.left) / n);
      if (want.empty() || want.back().first != t)
        want.emplace_back(t, c.atLeft + static_cast<int32_t>(k) * step + 256);
    }
    auto pairs = [](const std::vector<TAEvent>& points) {
      Points out;
      for (const TAEvent& e : points) out.emplace_back(e.Start, e.Word & 0xFFFF);
      return out;
    };
    const int32_t lane = AutomationLane(kAutoVolume);
    EXPECT_EQ(pairs(AutomationLinePoints(0, c.left, c.right, 0, lane, c.atRight, c.atLeft)), want)
        << "left to right, " << c.left << ".." << c.right;
    EXPECT_EQ(pairs(AutomationLinePoints(0, c.right, c.left, 0, lane, c.atLeft, c.atRight)), want)
        << "right to left, " << c.left << ".." << c.right;
  }
  // Drawn into the song, both directions leave the same lane.
  DrawAutomationLine(project, 0, 0, 1000, 0, AutomationLane(kAutoVolume), 3, 0);
  const Points forwards = Lane(kAutoVolume);
  DrawAutomationLine(project, 0, 1000, 0, 0, AutomationLane(kAutoVolume), 0, 3);
  EXPECT_EQ(Lane(kAutoVolume), forwards);
  EXPECT_EQ(forwards, (Points{{0, 256}, {333, 257}, {666, 258}}));
}

TEST_F(Automation, CurvesDrawnRightToLeftStartAtThePress) {
  // A curve bends away from where it was pressed: drawn right to left, its
  // points crowd at the right end instead (times measured from t1).
  const auto back = AutomationLinePoints(0, 6400, 0, 1, AutomationLane(kAutoPan), 0, 8);
  ASSERT_EQ(back.size(), 9u);
  EXPECT_EQ(back[7].Start, 6300) << "6400 - 6400 / 64";
  EXPECT_EQ(back[1].Start, 1500) << "6400 - 6400 * 49 / 64";
  EXPECT_EQ(back.back().Word & 0xFFFF, 256 + 8);
}

TEST_F(Automation, ASevenMinutePanLineDoesNotOverflow) {
  const int32_t t2 = 7 * 60 * 10000;
  const auto points = AutomationLinePoints(0, 0, t2, 0, AutomationLane(kAutoPan), 256, -256);
  ASSERT_EQ(points.size(), 513u);
  for (size_t k = 0; k < points.size(); ++k) {
    EXPECT_EQ(points[k].Start, static_cast<int32_t>(static_cast<int64_t>(k) * t2 / 512)) << k;
    EXPECT_EQ(points[k].Word & 0xFFFF, static_cast<int32_t>(k)) << k;
  }
}

TEST_F(Automation, CapturedMovesBecomePointsWhenPlaybackStops) {
  project.SetATrackAutoWrite(0, true);
  engine.APlayInitialize();
  sequencer.transport.SetPlaying(true);
  engine.AutoWriteTouch(0, kAutoVolume);
  EXPECT_TRUE(engine.Automation().IsWriting(0, kAutoVolume));
  EXPECT_EQ(project.Mix().Track(0).WriteRunsOpen.load(), 1u << kAutoVolume);
  engine.AutoWriteValue(0, kAutoVolume, 100);
  engine.AutoWriteRelease(0, kAutoVolume);
  EXPECT_EQ(project.Mix().Track(0).WriteRunsOpen.load(), 0u);
  // A stop on another thread, the mix service after it: the commit is the
  // user-interface thread's, handed over.
  engine.SetUiThread(std::thread::id());
  sequencer.transport.SetPlaying(false);
  engine.ServiceAudioFiles();  // the streams go back to the song position
  engine.ServiceAudioMix();
  EXPECT_EQ(engine.PendingUiRequests() & AudioEngine::kUiCommitAutomation, AudioEngine::kUiCommitAutomation);
  EXPECT_TRUE(Lane(kAutoVolume).empty());
  engine.SetUiThread(std::this_thread::get_id());
  EXPECT_TRUE(engine.RunUiRequests());
  EXPECT_EQ(Lane(kAutoVolume), (Points{{0, 448}, {1000, 356}}));
  EXPECT_EQ(engine.Automation().Count(), 0);
  EXPECT_EQ(project.GetAudioUndoOpCode(), kAUndoAutomationCreated);
  EXPECT_EQ(shared.AEngineState.load(), kEngineOpen);
}

TEST_F(Automation, WithoutAutomationWriteNothingIsCaptured) {
  engine.AutoWriteTouch(0, kAutoPan);
  EXPECT_EQ(engine.Automation().Count(), 0);
  project.SetATrackAutoWrite(0, true);
  engine.AutoWriteValue(0, kAutoPan, 3);
  EXPECT_EQ(engine.Automation().Count(), 0) << "values only while playing";
}

// Volume points at 0.2 s and 0.3 s glide the level to 0 between them; while a
// write run of the volume is open, playback leaves the volume where it is.
TEST_F(Automation, AnOpenRunKeepsPlaybackOffItsParameter) {
  shared.ASampleRate.store(48000);
  Register("Dc", "TstDc|Test Dc", 1);
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "run open" : "no run");
    EngineWorld w;
    w.shared.ASampleRate.store(48000);
    w.host.AddPluginEntry(TestPluginDir() + "Dc.tfx", "TstDc|Test Dc", 1);
    w.PluginTrack(0, "Test Dc");
    w.SetPluginValue(0, 0, 0.5f);
    w.SynthTrack(3, 0);
    w.Note(3, 0, 60, 100, 96000);
    w.project.InsertAudioEvent(0, 2000, 0, 0, AutomationPointWord(kAutoVolume, 192));
    w.project.InsertAudioEvent(0, 3000, 0, 0, AutomationPointWord(kAutoVolume, 0));
    w.project.Regions().SortAudioEvents(kLiveLayer);
    if (open) {
      w.project.SetATrackAutoWrite(0, true);
      w.engine.AutoWriteTouch(0, kAutoVolume);
    }
    w.PlayOffline();
    w.Pass(2);  // the second buffer: samples 8192..16383, the points at frames 1408 and 6208
    EXPECT_EQ(w.OutSample(0, 1407, 0), 16384);
    if (open) {
      EXPECT_EQ(w.OutSample(0, 4000, 0), 16384) << "the volume stays";
      EXPECT_EQ(w.OutSample(0, 8191, 0), 16384);
    } else {
      EXPECT_LT(w.OutSample(0, 4000, 0), 16384) << "gliding";
      EXPECT_GT(w.OutSample(0, 4000, 0), 0);
      EXPECT_EQ(w.OutSample(0, 6208, 0), 0) << "at 0 from the second point on";
    }
  }
}

}  // namespace
}  // namespace tw::test
